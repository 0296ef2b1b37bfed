// The galaxy dump of the stand-in galaxy against its golden files: the star
// lists of cells at every level near Sol, in the disc, in the bulge and at
// the corner, and name lookups. Any change of generation, of the stand-in
// data or of a build's arithmetic shows here.
//
// GALAXY_UPDATE_GOLDEN=1 rewrites the files instead of comparing.
#include "tools/galaxydump/galaxy_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "galaxy/sectors/galaxy_statistics.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/golden_file.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

class GalaxyDumpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }

  static void ExpectGolden(const std::string& name, const std::string& text) {
    golden_file::ExpectGolden(GALAXY_GOLDEN_DIR, name, text);
  }

  static void DumpAll(standin::StandInWorld& world, std::string* cells, std::string* names) {
    SectorCellCache cache(64);
    GalaxyCellSources sources;
    sources.density = world.density;
    sources.stars = world.stars;
    sources.overrides = &world.overrides;
    cache.Bind(sources);
    GalaxyDump dump(cache, *world.stars, world.regions ? &world.regionIndex : nullptr, 12);
    dump.SetSearchSources(world.regions, world.density);
    // Sol, the disc towards the rim, the bulge, the corner.
    dump.Chain(4998, 4098, 2410, cells);
    dump.Chain(6000, 4095, 6000, cells);
    dump.Chain(4998, 4095, 5010, cells);
    dump.Chain(0, 0, 0, cells);
    for (const char* text : {"Si", "Stand-In Reach PD-S b", "Stand-In Reach GW-W c1-1"}) {
      dump.Search(text, SystemAddress(10477373803ull), names);
    }
    dump.Route(SystemAddress(10477373803ull), SystemAddress(1310721204ull), 7.5f, 100.0f, names);
    for (uint64_t address : {10477373803ull, 1310721204ull, 83852530386ull, 10477373803ull | (uint64_t{9999} << 35)}) {
      dump.Request(SystemAddress(address), names);
    }
    for (const char* name : {"Sol", "sol", "Sirius", "HIP 32349", "HD 48915", "Procyon", "HIP 1",
                             "Stand-In Reach PD-S b4-0", "Kemeom AA-A h0", "Nowhere At All"})
      dump.Name(name, names);
  }
};

TEST_F(GalaxyDumpTest, TheStandInGalaxyMatchesItsGoldenLists) {
  std::string cells, names;
  {
    standin::StandInWorld world;
    std::string error;
    ASSERT_TRUE(world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    DumpAll(world, &cells, &names);
  }
  ExpectGolden("standin_cells.txt", cells);
  ExpectGolden("standin_names.txt", names);
}

TEST_F(GalaxyDumpTest, TheWrittenFilesDumpAsTheGalaxyBuiltInMemory) {
#ifdef STANDIN_FROM_HIPPARCOS
  GTEST_SKIP() << "the written catalogue was converted from the sky atlas package";
#endif
  std::string fromMemory, memoryNames, fromFiles, fileNames;
  {
    standin::StandInWorld world;
    std::string error;
    ASSERT_TRUE(world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    DumpAll(world, &fromMemory, &memoryNames);
  }
  {
    standin::StandInWorld world;
    std::string error;
    ASSERT_TRUE(world.Load(STANDIN_GALAXIES, "StandInGalaxy", &error)) << error;
    DumpAll(world, &fromFiles, &fileNames);
  }
  EXPECT_EQ(fromFiles, fromMemory);
  EXPECT_EQ(fileNames, memoryNames);
  standin::StandInWorld missing;
  std::string error;
  EXPECT_FALSE(missing.Load(STANDIN_GALAXIES, "NoSuchGalaxy", &error));
  EXPECT_NE(error.find("NoSuchGalaxy"), std::string::npos) << error;
}

// The statistics report of a 4 x 4 block of slices around Sol: the same
// file on one walker and on eight (each counting into its own block), and
// a range of width 0 walks one row of slices.
TEST_F(GalaxyDumpTest, TheStandInGalaxyReportMatchesItsGoldenFile) {
  standin::StandInWorld world;
  std::string error;
  ASSERT_TRUE(world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  SectorCellCache cache(64);
  GalaxyCellSources sources;
  sources.density = world.density;
  sources.stars = world.stars;
  sources.overrides = &world.overrides;
  cache.Bind(sources);
  GalaxyDump dump(cache, *world.stars, world.regions ? &world.regionIndex : nullptr, 0);
  std::string reports[2];
  const uint32_t threads[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    GalaxyStatistics statistics;
    EXPECT_EQ(dump.Report(4996, 5000, 2408, 2412, threads[i], &statistics), 16u);
    reports[i] = statistics.ReportText();
  }
  ExpectGolden("standin_report.txt", reports[0]);
  EXPECT_EQ(reports[1], reports[0]);

  GalaxyStatistics row, column, single;
  EXPECT_EQ(dump.Report(4998, 4998, 2410, 2412, 2, &row), 2u);
  EXPECT_EQ(dump.Report(4998, 5000, 2410, 2410, 2, &column), 2u);
  EXPECT_EQ(dump.Report(4998, 4999, 2410, 2411, 1, &single), 1u);
  EXPECT_GT(single.Sum(GalaxyStatistics::kStars), 0u);
  EXPECT_GT(row.Sum(GalaxyStatistics::kStars), single.Sum(GalaxyStatistics::kStars));
  EXPECT_GT(column.Sum(GalaxyStatistics::kStars), single.Sum(GalaxyStatistics::kStars));
}

}  // namespace
