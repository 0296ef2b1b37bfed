// The "Particles" table of a location's live effects.
#include <strings.h>

#include <algorithm>
#include <map>

#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_system.h"
#include "game/particles/location_particle_service.h"
#include "src/core/diagnostics/debug_panel.h"

namespace particle_statistics {
struct Row {
  const char* name;
  uint32_t instances = 0;
  uint32_t emitting = 0;
  uint32_t particles = 0;
};

bool Contains(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (const char* p = text; *p != '\0'; ++p) {
    if (strncasecmp(p, part, n) == 0) return true;
  }
  return n == 0;
}

bool Passes(const Row& r, const ParticleStatisticsSettings& s) {
  using F = ParticleStatisticsSettings;
  const uint32_t f = s.filterFlags;
  if ((f & F::kInstancesAtLeast) != 0 && r.instances < s.instancesLimit) return false;
  if ((f & F::kInstancesAtMost) != 0 && r.instances > s.instancesLimit) return false;
  if ((f & F::kParticlesAtLeast) != 0 && r.particles < s.particlesLimit) return false;
  if ((f & F::kParticlesAtMost) != 0 && r.particles > s.particlesLimit) return false;
  if ((f & F::kEmittingAtLeast) != 0 && r.emitting < s.emittingLimit) return false;
  if ((f & F::kEmittingAtMost) != 0 && r.emitting > s.emittingLimit) return false;
  if ((f & F::kNameContains) != 0) {
    bool any = false;
    for (const oStringA& part : s.nameFilters) any = any || Contains(r.name, part.Text());
    if (!any) return false;
  }
  return true;
}

uint32_t Column(const Row& r, uint32_t column) {
  return column == 1 ? r.instances : column == 2 ? r.emitting : r.particles;
}
}  // namespace particle_statistics

void LocationParticleService::PrintStatistics(DebugPanel* panel) const {
  using particle_statistics::Row;
  std::map<uint16_t, Row> byName;
  Row totals;
  totals.name = "Totals";
  for (const LocationParticle* h : lists_.live) {
    Row& row = byName[h->effectName.Handle()];
    row.name = h->effectName.Text();
    const ParticleEffectInstance* i = h->instance;
    const uint32_t emitting = i != nullptr && i->stopped == 0 ? 1 : 0;
    const uint32_t particles = i != nullptr ? i->CountParticles(false) : 0;
    for (Row* r : {&row, &totals}) {
      r->instances += 1;
      r->emitting += emitting;
      r->particles += particles;
    }
  }
  std::vector<Row> rows;
  for (const auto& [key, row] : byName) {
    if (particle_statistics::Passes(row, statistics)) rows.push_back(row);
  }
  const uint32_t column = statistics.sortColumn;
  const bool reverse = statistics.sortDirection != 0;
  std::sort(rows.begin(), rows.end(), [column, reverse](const Row& a, const Row& b) {
    const Row& x = reverse ? b : a;
    const Row& y = reverse ? a : b;
    if (column >= 1 && column <= 3) {
      const uint32_t cx = particle_statistics::Column(x, column);
      const uint32_t cy = particle_statistics::Column(y, column);
      if (cx != cy) return cx > cy;
    }
    return strcasecmp(x.name != nullptr ? x.name : "", y.name != nullptr ? y.name : "") < 0;
  });
  DebugPanel::Printf(panel, 0, "%-64s|%-10s|%-10s|%-10s|", "Effect Name", "#Instances", "#Emitting", "#Particles");
  DebugPanel::Printf(panel, 0, "%-64s|%8u  |%8u  |%8u  |", totals.name, totals.instances, totals.emitting,
                     totals.particles);
  for (const Row& r : rows) {
    DebugPanel::Printf(panel, 0, "%-64s|%8u  |%8u  |%8u  |", r.name != nullptr ? r.name : "", r.instances, r.emitting,
                       r.particles);
  }
}

oStringA LocationParticleService::SummaryLine() const {
  uint32_t instances = 0, emitting = 0, particles = 0;
  for (const LocationParticle* h : lists_.live) {
    const ParticleEffectInstance* i = h->instance;
    if (i == nullptr) continue;
    ++instances;
    emitting += i->stopped == 0 ? 1 : 0;
    particles += i->CountParticles(false);
  }
  const ParticleBlockPool* pool = Particles::Pool();
  return oStringA::FromFormat(
      "Particles: handles %u (pending %u), instances %u, emitting %u, particles %u, blocks %u/%u", lists_.Count(),
      lists_.PendingCount(), instances, emitting, particles, pool != nullptr ? pool->Used() : 0u,
      pool != nullptr ? pool->Total() : 0u);
}
