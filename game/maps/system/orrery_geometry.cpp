/*
 * Turns a reference body and its direct children into spheres and orbit lines in orrery units.
 * BuildOrreryFrame derives one blend from the eye's distance, and that value sets the scale, the
 * marker sizes and the line width for the whole frame. Positions are taken less OrreryMotion's
 * offset, which Step advances separately. Results are appended to the OrreryFrame, so a caller
 * that reuses one has to empty its lists first.
 */
#include "game/maps/system/orrery_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "galaxy/systems/system_body.h"

namespace orrery {

// Distance 10 gives 0.4; from 25 on it stays at 1.
float EyeBlend(float eyeDistance) { return std::clamp(kEyeBlendRate * eyeDistance, 0.0f, 1.0f); }

// Kept in double because the factors are tiny: 1.5e11 m is 1.725 units at blend 0 and 1.5e-6 units
// at blend 1.
double UnitsPerMetre(float blend) {
  return kMetresToUnits * (static_cast<double>(kNearScale) * (1.0 - blend) + static_cast<double>(kFarScale) * blend);
}

std::optional<float> MarkerSize(double radiusMetres, float distanceFromEye, float blend) {
  // The negated test also turns away NaN, which would pass a plain "<= 0" check.
  if (!(radiusMetres > 0.0) || !std::isfinite(radiusMetres)) return std::nullopt;
  // 0 up to 5 units from the eye, 1 from 15 on. It counts only as far as blend is above 0: at
  // blend 0 a radius of 6.371e6 m gives about 15.67 x 0.025 = 0.39 at any distance.
  const float c = std::clamp((distanceFromEye - 5.0f) * 0.1f, 0.0f, 1.0f);
  const float factor = ((1.0f - c) * 0.03f + c * 0.005f) * blend + (1.0f - blend) * 0.025f;
  return static_cast<float>(std::log(radiusMetres)) * factor;
}

float OrbitSecondWidth(float blend) { return 0.035f * blend + 0.0015f * (1.0f - blend); }

bool OrbitPoints(double semiMajorUnits, double eccentricity, std::vector<OrbitPoint>& out) {
  if (!std::isfinite(semiMajorUnits) || !(eccentricity < 1.0)) return false;
  const double step = 2.0 * std::numbers::pi / kOrbitSteps;
  // The inclusive bound repeats the starting angle's point at the end, which closes the curve.
  for (uint32_t i = 0; i <= kOrbitSteps; ++i) {
    const double theta = -std::numbers::pi + step * i;
    // The parent sits at the focus, the origin. For a = 2 and e = 0.5, r is 1 at theta 0 and 3 at
    // either end.
    const double r = eccentricity > 0.0
                         ? semiMajorUnits * (1.0 - eccentricity * eccentricity) / (1.0 + eccentricity * std::cos(theta))
                         : semiMajorUnits;
    out.push_back({static_cast<float>(r * std::cos(theta)), static_cast<float>(r * std::sin(theta))});
  }
  return true;
}

bool IsDrawable(double radiusMetres, double eccentricity) {
  return MarkerSize(radiusMetres, 0.0f, 0.0f).has_value() && eccentricity < 1.0;
}

void OrreryMotion::Step(const float reference[3], float dt) {
  // A step of 0.1 s covers 35% of the gap; from about 0.29 s the offset lands on the reference
  // without overshooting.
  const float a = std::clamp(kFollowRate * dt, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) offset[i] = a * reference[i] + (1.0f - a) * offset[i];
  phase1 += kPhaseRate * dt;
  phase2 += kPhaseRate * kSecondPhaseFactor * dt;
}

SystemBody* FindEarth(const std::vector<SystemBody*>& bodies) {
  SystemBody* found = nullptr;
  for (SystemBody* body : bodies) {
    if (body != nullptr && oStringA::EqualsNoCase(body->name, oStringA("Earth"))) found = body;
  }
  return found;
}

namespace {

float Length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Metres to units, less the offset.
void Place(const double metres[3], double units, const OrreryMotion& motion, float out[3]) {
  // Scales in double and narrows afterwards. The offset is subtracted in orrery units, so Step's
  // reference must be in those units too.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(metres[i] * units) - motion.offset[i];
}

void AddBody(const SystemBody& body, const oMatrix44d& frame, double units, const float eye[3],
             const OrreryMotion& motion, float blend, OrreryFrame& out) {
  OrrerySphere sphere;
  Place(frame.rows[3], units, motion, sphere.position);
  const float toEye[3] = {eye[0] - sphere.position[0], eye[1] - sphere.position[1], eye[2] - sphere.position[2]};
  const std::optional<float> size = MarkerSize(body.GetRadius(), Length3(toEye), blend);
  if (!size) return;
  sphere.size = *size;
  if (body.Kind() == kBodyStar) {
    out.stars.push_back(sphere);
  } else if (body.Kind() == kBodyPlanet) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) sphere.axes[r][c] = static_cast<float>(frame.rows[r][c]);
    }
    // Stored at normal size before the copy for the highlight list is enlarged; the order matters.
    out.planets.push_back(sphere);
    if (oStringA::EqualsNoCase(body.name, oStringA("Earth"))) {
      sphere.size *= kEarthHighlightFactor;
      out.highlights.push_back(sphere);
    }
  }
}

