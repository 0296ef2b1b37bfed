/*
 * Turns body radii into display scales: For widens the default ranges with the bodies of a system,
 * and ScaleOf then picks the range by body kind.
 */
#include "game/maps/system/body_scale_range.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/system_body.h"

namespace system_map {

BodyScaleRange BodyScaleRange::Planets() { return {Curve::kLinear, 252100.0f, 71492000.0f - 252100.0f, 0.05, 0.4}; }

BodyScaleRange BodyScaleRange::Stars() {
  return {Curve::kSquareRoot, 50000000.0f, 4000000000.0f - 50000000.0f, 0.3, 1.7};
}

void BodyScaleRange::Widen(float radius) {
  // Both ends are computed before either field changes, since the upper end depends on the old
  // minimum.
  const float low = std::min(minRadius, radius);
  const float high = std::max(minRadius + radiusSpan, radius);
  minRadius = low;
  radiusSpan = high - low;
}

double BodyScaleRange::Scale(float radius) const {
  // A radius below the minimum gives a negative t, whose square root is NaN, so stars must be
  // widened in first. For the default stars, 1.0375e9 m gives t 0.25, shaped 0.5 and scale 1.15.
  const double t = radiusSpan > 0.0f ? static_cast<double>(radius - minRadius) / radiusSpan : 1.0;
  const double shaped = curve == Curve::kSquareRoot ? std::sqrt(t) : t;
  return shaped * scaleSpan + minScale;
}

SystemBodyScales SystemBodyScales::For(const std::vector<SystemBody*>& bodies) {
  SystemBodyScales scales;
  for (const SystemBody* body : bodies) {
    if (body == nullptr) continue;
    if (body->Kind() == kBodyPlanet) scales.planets.Widen(body->GetRadius());
    if (body->Kind() == kBodyStar) scales.stars.Widen(body->GetRadius());
  }
  return scales;
}

std::optional<double> SystemBodyScales::ScaleOf(const SystemBody& body) const {
  switch (body.Kind()) {
    case kBodyStar:
      return stars.Scale(body.GetRadius());
    case kBodyPlanet:
      return planets.Scale(body.GetRadius());
    case kBodyRing:
      // A ring without a parent has no radius to scale by.
      if (body.Parent() == nullptr) return std::nullopt;
      return planets.Scale(body.Parent()->GetRadius());
    default:
      return std::nullopt;
  }
}

}  // namespace system_map
