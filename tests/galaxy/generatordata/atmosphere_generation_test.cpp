/*
 * Checks the steps that turn a body's masses and materials into its atmosphere: how strongly it is
 * stripped, what the stripping leaves, which traces vanish, and which values follow. Mass removal
 * edits the composition in place and reports separately whether anything changed and whether to
 * give up. In the last test the order matters: traces are dropped first, the gas sum that returns
 * feeds the derived values, and the Earth-like check then reads the finished atmosphere.
 */
#include "galaxy/generatordata/atmosphere_generation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace atmosphere_generation_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;

double D(const WideFloat& v) { return ToDouble(v); }

TEST(AtmosphereGenerationTest, AlbedoAndStripping) {
  EXPECT_TRUE(Near(PlanetAlbedo(W(0.05)), 0.35, 1e-6));  // exactly 0.05 is not icy
  EXPECT_TRUE(Near(PlanetAlbedo(WideFloat::FromInt64(5, -2)), 0.35, 1e-6));
  EXPECT_TRUE(Near(PlanetAlbedo(W(0.06)), 0.6, 1e-6));
  // Luminosity over distance squared, about 17154, with no 4 pi divisor. The function has to use
  // the same convention for this flux to count as one unit.
  const double earthFlux = 3.839e26 / (1.49598e11 * 1.49598e11);
  struct Case {
    double shielding;
    // The exponent is the square of the shielding: 1 gives exp(-1) and 10 gives exp(-100). At 10.5
    // the result is cut to an exact zero.
    double expected;  // in units of the Earth's flux
  } cases[] = {{0, 2.717}, {1e-6, 2.717}, {1, 2.717 * std::exp(-1.0)}, {10, 2.717 * std::exp(-100.0)}, {10.5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shielding);
    const WideFloat u = StrippingValue(W(earthFlux), c.shielding == 0 ? WideFloatZero : W(c.shielding));
    if (c.expected == 0) {
      EXPECT_TRUE(u.IsZero());
    } else {
      // Logarithms make the tolerance relative, about 0.2 %. The value for shielding 10 is near
      // 1e-43, so an absolute tolerance would accept almost anything.
      EXPECT_NEAR(std::log(D(u)), std::log(c.expected), 2e-3);
    }
  }
}

