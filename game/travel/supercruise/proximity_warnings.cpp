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
  BodyRayHit hit;
  if (RayTestBodies(system, position, Ahead(position, velocity, kObstructionSeconds), 0.0, true, &hit)) {
    const double dx = hit.point.x - position.x, dy = hit.point.y - position.y, dz = hit.point.z - position.z;
    const double speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const double seconds = std::sqrt(dx * dx + dy * dy + dz * dz) / speed;
    state->obstruction = seconds < kCloseObstructionSeconds ? 2 : 1;
    state->obstructionPoint = hit.point;
  } else {
    state->obstruction = 0;
  }
  const oVector3d near = Ahead(position, velocity, kProximitySeconds);
  const double inflation = std::isfinite(topSpeed) && topSpeed > 0.0 ? topSpeed : 0.0;
  if (!RayTestBodies(system, position, near, 2.0 * inflation, false, nullptr)) {
    state->proximity = 0;
  } else {
    state->proximity = RayTestBodies(system, position, near, inflation, false, nullptr) ? 2 : 1;
  }
}

}  // namespace supercruise
