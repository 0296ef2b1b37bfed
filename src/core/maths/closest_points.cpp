#include "src/core/maths/closest_points.h"

#include <cmath>

void ClosestPointOnSegment(oVector4 a, oVector4 b, oVector4 p, oVector4* out) {
  const oVector4 d = b - a;
  const float t = Dot3f(p - a, d);
  if (t <= 0.0f) {
    *out = a;
    return;
  }
  const float m = Dot3f(d, d);
  if (t >= m) {
    *out = b;
    return;
  }
  *out = a + d * (t / m);
}

static inline float ClampUnitInterval(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

void ClosestPointsOnSegments(oVector4 a0, oVector4 a1, oVector4 b0, oVector4 b1, oVector4* outA, oVector4* outB) {
  const oVector4 d1 = a1 - a0;
  const oVector4 d2 = b0 - b1;  // runs from b1 to b0
  const float A = Dot3f(d1, d1);
  const float E = Dot3f(d2, d2);
  const float B = Dot3f(d1, d2);
  const float det = A * E - B * B;

  if (det > 1e-5f) {
    // Minimise |a0 + s·d1 − (b0 + t·e)|² over s, t in [0, 1] with e = b1 − b0
    // (so d1·e = −B): the unconstrained s clamped to the square, then the
    // best t for it, clamped, and when t was clamped the best s for that t.
    const oVector4 r = a0 - b0;
    const float c = Dot3f(d1, r);
    const float f = -Dot3f(d2, r);  // e·r
    const float b = -B;             // d1·e
    float s = ClampUnitInterval((b * f - c * E) / det);
    float t = (b * s + f) / E;
    if (t < 0.0f) {
      t = 0.0f;
      s = ClampUnitInterval(-c / A);
    } else if (t > 1.0f) {
      t = 1.0f;
      s = ClampUnitInterval((b - c) / A);
    }
    *outA = a0 + d1 * s;
    *outB = b0 - d2 * t;
    return;
  }

  if (A > 1e-12f) {
    if (E > 1e-6f) {
      // Parallel: compare the projections of the four end points on d1.
      const float pa0 = Dot3f(a0, d1);
      const float pa1 = Dot3f(a1, d1);
      const float pb0 = Dot3f(b0, d1);
      const float pb1 = Dot3f(b1, d1);
      const float minA = pa0 < pa1 ? pa0 : pa1;
      const float maxA = pa0 < pa1 ? pa1 : pa0;
      const float minB = pb0 < pb1 ? pb0 : pb1;
      const float maxB = pb0 < pb1 ? pb1 : pb0;
      const float lo = minA > minB ? minA : minB;
      const float hi = maxA < maxB ? maxA : maxB;
      if (lo <= hi) {
        const float m = (lo + hi) * 0.5f;
        *outA = a0 + d1 * ((m - pa0) / A);
        *outB = b0 + d1 * ((m - pb0) / A);
      } else if (maxA < minB) {
        // The first segment lies below the second along d1: facing ends.
        *outA = pa1 >= pa0 ? a1 : a0;
        *outB = pb0 <= pb1 ? b0 : b1;
      } else {
        *outA = pa0 <= pa1 ? a0 : a1;
        *outB = pb1 >= pb0 ? b1 : b0;
      }
      return;
    }
    // The second segment is a point.
    ClosestPointOnSegment(a0, a1, b0, outA);
    *outB = b0;
    return;
  }

  // The first segment is a point.
  *outA = a0;
  if (E > 1e-12f) {
    ClosestPointOnSegment(b0, b1, a0, outB);
  } else {
    *outB = b0;
  }
}

oVector4 UnitPerpendicular(oVector4 v) {
  const float x = v.x(), y = v.y(), z = v.z();
  const float ax = x < 0.0f ? -x : x;
  const float ay = y < 0.0f ? -y : y;
  const float az = z < 0.0f ? -z : z;
  oVector4 p;
  if (ax >= ay && ax >= az) {
    p = oVector4(-z, 0.0f, x, 0.0f);
  } else if (ay >= az) {
    p = oVector4(y, -x, 0.0f, 0.0f);
  } else {
    p = oVector4(0.0f, z, -y, 0.0f);
  }
  const float len2 = Dot3f(p, p);
  const oVector4 n = p * (1.0f / std::sqrt(len2));
  if (MoveMask(And(NotFiniteMask4(n), LaneMaskXYZ())) != 0) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return n;
}
