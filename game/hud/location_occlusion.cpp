/*
 * Tests stars and planets as spheres against the sight line and stops at the first hit.
 */
#include "game/hud/location_occlusion.h"

bool IsLocationOccluded(const OcclusionQuery& query, const std::vector<OcclusionBody>& bodies) {
  if (!query.systemReady || bodies.size() < 2 || query.locationKind == 1) return false;
  for (const OcclusionBody& body : bodies) {
    if (body.bodyAddress == query.locationBody) continue;
    if (body.kind != 1 && body.kind != 2) continue;
    double w[3];
    double along = 0.0;
    double square = 0.0;
    for (int i = 0; i < 3; ++i) {
      w[i] = body.position[i] - query.ship[i];
      along += w[i] * query.direction[i];
      square += w[i] * w[i];
    }
    // With w (3, 0, 4) and direction (0, 0, 1), 25 - 16 leaves 9, so the radius must exceed 3.
    if (along > 0.0 && square - along * along < body.radius * body.radius) return true;
  }
  return false;
}
