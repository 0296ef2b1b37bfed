/*
 * Solves both problems in closed form, without iteration. The lead is worked out relative to the
 * shooter, where the target starts at an offset and moves at the relative velocity, so the meeting
 * time is a root of a quadratic and the direction follows from that time. Sphere growth works
 * along the line through both centres. The two functions share no state.
 */
#include "src/core/maths/intercept.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kDirectRelativeSpeed = 0.001f;
constexpr float kCoincidentCentres = 0.0001f;

bool AnyNaN3(oVector4 v) { return std::isnan(v.x()) || std::isnan(v.y()) || std::isnan(v.z()); }

}  // namespace

void SolveInterceptDirection(oVector4* direction, oVector4 targetPosition, oVector4 targetVelocity,
                             oVector4 shooterPosition, oVector4 shooterVelocity, float projectileSpeed,
                             oVector4* time) {
  const oVector4 g = targetPosition - shooterPosition;
  const oVector4 d = targetVelocity - shooterVelocity;
  const float s = projectileSpeed;
  const float dd = Dot3f(d, d);
  const float gg = Dot3f(g, g);
  if (std::sqrt(dd) <= kDirectRelativeSpeed) {
    // Normalise3 answers (0, 0, 1, 0) for a zero (not-a-number) result.
    *direction = Normalise3(g);
    if (time != nullptr) *time = oVector4::Splat(std::sqrt(gg) / s);
    return;
  }
  // Squaring |g + d·t| = s·t gives a·t² + b·t + c = 0. With g = (0, 0, 400), d = (30, 0, 0) and s
  // = 50, t is 10 and the direction (0.6, 0, 0.8).
  const float a = dd - s * s;
  const float b = 2.0f * Dot3f(g, d);
  const float c = gg;
  const float disc = b * b - 4.0f * a * c;
  const oVector4 none = oVector4::Splat(std::numeric_limits<float>::quiet_NaN());
  // The negated test also turns away a discriminant that is not a number.
  if (!(disc > 0.0f)) {
    *direction = none;
    return;
  }
  const float root = std::sqrt(disc);
  const float r2 = (-b - root) / (2.0f * a);
  const float r1 = (-b + root) / (2.0f * a);
  float t;
  // For positive a, r2 is the smaller root; for negative a it is the root that is not negative.
  // Testing it first therefore gives the earliest meeting.
  if (r2 >= 0.0f) {
    t = r2;
  } else if (r1 > 0.0f) {
    t = r1;
  } else {
    *direction = none;
    return;
  }
  const oVector4 result = (d * t + g) / oVector4::Splat(s * t);
  if (std::isnan(t) || AnyNaN3(result)) {
    *direction = none;
    return;
  }
  *direction = result;
  if (time != nullptr) *time = oVector4::Splat(t);
}

bool MergeBoundingSphere(BoundingSphere& a, const BoundingSphere& b) {
  const float rA = a.radius.x();
  const float rB = b.radius.x();
  const oVector4 offset = b.centre - a.centre;
  const float h = Length3f(offset);
  if (h <= rA + rB && h <= rA - rB) return true;
  if (h <= rA + rB && h <= rB - rA) {
    a = b;
    return true;
  }
  if (h > kCoincidentCentres) {
    // Extent of both spheres along the line, measured from A's centre: rA = 1, rB = 2, h = 4 give
    // lo = -1 and hi = 6, so the radius is 3.5 and the centre moves by 2.5.
    const float lo = std::min(-rA, h - rB);
    const float hi = std::max(rA, h + rB);
    const float radius = (hi - lo) * 0.5f;
    a.centre = a.centre + offset / oVector4::Splat(h) * (lo + radius);
    alignas(16) float lanes[4];
    // Only lane 0 is replaced; the other lanes of A's radius vector keep their values.
    a.radius.StoreAligned(lanes);
    lanes[0] = radius;
    a.radius = oVector4::LoadAligned(lanes);
    return true;
  }
  alignas(16) float lanes[4];
  a.radius.StoreAligned(lanes);
  lanes[0] = std::max(rA, rB);
  a.radius = oVector4::LoadAligned(lanes);
  return false;
}
