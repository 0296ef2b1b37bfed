// Fuzzes system name lookup and search with arbitrary query text over the
// stand-in galaxy built in memory, each search held to a small cell budget.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "galaxy/sectors/name_search.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {
standin::StandInWorld* gWorld = nullptr;
SectorCellCache* gCells = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(512);
  gWorld = new standin::StandInWorld;
  std::string error;
  if (!gWorld->Build(STANDIN_GALAXY_SOURCE, {}, &error)) __builtin_trap();
  gCells = new SectorCellCache(64);
  GalaxyCellSources sources;
  sources.density = gWorld->density;
  sources.stars = gWorld->stars;
  sources.overrides = &gWorld->overrides;
  gCells->Bind(sources);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SystemNameSearch search(*gWorld->stars, *gWorld->density, gWorld->regions, &gWorld->regionIndex, *gCells);
  NameQuery query;
  ParseNameQuery(text.c_str(), &query);
  search.FindSystemByName(text.c_str(), true);
  SystemNameSearch::Budget budget;
  budget.cells = 8;
  oArray<oStringA> results;
  search.SearchNames(text.c_str(), &results, 10, SystemAddress(10477373803ull), false, budget);
  return 0;
}
