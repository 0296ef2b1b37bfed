// The animation layer's small maths: quaternions and the one corrected
// normalised lerp every rotation blend uses, 4 x 4 matrices in the
// row-vector convention (a point p maps to p x M; rows 0-2 rotation and
// scale, row 3 the position), the conversion of a phase to two frames and a
// fraction, and the curve blends.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

struct omAnimQuat {
  float x, y, z, w;
};

// A position or scale vector; w is 0 where the readers give vectors.
struct omAnimVector {
  float x, y, z, w;
};

struct omAnimMatrix {
  float m[4][4];
  static omAnimMatrix Identity();
};

// The corrected normalised lerp from a towards b by t: the weight is bent
// by k = 0.45 (1 - 0.9 |a.b|)^2 so that the nlerp moves at nearly even
// angular speed; the short way (through -b) when a.b <= 0; components that
// are not finite become the identity's.
omAnimQuat omAnimRotationLerp(const omAnimQuat& a, const omAnimQuat& b, float t);
// q normalised; a zero or non-finite result is the identity.
omAnimQuat omAnimNormalise(const omAnimQuat& q);
// a (x) b, the Hamilton product (a applied after b).
omAnimQuat omAnimQuatMultiply(const omAnimQuat& a, const omAnimQuat& b);

// The unit quaternion of the rotation rows 0-2 of m (orthonormal); the
// result has w >= 0.
omAnimQuat omAnimQuatFromMatrix(const omAnimMatrix& m);
// The spherical interpolation from a towards b by t, the short way; the
// normalised lerp where the two are within a hair of each other.
omAnimQuat omAnimSlerp(const omAnimQuat& a, const omAnimQuat& b, float t);

// Rows 0-2 of m from the rotation of unit q (fourth elements 0); row 3 is
// left alone.
void omAnimRotationRows(const omAnimQuat& q, omAnimMatrix& m);
// The rigid motion of unit q then (x, y, z): rotation rows 0-2, the
// translation in row 3 (row-vector convention).
omAnimMatrix omAnimRigidMatrix(const omAnimQuat& q, float x, float y, float z);
// a x b in the row-vector convention (all four rows and columns).
omAnimMatrix omAnimMatrixMultiply(const omAnimMatrix& a, const omAnimMatrix& b);

// {frameA, frameB, fraction}: the key of frameA blended towards frameB.
struct omAnimPosition {
  int32_t frameA = 0;
  int32_t frameB = 0;
  float fraction = 0.0f;

  bool operator==(const omAnimPosition&) const = default;
};

enum : uint32_t { kAnimPositionReversed = 0x02 };

// The two frames and fraction of a phase (0 the first frame, 1 the last)
// in an animation of frameCount frames; within 0.001 of a frame both frames
// are that frame. With kAnimPositionReversed the frames are counted from
// the end: this is the one place where reversed playback flips, so an owner
// playing backwards keeps its phase running from 0 and passes it as it is.
// A phase outside [0, 1] is clamped and NaN read as 0, so data-driven
// phases and rates never index outside the key arrays.
omAnimPosition omAnimPositionToFrames(float phase, float frameCount, uint32_t flags);

// a + (b - a) t.
inline float omAnimLerp(float a, float b, float t) { return a + (b - a) * t; }
// An angle curve's blend: when a and b have opposite signs more than pi
// apart, b moves by 2 pi towards a first (3.0 to -3.0 goes through pi). The
// result is not wrapped back into [-pi, pi].
float omAnimAngleLerp(float a, float b, float t);

// The integer part of an event curve value, truncated toward zero (a value
// beyond 2^23 is its own integer part).
float omAnimIntegerPart(float value);

// The event code of an event curve that moved from a to b playing forwards
// (backward false) or backwards: 3 when its integer part moved in the
// playing direction, 1 when it fell to zero, 0 when it rose above zero, 2
// when it fell below zero, 4 for no event.
uint8_t omAnimEventCode(float a, float b, bool backward);
