#include "galaxy/data/galaxy_density_map.h"

#include <gtest/gtest.h>

#include <string>

#include "density_fixture.h"

namespace {

constexpr uint32_t kGrid8 = GalaxyDensityMap::kPlaneGrid;
constexpr uint32_t kGrid33 = GalaxyDensityMap::kVerticalGrid;

class DensityMapTest : public DensityArenaTest {
 protected:
  const GalaxyDensityMap* Place(const TinyMap& map, oStringA* error = nullptr) {
    EXPECT_TRUE(image_.Place(map.Build()));
    return GalaxyDensityMap::Bind(image_.Data(), image_.Size(), error);
  }
  ArenaImage image_;
};

// A repeat run of 5 (value 7) followed by a literal run 1, 2, 3.
const std::vector<uint32_t> kMixedRow16 = {0x8005, 7, 3, 1, 2, 3};
const std::vector<uint32_t> kMixedRow32 = {0x80000005u, 7, 3, 1, 2, 3};

TEST_F(DensityMapTest, RowPairsCrossFromARepeatRunIntoALiteralRun) {
  TinyMap map;
  map.SetGrid(0, {8, {kMixedRow32, kMixedRow32}, 4});
  map.SetGrid(kGrid8, {8, {kMixedRow16, kMixedRow16}, 2});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  struct Case {
    uint32_t column, first, second;
  } cases[] = {{0, 7, 7}, {3, 7, 7}, {4, 7, 1}, {5, 1, 2}, {6, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    uint32_t a = 0, b = 0;
    DensityGrid16(*root->grids[kGrid8].Get()).RowPair(1, c.column, &a, &b);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
    DensityGrid32(*root->grids[0].Get()).RowPair(0, c.column, &a, &b);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
  }
}

TEST_F(DensityMapTest, BilinearSamplesAndZeroAtTheLastColumnOrRow) {
  TinyMap map;
  map.SetGrid(kGrid8, {3, {Literal({100, 201, 0}), Literal({300, 0, 0}), Literal({0, 0, 0})}, 2});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  const DensityGrid16 grid(*root->grids[kGrid8].Get());
  struct Case {
    uint32_t u, v, expected;
  } cases[] = {
      {0, 0, 100},     {256, 0, 150},  // halfway: 50 + 100 after the floors
      {0, 256, 200},   {256, 256, 150},     {512, 0, 201}, {1024, 0, 0}, {0, 1024, 0},  // last column, last row
      {1535, 1535, 0}, {0xFFFFFFFFu, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
    EXPECT_EQ(grid.Sample(c.u, c.v), c.expected);
  }
}

// Pairs of samples over several rows at once read each row once: every
// pair must equal two single samples, where the columns share a run or not,
// where the second column (or both) lies past the last, where a v falls on
// the last row, in either column order and over rows too far apart to share.
// Rows of 7 columns, mixing repeat and literal runs at different places.
std::vector<std::vector<uint32_t>> MixedRunRows() {
  std::vector<std::vector<uint32_t>> rows;
  for (uint32_t r = 0; r < 12; ++r) {
    const uint32_t b = 1000 * r;
    switch (r % 3) {
      case 0:
        rows.push_back({0x8003, b + 900, 4, b + 800, b + 700, b + 650, b + 600});
        break;
      case 1:
        rows.push_back({2, b + 990, b + 880, 0x8004, b + 500, 1, b + 100});
        break;
      default:
        rows.push_back(Literal({b + 70, b + 60, b + 50, b + 40, b + 30, b + 20, b + 10}));
        break;
    }
  }
  return rows;
}

TEST_F(DensityMapTest, SamplePairsGiveWhatTwoSamplesGiveWhereverTheColumnsAndRowsFall) {
  TinyMap map;
  map.SetGrid(kGrid8, {7, MixedRunRows(), 2});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  const DensityGrid16 grid(*root->grids[kGrid8].Get());
  struct Case {
    const char* what;
    uint32_t u0, u1;
    std::vector<uint32_t> v;
  } cases[] = {
      {"one column of a repeat run", 100, 300, {0, 200, 511, 512}},
      {"from a repeat run into a literal one", 1024 + 77, 1536 + 5, {700, 900, 1100, 1300}},
      {"the pair's second value in the next run", 512 + 400, 2560 + 250, {2048, 2100, 2500, 2600}},
      {"the same cell", 1800, 1800, {4000, 4100}},
      {"in the other order", 2900, 300, {1000, 1600, 1700, 1111}},
      {"the second column past the last", 2000, 3072 + 10, {300, 900}},
      {"both columns past the last", 3072, 3500, {300, 900}},
      {"on the last row and past it", 600, 2000, {5000, 11 * 512 + 3, 12 * 512, 0xFFFFFFFFu}},
      {"rows too far apart to share", 700, 1900, {0, 5000, 2600, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t first[DensityGrid16::kMaxSampleRows], second[DensityGrid16::kMaxSampleRows];
    const uint32_t n = static_cast<uint32_t>(c.v.size());
    grid.SamplePairs(c.u0, c.u1, c.v.data(), n, first, second);
    bool anyValue = false;
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(c.v[k]);
      EXPECT_EQ(first[k], grid.Sample(c.u0, c.v[k]));
      EXPECT_EQ(second[k], grid.Sample(c.u1, c.v[k]));
      anyValue = anyValue || first[k] != 0 || second[k] != 0;
    }
    EXPECT_EQ(anyValue, std::string(c.what) != "both columns past the last");
  }
}

// Samples at many columns over a few rows read each row once: every one must
// equal its single sample, whether the columns come in ascending order or
// turn back to an earlier run, lie past the last column, or outnumber the
// reader's block; and where a v falls on the last row or the rows lie too
// far apart to share.
TEST_F(DensityMapTest, SamplesAcrossRowsGiveWhatSingleSamplesGive) {
  TinyMap map;
  map.SetGrid(kGrid8, {7, MixedRunRows(), 2});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  const DensityGrid16 grid(*root->grids[kGrid8].Get());
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 150; ++i) many.push_back((i * 977u) % 3400u);
  struct Case {
    const char* what;
    std::vector<uint32_t> u, v;
  } cases[] = {
      {"ascending through repeat and literal runs", {0, 300, 1024 + 77, 1536 + 5, 2560 + 250, 2900}, {700, 900, 1100}},
      {"back to earlier runs", {2900, 100, 2600, 1536, 40, 40}, {2048, 2100, 2500, 2600}},
      {"past the last column", {3072 + 10, 600, 3500, 0xFFFFFFFFu}, {300, 900}},
      {"on the last row and past it", {600, 2000}, {5000, 11 * 512 + 3, 12 * 512, 0xFFFFFFFFu}},
      {"rows too far apart to share", {700, 1900}, {0, 5000, 2600, 300}},
      {"more columns than a block", many, {1000, 1300, 1700, 1900}},
      {"no row inside", {100, 200}, {12 * 512, 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t m = static_cast<uint32_t>(c.u.size()), n = static_cast<uint32_t>(c.v.size());
    std::vector<uint32_t> samples(m * n, 0xDEADu);
    grid.SampleAcross(c.u.data(), m, c.v.data(), n, samples.data());
    for (uint32_t i = 0; i < m; ++i) {
      for (uint32_t k = 0; k < n; ++k) {
        ASSERT_EQ(samples[i * n + k], grid.Sample(c.u[i], c.v[k])) << "u " << c.u[i] << " v " << c.v[k];
      }
    }
  }
}

// A profile whose share above a height halves every level-0 cell, one row per
// radius, centred at level-0 cell (1, 100, 1).
TinyMap ProfileMap() {
  TinyMap map;
  map.Field(0) = 1u << 15;   // massScale: 1.0
  map.Field(4) = 1u << 22;   // levelScaleX: one column per 512 cells
  map.Field(16) = 1u << 22;  // levelScaleZ
  map.Field(8) = 1u << 24;   // heightScale: a profile column per level-0 cell
  map.Field(12) = 0;         // radiusScale: every radius on row 0
  map.Field(44) = 20;
  map.Field(48) = 2000;
  map.Field(52) = 20;
  const std::vector<uint32_t> halves = Literal({32768, 16384, 8192, 4096, 2048, 1024, 512, 256});
  map.SetGrid(kGrid33, {8, {halves, halves}, 2});
  for (uint32_t level = 0; level < 8; ++level) {
    map.SetGrid(level, {3, {Repeat32(3, 1000), Repeat32(3, 1000), Repeat32(3, 1000)}, 4});
  }
  return map;
}

TEST_F(DensityMapTest, VerticalFractionAveragesTheFourCornersAndHalves) {
  const GalaxyDensityMap* root = Place(ProfileMap());
  ASSERT_NE(root, nullptr);
  struct Case {
    uint32_t y, level, expected;
  } cases[] = {
      {100, 0, 8192},   // lower face on the plane: near height 0, far 1
      {99, 0, 8192},    // upper face on the plane
      {101, 0, 4096},   // heights 1 and 2
      {50, 0, 0},       // both heights past the profile's columns
      {100, 2, 15360},  // heights 0 and 4: (32768 - 2048) x 4 / 8
      {96, 2, 15360},   // heights 4 and 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " level " << c.level);
    EXPECT_EQ(root->VerticalFraction(SystemAddress::Pack(0, c.y, 0, c.level)), c.expected);
  }
}

TEST_F(DensityMapTest, CellMassScalesTheLevelGridByFourPerLevelAndTheVerticalShare) {
  const GalaxyDensityMap* root = Place(ProfileMap());
  ASSERT_NE(root, nullptr);
  // Level 0: 1000 x 8192 / 32768; level 2: 16000 x 15360 / 32768.
  EXPECT_EQ(root->CellMass(SystemAddress::Pack(0, 100, 0, 0)), 250u);
  EXPECT_EQ(root->CellMass(SystemAddress::Pack(0, 100, 0, 2)), 7500u);
  // Cells beyond the level grid's last column get nothing from it.
  EXPECT_EQ(root->CellMass(SystemAddress::Pack(1024, 100, 0, 0)), 0u);
}

TEST_F(DensityMapTest, ZeroGridValuesAtEveryCornerGiveNoMass) {
  TinyMap map = ProfileMap();
  map.SetGrid(0, {3, {Repeat32(3, 0), Repeat32(3, 0), Repeat32(3, 0)}, 4});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->CellMass(SystemAddress::Pack(0, 100, 0, 0)), 0u);
}

TinyMap PlaneAndCoreMap() {
  TinyMap map;
  map.Field(20) = 1u << 31;  // planeScaleX: one grid column per level-0 cell
  map.Field(24) = 1u << 31;
  map.Field(36) = 1u << 31;  // coreScaleX
  map.Field(40) = 1u << 31;
  map.Field(44) = map.Field(48) = map.Field(52) = 20;
  std::vector<std::vector<uint32_t>> plane;
  for (uint32_t j = 0; j < 4; ++j) plane.push_back(Literal({100 * j, 10 + 100 * j, 20 + 100 * j, 30 + 100 * j}));
  map.SetGrid(kGrid8, {4, plane, 2});
  map.SetGrid(24, {3, {Repeat16(3, 500), Repeat16(3, 500), Repeat16(3, 500)}, 2});
  map.SetGrid(25, {3, {Repeat16(3, 700), Repeat16(3, 700), Repeat16(3, 700)}, 2});
  return map;
}

TEST_F(DensityMapTest, PlaneDensityAveragesTheLowestLevel0CellWhateverTheLevel) {
  const GalaxyDensityMap* root = Place(PlaneAndCoreMap());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->PlaneDensity(SystemAddress::Pack(0, 0, 0, 0)), 55u);  // (0 + 100 + 10 + 110) / 4
  EXPECT_EQ(root->PlaneDensity(SystemAddress::Pack(0, 0, 0, 7)), 55u);
  EXPECT_EQ(root->PlaneDensity(SystemAddress::Pack(1, 0, 0, 0)), 65u);
  EXPECT_EQ(root->PlaneDensity(SystemAddress::Pack(128, 0, 0, 7)), 0u);
}

TEST_F(DensityMapTest, CoreDensityIsZeroBelowLevel6AndUsesOneGridPerCoarseLevel) {
  const GalaxyDensityMap* root = Place(PlaneAndCoreMap());
  ASSERT_NE(root, nullptr);
  for (uint32_t level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(root->CoreDensity(SystemAddress::Pack(0, 0, 0, level)), 0u);
  }
  EXPECT_EQ(root->CoreDensity(SystemAddress::Pack(0, 0, 0, 6)), 500u);
  EXPECT_EQ(root->CoreDensity(SystemAddress::Pack(0, 0, 0, 7)), 700u);
}

TEST_F(DensityMapTest, PopulationMapSamplesTheCellCentreInLightYears) {
  TinyMap map;
  map.Field(44) = 1000;  // grid 32 spans 1000 LY in 10 columns: 100 LY a column
  map.Field(48) = 20;
  map.Field(52) = 1000;
  std::vector<std::vector<uint32_t>> rows;
  for (uint32_t j = 0; j < 10; ++j) rows.push_back(Literal({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}));
  map.SetGrid(GalaxyDensityMap::kPopulationGrid, {10, rows, 2});
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  // The scale is floor(10 x 2^15 / 1000) = 327, a little under 100 LY a
  // column. The level-0 cell at X = Z = 0 has its centre at 5 LY: u = v = 25
  // (1/512 of a column), 48 across and 47 after the second interpolation.
  EXPECT_EQ(root->PopulationMapValue(SystemAddress::Pack(0, 0, 0, 0)), 47u);
  // A level-2 cell from X = 20 has its centre at x 220 LY, z 20 LY: u = 1124
  // (2194 across), v = 102.
  EXPECT_EQ(root->PopulationMapValue(SystemAddress::Pack(20, 0, 0, 2)), 2193u);
}

TEST_F(DensityMapTest, PopulationWeightCurvesWrapTheirOffsetsAndAreLimited) {
  TinyMap map;
  const uint32_t curves[15] = {
      67108, static_cast<uint32_t>(-24576), 8192, 4096, 0, 1u << 31, 24000, 0, 0, 32768, 12000, 28000, 0, 32768, 20000};
  for (uint32_t i = 0; i < 15; ++i) map.Field(196 + 4 * i) = curves[i];
  const GalaxyDensityMap* root = Place(map);
  ASSERT_NE(root, nullptr);
  struct Case {
    uint32_t a, w0, w1, w2;
  } cases[] = {
      {0, 0, 32768, 0},             // at the lower thresholds
      {12000, 0, 7096, 24000},      // population 0 still at its lower threshold
      {12001, 1, 7096, 24000},      // the wrapped offset: 24577 - 24576
      {20000, 16383, 9096, 32768},  // the falling line past the limit
      {28000, 32767, 11096, 32768},
      {28001, 32768, 11096, 32768},
      {32768, 32768, 0, 0},  // at the upper thresholds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    const PopulationWeights w = root->PopulationWeightsFor(c.a);
    EXPECT_EQ(w.w0, c.w0);
    EXPECT_EQ(w.w1, c.w1);
    EXPECT_EQ(w.w2, c.w2);
  }
}

TEST_F(DensityMapTest, MemorySizeCountsTheRootAndEveryGridsDataAndWord) {
  const GalaxyDensityMap* root = Place(ProfileMap());
  ASSERT_NE(root, nullptr);
  // 8 level grids of 3 rows x 2 u32 words, the profile's 2 rows x 9 u16 words.
  EXPECT_EQ(root->MemorySize(), 256u + 34u * 4u + 8u * 24u + 36u);
}

TEST_F(DensityMapTest, BindRefusesDamagedImagesWithAMessage) {
  struct Case {
    const char* name;
    void (*damage)(TinyMap*);
    const char* message;
  } cases[] = {
      {"extent 0", [](TinyMap* m) { m->Field(44) = 0; }, "extents"},
      {"extent 2^17", [](TinyMap* m) { m->Field(52) = 1u << 17; }, "extents"},
      {"rising profile",
       [](TinyMap* m) {
         m->SetGrid(kGrid33, {3, {Literal({1, 2, 3})}, 2});
       },
       "rise"},
      {"row too long",
       [](TinyMap* m) {
         m->SetGrid(kGrid8, {3, {Repeat16(4, 1)}, 2});
       },
       "exactly"},
      {"run of length 0",
       [](TinyMap* m) {
         m->SetGrid(kGrid8, {3, {{0x8000, 5, 0x8003, 5}}, 2});
       },
       "length 0"},
      {"width 2^17",
       [](TinyMap* m) {
         m->SetGrid(kGrid8, {1u << 17, {Repeat16(0x7FFF, 1)}, 2});
       },
       "2^17"},
      {"32-bit row too short",
       [](TinyMap* m) {
         m->SetGrid(3, {9, {Repeat32(4, 1), Repeat32(9, 1)}, 4});
       },
       "exactly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TinyMap map = ProfileMap();
    map.Field(44) = map.Field(52) = 20;
    c.damage(&map);
    ArenaImage image;
    ASSERT_TRUE(image.Place(map.Build()));
    oStringA error;
    EXPECT_EQ(GalaxyDensityMap::Bind(image.Data(), image.Size(), &error), nullptr);
    EXPECT_NE(strstr(error.Text() ? error.Text() : "", c.message), nullptr) << error.Text();
  }
}

TEST_F(DensityMapTest, BindRefusesSlotsAndRowsOutsideTheImage) {
  const BlockBuilder block = ProfileMap().Build();
  ArenaImage image;
  ASSERT_TRUE(image.Place(block));
  oStringA error;
  ASSERT_NE(GalaxyDensityMap::Bind(image.Data(), image.Size(), &error), nullptr) << error.Text();
  // The last row's words lie past a shortened image; so does the root itself.
  EXPECT_EQ(GalaxyDensityMap::Bind(image.Data(), image.Size() - 2, &error), nullptr);
  EXPECT_NE(strstr(error.Text(), "outside"), nullptr) << error.Text();
  EXPECT_EQ(GalaxyDensityMap::Bind(image.Data(), 255, &error), nullptr);
  EXPECT_EQ(GalaxyDensityMap::Bind(nullptr, 4096, &error), nullptr);

  uint32_t slot;
  std::memcpy(&slot, image.At(56 + 4 * kGrid33), 4);
  // Null, past the image, deep in the arena's unused span, past the arena.
  const uint32_t cases[] = {0u, slot + static_cast<uint32_t>(image.Size()) + 64u,
                            static_cast<uint32_t>(ResourceArena::Get()->CapacityBytes() - 64), 0xFFFFFFF0u};
  for (uint32_t bad : cases) {
    SCOPED_TRACE(bad);
    std::memcpy(image.At(56 + 4 * kGrid33), &bad, 4);
    EXPECT_EQ(GalaxyDensityMap::Bind(image.Data(), image.Size(), &error), nullptr);
    EXPECT_NE(strstr(error.Text(), "33"), nullptr) << error.Text();
  }
}

}  // namespace
