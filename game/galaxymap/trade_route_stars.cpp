/*
 * Finds the stars around a point with one walk over the octree, which hands each star in range to
 * a callback that can end the walk. One caller gathers them all, the other stops at a wanted id.
 * The walk makes two passes: the point entries first, then, under the octree's shared lock, the
 * stars of the generated cells.
 */
#include "game/galaxymap/trade_route_stars.h"

#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/octree_iterators.h"

namespace trade_route_stars {

namespace {

// The category byte of the stars the octree keeps as points.
constexpr uint8_t kPointStar = 5;

// Left squared so the walk can compare it with radius * radius: for radius 5 an offset of (3, 4,
// 0) gives 25, which is not above the limit and counts as inside.
float DistanceSquared(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Visits (id, position) of every star within `radius` of `centre` until
// the visit answers true.
template <class Visit>
void Walk(const GalaxyOctree& octree, const float centre[3], float radius, Visit&& visit) {
  const float limit = radius * radius;
  for (OctreePointIterator it(octree); !it.Done(); it.Advance()) {
    OctreePointEntry& entry = it.Current();
    if (!entry.request) continue;
    if (entry.request->State() == SystemRequest::kUnresolved) entry.request.Resolve();
    const float position[3] = {entry.x, entry.y, entry.z};
    if (DistanceSquared(position, centre) > limit) continue;
    if (visit(entry.request.GetAddress().Value(), position)) return;
  }
  octree.Lock().LockShared();
  bool done = false;
  for (const GalaxyOctreeNode* node : octree.Nodes()) {
    // The lock is released by hand after the loops, so a visit that wants to stop sets this flag;
    // a return from in here would leave the octree locked.
    if (done) break;
    // The acquire load keeps the reads of the cell below from moving ahead of this check.
    if (node->state.load(std::memory_order_acquire) != GalaxyOctreeNode::kGenerated) continue;
    const SectorCell* cell = node->cell.Get();
    if (cell == nullptr || cell->State() != SectorCell::kGenerated) continue;
    for (uint32_t i = 0; i < cell->StarCount() && !done; ++i) {
      const SectorStar* star = cell->GetStar(i);
      if (star == nullptr || star->ownId == -1 || star->source != kPointStar) continue;
      const oVector4 p = star->Address().StarPositionLY(star->offsets[0], star->offsets[1], star->offsets[2]);
      const float position[3] = {p.x(), p.y(), p.z()};
      if (DistanceSquared(position, centre) > limit) continue;
      done = visit(star->Address().Value(), position);
    }
  }
  octree.Lock().UnlockShared();
}

}  // namespace

void CollectNear(const GalaxyOctree& octree, const float centre[3], float radius,
                 std::vector<TradeRouteParticles::Star>& out) {
  Walk(octree, centre, radius, [&out](uint64_t id, const float position[3]) {
    out.push_back({id, {position[0], position[1], position[2]}});
    return false;
  });
}

bool FindNear(const GalaxyOctree& octree, uint64_t id, const float origin[3], float out[3]) {
  bool found = false;
  Walk(octree, origin, TradeRouteParticles::kDestinationRange, [&](uint64_t star, const float position[3]) {
    if (star != id) return false;
    out[0] = position[0], out[1] = position[1], out[2] = position[2];
    // The assignment yields true, which both records the hit and ends the walk; on a miss `out` is
    // left untouched.
    return found = true;
  });
  return found;
}

}  // namespace trade_route_stars
