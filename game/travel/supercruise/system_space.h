// Places of a star system's objects in the system's reference space: a
// location (body address and frame) carried through its body's composed
// frame. Pure functions over a linked system; any thread that holds it.
// FindSystemPlace also asks the star-system service for the system an
// object's location lies in (game thread).
#pragma once

#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/star_system.h"
#include "src/core/maths/matrix_double.h"

class IKilnstar;
class ILocation;
struct LocationRecord;

namespace supercruise {

// The location's position and forward (third) axis in the system's space;
// false when it is unset or its body is not in the system.
bool InSystemSpace(const StarSystem& system, const BodyFrameLocation& location, oVector3d* position,
                   oVector3d* forward);
// A vector of the location's body frame (a velocity) in the system's axes;
// false as above.
bool DirectionInSystem(const StarSystem& system, const BodyFrameLocation& location, const oVector3d& direction,
                       oVector3d* out);

// The location carried into the frame of another body of the system (its
// position and rotation rows in that body's axes, that body's address);
// false when either body is not in the system.
bool CarryInto(const StarSystem& system, const BodyFrameLocation& location, uint64_t bodyAddress,
               BodyFrameLocation* out);

// A location record's place (its body key and frame).
BodyFrameLocation RecordLocation(const LocationRecord& record);
// The record's position in the system's space, as InSystemSpace gives it
// for RecordLocation(record); the body it was made from is found in its
// own table slot.
bool RecordInSystemSpace(const StarSystem& system, const LocationRecord& record, oVector3d* position);
// The body table slot whose composed frame RecordInSystemSpace carries the
// record through; -1 when it places the record nowhere. It depends only on
// the record's body, key and frame and on the system's bodies and table.
int32_t RecordSlot(const StarSystem& system, const LocationRecord& record);

// An object's star system and its place there.
struct SystemPlace {
  StarSystemRef system;        // empty when the object has no place or the system is unknown
  BodyFrameLocation location;  // the object's own location
  oVector3d position{0.0, 0.0, 0.0};
  oVector3d forward{0.0, 0.0, 1.0};
  bool placed = false;  // position and forward are in the system's space
};
// The system the object's location lies in and the location's place in
// its space; either service may be null (then nothing is found).
SystemPlace FindSystemPlace(const ILocation* location, IKilnstar* kilnstar);

}  // namespace supercruise
