// Regions, overrides and name tables placed in the arena for the sector tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "galaxy/data/star_data.h"
#include "galaxy/sectors/galaxy_regions.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_galaxy/star_data_writer.h"

class SectorArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    images_.clear();
    ResourceArena::Stop();
  }

  const GalaxyRegions* PlaceRegions(const std::vector<standin::RegionSource>& regions) {
    BlockBuilder block;
    standin::WriteGalaxyRegions(regions, &block);
    ArenaImage* image = Image(block);
    oStringA error;
    const GalaxyRegions* root = GalaxyRegions::Bind(image->Data(), image->Size(), &error);
    EXPECT_NE(root, nullptr) << error.Text();
    return root;
  }

  StarData* PlaceStandInNames() {
    standin::NameTablesSource names;
    std::string error;
    EXPECT_TRUE(standin::ReadNameTables(STANDIN_GALAXY_SOURCE "/name_parts.tsv", &names, &error)) << error;
    BlockBuilder block;
    standin::WriteStarData({}, names, standin::StarDataLayout(), &block);
    ArenaImage* image = Image(block);
    oStringA bindError;
    StarData* root = StarData::Bind(image->Data(), image->Size(), &bindError);
    EXPECT_NE(root, nullptr) << bindError.Text();
    if (root != nullptr) {
      root->PrepareNameTables();
    }
    return root;
  }

  ArenaImage* Image(const BlockBuilder& block) {
    images_.push_back(std::make_unique<ArenaImage>());
    EXPECT_TRUE(images_.back()->Place(block));
    return images_.back().get();
  }

  std::vector<std::unique_ptr<ArenaImage>> images_;
};

// A region of one sphere whose box is the sphere's.
inline standin::RegionSource SphereRegion(const char* name, uint16_t id, uint8_t flag, float x, float y, float z,
                                          float radius) {
  standin::RegionSource region;
  region.name = name;
  region.id = id;
  region.flag = flag;
  region.spheres = {{x, y, z, radius}};
  const float centre[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    region.boxMin[a] = static_cast<int32_t>((centre[a] - radius) * 32.0f);
    region.boxMax[a] = static_cast<int32_t>((centre[a] + radius) * 32.0f);
  }
  return region;
}

// The stand-in galaxy built once per test suite in a fresh arena, and a cell
// cache over it for each test.
class StandInGalaxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  // cells_ over the galaxy's density and stars (and its overrides when asked).
  void BindCells(bool withOverrides) {
    ASSERT_NE(world_, nullptr);
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    if (withOverrides) sources.overrides = &world_->overrides;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
  }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> cells_;
};
