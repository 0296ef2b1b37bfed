// The stars the trade view's ribbons join, from the map's octree: its point
// entries (their requests resolved first when still pending), then the
// catalogue stars of its generated cells. The octree never enters a star
// with a catalogue reference, yet a commander buys those systems' trade
// routes like any other (Sol's among them), so the walk reads them from
// the cells the octree has generated: point-kind stars only, placed where
// the octree would place them, each once.
//
// Takes the octree's lock shared while it walks. Game thread (the trade
// view's update).
#pragma once

#include <cstdint>
#include <vector>

#include "game/maps/galaxy/trade_route_flows.h"

class GalaxyOctree;

namespace trade_route_stars {

// Every star within `radius` of `centre`, in the walk's order.
void CollectNear(const GalaxyOctree& octree, const float centre[3], float radius,
                 std::vector<TradeRouteParticles::Star>& out);
// The position of the star `id` when it lies within the destination range
// of `origin`; false when it does not.
bool FindNear(const GalaxyOctree& octree, uint64_t id, const float origin[3], float out[3]);

}  // namespace trade_route_stars
