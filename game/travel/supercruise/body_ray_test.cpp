#include "game/travel/supercruise/body_ray_test.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/planet_surface_ray.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/travel/supercruise/body_snapshot.h"

namespace supercruise {

namespace {

double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
oVector3d Minus(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Sweeps handled in one pass over the bodies.
constexpr size_t kSweepsAPass = 4;

// Whether the segment start + t d (0 <= t <= 1) passes further than
// `bound` from the centre by more than the rounding of the ring test's
// own frame change: then no part of a ring within `bound` of its centre
// can be met. mLength and dLength are the square roots of m . m and dd.
bool PassesOutside(const oVector3d& m, double mLength, const oVector3d& d, double dd, double dLength, double bound) {
  const double along = std::clamp(-Dot(m, d) / dd, 0.0, 1.0);
  const oVector3d closest{m.x + d.x * along, m.y + d.y * along, m.z + d.z * along};
  const double margin = 1e-6 * (bound + mLength + dLength) + 1.0;
  const double reach = bound + margin;
  return Dot(closest, closest) > reach * reach;
}

// The radius about a ring's centre that holds its slab raised by the
// inflation (and the slab test's tolerance); infinite when the ring's
// figures are not finite, so that its own test decides.
double RingBound(const RingBody& ring, double inflation) {
  const double outer = ring.outerRadius + inflation;
  const double h = ring.thickness / 2.0 + inflation;
  const double tolerance = 1e-9 * std::max({1.0, outer, h});
  const double r = std::fabs(outer) + tolerance;
  const double y = std::fabs(h) + tolerance;
  const double bound = std::sqrt(r * r + y * y) * (1.0 + 1e-12);
  return std::isfinite(bound) ? bound : HUGE_VAL;
}

}  // namespace

bool RayTestBodies(const StarSystem& system, const oVector3d& start, const oVector3d& end, double inflation,
                   bool ignoreLeaving, BodyRayHit* hit) {
  const BodyRaySweep sweep{end, inflation, ignoreLeaving};
  bool result = false;
  RayTestBodiesFrom(system, start, &sweep, 1, &result, hit);
  return result;
}

void RayTestBodiesFrom(const StarSystem& system, const oVector3d& start, const BodyRaySweep* sweeps, size_t count,
                       bool* results, BodyRayHit* hits) {
  for (size_t first = 0; first < count; first += kSweepsAPass) {
    const size_t n = std::min(kSweepsAPass, count - first);
    const BodyRaySweep* pass = sweeps + first;
    oVector3d d[kSweepsAPass];
    double dd[kSweepsAPass];
    double length[kSweepsAPass];
    bool live[kSweepsAPass];
    BodyRayHit best[kSweepsAPass];
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
      d[k] = Minus(pass[k].end, start);
      dd[k] = Dot(d[k], d[k]);
      length[k] = std::sqrt(dd[k]);
      // A segment too short hits nothing.
      live[k] = !(dd[k] < 1e-4);
      any = any || live[k];
    }
    // The farthest a live segment reaches from the start, its inflation
    // included: a sphere whose centre lies beyond that and its radius is met
    // by none of them. Negative or non-finite inflations leave every body
    // to its own test.
    double longest = 0.0, widest = 0.0;
    bool bounded = true;
    for (size_t k = 0; k < n; ++k) {
      if (!live[k]) continue;
      longest = std::max(longest, length[k]);
      if (!(pass[k].inflation >= 0.0) || !std::isfinite(pass[k].inflation)) bounded = false;
      if (bounded) widest = std::max(widest, pass[k].inflation);
    }
    const double reach = bounded ? longest + widest : HUGE_VAL;
    const oArray<StarSystem::TableEntry>& table = system.BodyTable();
    const oArray<BodyFrameRecord>& frames = system.FrameRecords();
    const BodySnapshot& slots = ThreadBodySnapshot(system);
    // m = start - centre and its squared length, from the frame's offsets.
    const double from[3] = {start.x, start.y, start.z};
    const BodyOffsets& offsets = ThreadBodyOffsets(system, from);
    const double* mx = offsets.X();
    const double* my = offsets.Y();
    const double* mz = offsets.Z();
    const double* mm = offsets.SquaredDistance();
    const double* mLengths = offsets.Distance();  // sqrt(m . m), as Dot sums it
    const bool centresFinite = offsets.CentresFinite();
    const uint32_t bodies = std::min({table.Count(), frames.Count(), slots.Count(), offsets.Count()});
    for (uint32_t i = 0; any && i < bodies; ++i) {
      const uint32_t kind = slots[i].kind;
      if (kind != kBodyStar && kind != kBodyPlanet && kind != kBodyRing) continue;
      const double* origin = frames[i].frames[BodyFrameRecord::kComposed].rows[3];
      if (!centresFinite && (!std::isfinite(origin[0]) || !std::isfinite(origin[1]) || !std::isfinite(origin[2]))) {
        continue;
      }
      const double bodyRadius = static_cast<double>(slots[i].radius);
      if (kind != kBodyRing && bodyRadius >= 0.0) {
        // With room for the rounding of the sphere test near a tangent.
        const double bound = (bodyRadius + reach) * (1.0 + 1e-6) + 1.0;
        if (mm[i] > bound * bound) continue;
      }
      const SystemBody* body = table[i].body;
      const oVector3d centre{origin[0], origin[1], origin[2]};
      const oVector3d m{mx[i], my[i], mz[i]};
      for (size_t k = 0; k < n; ++k) {
        if (!live[k]) continue;
        const double radius = bodyRadius + pass[k].inflation;
        if (!std::isfinite(radius)) continue;
        double t = -1.0;
        if (kind == kBodyRing) {
          // A ring's slab, raised by the inflation; a segment that passes
          // outside the slab's bounding sphere cannot meet it.
          const auto& ring = static_cast<const RingBody&>(*body);
          if (body->TableIndex() == static_cast<int32_t>(i) &&
              PassesOutside(m, mLengths[i], d[k], dd[k], length[k], RingBound(ring, pass[k].inflation))) {
            continue;
          }
          if (!PlanetSurfaceRayTest(system, *body, start, pass[k].end, pass[k].inflation, nullptr, &t)) continue;
        } else {
          t = SphereEntry(start, d[k], centre, radius);
        }
        if (t < 0.0 || t >= 1.0 || t >= best[k].fraction) continue;
        if (pass[k].ignoreLeaving && t <= 0.0 && Dot(d[k], m) > 0.0) continue;
        best[k].body = body;
        best[k].fraction = t;
        best[k].point = oVector3d{start.x + d[k].x * t, start.y + d[k].y * t, start.z + d[k].z * t};
      }
    }
    for (size_t k = 0; k < n; ++k) {
      const bool hit = best[k].body != nullptr;
      if (results != nullptr) results[first + k] = hit;
      if (hit && hits != nullptr) hits[first + k] = best[k];
    }
  }
}

}  // namespace supercruise
