/*
 * Turns the route particle table into two flat arrays of instance records, ribbons and markers.
 * Both kinds come from the same record builder and differ only in the atlas row, and the cell
 * helpers split a particle's cell index into column and row.
 */
#include "game/galaxymap/trade_route_instances.h"

#include "game/maps/galaxy/trade_route_flows.h"

namespace {

// A negative cell counts as cell 0; cast directly, it would wrap to a huge unsigned index.
uint32_t CellIndex(int32_t cell) { return cell > 0 ? static_cast<uint32_t>(cell) : 0u; }

uint32_t Columns(uint32_t columns) { return columns == 0 ? 1u : columns; }

RouteRibbonInstance Record(const RouteParticle& particle, uint32_t column, uint32_t row) {
  const oVector4 start(particle.origin[0], particle.origin[1], particle.origin[2], 0.0f);
  const oVector4 end(particle.destination[0], particle.destination[1], particle.destination[2], 0.0f);
  const oVector4 middle(particle.offset[0], particle.offset[1], particle.offset[2], 0.0f);
  const oVector4 texture(1.0f, 1.0f, static_cast<float>(column), static_cast<float>(row));
  const oVector4 colour(1.0f, 1.0f, 1.0f, particle.alpha);
  return MakeRouteRibbonInstance(start, end, middle, particle.width, particle.phase, texture, colour);
}

}  // namespace

uint32_t TradeRouteCellColumn(int32_t cell, uint32_t columns) { return CellIndex(cell) % Columns(columns); }

// With 8 columns, cell 10 gives column 2 and row 1. With 0 columns the divisor becomes 1, so the
// column is 0 and the row is the cell itself.
uint32_t TradeRouteCellRow(int32_t cell, uint32_t columns) { return CellIndex(cell) / Columns(columns); }

void FillTradeRouteInstances(const TradeRouteParticles& particles, const TradeRouteInstanceSettings& settings,
                             TradeRouteInstances& out) {
  out.ribbons.clear();
  out.markers.clear();
  const auto& table = particles.Particles();
  for (const auto* node = table.First(); node != nullptr; node = table.Next(node)) {
    const RouteParticle& particle = node->value;
    if (particle.awaitingDestination) continue;
    const uint32_t column = TradeRouteCellColumn(particle.cell, settings.atlasColumns);
    const uint32_t row = TradeRouteCellRow(particle.cell, settings.atlasColumns);
    out.ribbons.push_back(Record(particle, column, 0));
    const uint32_t markers = TradeRouteParticles::MarkerCount(particle, settings.segmentLength, settings.baseSegments);
    // The markers of one particle are identical copies, so only their place in the array tells
    // them apart.
    for (uint32_t i = 0; i < markers; ++i) out.markers.push_back(Record(particle, column, row));
  }
}
