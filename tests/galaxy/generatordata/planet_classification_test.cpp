/*
 * Classifies hand-made planets and rings and checks the record that comes back. The planet tests
 * fill a geology and an atmosphere, pass both by pointer to ClassifyPlanet, and read thickness,
 * classes, volcanism and tidal lock from the result. The top material lists are then derived from
 * such a record, while gas ranking works on the atmosphere directly. The class tables are global:
 * they must be started before a classification and are stopped after the last test.
 */
#include "galaxy/generatordata/planet_classification.h"

#include <gtest/gtest.h>

#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace planet_classification_test {

using namespace wide_float_checks;

double D(const WideFloat& v) { return ToDouble(v); }

// GoogleTest constructs a new fixture for each test, so amounts set in one test do not reach the
// next. Within a test they pile up from call to call.
class PlanetClassification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  GeologyState geology{};
  BodyAtmosphere atmosphere{};

  // The base case is a solid surface under an atmosphere without gases, with state 0. Tests change
  // only what they are about.
  PlanetClassification() {
    geology.hasSolidSurface = 1;
    atmosphere.state = 0;
  }
  // Sets the amount rather than adding to it, so a second call for the same material replaces the
  // first.
  void Gas(int material, double amount) { atmosphere.materials[material].gas = W(amount); }
  // A rocky planet of one Earth mass (0.2 ice would make it icy-rocky).
  PlanetClassRecord Rocky(double rotations = 1000) {
    return ClassifyPlanet(WideFloatOne, WideFloatZero, WideFloatZero, W(0.8), W(0.2), W(rotations), &geology,
                          &atmosphere);
  }
};

TEST_F(PlanetClassification, GasRanking) {
  GasRanking none = RankGases(atmosphere);
  // Without any gas both ranks hold 13 and the total is zero, so a caller has to expect an index
  // that names no gas present.
  EXPECT_EQ(none.dominant, 13);
  EXPECT_EQ(none.second, 13);
  EXPECT_TRUE(none.total.IsZero());
  Gas(eMaterials_Nitrogen, 2);
  Gas(eMaterials_Oxygen, 2);
  GasRanking equal = RankGases(atmosphere);
  EXPECT_EQ(equal.dominant, eMaterials_Oxygen);  // earlier in material order
  EXPECT_EQ(equal.second, eMaterials_Nitrogen);
  EXPECT_TRUE(Near(equal.total, 4, 1e-6));
  Gas(eMaterials_Argon, 3);
  GasRanking three = RankGases(atmosphere);
  EXPECT_EQ(three.dominant, eMaterials_Argon);
  // Argon takes the lead with 3, and the tie at 2 now decides second place, again in favour of
  // oxygen.
  EXPECT_EQ(three.second, eMaterials_Oxygen);
}

TEST_F(PlanetClassification, ThicknessAndAtmosphereClass) {
  Gas(eMaterials_CarbonDioxide, 1);  // a single gas: its second share is 0
  struct Case {
    double pressure;
    int thickness;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {9999, 1}, {10000, 2}, {499999, 2}, {500000, 3}, {1e9, 3}};
  // The cases sit on both sides of each limit and show that a limit belongs to the thicker step:
  // 99 gives 0 and 100 gives 1, 9999 gives 1 and 10000 gives 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressure);
    atmosphere.surfacePressure = c.pressure == 0 ? WideFloatZero : W(c.pressure);
    atmosphere.surfaceTemperature = W(400);
    const PlanetClassRecord r = Rocky();
    EXPECT_EQ(r.atmosphereThickness, c.thickness);
    // The carbon dioxide is still there at a pressure of 99, yet thickness 0 forces class 0. The
    // gas decides the class only from thickness 1 up.
    if (c.thickness == 0) {
      EXPECT_EQ(r.atmosphereClass, 0);
    } else {
      EXPECT_STREQ(AtmosphereClassTable[r.atmosphereClass].key, "eAtmosphereClass_CarbonDioxide");
    }
  }
}

