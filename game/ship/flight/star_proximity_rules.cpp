/*
 * Works out from positions and radii how strongly a star heats the ship, which star is nearest,
 * and whether the ship touches a ring. Begin must run before a frame's first AddStar, because
 * best_ would otherwise still hold an earlier frame's smallest distance.
 */
#include "game/ship/flight/star_proximity_rules.h"

#include <algorithm>
#include <cmath>

namespace star_proximity {

float HeatRate(const StarProximitySettings& settings, float r) {
  const float maxHeat = settings.maxHeat;
  if (!(maxHeat > 0.0f)) return 0.0f;
  const float span = settings.fullHeatRatio - settings.heatStartRatio;
  if (span == 0.0f) return r < settings.heatStartRatio ? maxHeat : 0.0f;
  // With start 3, full 1 and maxHeat 10, span is -2: r = 2 gives 5, r = 0 gives 15 and is capped
  // to 10, and r = 4 gives -5 and becomes 0.
  const float h = (r - settings.heatStartRatio) / span * maxHeat;
  if (!(h > 0.0f)) return 0.0f;
  return std::min(h, maxHeat);
}

void StarProximityScan::Begin() {
  inHeatZone_ = false;
  nearestRatio_ = 3.4028235e38f;
  nearestKind_ = 49;
  best_ = 1.7976931348623157e308;
}

float StarProximityScan::AddStar(const StarProximitySettings& settings, const oVector3d& star, const oVector3d& ship,
                                 double radius, int32_t starKind) {
  if (!(radius > 0.0) || !std::isfinite(radius)) return 0.0f;
  const oVector3d offset = {star.x - ship.x, star.y - ship.y, star.z - ship.z};
  const double d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  if (!std::isfinite(d)) return 0.0f;
  const float r = static_cast<float>(d / radius - 1.0);
  // Inside the radius e stays 0 while r goes negative: d = 50 with radius 100 gives r = -0.5. The
  // nearest star is chosen by e, not by r, so a star with a smaller ratio can lose to one that is
  // closer in distance.
  const double e = d - radius > 0.0 ? d - radius : 0.0;
  if (e < best_) {
    best_ = e;
    nearestRatio_ = r;
    nearestKind_ = starKind;
    direction_ = d > 0.0 ? oVector3d{offset.x / d, offset.y / d, offset.z / d} : oVector3d{0.0, 0.0, 1.0};
  }
  // This ignores maxHeat and the supercruise factor, so a ship can be in the heat zone while
  // gaining no heat.
  if (settings.heatStartRatio > r) inHeatZone_ = true;
  return HeatRate(settings, r);
}

bool RingContact(const oVector3d& ship, const oVector3d& nearest) {
  const double dx = ship.x - nearest.x, dy = ship.y - nearest.y, dz = ship.z - nearest.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) < kRingContactDistance;
}

}  // namespace star_proximity
