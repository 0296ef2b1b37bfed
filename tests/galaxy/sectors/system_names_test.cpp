#include "galaxy/sectors/system_names.h"

#include <gtest/gtest.h>

#include "sector_fixture.h"

namespace {

// A region whose box starts at level-0 cell (1000, 1000, 1000) (10000 LY),
// with one sphere of 4000 LY around (12000, 12000, 12000) LY.
standin::RegionSource Pleiadic() {
  standin::RegionSource r = SphereRegion("Pleiadic Drift", 4, 0, 12000, 12000, 12000, 4000);
  for (int a = 0; a < 3; ++a) r.boxMin[a] = 10000 * 32;
  return r;
}

class SystemNamesTest : public SectorArenaTest {
 protected:
  void SetUp() override {
    SectorArenaTest::SetUp();
    const GalaxyRegions* regions =
        PlaceRegions({Pleiadic(), SphereRegion("Inner Knot", 5, 0, 11000, 11000, 11000, 42)});
    ASSERT_NE(regions, nullptr);
    ASSERT_TRUE(regions_.Build(*regions));
    stars_ = PlaceStandInNames();
    ASSERT_NE(stars_, nullptr);
  }
  std::string Name(SystemAddress a, uint16_t x = 0, uint16_t y = 0, uint16_t z = 0) const {
    oStringA name;
    SystemNames(&regions_, stars_).BuildSystemName(&name, a, x, y, z);
    return name.Text() ? name.Text() : "";
  }
  SystemAddress Parse(const std::string& text) const {
    return SystemNames(&regions_, stars_).ParseSystemName(text.c_str());
  }
  RegionIndex regions_;
  StarData* stars_ = nullptr;
};

TEST_F(SystemNamesTest, LettersAndPrefixNumberTheCellInsideARegion) {
  // Level 3: cells of 8 level-0 cells from the corner (1000, 1000, 1000).
  // N = 0 is AA-A; N = 17577 is
  // BA-A with the prefix 1 (N = 41 + 128 x 9 + 16384: ox 41, oy 9, oz 1); N = 27 is BB-A; N = 676 = 36 + 128 x 5 is
  // AA-B.
  const SystemAddress bA = SystemAddress::PackSystem(1000 + 41 * 8, 1000 + 72, 1000 + 8, 3, 7);
  EXPECT_EQ(Name(bA), "Pleiadic Drift BA-A d1-7");
  EXPECT_EQ(Name(SystemAddress::PackSystem(1000, 1000, 1000, 3, 7)), "Pleiadic Drift AA-A d7");
  EXPECT_EQ(Name(SystemAddress::PackSystem(1000 + 27 * 8, 1000, 1000, 3, 0)), "Pleiadic Drift BB-A d0");
  EXPECT_EQ(Name(SystemAddress::PackSystem(1000 + 36 * 8, 1000 + 5 * 8, 1000, 3, 3)), "Pleiadic Drift AA-B d3");
  EXPECT_EQ(Parse("Pleiadic Drift BA-A d1-7"), bA);
}

TEST_F(SystemNamesTest, ReadingAcceptsEitherCaseAndEverySeparator) {
  const SystemAddress expected = SystemAddress::PackSystem(1000 + 8 * 12, 1000, 1000 + 8 * 20, 3, 34);
  const std::string name = Name(expected);
  const std::string sector = "Pleiadic Drift";
  ASSERT_EQ(name.substr(0, sector.size()), sector);
  const std::string rest = name.substr(sector.size());  // " XX-X d<prefix>-34"
  std::string upper = rest;
  upper[6] = 'D';
  struct Case {
    std::string text;
    SystemAddress expected;
  } cases[] = {
      {name, expected},
      {"pleiadic drift" + rest, expected},
      {sector + upper, expected},
      {sector + " MA-A d34", SystemAddress::PackSystem(1000 + 8 * 12, 1000, 1000, 3, 34)},
      {sector + " ma-a d34", SystemAddress::PackSystem(1000 + 8 * 12, 1000, 1000, 3, 34)},
      {sector + " AA-A d1-0", SystemAddress::PackSystem(1000 + 8 * 40, 1000 + 8 * 9, 1000 + 8, 3, 0) /* 17576 */},
      {sector + " AA-A d1+0", SystemAddress::PackSystem(1000 + 8 * 40, 1000 + 8 * 9, 1000 + 8, 3, 0)},
      {sector + " AA-A d1/0", SystemAddress::PackSystem(1000 + 8 * 40, 1000 + 8 * 9, 1000 + 8, 3, 0)},
      {sector + " AA-A d-5", SystemAddress::PackSystem(1000, 1000, 1000, 3, 5)},
      {sector + " AA-A d", SystemAddress::PackSystem(1000, 1000, 1000, 3, 0)},
      // Refused: too few words, bad letters, bad numbers, levels, sectors.
      {"AA-A d7", SystemAddress()},
      {sector + " AAA d7", SystemAddress()},
      {sector + " A-A-A d7", SystemAddress()},
      {sector + " A1-A d7", SystemAddress()},
      {sector + " AA-A d7x", SystemAddress()},
      {sector + " AA-A i7", SystemAddress()},
      {"Nowhere Qqq AA-A d7", SystemAddress()},
      // The index must fit its level's field: 2^20 at level 3 spills.
      {sector + " AA-A d1048575", SystemAddress::PackSystem(1000, 1000, 1000, 3, 1048575)},
      {sector + " AA-A d1048576", SystemAddress()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.expected);
  }
}

TEST_F(SystemNamesTest, TheSmallerSphereNamesTheStarAndOffsetsMoveTheProbe) {
  // The cell holding (11000, 11000, 11000) LY lies in both spheres.
  const SystemAddress inner = SystemAddress::PackSystem(1100, 1100, 1100, 0, 2);
  EXPECT_EQ(Name(inner).rfind("Inner Knot ", 0), 0u) << Name(inner);
  // 60 LY away the inner sphere no longer holds the probe; offsets 0 use the
  // cell's probe point, not the star's own position.
  const SystemAddress outer = SystemAddress::PackSystem(1106, 1100, 1100, 0, 2);
  EXPECT_EQ(Name(outer).rfind("Pleiadic Drift ", 0), 0u) << Name(outer);
  EXPECT_EQ(Name(outer, 1, 1, 1).rfind("Pleiadic Drift ", 0), 0u);
  // A star near the lowest corner of a cell whose centre lies 45 LY out lies
  // within the inner sphere's 42 LY by its own position.
  const SystemAddress edge = SystemAddress::PackSystem(1104, 1100, 1100, 0, 2);
  EXPECT_EQ(Name(edge).rfind("Pleiadic Drift ", 0), 0u) << Name(edge);
  EXPECT_EQ(Name(edge, 1, 1, 1).rfind("Inner Knot ", 0), 0u) << Name(edge, 1, 1, 1);
}

TEST_F(SystemNamesTest, GeneratedSectorNamesRoundTripAtEveryLevel) {
  // Outside every region: named after the level-7 sector cell.
  uint32_t state = 99;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    const uint32_t level = static_cast<uint32_t>(i % 8);
    const uint32_t x = next() % 16384, y = next() % 8192, z = next() % 16384;
    if (x >= 700 && x < 1700) continue;  // keep clear of the regions
    const uint32_t index = next() % static_cast<uint32_t>(std::min<uint64_t>(CellIndexLimit(level), 1u << 24));
    const SystemAddress a = SystemAddress::PackSystem(x, y, z, level, index);
    const std::string name = Name(a);
    // Sector 0 spells the value 0, which reads back as "no such sector".
    const SystemAddress expected = SectorIndexOfCell(a) == 0 ? SystemAddress() : a;
    ASSERT_EQ(Parse(name), expected) << name;
  }
  // A sector name no table spells.
  EXPECT_EQ(Parse("Xq AA-A h0"), SystemAddress());
}

}  // namespace