TEST_F(PlanetClassification, PlanetClasses) {
  // Rocky, no atmosphere: the rocky class.
  EXPECT_EQ(Rocky().planetClass, 5);
  // Every row rejected (flagged earth-like but without water life): class 5.
  atmosphere.earthlike = 1;
  EXPECT_EQ(Rocky().planetClass, 5);
  // An earth-like planet with water life at 300 K under 1 atm of nitrogen
  // and oxygen.
  atmosphere.liquidFlags = 1;
  // These settings stay in place to the end of the test, so the later checks differ only in the
  // earthlike flag and the state.
  atmosphere.surfaceTemperature = W(300);
  atmosphere.surfacePressure = W(101325);
  Gas(eMaterials_Nitrogen, 0.78);
  Gas(eMaterials_Oxygen, 0.21);
  EXPECT_EQ(Rocky().planetClass, 0);
  // A terraformed state counts as earth-like as well.
  atmosphere.earthlike = 0;
  atmosphere.state = 3;
  EXPECT_EQ(Rocky().planetClass, 0);
  // Without the earth-like flag the earth-like row is out.
  atmosphere.state = 0;
  // Gases, pressure, temperature and water life are unchanged from the two checks above. Only the
  // flag and the state are now both 0, and that alone rules out class 0.
  EXPECT_NE(Rocky().planetClass, 0);
}

