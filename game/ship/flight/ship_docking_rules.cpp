#include "game/ship/flight/ship_docking_rules.h"

#include <cmath>
#include <cstdio>

namespace docking_rules {

namespace {

oVector4 Vec3(const oVector4& v) { return oVector4(v.Lane(0), v.Lane(1), v.Lane(2), 0.0f); }

}  // namespace

oStringA DistanceRefusal(float maxRequestDistance) {
  char text[64];
  std::snprintf(text, sizeof text, "$DockingFailed_Distance:#distance=%d;",
                static_cast<int>(maxRequestDistance + 0.5f));
  return oStringA(text);
}

oStringA OffenceRefusal(const float offenceTimes[3]) {
  uint32_t largest = 0;
  for (int i = 0; i < 3; ++i) {
    const float t = offenceTimes[i];
    // Truncated and compared as unsigned; what cannot be held reads 0.
    const uint32_t seconds = std::isfinite(t) && t > 0.0f && t < 4294967040.0f ? static_cast<uint32_t>(t) : 0u;
    if (seconds > largest) largest = seconds;
  }
  char text[64];
  std::snprintf(text, sizeof text, "$DockingFailed_Offences:#offencetimer=%d;", static_cast<int>(largest));
  return oStringA(text);
}

const char* ChatterFor(float relation) {
  if (relation == kMissingRelation) return nullptr;
  if (relation > 80.0f) return "$DockingChatter_Allied;";
  if (relation > 25.0f) return "$DockingChatter_Friendly;";
  if (relation <= -80.0f) return "$DockingChatter_Hostile;";
  if (relation < -25.0f) return "$DockingChatter_Unfriendly;";
  return "$DockingChatter_Neutral;";
}

oStringA AllocatedPadText(uint8_t padNumber) {
  char text[48];
  std::snprintf(text, sizeof text, "$DOCKING_allocated_pad:#pad_num=%u;", static_cast<unsigned>(padNumber) + 1u);
  return oStringA(text);
}

LandingFigures TestLanding(const oMatrix44& landingFrame, const oMatrix44& reference, const oVector4& relativeVelocity,
                           const LandingLimits& limits) {
  LandingFigures f;
  const oVector4 xp = Vec3(landingFrame.rows[0]);
  const oVector4 up = Vec3(landingFrame.rows[1]);
  const oVector4 zp = Vec3(landingFrame.rows[2]);
  const oVector4 pp = Vec3(landingFrame.translation);
  const oVector4 yr = Vec3(reference.rows[1]);
  const oVector4 zr = Vec3(reference.rows[2]);
  const oVector4 pr = Vec3(reference.translation);
  const oVector4 rel = Vec3(relativeVelocity);

  f.landingSpeed = Dot3f(up, rel);
  f.transverseSpeed = Length3f(rel - up * f.landingSpeed);
  const oVector4 d = pr - pp;
  f.landingDistance = Dot3f(up, d);
  f.lateralOffset = Length3f(d - up * f.landingDistance);
  f.forwardAlignment = Dot3f(zp, zr);
  f.upAlignment = Dot3f(yr, up);
  if (f.landingSpeed < 0.0f) {
    f.descentRatio = -f.landingSpeed / limits.maxDescentSpeed;
    f.descentOk = f.descentRatio <= 1.0f;
  }
  f.padSpace = oVector4(Dot3f(xp, d), f.landingDistance, Dot3f(zp, d), 0.0f);
  f.accepted = f.landingDistance < 0.0f && f.transverseSpeed < limits.maxTransverseSpeed &&
               f.lateralOffset < limits.tolerance && f.descentOk && limits.minForwardAlignment < f.forwardAlignment &&
               kMinUpAlignment < f.upAlignment;
  return f;
}

}  // namespace docking_rules
