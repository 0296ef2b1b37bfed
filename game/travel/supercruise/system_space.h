// Places of a star system's objects in the system's reference space: a
// location (body address and frame) carried through its body's composed
// frame. Pure functions over a linked system; any thread that holds it.
#pragma once

#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/matrix_double.h"

class StarSystem;

namespace supercruise {

// The location's position and forward (third) axis in the system's space;
// false when it is unset or its body is not in the system.
bool InSystemSpace(const StarSystem& system, const BodyFrameLocation& location, oVector3d* position,
                   oVector3d* forward);
// A vector of the location's body frame (a velocity) in the system's axes;
// false as above.
bool DirectionInSystem(const StarSystem& system, const BodyFrameLocation& location, const oVector3d& direction,
                       oVector3d* out);

}  // namespace supercruise
