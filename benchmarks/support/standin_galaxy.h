// The stand-in galaxy a benchmark generates its cells from: built once, on
// first use, from STANDIN_GALAXY_SOURCE in a resource arena of the given size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "galaxy/sectors/sector_cell_cache.h"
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

}  // namespace bench_galaxy
