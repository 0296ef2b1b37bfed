// The stand-in galaxy a benchmark generates its cells from: built once, on
// first use, from STANDIN_GALAXY_SOURCE in a resource arena of the given size.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace bench_galaxy {

inline standin::StandInWorld& World(uint32_t arenaMegabytes) {
  static standin::StandInWorld* world = [arenaMegabytes] {
    ResourceArena::Start(arenaMegabytes);
    auto* w = new standin::StandInWorld;
    std::string error;
    if (!w->Build(STANDIN_GALAXY_SOURCE, {}, &error)) std::fprintf(stderr, "stand-in galaxy: %s\n", error.c_str());
    return w;
  }();
  return *world;
}

inline GalaxyCellSources Sources(standin::StandInWorld& world) {
  GalaxyCellSources sources;
  sources.density = world.density;
  sources.stars = world.stars;
  sources.overrides = &world.overrides;
  return sources;
}

// A cold view of the world's galaxy, as a search from nothing sees it: its
// own cell cache over the world's sources, the system names and the requests.
struct ColdSystems {
  explicit ColdSystems(standin::StandInWorld& world)
      : names(&world.regionIndex, world.stars), requests(cells, &names, nullptr) {
    cells.Bind(Sources(world));
  }
  SectorCellCache cells{256};
  SystemNames names;
  SystemRequestCache requests;
};

// The first ordinary star of each of `count` level-2 cells about `distance`
// LY from Sol, at angles and heights from a fixed seed.
inline std::vector<SystemAddress> GoalsAroundSol(const GalaxyCellSources& sources, float distance, int count) {
  std::vector<SystemAddress> goals;
  SectorCellCache cells(64);
  cells.Bind(sources);
  uint32_t seed = 4242;
  while (static_cast<int>(goals.size()) < count) {
    seed = seed * 1664525u + 1013904223u;
    const float angle = static_cast<float>(seed >> 8) / 16777216.0f * 6.2831853f;
    seed = seed * 1664525u + 1013904223u;
    const float dy = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 40.0f;
    const oVector4 p(49985.0f + distance * std::cos(angle), 40985.0f + dy, 24105.0f + distance * std::sin(angle));
    SectorCellRef ref = cells.GetCell(SystemAddress::CellFromPosition(p, 2));
    for (uint32_t i = 0; i < ref->StarCount(); ++i) {
      if (ref->GetStar(i)->source == 5 && ref->GetStar(i)->primaryId == -1) {
        goals.push_back(SystemAddress(ref->GetStar(i)->address));
        break;
      }
    }
  }
  return goals;
}

}  // namespace bench_galaxy