void AddOrbit(const SystemBody& body, const oMatrix44d& parentFrame, double units, const OrreryMotion& motion,
              OrreryFrame& out) {
  const Orbit& orbit = body.GetOrbit();
  std::vector<OrbitPoint> points;
  if (!OrbitPoints(orbit.semiMajorAxis * units, orbit.eccentricity, points)) return;
  float parent[3];
  Place(parentFrame.rows[3], units, motion, parent);
  const oMatrix44d& r = orbit.orientation;
  float previous[3] = {};
  for (size_t i = 0; i < points.size(); ++i) {
    // The orbit's plane is its local x-z plane.
    const double x = points[i].x;
    const double z = points[i].y;
    float point[3];
    // The point's second coordinate runs along the orientation's third row, not its second.
    for (int c = 0; c < 3; ++c) point[c] = static_cast<float>(x * r.rows[0][c] + z * r.rows[2][c]) + parent[c];
    // The first point only seeds previous, so 257 points give 256 lines.
    if (i > 0) {
      OrreryLine line;
      for (int c = 0; c < 3; ++c) {
        line.a[c] = previous[c];
        line.b[c] = point[c];
      }
      out.orbits.push_back(line);
    }
    for (int c = 0; c < 3; ++c) previous[c] = point[c];
  }
}

}  // namespace

void BuildOrreryFrame(const std::vector<SystemBody*>& bodies, const SystemBody& reference, const float eye[3],
                      const OrreryMotion& motion, const BodyFrameSource& frameOf, OrreryFrame& out) {
  const float blend = EyeBlend(Length3(eye));
  const double units = UnitsPerMetre(blend);
  out.blend = blend;
  out.orbitSecondWidth = OrbitSecondWidth(blend);
  const oMatrix44d referenceFrame = frameOf(reference);
  AddBody(reference, referenceFrame, units, eye, motion, blend, out);
  for (const SystemBody* body : bodies) {
    // Direct children only: a moon of one of these planets is left out.
    if (body == nullptr || body->Parent() != &reference) continue;
    // Checked before AddBody, which looks at the radius alone: with an eccentricity of 1.2 a body
    // would otherwise get a sphere but no orbit.
    if (!IsDrawable(body->GetRadius(), body->GetOrbit().eccentricity)) continue;
    AddBody(*body, frameOf(*body), units, eye, motion, blend, out);
    AddOrbit(*body, referenceFrame, units, motion, out);
  }
}

}  // namespace orrery
