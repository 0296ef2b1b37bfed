// The trade view's ribbon and marker records: what the trade route display
// uploads into its arc and segment items after a render pass's particle
// update.
//
// Every particle whose destination is known gives one ribbon record and n
// marker records (n = TradeRouteParticles::MarkerCount). A record runs from
// the particle's origin to its destination with the particle's random
// offset as the arc's middle, its width, its phase as the time offset,
// white with the particle's alpha, and the particle's atlas cell as the
// texture offset: the column (cell mod the atlas's columns) for the ribbon,
// the column and row (cell / columns) for a marker.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/route_ribbon_items.h"

struct RouteParticle;
class TradeRouteParticles;

struct TradeRouteInstanceSettings {
  float segmentLength = 1.0f;  // light years per marker
  int32_t baseSegments = 0;
  uint32_t atlasColumns = 1;  // 0 counts as 1
};

struct TradeRouteInstances {
  std::vector<RouteRibbonInstance> ribbons;
  std::vector<RouteRibbonInstance> markers;
};

// The atlas cell's column and row.
uint32_t TradeRouteCellColumn(int32_t cell, uint32_t columns);
uint32_t TradeRouteCellRow(int32_t cell, uint32_t columns);

// Replaces `out` with the records of every particle with a known
// destination (none when no particle has one).
void FillTradeRouteInstances(const TradeRouteParticles& particles, const TradeRouteInstanceSettings& settings,
                             TradeRouteInstances& out);
