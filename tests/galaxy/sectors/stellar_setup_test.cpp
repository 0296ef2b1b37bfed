#include "galaxy/sectors/stellar_setup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_stars.h"

namespace {

class StellarSetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildAgeTables();
    ASSERT_TRUE(BuildStarClassTables());
  }
  static void TearDownTestSuite() { ClearStarClassTables(); }
};

// A star far from the two slabs through the reference cell.
SectorStar Drawn(uint16_t mass, uint16_t age, int16_t composition = 0) {
  SectorStar star{};
  star.address = SystemAddress::PackSystem(1024, 4096, 9000, 3, 0).Value();
  star.mass = mass;
  star.age = age;
  star.composition = composition;
  return star;
}

TEST_F(StellarSetupTest, FactorsOfOneMakeTheSunAndAYoungStarIsVz) {
  // r mod 52429 = 26215 makes both factors exactly 1.0.
  const uint32_t unit[2] = {26215, 26215};
  struct Case {
    uint16_t age;
    uint32_t luminosity;
    uint32_t digit;
  } cases[] = {{4600, 20, 2}, {119, 22, 0}};  // "Vab": within 85/256 of the main table's magnitude
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    SectorStar sun = Drawn(256, c.age);
    sun.magnitude = kMagnitudeNotComputed;
    StellarDraws draws(1, unit, 2);
    SetupMainSequence(sun, draws);
    EXPECT_EQ(sun.temperature, 5778);
    EXPECT_EQ(sun.radius, 32768);
    EXPECT_EQ(sun.Kind(), 4u);  // G
    EXPECT_EQ(sun.SubclassDigit(), c.digit);
    EXPECT_EQ(sun.LuminosityIndex(), c.luminosity);
  }
  // Through the entry point: a 1-solar-mass star of 4600 Myr takes the main
  // sequence with these two draws first.
  SectorStar sun = Drawn(256, 4600);
  StellarDraws draws(1, unit, 2);
  SetupSectorStar(sun, draws, true, false, true);
  EXPECT_EQ(sun.temperature, 5778);
  EXPECT_EQ(sun.radius, 32768);
  EXPECT_STREQ(sector_star::GetClassText(sun).Text(), "G2 Vab");
}

TEST_F(StellarSetupTest, MassZeroKeepsEmptyFlagsAndLightStarsNeverEvolve) {
  SectorStar empty = Drawn(0, 5000);
  SetupSectorStar(empty, 77, true, false, false);
  EXPECT_EQ(empty.classFlags, 0);
  EXPECT_EQ(empty.source, 5);
  for (uint16_t mass : {uint16_t{11}, uint16_t{100}, uint16_t{237}}) {
    for (uint16_t age : {uint16_t{50}, uint16_t{5000}, uint16_t{13200}}) {
      for (uint32_t seed = 1; seed < 40; ++seed) {
        SectorStar star = Drawn(mass, age);
        SetupSectorStar(star, seed, true, false, false);
        const uint32_t kind = star.Kind();
        ASSERT_TRUE(kind <= 11) << mass << " " << age << " kind " << kind;  // never a giant or a remnant
      }
    }
  }
}

TEST_F(StellarSetupTest, OldMassiveStarsBecomeRemnantsByTheirMass) {
  struct Case {
    uint16_t mass;
    bool whiteDwarf;
  } cases[] = {{300, true}, {360, true}, {1500, false}, {2000, false}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed < 60; ++seed) {
      SectorStar star = Drawn(c.mass, 13200);
      SetupSectorStar(star, seed, false, false, false);
      const uint32_t kind = star.Kind();
      SCOPED_TRACE(testing::Message() << c.mass << " seed " << seed << " kind " << kind);
      if (kind >= 25 && kind <= 39) {
        EXPECT_TRUE(c.whiteDwarf);
        if (star.temperature >= 45001) {
          EXPECT_EQ(kind, 34u);  // "DO"
        }
        EXPECT_EQ(star.LuminosityIndex(), 24u);
      } else if (kind == 40 || kind == 41) {
        EXPECT_FALSE(c.whiteDwarf);
        EXPECT_EQ(star.LuminosityIndex(), 24u);
        if (kind == 41) {
          EXPECT_EQ(star.temperature, 0);
        }
      }
    }
  }
}

