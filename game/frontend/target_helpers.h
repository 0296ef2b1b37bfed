// Numbers the cockpit panels show about a target: the code of a comms
// group row, the distance between two objects and the point of a target's
// surface that faces the viewer. Objects are read through their ILocation
// (and the target's kinematic rig and its bounds); a missing interface
// gives 0 or the zero point, nothing is reported. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class GameObjectHandle;

namespace TargetHelpers {

// The comms group row's code of the entry's two group values: a non-zero
// status gives 7 for status 2, else 1; with status 0 the kinds 3-6 give
// themselves and every other kind 2.
int32_t CommsEntryIconCode(int32_t kind, int32_t status);
// The distance between the translation rows of the two objects'
// transforms; 0 when either has no ILocation.
float ObjectDistance(const GameObjectHandle& a, const GameObjectHandle& b);
// The target's position, moved towards the viewer by the target rig's
// bounds radius when the target has a kinematic rig (the direction (0, 0,
// 1) when the two positions coincide); the zero point without both
// ILocations. A rig without bounds moves the point by 0.
oVector4 TargetSurfacePoint(const GameObjectHandle& viewer, const GameObjectHandle& target);

}  // namespace TargetHelpers
