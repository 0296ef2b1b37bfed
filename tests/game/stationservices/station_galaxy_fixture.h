// The live station world with the stand-in galaxy as the owner's system
// access, once a test makes it (the station screens that name star
// systems).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "tests/game/stationservices/live_station_fixture.h"
#include "tools/standin_galaxy/standin_world.h"

namespace live_station_test {

// Builds a chain in which later objects draw on earlier ones, from the galaxy up to the
// SystemAccess that the owner hands out by interface id. Nothing is built until a test calls
// MakeGalaxy; TearDown takes the chain down in reverse and also works when it was never made.
class GalaxyStationWorld : public LiveStationWorld {
 protected:
  void TearDown() override {
    // The owner keeps a bare pointer, so its entry goes before the object does; erasing an absent
    // key does nothing.
    owner.extra.erase(InterfaceIdFor<SystemAccess>());
    access_.reset();
    requests_.reset();
    systemNames_.reset();
    cells_.reset();
    galaxy_.reset();
    LiveStationWorld::TearDown();
  }
  void MakeGalaxy() {
    galaxy_ = std::make_unique<standin::StandInWorld>();
    std::string error;
    // A failure returns from this method only: the calling test runs on with access_ still null
    // unless it checks for fatal failures.
    ASSERT_TRUE(galaxy_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = galaxy_->density;
    sources.stars = galaxy_->stars;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    systemNames_ = std::make_unique<SystemNames>(&galaxy_->regionIndex, galaxy_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, systemNames_.get(), nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, galaxy_->stars, nullptr, std::vector<int32_t>(),
                                             std::vector<int32_t>());
    owner.Add<SystemAccess>(access_.get());
  }

  // Declared in build order, so implicit destruction would also run from access_ back to galaxy_.
  std::unique_ptr<standin::StandInWorld> galaxy_;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemNames> systemNames_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
};

}  // namespace live_station_test
