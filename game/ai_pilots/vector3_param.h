// The generic parameter kind "oVector3Data": three floats, such as a
// position handed to a behaviour ("AIPassThrough:TargetPos"). Its type id
// is the DJB2 of its name. On a bit stream the value is x, y, z, each a
// plain 32-bit word holding the float's bits (the stream's pending width
// and flags are cleared before each), 96 bits in all; a stream with fewer
// bits left gives no value. Documents carry nothing: reading XML gives
// (0, 0, 0), writing XML writes nothing. Two values are equal when their
// components compare equal as floats, so a value with a NaN component is
// never equal to another, itself included.
//
// Threads: as every generic parameter value (the owner's thread).
#pragma once

#include "engine/objects/param_value.h"

struct Vector3Data {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

bool ParamPayloadEqual(const Vector3Data& a, const Vector3Data& b);

struct ParamVector3 {
  using Type = Vector3Data;
  static const ParamKind& Kind();
};
