// BodyFrameLocation: a place in double precision relative to one body of a
// star system: the body's 64-bit address (the system address in bits 0-54,
// the body id in bits 55-63), three rotation rows and a position in that
// body's frame. Ships, stations, the in-flight scene and the front end keep
// and compare such locations; the generic value system carries them as
// "UniversalAddress".
//
// A location is unset when its address is 0 or when any of the twelve used
// values of its rotation and position is not finite; the default location
// (address 0, identity rotation, position NaN) is unset. It converts both
// ways to a BodyReference, which holds the same values as a frame record.
//
// Plain value; any thread.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix_double.h"

struct BodyReference;

struct BodyFrameLocation {
  uint64_t bodyAddress = 0;
  // Rotation rows x, y, z (the fourth value of each row 0).
  double orientation[3][4] = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}};
  // Position in the body's frame (the fourth value 0); NaN when unset.
  double position[4];

  BodyFrameLocation();

  // The address from its two 32-bit halves, the rotation from a rotation
  // vector (axis times angle, through the double quaternion) and the
  // position.
  void Init(uint32_t addressLow, uint32_t addressHigh, const double positionIn[3], const double rotationVector[3]);

  // Address set and all twelve used values finite.
  bool IsSet() const;
  // Two unset locations are equal; otherwise addresses, positions (x, y, z)
  // and the nine rotation values are compared with ==.
  bool Equals(const BodyFrameLocation& other) const;

  BodyAddress Body() const { return BodyAddress(bodyAddress); }
  // The address with its body bits cleared.
  SystemAddress System() const { return SystemAddress(bodyAddress & BodyAddress::kSystemMask); }
  uint32_t BodyId() const { return BodyAddress(bodyAddress).BodyId(); }

  // Rotation rows and the position as one frame record, and back.
  oMatrix44d Frame() const;
  void SetFrame(const oMatrix44d& frame);
  // The rotation vector of the rotation rows.
  oVector3d RotationVector() const;

  BodyReference ToReference() const;
  static BodyFrameLocation FromReference(const BodyReference& reference);
};

// True when all twelve used values of a double transform (three rotation
// rows and the origin, x, y, z each) are finite.
// A value is not finite when its exponent bits are all set; adding one
// below the exponent's lowest bit carries into the sign bit exactly then,
// so one OR over the twelve answers without a branch a value.
inline bool IsFiniteTransformD(const oMatrix44d& transform) {
  constexpr uint64_t kExponent = 0x7FF0000000000000ull;
  constexpr uint64_t kCarry = uint64_t{1} << 52;
  uint64_t carried = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) carried |= (std::bit_cast<uint64_t>(transform.rows[r][c]) & kExponent) + kCarry;
  }
  return (carried >> 63) == 0;
}
