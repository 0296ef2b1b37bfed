/*
 * Sweeps a ship's straight path against the bodies of its system and grades the hits into two
 * warnings. One call tests three sweeps from a shared start, and the answers are read back by
 * sweep index, so the order of the sweeps and of the reads below must stay matched.
 */
#include "game/travel/supercruise/proximity_warnings.h"

#include <cmath>

namespace supercruise {

namespace {

oVector3d Ahead(const oVector3d& p, const oVector3d& v, double seconds) {
  return oVector3d{p.x + v.x * seconds, p.y + v.y * seconds, p.z + v.z * seconds};
}

}  // namespace

void UpdateProximityWarnings(const StarSystem& system, const oVector3d& position, const oVector3d& velocity,
                             double topSpeed, ProximityWarningState* state) {
  // The three segments in one pass over the bodies: the obstruction's path,
  // and the proximity's with bodies inflated twice and once.
  const oVector3d near = Ahead(position, velocity, kProximitySeconds);
  // A top speed that is not finite or not above 0 leaves the bodies at their own size.
  const double inflation = std::isfinite(topSpeed) && topSpeed > 0.0 ? topSpeed : 0.0;
  const BodyRaySweep sweeps[3] = {{Ahead(position, velocity, kObstructionSeconds), 0.0, true},
                                  {near, 2.0 * inflation, false},
                                  {near, inflation, false}};
  bool hits[3] = {false, false, false};
  BodyRayHit hit[3];
  RayTestBodiesFrom(system, position, sweeps, 3, hits, hit);
  if (hits[0]) {
    const double dx = hit[0].point.x - position.x, dy = hit[0].point.y - position.y, dz = hit[0].point.z - position.z;
    const double speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const double seconds = std::sqrt(dx * dx + dy * dy + dz * dz) / speed;
    // At speed 1000, a hit 2500 away is 2.5 s off and gives 2; one 6000 away is 6 s off and gives
    // 1.
    state->obstruction = seconds < kCloseObstructionSeconds ? 2 : 1;
    state->obstructionPoint = hit[0].point;
  } else {
    state->obstruction = 0;
  }
  if (!hits[1]) {
    state->proximity = 0;
  } else {
    state->proximity = hits[2] ? 2 : 1;
  }
}

}  // namespace supercruise
