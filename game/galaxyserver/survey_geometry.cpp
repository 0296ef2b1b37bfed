/*
 * Does the vector maths of a surface scan and keeps no state between calls. BuildGrid lays points
 * just outside the body's surface and gives each a patch size; PlaceInPatch turns one of them and
 * two random numbers into an object position. Cover and CoverageAbove work on a vector of flags
 * that the caller owns, one per point. TestInView checks distance first, then IsOccluded, which
 * casts a ray at the spheres through RayHitsSphere, and last the angle that becomes the score.
 */
#include "game/galaxyserver/survey_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegreesPerRadian = 57.29578f;

// Angles are in radians and latitude counts from the equator, so pi/2 is the +Z pole.
SurveyVector Direction(double latitude, double longitude) {
  return SurveyVector{static_cast<float>(std::cos(latitude) * std::cos(longitude)),
                      static_cast<float>(std::cos(latitude) * std::sin(longitude)),
                      static_cast<float>(std::sin(latitude))};
}

SurveyVector Scale(const SurveyVector& v, float s) { return SurveyVector{v.x * s, v.y * s, v.z * s}; }
SurveyVector Add(const SurveyVector& a, const SurveyVector& b) { return SurveyVector{a.x + b.x, a.y + b.y, a.z + b.z}; }
SurveyVector Sub(const SurveyVector& a, const SurveyVector& b) { return SurveyVector{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const SurveyVector& a, const SurveyVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SurveyVector Cross(const SurveyVector& a, const SurveyVector& b) {
  return SurveyVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const SurveyVector& v) { return std::sqrt(Dot(v, v)); }

// 0.55 x the chord on the sphere between (lat, 0) and (lat + dLat, dLon).
float PatchRadius(double sphereRadius, double latitude, double dLatitude, double dLongitude) {
  // The chord depends only on the longitude difference, so longitude 0 stands for any point of a
  // ring. From 54 to 18 degrees with 72 degrees of longitude the unit chord is about 1.07, a patch
  // of 0.59 sphere radii.
  const SurveyVector a = Direction(latitude, 0.0);
  const SurveyVector b = Direction(latitude + dLatitude, dLongitude);
  return SurveyGeometry::kPatchScale * static_cast<float>(sphereRadius) * Length(Sub(a, b));
}

}  // namespace

std::vector<SurveyGridPoint> SurveyGeometry::BuildGrid(float bodyRadius) {
  const double sphere = static_cast<double>(kGridRadiusScale) * bodyRadius;
  const double step = kPi / 5.0;
  std::vector<SurveyGridPoint> grid;
  grid.reserve(kGridPoints);
  const auto add = [&](double latitude, double longitude, float patch) {
    grid.push_back(SurveyGridPoint{Scale(Direction(latitude, longitude), static_cast<float>(sphere)), patch});
  };
  add(kPi / 2.0, 0.0, PatchRadius(sphere, kPi / 2.0, -step, 0.0));
  for (int ring = 1; ring <= 4; ++ring) {
    const double latitude = kPi / 2.0 - ring * step;
    // Towards the equator: down from the northern rings, up from the southern.
    const double dLatitude = ring <= 2 ? -step : step;
    const float patch = PatchRadius(sphere, latitude, dLatitude, 2.0 * step);
    for (int n = 0; n < 5; ++n) add(latitude, n * 2.0 * step, patch);
  }
  add(-kPi / 2.0, 0.0, PatchRadius(sphere, -kPi / 2.0, step, 0.0));
  return grid;
}

SurveyVector SurveyGeometry::PlaceInPatch(const SurveyGridPoint& point, float sphereRadius, float angle, float u) {
  const float length = Length(point.position);
  if (!(length > 0.0f)) return SurveyVector{0.0f, 0.0f, sphereRadius};
  const SurveyVector normal = Scale(point.position, 1.0f / length);
  // A tangent basis: any axis not along the normal, crossed with it.
  const SurveyVector axis =
      std::fabs(normal.z) < 0.9f ? SurveyVector{0.0f, 0.0f, 1.0f} : SurveyVector{1.0f, 0.0f, 0.0f};
  // The 0.9 limit keeps this cross product well away from zero, so the division below is sound:
  // its length is at least 0.43 with the Z axis and at least 0.9 with the X axis.
  SurveyVector tangent = Cross(axis, normal);
  tangent = Scale(tangent, 1.0f / Length(tangent));
  const SurveyVector bitangent = Cross(normal, tangent);
  // The square root spreads points evenly over the disc's area: u = 0.25 gives half the radius,
  // and that inner disc holds a quarter of the area.
  const float reach = point.patchRadius * std::sqrt(std::clamp(u, 0.0f, 1.0f));
  const SurveyVector offset = Add(Scale(tangent, std::cos(angle) * reach), Scale(bitangent, std::sin(angle) * reach));
  const SurveyVector moved = Add(point.position, offset);
  const float movedLength = Length(moved);
  if (!(movedLength > 0.0f)) return SurveyVector{0.0f, 0.0f, sphereRadius};
  return Scale(moved, sphereRadius / movedLength);
}

uint32_t SurveyGeometry::Cover(const std::vector<SurveyVector>& worldPositions, std::vector<uint8_t>& covered,
                               const SurveyVector& scanned, float radius) {
  // Flags already set survive the resize and added ones start at 0, so an empty vector will do for
  // the first scan.
  covered.resize(worldPositions.size(), 0);
  uint32_t newly = 0;
  for (size_t i = 0; i < worldPositions.size(); ++i) {
    if (covered[i] != 0) continue;
    const SurveyVector d = Sub(worldPositions[i], scanned);
    if (Dot(d, d) <= radius * radius) {
      covered[i] = 1;
      ++newly;
    }
  }
  return newly;
}

bool SurveyGeometry::CoverageAbove(const std::vector<uint8_t>& covered, float threshold) {
  if (covered.empty()) return false;
  const auto count = static_cast<float>(std::count(covered.begin(), covered.end(), uint8_t{1}));
  // Strictly above: with 22 points and a threshold of 0.5, 11 covered points are not enough and 12
  // are.
  return count / static_cast<float>(covered.size()) > threshold;
}

bool SurveyGeometry::RayHitsSphere(const SurveyVector& origin, const SurveyVector& direction,
                                   const SurveySphere& sphere, float* distance) {
  const SurveyVector toCentre = Sub(sphere.centre, origin);
  const float h = Dot(direction, toCentre);
  const float l = Dot(direction, direction);
  if (!(l > 0.0f)) return false;
  const float m = Dot(toCentre, toCentre);
  // The squared radius minus the squared distance of the centre from the ray's line; negative
  // means a miss. With direction (0, 0, 1), centre (0, 0, 10) and radius 2, s is 100 - 100 + 4 = 4
  // and t is 10 - 2 = 8.
  const float s = h * h / l - m + sphere.radius * sphere.radius;
  if (s < 0.0f) return false;
  const float t = h / l - std::sqrt(s / l);
  // Only the near crossing counts, so an origin inside the sphere also gives false. IsOccluded
  // therefore tests for that case before it casts the ray.
  if (t < 0.0f) return false;
  *distance = t;
  return true;
}

bool SurveyGeometry::IsOccluded(const SurveyVector& viewPosition, const SurveyVector& object,
                                const std::vector<SurveySphere>& occluders) {
  const SurveyVector d = Sub(object, viewPosition);
  const float objectDistance = Length(d);
  for (const SurveySphere& sphere : occluders) {
    const SurveyVector fromCentre = Sub(viewPosition, sphere.centre);
    if (Dot(fromCentre, fromCentre) < sphere.radius * sphere.radius) {
      if (objectDistance > 0.0f) return true;
      continue;
    }
    if (!(objectDistance > 0.0f)) continue;
    float hit = 0.0f;
    if (RayHitsSphere(viewPosition, Scale(d, 1.0f / objectDistance), sphere, &hit) && hit < objectDistance) return true;
  }
  return false;
}

bool SurveyGeometry::TestInView(const SurveyVector& object, float range, float coneDegrees, const SurveyView& view,
                                const std::vector<SurveySphere>& occluders, float* score) {
  const SurveyVector d = Sub(object, view.position);
  const SurveyVector e{Dot(d, view.right), Dot(d, view.up), Dot(d, view.forward)};
  if (range >= kRangeEpsilon && !(Dot(e, e) < range * range)) return false;
  if (IsOccluded(view.position, object, occluders)) return false;
  const float length = Length(e);
  float angle = 0.0f;
  // Rounding can push the cosine slightly past 1, where acos gives NaN; the clamp prevents that.
  // An object exactly at the view keeps angle 0.
  if (length > 0.0f) angle = std::acos(std::clamp(e.z / length, -1.0f, 1.0f)) * kDegreesPerRadian;
  *score = coneDegrees > 0.0f ? (coneDegrees - std::min(std::max(angle, 0.0f), coneDegrees)) / coneDegrees : 0.0f;
  // With a cone of 30, an object 10 degrees off scores 20 / 30 = 0.67. A true result implies a
  // score above 0, which the pickers rely on; a cone of 0 is never in view.
  return angle < coneDegrees;
}
