#include "game/maps/system/orrery_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "galaxy/systems/system_body.h"

namespace orrery {

float EyeBlend(float eyeDistance) { return std::clamp(kEyeBlendRate * eyeDistance, 0.0f, 1.0f); }

double UnitsPerMetre(float blend) {
  return kMetresToUnits * (static_cast<double>(kNearScale) * (1.0 - blend) + static_cast<double>(kFarScale) * blend);
}

std::optional<float> MarkerSize(double radiusMetres, float distanceFromEye, float blend) {
  if (!(radiusMetres > 0.0) || !std::isfinite(radiusMetres)) return std::nullopt;
  const float c = std::clamp((distanceFromEye - 5.0f) * 0.1f, 0.0f, 1.0f);
  const float factor = ((1.0f - c) * 0.03f + c * 0.005f) * blend + (1.0f - blend) * 0.025f;
  return static_cast<float>(std::log(radiusMetres)) * factor;
}

float OrbitSecondWidth(float blend) { return 0.035f * blend + 0.0015f * (1.0f - blend); }

bool OrbitPoints(double semiMajorUnits, double eccentricity, std::vector<OrbitPoint>& out) {
  if (!std::isfinite(semiMajorUnits) || !(eccentricity < 1.0)) return false;
  const double step = 2.0 * std::numbers::pi / kOrbitSteps;
  for (uint32_t i = 0; i <= kOrbitSteps; ++i) {
    const double theta = -std::numbers::pi + step * i;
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

}  // namespace orrery
