// What the stars of a ship's system do to it in one frame, apart from the
// services that carry it out:
//   StarProximitySettings  the component's six-float settings record;
//   StarProximityScan      one frame's walk over the stars: the heat band of
//                          each star (its distance ratio r = d / R - 1 from
//                          the ship, R its exclusion radius), whether any
//                          star heats the ship, and the nearest star by
//                          distance past its radius (the first of equal
//                          stars stays);
//   RingContact            whether the ship lies inside a ring's volume.
//
// Distances are measured from the ship to the star (star position minus
// ship position, both in the system's frame space). A star whose exclusion
// radius is not a positive finite number is skipped (its ratio would be
// infinite or not a number). A heat band whose two ratios are equal heats
// by the full `maxHeat` below the start ratio and not at all from it on.
// Pure arithmetic; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"

namespace star_proximity {

inline constexpr char kHeatSource[] = "Star Proximity";
inline constexpr int32_t kStarWearKind = 1;
inline constexpr int32_t kRingWearKind = 2;
// Closer than this the ring's nearest point is the ship's own position.
inline constexpr double kRingContactDistance = 2.220446049250313e-16;

struct StarProximitySettings {
  float starWearRate = 0.0f;           // wear a second (kind 1) while a star heats the ship
  float ringWearRate = 0.0f;           // wear a second (kind 2) inside a ring
  float maxHeat = 0.0f;                // heat a second at and inside fullHeatRatio
  float fullHeatRatio = 0.0f;          // ratio of full heat
  float heatStartRatio = 0.0f;         // ratio below which a star heats the ship
  float normalSpaceHeatFactor = 0.0f;  // factor on the heat outside supercruise
};
static_assert(sizeof(StarProximitySettings) == 24, "six f32 settings");

// Heat a second of a star at distance ratio r (before the supercruise
// factor): (r - start) / (full - start) x maxHeat within [0, maxHeat].
float HeatRate(const StarProximitySettings& settings, float r);

class StarProximityScan {
 public:
  // Starts a frame: no heat zone, no nearest star.
  void Begin();
  // One star at `star` seen from the ship at `ship`, with its exclusion
  // radius and star kind. Answers the heat a second it gives the ship
  // (before the supercruise factor); 0 for a skipped star.
  float AddStar(const StarProximitySettings& settings, const oVector3d& star, const oVector3d& ship, double radius,
                int32_t starKind);

  bool InHeatZone() const { return inHeatZone_; }
  float NearestRatio() const { return nearestRatio_; }
  int32_t NearestStarKind() const { return nearestKind_; }
  // Unit direction from the ship towards the nearest star; kept from the
  // last frame that found a star ((0, 0, 1) before any, and for a star at
  // the ship's own position).
  const oVector3d& NearestDirection() const { return direction_; }

 private:
  bool inHeatZone_ = false;
  float nearestRatio_ = 3.4028235e38f;
  int32_t nearestKind_ = 49;
  oVector3d direction_ = {0.0, 0.0, 1.0};
  double best_ = 1.7976931348623157e308;
};

// True when `nearest`, a ring's nearest point to the ship given in the
// ship's frame space, is the ship's own position.
bool RingContact(const oVector3d& ship, const oVector3d& nearest);

}  // namespace star_proximity
