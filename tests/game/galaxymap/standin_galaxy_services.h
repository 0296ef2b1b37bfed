// The galaxy services the map components look up, over the stand-in
// galaxy: the sector cells, named requests, ISystemAccess (ready) and an
// IGalacticRegion that finds names through the stand-in world. Build inside
// a running resource arena; release before it stops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/service/galactic_regions.h"
#include "src/core/serialisation/service_registry.h"
#include "tools/standin_galaxy/standin_world.h"

namespace map_test {

// Builds a small galaxy in memory and lends it to tests through a service registry. Build makes
// the world first, then cells, names, requests and access, each fed from those made before it.
// Register hands out raw pointers to the access object and the region, so this struct must outlive
// their use. Names found through the region and through PositionOf go to the same world and so
// give the same addresses.
class WorldRegion final : public IGalacticRegion {
 public:
  const standin::StandInWorld* world = nullptr;
  bool ready = true;
  bool IsReady() const override { return ready; }
  bool IsNamingReady() const override { return true; }
  // A null name, an unset world or an unknown name gives a default address. The null tests come
  // first, so FindSystem is not reached without a name and a world.
  SystemAddress FindSystemByName(const char* name, bool) override {
    SystemAddress address;
    return name != nullptr && world != nullptr && world->FindSystem(name, &address) ? address : SystemAddress();
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
};

struct StandInGalaxyServices {
  // False with a message when the stand-in world does not build. Extra
  // catalogue stars follow Sol in the catalogue.
  bool Build(std::string* error, const std::vector<standin::CatalogueStar>& extraStars = {}) {
    world = std::make_unique<standin::StandInWorld>();
    if (!world->Build(STANDIN_GALAXY_SOURCE, extraStars, error)) return false;
    GalaxyCellSources sources;
    sources.density = world->density;
    sources.stars = world->stars;
    cells = std::make_unique<SectorCellCache>(256);
    cells->Bind(sources);
    names = std::make_unique<SystemNames>(&world->regionIndex, world->stars);
    requests = std::make_unique<SystemRequestCache>(*cells, names.get(), nullptr);
    access = std::make_unique<SystemAccess>(*requests, world->stars, nullptr, std::vector<int32_t>{},
                                            std::vector<int32_t>{});
    access->SetReady(true);
    // The region only borrows the world, so its lookups hold for as long as the world lives.
    region.world = world.get();
    return true;
  }
  // Needs a Build that returned true, since access is null until then.
  void Register(ServiceRegistry& registry) {
    registry.Register(InterfaceIdFor<SystemAccess>(), access.get());
    registry.Register(InterfaceIdFor<IGalacticRegion>(), static_cast<IGalacticRegion*>(&region));
  }
  oVector4 PositionOf(const char* name) {
    SystemAddress address;
    // An unknown name gives the zero vector, which by its value alone cannot be told from a system
    // at the origin.
    return world->FindSystem(name, &address) ? requests->GetSystem(address).GetPosition() : oVector4::Zero();
  }
  // Goes in the reverse order of Build: access was given the requests, the requests were given the
  // cells and names, and the names point at the world's region index. Resetting an empty pointer
  // does nothing, so a second call is harmless.
  void Release() {
    access.reset();
    requests.reset();
    names.reset();
    cells.reset();
    world.reset();
  }

  // Declared in build order, so plain destruction, which runs backwards, also takes down users
  // before what they use.
  std::unique_ptr<standin::StandInWorld> world;
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
  std::unique_ptr<SystemAccess> access;
  WorldRegion region;
};

}  // namespace map_test