TEST(AtmosphereGenerationTest, RemovedMassChangesTheCompositionOnlyWhenItMatters) {
  struct Case {
    const char* name;
    double removedIce;   // share of the ice removed
    double removedRock;  // share of the rock removed
    bool changed;
    double ice, rock;  // fractions of the original masses left
  } cases[] = {
      {"a tenth is kept whole", 0.1, 0, false, 1, 1},
      {"half the ice", 0.5, 0, true, 0.5, 1},
      {"0.95 takes all the ice", 0.95, 0, true, 0, 1},
      {"a small type alone changes nothing", 0, 0, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MassTypeComposition comp{};
    comp[eMassTypes_Ice] = W(0.3 * kEarthMass);
    comp[eMassTypes_Rock] = W(0.7 * kEarthMass);
    MassTypeComposition removed{};
    // The function takes masses, not shares: half the ice is 0.5 * 0.3 = 0.15 Earth masses, which
    // leaves 0.15.
    if (c.removedIce > 0) removed[eMassTypes_Ice] = W(c.removedIce * 0.3 * kEarthMass);
    if (c.removedRock > 0) removed[eMassTypes_Rock] = W(c.removedRock * 0.7 * kEarthMass);
    bool giveUp = false;
    EXPECT_EQ(RemoveStrippedMass(comp, removed, &giveUp), c.changed);
    EXPECT_FALSE(giveUp);
    EXPECT_NEAR(D(comp[eMassTypes_Ice]), c.ice * 0.3 * kEarthMass, 1e-5 * kEarthMass);
    EXPECT_NEAR(D(comp[eMassTypes_Rock]), c.rock * 0.7 * kEarthMass, 1e-5 * kEarthMass);
  }
  // A type of 1 % or less losing everything: no change; with a larger type
  // also changing, every reduction is written.
  MassTypeComposition comp{};
  // Gas is 0.5 % of the body, below the 1 % limit, so even its complete loss does not count by
  // itself.
  comp[eMassTypes_Gas] = W(0.005 * kEarthMass);
  comp[eMassTypes_Rock] = W(0.995 * kEarthMass);
  MassTypeComposition removed{};
  removed[eMassTypes_Gas] = comp[eMassTypes_Gas];
  bool giveUp = false;
  EXPECT_FALSE(RemoveStrippedMass(comp, removed, &giveUp));
  EXPECT_FALSE(comp[eMassTypes_Gas].IsZero());
  // The full gas loss is still in the removed list. Rock losing half now counts as a change, so
  // this call writes both reductions and the gas goes to zero.
  removed[eMassTypes_Rock] = W(0.5 * 0.995 * kEarthMass);
  EXPECT_TRUE(RemoveStrippedMass(comp, removed, &giveUp));
  EXPECT_TRUE(comp[eMassTypes_Gas].IsZero());
  EXPECT_FALSE(giveUp);
  // Almost nothing left: given up.
  MassTypeComposition tiny{};
  tiny[eMassTypes_Rock] = W(1e21);
  MassTypeComposition all{};
  all[eMassTypes_Rock] = W(1e21);
  // The flag was still false after the previous call, so the true below comes from this one. A
  // change is reported as well as the giving up.
  EXPECT_TRUE(RemoveStrippedMass(tiny, all, &giveUp));
  EXPECT_TRUE(giveUp);
}

TEST(AtmosphereGenerationTest, TracesAreDropped) {
  BodyAtmosphere a{};
  // Each entry is gas, surface amount and total. 9.9e-6 lies just under the limit and is wiped;
  // neon at 1e-5 sits on it and stays.
  a.materials[eMaterials_Argon] = {W(9.9e-6), WideFloatZero, W(9.9e-6)};
  a.materials[eMaterials_Nitrogen] = {W(1), W(0.5), W(1.5)};
  a.materials[eMaterials_Neon] = {W(1e-5), WideFloatZero, W(1e-5)};
  const WideFloat gas = DropTraces(a);
  EXPECT_TRUE(a.materials[eMaterials_Argon].total.IsZero());
  EXPECT_TRUE(a.materials[eMaterials_Argon].gas.IsZero());
  EXPECT_FALSE(a.materials[eMaterials_Neon].total.IsZero());
  // Only gas is summed: nitrogen adds 1, not its total of 1.5, and the dropped argon adds nothing.
  EXPECT_TRUE(Near(gas, 1 + 1e-5, 1e-6));
}

// The class tables are shared by the whole suite: started once before its first test and stopped
// after its last. The plain tests above run without them.
class EarthlikeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

TEST_F(EarthlikeTest, DerivedValuesAndTheEarthlikeTest) {
  MassTypeComposition earth{};
  earth[eMassTypes_Rock] = W(0.68 * kEarthMass);
  earth[eMassTypes_Metal] = W(0.32 * kEarthMass);
  BodyContext ctx(earth, W(kEarthRadius), nullptr);
  // A reference into the context, so what is filled in here is what the derivation sees through
  // ctx.
  BodyAtmosphere& a = ctx.atmosphere;
  a.surfaceTemperature = W(288);
  a.surfacePressure = W(101325);
  a.materials[eMaterials_Nitrogen] = {W(0.78), WideFloatZero, W(0.78)};
  a.materials[eMaterials_Oxygen] = {W(0.21), WideFloatZero, W(0.21)};
  a.materials[eMaterials_Argon] = {W(0.0093), WideFloatZero, W(0.0093)};
  a.materials[eMaterials_Water] = {W(0.0007), W(270), W(270.0007)};
  GeologyState geology{};
  geology.internalHeatIndex = WideFloatOne;
  geology.internalTemperature = W(200);
  const WideFloat gas = DropTraces(a);
  DeriveAtmosphereValues(ctx, gas, geology);
  EXPECT_NEAR(D(a.scaleHeight), 8430, 100);  // about 8.4 km
  // Counts the 270 of surface water and not the vapour: 270 * 5.15e18 / 1.4e21 is about 0.993.
  EXPECT_NEAR(D(a.oceanMeasure), 270 * 5.15e18 / 1.4e21, 1e-3);
  EXPECT_TRUE(SameBits(geology.internalHeatIndex, WideFloatOne));
  // The interior started at 200, colder than the surface, and is raised to the surface temperature
  // of 288. The heat index must stay the same to the bit.
  EXPECT_TRUE(SameBits(geology.internalTemperature, W(288)));
  EXPECT_TRUE(CheckEarthlike(a, earth, W(kEarthRadius)));
  EXPECT_EQ(a.earthlike, 1);

  // Too hot, too much carbon dioxide, too heavy: not Earth-like.
  BodyAtmosphere hot = a;
  // The copy brings along the flag just set to 1, so it is cleared first; otherwise a stale 1
  // would hide whether the check set it. Each copy below differs from the passing atmosphere in
  // one condition only.
  hot.earthlike = 0;
  hot.surfaceTemperature = W(330);
  EXPECT_FALSE(CheckEarthlike(hot, earth, W(kEarthRadius)));
  EXPECT_EQ(hot.earthlike, 0);
  BodyAtmosphere carbon = a;
  carbon.earthlike = 0;
  // Only the gas amount is set and the total stays zero, so the rejection has to come from the gas
  // field.
  carbon.materials[eMaterials_CarbonDioxide].gas = W(0.01);
  EXPECT_FALSE(CheckEarthlike(carbon, earth, W(kEarthRadius)));
  BodyAtmosphere heavy = a;
  heavy.earthlike = 0;
  // One Earth mass within 0.7 of the radius gives 1 / 0.49, about 2.04 g.
  EXPECT_FALSE(CheckEarthlike(heavy, earth, W(0.7 * kEarthRadius)));  // above 2 g

  // No gas: nothing derived, and no Earth-like flag.
  BodyContext bare(earth, W(kEarthRadius), nullptr);
  // Non-zero leftovers, so the zeros below prove that the values are cleared and not just left
  // alone.
  bare.atmosphere.surfacePressure = W(5);
  bare.atmosphere.scaleHeight = W(5);
  bare.atmosphere.surfaceTemperature = W(288);
  DeriveAtmosphereValues(bare, WideFloatZero, geology);
  EXPECT_TRUE(bare.atmosphere.surfacePressure.IsZero());
  EXPECT_TRUE(bare.atmosphere.scaleHeight.IsZero());
  // The same geology still held an index of one from the first derivation, so this call has to
  // clear it.
  EXPECT_TRUE(geology.internalHeatIndex.IsZero());
  EXPECT_FALSE(CheckEarthlike(bare.atmosphere, earth, W(kEarthRadius)));
}

}  // namespace atmosphere_generation_test
