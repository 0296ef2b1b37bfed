#include "game/travel/supercruise/body_ray_test.h"

#include <cmath>

#include "galaxy/systems/planet_surface_ray.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"

namespace supercruise {

namespace {

double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
oVector3d Minus(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

bool RayTestBodies(const StarSystem& system, const oVector3d& start, const oVector3d& end, double inflation,
                   bool ignoreLeaving, BodyRayHit* hit) {
  const oVector3d d = Minus(end, start);
  if (Dot(d, d) < 1e-4) return false;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  BodyRayHit best;
  for (uint32_t i = 0; i < table.Count() && i < frames.Count(); ++i) {
    const SystemBody* body = table[i].body;
    if (body == nullptr || (body->Kind() != kBodyStar && body->Kind() != kBodyPlanet && body->Kind() != kBodyRing)) {
      continue;
    }
    const double* origin = frames[i].frames[BodyFrameRecord::kComposed].rows[3];
    const oVector3d centre{origin[0], origin[1], origin[2]};
    const double radius = static_cast<double>(body->GetRadius()) + inflation;
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) || !std::isfinite(radius)) {
      continue;
    }
    double t = -1.0;
    if (body->Kind() == kBodyRing) {
      // A ring's slab, raised by the inflation.
      if (!PlanetSurfaceRayTest(system, *body, start, end, inflation, nullptr, &t)) continue;
    } else {
      t = SphereEntry(start, d, centre, radius);
    }
    if (t < 0.0 || t >= 1.0 || t >= best.fraction) continue;
    if (ignoreLeaving && t <= 0.0 && Dot(d, Minus(start, centre)) > 0.0) continue;
    best.body = body;
    best.fraction = t;
    best.point = oVector3d{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
  }
  if (best.body == nullptr) return false;
  if (hit != nullptr) *hit = best;
  return true;
}

}  // namespace supercruise
