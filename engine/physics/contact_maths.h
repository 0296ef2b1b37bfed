// Small maths the contact kernels, the solver rows and the debug lines
// share: the capsule pair contact in the physics layer's terms, the scalar
// arccosine, the closest point of a segment and the packing of debug line
// colours. Pure functions, callable from any thread.
//
// Bad input: PackColourARGB clamps each channel to [0, 1] (NaN gives 0);
// ACosScalar clamps its argument; the capsule contact answers false for
// capsules that are not finite.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace oPhysics {

struct CapsuleSegment {
  oVector4 start;
  oVector4 end;
  float radius;
};

struct CapsulePairResult {
  // From the point on segment 1 toward the point on segment 2.
  oVector4 normal;
  float depth = 0.0f;
  // When set, points are made: 0 for one point, 1 for two in edgeCount.
  bool wantPoints = false;
  int32_t edgeCount = 0;
  oVector4 points[9];
};

// Whether the two capsules touch; with a result, the normal and depth and,
// when asked for, the clipped contact points (false when the depth is at
// most 1e-6 then).
bool CapsulePairContact(const CapsuleSegment& first, const CapsuleSegment& second, CapsulePairResult* result);

// arccos of x clamped to [-1, 1], by the engine's arcsine polynomial.
float ACosScalar(float x);

// The point of segment [a, b] nearest p.
oVector4 ClosestPointOnSegment3(oVector4 a, oVector4 b, oVector4 p);

// 0xFFRRGGBB from three channels in [0, 1] (times 255, truncated).
uint32_t PackColourARGB(float r, float g, float b);

}  // namespace oPhysics
