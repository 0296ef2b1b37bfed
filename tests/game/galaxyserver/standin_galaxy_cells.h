// The stand-in galaxy for the galaxy server tests: the galaxy built once a
// suite (with the resource arena it lives in), and for each test the sector
// cells and the system requests over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace galaxyserver_test {

struct StandInGalaxyCells {
  // The suite's galaxy (null outside a suite that started it).
  static standin::StandInWorld*& World() {
    static standin::StandInWorld* world = nullptr;
    return world;
  }
  static void StartWorld() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    World() = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(World()->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void StopWorld() {
    delete World();
    World() = nullptr;
    ResourceArena::Stop();
  }

  // A test's cells (64) and requests over the suite's galaxy.
  void Make() {
    ASSERT_NE(World(), nullptr);
    GalaxyCellSources sources;
    sources.density = World()->density;
    sources.stars = World()->stars;
    cells = std::make_unique<SectorCellCache>(64);
    cells->Bind(sources);
    requests = std::make_unique<SystemRequestCache>(*cells, nullptr, nullptr);
  }
  void Reset() {
    requests.reset();
    cells.reset();
  }

  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemRequestCache> requests;
};

}  // namespace galaxyserver_test
