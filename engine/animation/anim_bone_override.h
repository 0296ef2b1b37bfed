// omAnimBoneOverride: the override bone definition as the animation layer
// reads it. The code that binds an instance to a physics simulation fills
// one and hands it to the instance (omAnimInstance::boneOverride); the layer
// takes its motion vector after each physics step and drives its simulated
// bones through the PhysicsNodes.
//
// Threads: written by the physics owner between the instance's jobs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_maths.h"

// The simulated bodies as the PhysicsNodes read them: per skeleton bone the
// index of its body (-1: the bone has none), per body its transform (rows
// 0-2 the rotation, row 3 the position; in the model's frame as the physics
// owner hands it over), and the root body's previous and current positions
// with the factor the physics step has reached between them.
struct RagdollBodies {
  std::vector<int32_t> bodyOfBone;
  std::vector<omAnimMatrix> transforms;
  float previousRoot[3] = {};
  float currentRoot[3] = {};
  float interpolation = 1.0f;

  // The bone's body, or -1.
  int32_t BodyOf(uint32_t bone) const {
    if (bone >= bodyOfBone.size()) return -1;
    const int32_t body = bodyOfBone[bone];
    return body >= 0 && static_cast<size_t>(body) < transforms.size() ? body : -1;
  }
};

struct omAnimBoneOverride {
  float motionVector[4] = {};             // the simulated root's motion {x, y, z, yaw}
  BoneMask simulatedBones;                // the bones the simulation drives
  const RagdollBodies* bodies = nullptr;  // the simulation's bodies; null: none yet
};
