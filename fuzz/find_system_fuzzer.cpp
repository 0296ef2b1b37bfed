// libFuzzer target for the galaxy map's "FindSystem" search over the
// stand-in galaxy built in memory: the first byte picks the exact flag, how
// often the text is repeated and how many names the name search answers
// (the text itself among the stand-in names, up to 160, so the walk wraps
// and the 100-match bound is reached); the rest is the text. A result is
// always a resolved star the system access accepts, the last match lies
// within the first 100 names, and a held result never outlives its timer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/service/galactic_regions.h"
#include "game/galaxymap/map_system_search.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const char* const kNames[] = {"Sol", "Sirius", "Procyon", "Rigil Kentaurus", "Betelgeuse", "Nowhere"};

class Region final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  SystemAddress FindSystemByName(const char* name, bool) override {
    SystemAddress address;
    return name != nullptr && world->FindSystem(name, &address) ? address : SystemAddress();
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char* query, oArray<oStringA>* results, uint32_t, SystemAddress, bool) override {
    for (uint32_t i = 0; i < answers; ++i) results->Append(oStringA(i % 7 == 6 ? query : kNames[i % 7 % 6]));
  }
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }

  const standin::StandInWorld* world = nullptr;
  uint32_t answers = 0;
};

standin::StandInWorld* gWorld = nullptr;
SystemRequestCache* gRequests = nullptr;
SystemAccess* gAccess = nullptr;
Region* gRegion = nullptr;
SystemAddress gSol;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(512);
  gWorld = new standin::StandInWorld;
  std::string error;
  if (!gWorld->Build(STANDIN_GALAXY_SOURCE, {}, &error)) __builtin_trap();
  auto* cells = new SectorCellCache(256);
  GalaxyCellSources sources;
  sources.density = gWorld->density;
  sources.stars = gWorld->stars;
  cells->Bind(sources);
  auto* names = new SystemNames(&gWorld->regionIndex, gWorld->stars);
  gRequests = new SystemRequestCache(*cells, names, nullptr);
  gAccess = new SystemAccess(*gRequests, gWorld->stars, nullptr, {}, {});
  gAccess->SetReady(true);
  gRegion = new Region;
  gRegion->world = gWorld;
  gWorld->FindSystem("Sol", &gSol);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  const bool exact = (data[0] & 1u) != 0;
  const uint32_t repeats = 1u + ((data[0] >> 1) & 7u);
  gRegion->answers = (data[0] >> 4) * 10u;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  MapSystemSearch search;
  for (uint32_t r = 0; r < repeats; ++r) {
    const SystemRequestRef found = search.Find(*gRegion, *gAccess, text.c_str(), exact, gSol);
    if (found && (found->State() != SystemRequest::kResolved || !gAccess->IsAccessible(found))) std::abort();
    if (search.LastMatchIndex() >= static_cast<int32_t>(MapSystemSearch::kMaxMatches)) std::abort();
  }
  for (int frame = 0; frame < 4; ++frame) {
    const SystemRequestRef later = search.Update(0.25f);
    if (later && later->State() != SystemRequest::kResolved) std::abort();
  }
  if (search.HasPending()) std::abort();
  return 0;
}
