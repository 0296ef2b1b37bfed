/*
 * Checks how a class band scores a value, what default and cleared rows contain, and which
 * conditions the built class tables carry. Bands are tested on their own, with WideFloat results
 * converted to double for comparison. The table tests share one suite-wide start and stop, while
 * the lifetime test manages its own, because the tables exist only between StartClassTables and
 * the matching StopClassTables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"

namespace class_tables_test {

// A WideFloat is mantissa / 2^24 times a power of ten, so mantissa 16777216 with exponent 0 is
// 1.0.
double ToDouble(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }
// Gives v times 10^e, which lets decimal fractions be written with integers: D(95, -2) is 0.95.
WideFloat D(int32_t v, int32_t e = 0) { return WideFloat::FromInt(v, e); }

TEST(ClassBand, ScoresOneAtThePeakAndPointThreeAtTheBounds) {
  const ClassBand band(D(285), D(300), D(340), false);
  // The score is exp(-(slope * distance)^2), with a separate slope on each side of the peak.
  // Asking for 0.3 at a bound gives slope = sqrt(-ln 0.3 / width^2). The widths here are 300 - 285
  // = 15 and 340 - 300 = 40, hence 225 and 1600.
  EXPECT_NEAR(ToDouble(band.lowSlope), std::sqrt(-std::log(0.3) / 225.0), 1e-5);
  EXPECT_NEAR(ToDouble(band.highSlope), std::sqrt(-std::log(0.3) / 1600.0), 1e-5);
  struct Case {
    WideFloat x;
    double score;
  };
  // 310 lies 10 above the peak on the side of width 40, so its score is 0.3^(100 / 1600), about
  // 0.927.
  const Case cases[] = {{D(300), 1.0}, {D(285), 0.3}, {D(340), 0.3}, {D(310), std::pow(0.3, 100.0 / 1600.0)}};
  for (const Case& c : cases) EXPECT_NEAR(ToDouble(band.Evaluate(c.x)), c.score, 1e-5) << ToDouble(c.x);
  // The peak has to give the exact bits of one, not merely a value near it, so this compares
  // mantissa and exponent without a tolerance.
  EXPECT_EQ(band.Evaluate(D(300)).mantissa, WideFloatOne.mantissa);
  EXPECT_EQ(band.Evaluate(D(300)).exponent, 0);
}

TEST(ClassBand, StrictBandsRejectOutsideAndOthersFlattenAtFiveWidths) {
  // A strict band scores zero outside its bounds instead of tailing off. This one starts at 0.1
  // and is open above; the next has the same limit as its upper end and is open below, so
  // 0.1000001 passes the first and fails the second.
  const ClassBand strict(D(1, -1), D(95, -2), kOpenHigh, true);
  EXPECT_TRUE(strict.Evaluate(D(999, -4)).IsZero()) << "0.0999";
  EXPECT_FALSE(strict.Evaluate(D(1000001, -7)).IsZero()) << "0.1000001";
  const ClassBand terrestrial(kOpenLow, D(0), D(1, -1), true);
  EXPECT_TRUE(terrestrial.Evaluate(D(1000001, -7)).IsZero());

  const ClassBand soft(D(285), D(300), D(340), false);
  // The floor equals the curve at six widths from the peak, since (6 * width)^2 / width^2 = 36. On
  // the high side that is 300 + 6 * 40 = 540, five widths past the bound of 340. It is about
  // 1.5e-19: tiny, but not the zero of a strict rejection.
  const double floor = std::pow(0.3, 36.0);
  for (const WideFloat& far : {D(-1, 6), D(1, 6), D(1, 30)}) {
    const WideFloat score = soft.Evaluate(far);
    EXPECT_FALSE(score.IsZero());
    // Compares the ratio, because an absolute tolerance would accept nearly any small number next
    // to 1.5e-19.
    EXPECT_NEAR(ToDouble(score) / floor, 1.0, 1e-3);
  }
  EXPECT_TRUE(ClassBand().Evaluate(D(5)).mantissa == WideFloatOne.mantissa) << "an absent band scores 1";
  ClassBand cleared = soft;
  cleared.Clear();
  EXPECT_EQ(cleared.set, 0);
  EXPECT_TRUE(cleared.low.IsZero() && cleared.peak.IsZero() && cleared.highSlope.IsZero());
}

TEST(ClassTableRows, DefaultRowsAllowEverythingAndTestNothing) {
  const PlanetClassRow planet;
  EXPECT_EQ(planet.name, nullptr);
  for (const ClassBand* band : {&planet.gasFraction, &planet.heliumFraction, &planet.iceFraction, &planet.rockFraction,
                                &planet.metalFraction, &planet.temperature, &planet.pressure}) {
    EXPECT_EQ(band->set, 0);
  }
  EXPECT_EQ(planet.lifeTest.enabled + planet.lifeTest2.enabled, 0);
  EXPECT_EQ(planet.dominantMaterial.enabled, 0);
  // The masks start with every entry at 1, so a default row rules out no material even where the
  // mask is consulted.
  for (uint8_t allowed : planet.dominantMaterial.allowed) EXPECT_EQ(allowed, 1);
  const AtmosphereClassRow atmosphere;
  EXPECT_EQ(atmosphere.planetClassTest.enabled, 0);
  for (uint8_t allowed : atmosphere.planetClassTest.allowed) EXPECT_EQ(allowed, 1);
  EXPECT_EQ(atmosphere.secondShare.set, 0);
  // Works on a copy, so Clear leaves the shared table intact for the tests that read it later.
  RingClassRow ring = RingClassTable[0];
  ring.Clear();
  EXPECT_EQ(ring.key, nullptr);
  EXPECT_TRUE(ring.density.IsZero());
}

class ClassTables : public ::testing::Test {
 protected:
  // Runs once for the whole suite and takes one use of the tables; the matching stop gives it back
  // after the suite's last test.
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

TEST_F(ClassTables, PlanetRowsCarryTheirKeysAndConditions) {
  ASSERT_NE(PlanetClassTable, nullptr);
  EXPECT_STREQ(PlanetClassTable[0].classificationKey, "TerrestrialClassification_EarthLike");
  EXPECT_STREQ(PlanetClassTable[12].classificationKey, "JovianClassification_SudarskyClassI");
  EXPECT_STREQ(PlanetClassTable[12].typeKey, "Jovian_SudarskyClassI");
  EXPECT_STREQ(PlanetClassTable[18].name, "Helium gas giant");
  for (uint32_t c = 0; c < kPlanetClassCount; ++c) {
    SCOPED_TRACE(c);
    const PlanetClassInfo& row = PlanetClassTable[c];
    EXPECT_EQ(row.gasFraction.strict, 1);
    EXPECT_EQ(row.lifeTest.enabled, 1);
    // Rows 0 to 2 carry a second life test, and row 0 alone also demands an Earth-like planet.
    // Rows 8 and 9 are the ones that test pressure and dominant material.
    EXPECT_EQ(row.lifeTest2.enabled, c <= 2 ? 1 : 0);
    EXPECT_EQ(row.requiresEarthlike, c == 0 ? 1 : 0);
    EXPECT_EQ(row.pressure.set, c == 8 || c == 9 ? 1 : 0);
    EXPECT_EQ(row.dominantMaterial.enabled, c == 8 || c == 9 ? 1 : 0);
  }
  EXPECT_EQ(PlanetClassTable[2].lifeTest.mask, 2u);
  EXPECT_EQ(PlanetClassTable[9].dominantMaterial.allowed[eMaterials_Water], 1);
  EXPECT_EQ(PlanetClassTable[9].dominantMaterial.allowed[eMaterials_Oxygen], 0);
  // The bound is 7 million atmospheres held in pascals, about 7.09e11, so the tolerance is
  // relative: one part in a million.
  EXPECT_NEAR(ToDouble(PlanetClassTable[8].pressure.low), 7.0e6 * 101325.0, 7.0e6 * 101325.0 * 1e-6);
  EXPECT_EQ(PlanetClassTable[8].pressure.high.exponent, 100);
  EXPECT_EQ(PlanetClassTable[16].heliumFraction.high.mantissa, D(3, -1).mantissa);
  EXPECT_EQ(PlanetClassTable[5].rockFraction.high.exponent, 10) << "open high end 1e10";
}

TEST_F(ClassTables, AtmosphereVolcanismAndRingRows) {
  const AtmosphereClassInfo* earthlike = GetAtmosphereClassInfo(1);
  EXPECT_STREQ(earthlike->key, "eAtmosphereClass_EarthLike");
  for (uint32_t p = 0; p < kPlanetClassCount; ++p) {
    // Atmosphere classes 1 and 2 are each tied to one planet class, 0 and 2, and class 7 takes the
    // remaining ones. For each planet class exactly one of these three masks is therefore 1.
    EXPECT_EQ(earthlike->planetClassTest.allowed[p], p == 0 ? 1 : 0);
    EXPECT_EQ(GetAtmosphereClassInfo(2)->planetClassTest.allowed[p], p == 2 ? 1 : 0);
    EXPECT_EQ(GetAtmosphereClassInfo(7)->planetClassTest.allowed[p], p == 0 || p == 2 ? 0 : 1);
  }
  EXPECT_EQ(GetAtmosphereClassInfo(0)->planetClassTest.enabled, 0);
  const AtmosphereClassInfo* rich = GetAtmosphereClassInfo(10);
  EXPECT_STREQ(rich->word, "methane rich");
  EXPECT_EQ(rich->secondShare.strict, 1);
  EXPECT_TRUE(rich->secondShare.Evaluate(D(9, -4)).IsZero()) << "below 0.001 a rich class is never chosen";
  EXPECT_EQ(rich->secondMaterial.allowed[eMaterials_Methane], 1);
  EXPECT_EQ(rich->dominantMaterial.enabled, 0);
  EXPECT_STREQ(GetAtmosphereClassInfo(20)->word, "metallic vapour");

  const VolcanismClassInfo* geysers = GetVolcanismClassInfo(13);
  EXPECT_STREQ(geysers->key, "eVolcanismClass_HeliumGeysers");
  EXPECT_EQ(geysers->materialTest.allowed[eMaterials_Helium], 1);
  EXPECT_EQ(geysers->kindTest.allowed[2], 1);
  EXPECT_EQ(geysers->kindTest.allowed[1], 0);
  EXPECT_STREQ(GetVolcanismClassInfo(6)->words, "rocky magma");
  EXPECT_EQ(GetVolcanismClassInfo(0)->kindTest.enabled, 0);

  EXPECT_STREQ(GetRingClassName(3), "eRingClass_Metalic");
  EXPECT_EQ(RingClassTable[0].draw.set, 0);
  // Indexed by ring class, so it needs an entry for each of the kRingClassCount rows.
  const double densities[] = {1380, 2710, 2710, 5320};
  for (uint32_t r = 0; r < kRingClassCount; ++r) EXPECT_NEAR(ToDouble(RingClassTable[r].density), densities[r], 1e-3);
}

TEST_F(ClassTables, KeysAndNames) {
  struct Case {
    int32_t index;
    const char* material;
    const char* cloud;
  };
  // The two lookups end at different indices: materials run to 12 and cloud names to 7. Beyond its
  // own range, or at -1, each returns its fallback text, "Error" or "ERR", which is why 8 still
  // has a material but no cloud.
  const Case cases[] = {{0, "eMaterials_Water", "Methane"},
                        {7, "eMaterials_Hydrogen", "SilicateIron"},
                        {8, "eMaterials_Helium", "ERR"},
                        {12, "eMaterials_Iron", "ERR"},
                        {13, "Error", "ERR"},
                        {-1, "Error", "ERR"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(GetMaterialKey(c.index).Text(), c.material);
    EXPECT_STREQ(GetCloudTypeName(c.index).Text(), c.cloud);
  }
}

TEST_F(ClassTables, EarthlikeRulesInPascals) {
  EXPECT_STREQ(EarthlikeRules.name, "Earthlike");
  EXPECT_EQ(EarthlikeRules.lifeMask, 1u);
  EXPECT_EQ(EarthlikeRules.fillGas, eMaterials_Nitrogen);
  EXPECT_EQ(EarthlikeRules.traceGas, eMaterials_CarbonDioxide);
  const double atm = 101325.0;
  struct Case {
    WideFloat value;
    double expected;
  };
  // Limits written in atmospheres are stored in pascals: 0.15 atmospheres of oxygen is 15198.75.
  // The temperature limit is compared as it stands.
  const Case cases[] = {{EarthlikeRules.minPartialPressure[eMaterials_Oxygen], 0.15 * atm},
                        {EarthlikeRules.maxPartialPressure[eMaterials_CarbonDioxide], 0.004 * atm},
                        {EarthlikeRules.maxPartialPressure[eMaterials_Nitrogen], 4 * atm},
                        {EarthlikeRules.maxPartialPressure[eMaterials_Water], 1e20},
                        {EarthlikeRules.maxPartialPressure[eMaterials_Argon], 1e5},
                        {EarthlikeRules.maxPartialPressure[eMaterials_Methane], 0},
                        {EarthlikeRules.maxSurfacePressure, 3.5 * atm},
                        {EarthlikeRules.maxTemperature, 320}};
  // The relative part scales with the expected value; the added 1e-9 keeps the tolerance above
  // zero for the methane limit of 0.
  for (const Case& c : cases) EXPECT_NEAR(ToDouble(c.value), c.expected, c.expected * 1e-6 + 1e-9);
}

// Uses no fixture, since a suite-wide start would hold a further use and the tables would survive
// the second stop below. The count goes 1, 2, 1, 0, and the tables go away at 0.
TEST(ClassTableLifetime, UseCountsBuildOnceAndFreeWithTheLastUser) {
  StartClassTables();
  // Kept to show that the second start reuses the existing table: a rebuild could move it and
  // leave earlier pointers dangling.
  PlanetClassInfo* first = PlanetClassTable;
  StartClassTables();
  EXPECT_EQ(PlanetClassTable, first);
  StopClassTables();
  EXPECT_NE(PlanetClassTable, nullptr);
  StopClassTables();
  EXPECT_EQ(PlanetClassTable, nullptr);
  EXPECT_EQ(AtmosphereClassTable, nullptr);
  StopClassTables();  // a mismatched stop frees nothing twice
  EXPECT_EQ(VolcanismClassTable, nullptr);
}

}  // namespace class_tables_test
