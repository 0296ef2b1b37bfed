/*
 * Turns a centre, radius and blend into scales and radii once, in Set, and then tests points
 * against them. FadeFactor multiplies an outer fade, measured in the scaled ellipsoid, by a near
 * fade measured from the eye, while InMarkerRegion uses its own scale that ignores the blend.
 */
#include "game/galaxymap/map_view_fade.h"

#include <cmath>

namespace {

float ScaledLength(oVector4 p, oVector4 centre, oVector4 scale) {
  const oVector4 d = (p - centre) * scale;
  return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
}

oVector4 FirstLane(float value, oVector4 rest) { return oVector4(value, rest.y(), rest.z(), rest.w()); }

}  // namespace

void MapViewFade::Set(oVector4 offsetValue, oVector4 eyeValue, oVector4 centreValue, oVector4 radius, oVector4 blend) {
  offset = offsetValue;
  eye = eyeValue;
  centre = centreValue;
  const float f = blend.x();
  const float r = radius.x();
  enabled = f < kDisableBlend ? 1 : 0;
  insideScale = oVector4(1.0f, 6.0f, 1.0f, 0.0f);
  fadeScale = oVector4(1.0f, 6.0f, 1.0f, 0.0f) * oVector4::Splat(1.0f - f) +
              oVector4(1.0f, 1.0f, 1.0f, 0.0f) * oVector4::Splat(f);
  // The fade starts at two thirds of the radius plus a third of it times the blend, and ends a
  // tenth of the radius further out. For r = 300 and f = 0.5 that is 250 to 280, while the marker
  // region stays at 200.
  const float kept = 1.0f - kThird;
  insideRadius = FirstLane(r * kept, radius);
  innerRadius = FirstLane(r * (kept + f * kThird), radius);
  outerRadius = FirstLane(r * (kept + f * kThird + 0.1f), radius);
  nearOuterRadius = oVector4(kNearOuter, 0.0f, 0.0f, 0.0f);
  nearInnerRadius = oVector4(kNearOuter / 2.0f, 0.0f, 0.0f, 0.0f);
}

float MapViewFade::FadeFactor(oVector4 point) const {
  float factor = 1.0f;
  if (enabled != 0) {
    const float e = ScaledLength(point, centre, fadeScale);
    const float outer = outerRadius.x(), start = innerRadius.x();
    if (e > outer) {
      factor = 0.0f;
    } else if (e > start) {
      // Reached only when start < e <= outer, so the divisor is above zero.
      factor = 1.0f - (e - start) / (outer - start);
    }
  }
  const oVector4 shifted = point + offset - eye;
  const float n = std::sqrt(shifted.x() * shifted.x() + shifted.y() * shifted.y() + shifted.z() * shifted.z());
  const float nearOuter = nearOuterRadius.x(), nearInner = nearInnerRadius.x();
  // The near fade applies even when the outer one is disabled. At n = 2 the factor is scaled by (2
  // - 1.5) / 1.5, about 0.33.
  if (n < nearOuter) factor = n > nearInner ? factor * (n - nearInner) / (nearOuter - nearInner) : 0.0f;
  return factor;
}

bool MapViewFade::InMarkerRegion(oVector4 point) const {
  return ScaledLength(point, centre, insideScale) < insideRadius.x();
}