TEST_F(PlanetClassification, VolcanismStrengthAndClass) {
  // primaryAmount equal to the mass makes the intensity the activity itself.
  struct Case {
    const char* name;
    double liquidActivity;  // water, liquid; 0: none
    double gasActivity;     // nitrogen, gas; 0: none
    // The expected steps follow the activity: 0.2 and 0.3 give 1, 1.0 gives 2, 1.5 and 5 give 3.
    // With liquid at 0.3 and gas at 5 the strength is 1, so it comes from the chosen material and
    // not from the strongest one.
    int strength;
    const char* key;
  } cases[] = {
      {"nothing erupts", 0, 0, 0, "eVolcanismClass_None"},
      {"below 0.2 is passed over", 0.19, 0, 0, "eVolcanismClass_None"},
      {"0.2 counts", 0.2, 0, 1, "eVolcanismClass_WaterMagma"},
      {"1.5 is major", 1.5, 0, 3, "eVolcanismClass_WaterMagma"},
      {"normal", 1.0, 0, 2, "eVolcanismClass_WaterMagma"},
      {"a liquid beats a stronger gas", 0.3, 5, 1, "eVolcanismClass_WaterMagma"},
      {"a gas alone", 0, 5, 3, "eVolcanismClass_NitrogenGeysers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, so that the water activity of one row does not linger in the
    // gas-only row.
    GeologyState g{};
    g.hasSolidSurface = 1;
    for (MaterialState& s : g.materials.entries) s.primaryAmount = WideFloatOne;
    if (c.liquidActivity > 0) {
      g.materials.entries[eMaterials_Water].activity = W(c.liquidActivity);
      // Phase 1 marks the material as liquid and phase 2, below, as gas. The choice between magma
      // and geysers rests on it.
      g.materials.entries[eMaterials_Water].phase = 1;
    }
    if (c.gasActivity > 0) {
      g.materials.entries[eMaterials_Nitrogen].activity = W(c.gasActivity);
      g.materials.entries[eMaterials_Nitrogen].phase = 2;
    }
    const PlanetClassRecord r =
        ClassifyPlanet(WideFloatOne, WideFloatZero, WideFloatZero, W(0.8), W(0.2), W(1000), &g, &atmosphere);
    EXPECT_EQ(r.volcanismStrength, c.strength);
    EXPECT_STREQ(VolcanismClassTable[r.volcanismClass].key, c.key);
  }
}

TEST_F(PlanetClassification, TidalLock) {
  struct Case {
    double rotations;
    bool locked;
  } cases[] = {{1000, false}, {1.1, true}, {0.85, true}, {1.0, true}, {1.25, false}, {-1.0, false}};
  for (const Case& c : cases) EXPECT_EQ(Rocky(c.rotations).tidallyLocked != 0, c.locked) << c.rotations;
}

TEST_F(PlanetClassification, GiantWithASurfaceBlendsItsTemperatureInTheRecord) {
  Gas(eMaterials_Hydrogen, 75);
  Gas(eMaterials_Helium, 25);
  atmosphere.equilibriumTemperature = W(100);
  atmosphere.surfaceTemperature = W(300);
  atmosphere.surfacePressure = W(1e7);
  const PlanetClassRecord r = ClassifyPlanet(W(300), W(0.9), W(0.02), W(0.05), W(0.03), W(1000), &geology, &atmosphere);
  ASSERT_TRUE(r.IsGiant());
  // 110 lies a twentieth of the way from the equilibrium temperature of 100 to the surface
  // temperature of 300: 100 + 0.05 * 200.
  EXPECT_TRUE(Near(r.atmosphere.surfaceTemperature, 110, 1e-5));
  // The blend is written to the record's own copy of the atmosphere. The caller's atmosphere keeps
  // its 300 bit for bit, which the second classification below relies on.
  EXPECT_TRUE(SameBits(atmosphere.surfaceTemperature, W(300)));
  // Without a surface the record keeps the temperature.
  geology.hasSolidSurface = 0;
  const PlanetClassRecord gas =
      ClassifyPlanet(W(300), W(0.9), W(0.02), W(0.05), W(0.03), W(1000), &geology, &atmosphere);
  EXPECT_TRUE(SameBits(gas.atmosphere.surfaceTemperature, W(300)));
  EXPECT_EQ(gas.planetClass, r.planetClass);
}

TEST_F(PlanetClassification, TopGasesAndSurfaceMaterialsOfTheRecord) {
  Gas(eMaterials_Nitrogen, 2);
  Gas(eMaterials_Oxygen, 2);
  atmosphere.materials[eMaterials_Water].surface = W(3);
  atmosphere.materials[eMaterials_Ammonia].surface = W(1);
  const PlanetClassRecord r = Rocky();
  const TopMaterials gases = TopGases(r);
  // Stops the test on a wrong count, since the entries read below only mean something up to that
  // count. Materials with a zero amount are not listed.
  ASSERT_EQ(gases.count, 2u);
  EXPECT_EQ(gases.index[0], static_cast<uint32_t>(eMaterials_Oxygen));
  EXPECT_EQ(gases.index[1], static_cast<uint32_t>(eMaterials_Nitrogen));
  EXPECT_TRUE(Near(gases.fraction[0], 0.5, 1e-6));
  const TopMaterials surface = TopSurfaceMaterials(r);
  ASSERT_EQ(surface.count, 2u);
  EXPECT_EQ(surface.index[0], static_cast<uint32_t>(eMaterials_Water));
  // Fractions are shares of the surface total: 3 of 3 + 1 is 0.75. The gases are shared out
  // separately, 2 of 4 each.
  EXPECT_TRUE(Near(surface.fraction[0], 0.75, 1e-6));
  EXPECT_TRUE(Near(surface.fraction[1], 0.25, 1e-6));
}

TEST_F(PlanetClassification, RingClasses) {
  struct Case {
    double ice, rock, metal, x;
    const char* key;
  } cases[] = {{0.9, 0.05, 0.05, 0.5, "eRingClass_Icy"},
               {0.0, 0.95, 0.05, 0.2, "eRingClass_Rocky"},
               {0.0, 0.7, 0.3, 0.5, "eRingClass_MetalRich"}};
  for (const Case& c : cases) {
    const WideFloat ice = W(c.ice), rock = W(c.rock), metal = W(c.metal), x = W(c.x);
    const RingClassRecord r = ClassifyRing(&ice, &rock, &metal, &x);
    // A ring that matches nothing has class -1, which must not be used as an index into the table
    // below.
    ASSERT_GE(r.ringClass, 0);
    EXPECT_STREQ(RingClassTable[r.ringClass].key, c.key);
    EXPECT_TRUE(SameBits(r.x, x));
  }
  // Rows without any test are skipped rather than scored: with every row
  // cleared nothing qualifies.
  RingClassInfo saved[kRingClassCount];
  // The table is shared by the whole program, so its rows are saved here and put back at the end.
  // The check in between is an EXPECT, which carries on after a failure and so lets the restore
  // run.
  for (uint32_t k = 0; k < kRingClassCount; ++k) {
    saved[k] = RingClassTable[k];
    RingClassTable[k].Clear();
  }
  const WideFloat half = W(0.5);
  EXPECT_EQ(ClassifyRing(&half, &half, &half, &half).ringClass, -1);
  for (uint32_t k = 0; k < kRingClassCount; ++k) RingClassTable[k] = saved[k];
}

}  // namespace planet_classification_test