TEST_F(StellarSetupTest, StagesChosenByMassAgeAndDraws) {
  // A very massive star whose special draw falls under the threshold (327 of
  // 65536 outside population 0) is an embedded nebula.
  {
    const uint32_t script[1] = {100};
    StellarDraws draws(1, script, 1);
    SectorStar star = Drawn(20000, 3);
    SetupSectorStar(star, draws, true, false, false);
    EXPECT_EQ(star.Kind(), 44u);
    EXPECT_EQ(star.source, 0);
    EXPECT_EQ(star.mass, static_cast<uint16_t>(FixedLog8(20000)));
    EXPECT_GE(star.radius, 0x4000);
    EXPECT_LT(star.radius, 0x4000 + 0x31C000);
  }
  // The same draw in population 0 (threshold 9) does not.
  {
    const uint32_t script[1] = {100};
    StellarDraws draws(1, script, 1);
    SectorStar star = Drawn(20000, 3);
    SetupSectorStar(star, draws, true, false, true);
    EXPECT_NE(star.Kind(), 44u);
  }
  // Inside the slab through the reference cell a heavy star is redrawn light.
  for (uint32_t seed = 1; seed < 30; ++seed) {
    SectorStar star = Drawn(1000, 5000);
    star.address = SystemAddress::PackSystem(4998, 4096, 9000, 0, 0).Value();
    SetupSectorStar(star, seed, true, false, false);
    EXPECT_LE(star.mass, 280) << seed;
  }
  // A young star of 1.2 solar masses inside its pre-main-sequence time is a T Tauri star.
  {
    SectorStar star = Drawn(300, 0);
    SetupSectorStar(star, 5, true, false, false);
    EXPECT_EQ(star.Kind(), 9u);  // "TTS"
  }
  // A 47-solar-mass star at age 0 with the draws for a Wolf-Rayet stage.
  {
    const uint32_t script[2] = {50, 200};  // no pre-main sequence (50 mod 100 >= 10); 200 mod 256 >= 128
    StellarDraws draws(7, script, 2);
    SectorStar star = Drawn(12000, 0);
    SetupSectorStar(star, draws, false, false, false);
    const uint32_t kind = star.Kind();
    EXPECT_TRUE(kind >= 12 && kind <= 16) << kind;
    EXPECT_EQ(star.LuminosityIndex(), 1u);  // "I"
    EXPECT_GE(star.radius, 0x18000);
    EXPECT_LT(star.radius, 0x18000 + 0x38000);
  }
  // A planetary nebula: kind 45, subtype 3 to 9, source 3.
  {
    SectorStar star = Drawn(400, 9000);
    SetupPlanetaryNebula(star, 99);
    EXPECT_EQ(star.Kind(), 45u);
    EXPECT_GE(star.temperature, 3);
    EXPECT_LE(star.temperature, 9);
    EXPECT_EQ(star.source, 3);
    EXPECT_EQ(star.mass, static_cast<uint16_t>(FixedLog8(400)));
  }
}

// Pre-main-sequence and turn-off temperatures come from one fixed-point
// chain whose first product passes 64 bits: every seed must give a stellar
// temperature.
TEST_F(StellarSetupTest, YoungAndTurnOffStarsGetStellarTemperatures) {
  struct Case {
    uint16_t mass;
    bool young;  // else at 96 % of its main-sequence life
    uint32_t kinds[2];
  } cases[] = {{60, true, {9, 9}},    {150, true, {9, 9}},  {256, true, {9, 9}},  {700, true, {9, 9}},
               {900, true, {10, 10}}, {256, false, {0, 6}}, {600, false, {0, 6}}, {1400, false, {0, 6}}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed < 200; seed += 7) {
      const uint32_t lifetime = MainSequenceLifetime(c.mass);
      SectorStar star = Drawn(c.mass, static_cast<uint16_t>(c.young ? 0 : lifetime - lifetime / 25));
      SetupSectorStar(star, seed, false, false, false);
      SCOPED_TRACE(testing::Message() << "mass " << c.mass << " seed " << seed);
      EXPECT_GE(star.Kind(), c.kinds[0]);
      EXPECT_LE(star.Kind(), c.kinds[1]);
      EXPECT_GT(star.temperature, 1000);
      EXPECT_LT(star.temperature, 60000);
    }
  }
}

// A star below ten solar masses past its main-sequence life is a giant of
// 5778 K x M^0.625 x k (k near 1 at the Sun's composition), about thirty
// times the Sun's size for one solar mass: bright, but never a star of
// millions of kelvin.
TEST_F(StellarSetupTest, GiantsTakeTheirTemperatureFromTheirMass) {
  for (uint16_t mass : {uint16_t{256}, uint16_t{300}, uint16_t{600}, uint16_t{1000}}) {
    const double expected = 5778.0 * std::pow(mass / 256.0, 0.625);
    for (uint32_t seed = 1; seed < 200; seed += 7) {
      const uint32_t lifetime = MainSequenceLifetime(mass);
      SectorStar star = Drawn(mass, static_cast<uint16_t>(lifetime + 1));
      SetupSectorStar(star, seed, false, false, false);
      SCOPED_TRACE(testing::Message() << "mass " << mass << " seed " << seed);
      EXPECT_LE(star.LuminosityIndex(), 17u);  // a giant's class, never a dwarf's
      EXPECT_NEAR(star.temperature, expected, expected * 0.2);
      const double magnitude = sector_star::GetAbsoluteMagnitude(star) / 65536.0;
      EXPECT_GT(magnitude, -12.0);
      EXPECT_LT(magnitude, 4.0);
    }
  }
  // One solar mass: R = M^0.625 / 2 x (10 + 51200 / 1024) = 30 solar radii.
  SectorStar sun = Drawn(256, static_cast<uint16_t>(MainSequenceLifetime(256) + 1));
  SetupSectorStar(sun, 3, false, false, false);
  EXPECT_NEAR(sun.radius / 32768.0, 30.0, 1.0);
}

TEST(FixedPow8WideTest, AgreesWithTheSixteenBitMemberUntilItsProductWraps) {
  struct Case {
    int32_t mass;
    bool agrees;
  } cases[] = {{256, true}, {300, true}, {512, true}, {1000, true}, {1100, true}, {1200, false}, {2000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mass);
    const int32_t wide = FixedPow8Wide(c.mass, 85);
    EXPECT_EQ(wide == FixedPow8x16(static_cast<int16_t>(c.mass), 85), c.agrees) << wide;
    // M^(85/256) with 8 fraction bits, whatever the width.
    const double exact = std::pow(c.mass / 256.0, 85.0 / 256.0);
    EXPECT_NEAR(wide / 256.0, exact, exact * 0.015);
  }
}

TEST(MainSequenceLifetimeTest, ElevenBillionYearsForTheSunFallingAsTheMassRises) {
  EXPECT_NEAR(MainSequenceLifetime(256), 11000u, 20u);
  EXPECT_NEAR(MainSequenceLifetime(512), 11000.0 / std::pow(2.0, 2.5), 20.0);
  EXPECT_LT(MainSequenceLifetime(30720), 10u);
}

}  // namespace
