// omAnimBoneOverride: the override bone definition as the animation layer
// reads it. The code that binds an instance to a physics simulation fills
// one and hands it to the instance (omAnimInstance::boneOverride); the layer
// takes its motion vector after each physics step and drives its simulated
// bones through the PhysicsNodes.
//
// Threads: written by the physics owner between the instance's jobs.
#pragma once

#include "engine/animation/anim_bone_mask.h"

struct omAnimBoneOverride {
  float motionVector[4] = {};  // the simulated root's motion {x, y, z, yaw}
  BoneMask simulatedBones;     // the bones the simulation drives
};
