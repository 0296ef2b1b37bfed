// Closest points between points and segments.
#pragma once

#include "src/core/maths/vector.h"

// The point of the segment [a, b] closest to p. A degenerate segment (a = b)
// gives a.
void ClosestPointOnSegment(oVector4 a, oVector4 b, oVector4 p, oVector4* out);

// The closest pair of points of the segments [a0, a1] and [b0, b1]: outA on
// the first, outB on the second. Parallel segments whose projections overlap
// give the pair at the middle of the overlap; a degenerate segment is taken
// as its first point.
void ClosestPointsOnSegments(oVector4 a0, oVector4 a1, oVector4 b0, oVector4 b1, oVector4* outA, oVector4* outB);

// A unit vector perpendicular to v, built by swapping its largest-magnitude
// component with one other and negating one: largest x gives (−z, 0, x),
// largest y gives (y, −x, 0), largest z gives (0, z, −y); ties prefer x, then
// y. A result that cannot be normalised (v = 0) is (0, 0, 1). w is 0.
oVector4 UnitPerpendicular(oVector4 v);
