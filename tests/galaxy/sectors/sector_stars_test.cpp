#include "galaxy/sectors/sector_stars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/sectors/system_names.h"
#include "sector_fixture.h"

namespace {

SectorStar Star(uint32_t kind, uint32_t digit, uint32_t luminosity, int32_t temperature, int32_t radius) {
  SectorStar star{};
  star.address = SystemAddress::PackSystem(4992, 4096, 2408, 3, 1).Value();
  star.classFlags = static_cast<uint16_t>(kind | (digit << 6) | (luminosity << 10));
  star.temperature = temperature;
  star.radius = radius;
  star.magnitude = kMagnitudeNotComputed;
  star.mass = 256;
  star.ownId = star.primaryId = -1;
  return star;
}

TEST(SectorStarTest, ClassTextsForStarsRemnantsAndNebulae) {
  struct Case {
    uint32_t kind, digit, luminosity;
    const char* text;
  } cases[] = {
      {4, 2, 18, "G2 V"},
      {9, 0, 22, "TTS0 Vz"},
      {41, 7, 3, "Black Hole"},
      {40, 0, 24, "Neutron Star"},
      {42, 0, 0, "Supermassive Black Hole"},
      {43, 0, 0, "Exotic Star"},
      {44, 3, 0, "Nebula"},
      {45, 9, 9, "Nebula"},
      {26, 5, 24, "DA5 VII"},
      {6, 9, 26, "M9 ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(sector_star::GetClassText(Star(c.kind, c.digit, c.luminosity, 5000, 32768)).Text(), c.text);
  }
  EXPECT_STREQ(GetSpectralLetters(10).Text(), "AeBe");
  EXPECT_EQ(LuminosityCategory(22), 0u);
  EXPECT_EQ(LuminosityCategory(24), 8u);
}

TEST(SectorStarTest, MagnitudesLuminosityAndFaintness) {
  SectorStar sun = Star(4, 2, 18, 5778, 32768);
  EXPECT_EQ(sector_star::GetAbsoluteMagnitude(sun), kSolarMagnitude);  // 4.83
  EXPECT_EQ(sun.magnitude, kSolarMagnitude);                           // cached
  EXPECT_FALSE(sector_star::IsFaint(sun));
  EXPECT_NEAR(static_cast<double>(sector_star::GetLuminosity(sun)) / 16777216.0, 1.0, 1e-3);
  // A star ten times as hot is 10^4 times as bright.
  SectorStar hot = Star(1, 0, 18, 57780, 32768);
  EXPECT_NEAR(sector_star::GetAbsoluteMagnitude(hot) / 65536.0, 4.83 - 1.086 * 4 * std::log(10.0), 0.01);
  struct Case {
    int32_t magnitude;
    bool faint;
  } cases[] = {{static_cast<int32_t>(14.08 * 65536), true}, {static_cast<int32_t>(14.07 * 65536), false}};
  for (const Case& c : cases) {
    SectorStar star = Star(5, 0, 18, 4000, 20000);
    star.magnitude = c.magnitude;
    EXPECT_EQ(sector_star::IsFaint(star), c.faint) << c.magnitude;
  }
  SectorStar nebula = Star(44, 5, 0, 5, 100 << 16);
  EXPECT_EQ(sector_star::GetAbsoluteMagnitude(nebula), 0x60000);
  EXPECT_EQ(nebula.magnitude, kMagnitudeNotComputed);
  EXPECT_FALSE(sector_star::IsFaint(nebula));
  SectorStar cold = Star(6, 0, 18, 0, 32768);
  EXPECT_EQ(sector_star::GetAbsoluteMagnitude(cold), 0x140000);  // 20.0, not cached
  EXPECT_EQ(cold.magnitude, kMagnitudeNotComputed);
  SectorStar hole = Star(41, 0, 24, 0, 1000);
  EXPECT_TRUE(sector_star::IsFaint(hole));
  EXPECT_EQ(sector_star::GetLuminosity(hole), 0u);
  // A neutron star of 10 km and 10^6 K.
  SectorStar neutron = Star(40, 0, 24, 1000000, 10 << 15);
  EXPECT_NEAR(sector_star::GetAbsoluteMagnitude(neutron) / 65536.0,
              4.83 - 1.086 * (4 * std::log(1e6 / 57852.47) + 2 * std::log(10.0 / 695541.0)), 0.05);
}

TEST(SectorStarTest, MassIsTwentyTwelveAndAnExponentialForSupermassiveHoles) {
  SectorStar star = Star(4, 2, 18, 5778, 32768);
  EXPECT_EQ(sector_star::GetMass(star), 4096u);
  SectorStar hole = Star(42, 0, 0, 0, 0);
  hole.mass = 256;  // ln M = 1
  EXPECT_NEAR(sector_star::GetMass(hole) / 4096.0, std::exp(1.0), 0.01);
}

TEST(SectorStarTest, ColoursComeFromTheKindOrTheClassTableAndBlend) {
  ASSERT_TRUE(BuildStarClassTables());
  const SectorStar dwarf = Star(26, 5, 24, 20000, 300);  // "VII": no class table
  EXPECT_EQ(sector_star::GetClassColour(dwarf), 0xFFC8C8DCu);
  const SectorStar sun = Star(4, 2, 18, 5778, 32768);
  const uint32_t cls = sector_star::GetClassColour(sun);
  EXPECT_EQ(cls, GetStarClassTable(0)->Lookup(StarClassKey::Make(4, 2)).colour);
  EXPECT_EQ(sector_star::GetBlendedColour(sun, 0.0f), sector_star::GetKindColour(sun));
  EXPECT_EQ(sector_star::GetBlendedColour(sun, 1.0f), cls);
  // A T Tauri star takes its class from its temperature in the main table.
  const SectorStar young = Star(9, 0, 18, 5778, 32768);
  const StarClassKey key = GetStarClassTable(0)->ClassAtTemperature(5778);
  EXPECT_EQ(sector_star::GetClassColour(young), GetStarClassTable(0)->Lookup(key).colour);
  ClearStarClassTables();
}

TEST(SectorStarTest, DistancesAndInfluence) {
  SectorStar a = Star(4, 2, 18, 5778, 32768);
  SectorStar b = a;
  b.offsets[0] = 10;
  EXPECT_EQ(sector_star::DistanceSquared(a, b.Address(), 10, 0, 0), 384u);  // (2 x 10)^2 with 6 bits cleared
  b.address = SystemAddress::PackSystem(4992 + 8, 4096, 2408, 3, 0).Value();
  b.offsets[0] = 0;
  EXPECT_EQ(sector_star::DistanceSquared(a, b.Address(), 0, 0, 0), 2560u * 2560u * 4u);
  EXPECT_EQ(sector_star::BarycentreDistance(a, b), 2560u);  // equal masses: half of 5120
  EXPECT_EQ(sector_star::InfluenceRadius(a, nullptr), 40960u);
  EXPECT_EQ(sector_star::InfluenceRadius(a, &b), 2560u * 4096u);
  SectorStar nebula = b;
  nebula.classFlags = 44;
  EXPECT_EQ(sector_star::InfluenceRadius(a, &nebula), 40960u);
}

class Names : public ISystemNameSource {
 public:
  bool AuthoredName(uint64_t address, oStringA* name) const override {
    const auto it = names.find(address);
    if (it == names.end()) return false;
    *name = oStringA(it->second.c_str());
    return true;
  }
  std::map<uint64_t, std::string> names;
};

class SectorStarNameTest : public SectorArenaTest {};

TEST_F(SectorStarNameTest, NamesComeFromMetadataOrTheProceduralNameAndAreCached) {
  StarData* stars = PlaceStandInNames();
  ASSERT_NE(stars, nullptr);
  RegionIndex regions;
  const SystemNames names(&regions, stars);
  Names metaData;
  SectorStar star = Star(4, 2, 18, 5778, 32768);
  oStringA procedural;
  names.BuildSystemName(&procedural, star.Address(), 0, 0, 0);
  EXPECT_STREQ(sector_star::GetName(star, &metaData, names).Text(), procedural.Text());
  metaData.names[star.address] = "Authored";
  EXPECT_STREQ(sector_star::GetName(star, &metaData, names).Text(), procedural.Text());  // the cached copy
  SectorStar authored = Star(4, 2, 18, 5778, 32768);
  EXPECT_STREQ(sector_star::GetName(authored, &metaData, names).Text(), "Authored");
  metaData.names[star.address] = "";
  SectorStar blank = Star(4, 2, 18, 5778, 32768);
  EXPECT_EQ(sector_star::GetName(blank, &metaData, names).Length(), 0u);
  // A remnant nebula at index 7 is named after index 6 of its cell.
  SectorStar remnant = Star(45, 0, 0, 4, 1 << 16);
  remnant.address = SystemAddress::PackSystem(4992, 4096, 2408, 3, 7).Value();
  remnant.offsets[0] = 100;
  oStringA previous;
  names.BuildSystemName(&previous, SystemAddress::PackSystem(4992, 4096, 2408, 3, 6), 100, 0, 0);
  previous.AppendCString(" Nebula");
  EXPECT_STREQ(sector_star::GetName(remnant, &metaData, names).Text(), previous.Text());
}

TEST_F(SectorStarNameTest, ReadersOnManyThreadsAgreeOnTheCachedName) {
  StarData* stars = PlaceStandInNames();
  ASSERT_NE(stars, nullptr);
  RegionIndex regions;
  const SystemNames names(&regions, stars);
  for (int round = 0; round < 20; ++round) {
    SectorStar star = Star(4, 2, 18, 5000 + round, 30000);
    star.address = SystemAddress::PackSystem(64 * round, 4096, 2408, 3, round).Value();
    std::vector<std::string> seen(8);
    std::vector<int32_t> magnitudes(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t]() {
        seen[t] = sector_star::GetName(star, nullptr, names).Text();
        magnitudes[t] = sector_star::GetAbsoluteMagnitude(star);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < 8; ++t) {
      EXPECT_EQ(seen[t], seen[0]);
      EXPECT_EQ(magnitudes[t], magnitudes[0]);
    }
    ASSERT_FALSE(star.name.IsNull());
    EXPECT_EQ(std::string(star.name.Get()), seen[0]);
  }
}

}  // namespace
