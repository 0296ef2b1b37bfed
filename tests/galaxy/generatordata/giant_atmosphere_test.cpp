/*
 * Runs GenerateGiantAtmosphere on a Jupiter-like body and compares the envelope, temperatures, gas
 * loss and floating life with values worked out in doubles. The fixture starts the class tables,
 * which the authored-class cases read, and supplies the body and the inputs. Random numbers come
 * from a script, so a test fixes both the values drawn and how many are taken. The generator
 * writes its results into the body context and reports a lost envelope through a flag.
 */
#include "galaxy/generatordata/giant_atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "galaxy/generator/atmosphere_physics.h"
#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace giant_atmosphere_test {

using namespace wide_float_checks;

constexpr double kJupiterMass = 1.898e27;
// Material amounts are counted in units of this mass, while the composition is in kilograms. The
// giant's gas is 0.9 x 1.898e27 / 5.15e18, about 3.317e8 units.
constexpr double kAtmosphereMass = 5.15e18;

double D(const WideFloat& v) { return ToDouble(v); }

class GiantAtmosphere : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  // A Jupiter: nine tenths gas.
  static BodyContext Jupiter(double escapeVelocity = 6e4) {
    MassTypeComposition c{};
    c[eMassTypes_Gas] = W(0.9 * kJupiterMass);
    c[eMassTypes_Rock] = W(0.1 * kJupiterMass);
    BodyContext ctx(c, W(7.0e7), nullptr);
    // The escape speed is set by itself, so a test can vary the gas loss without changing mass or
    // radius.
    ctx.escapeVelocity = W(escapeVelocity);
    return ctx;
  }
  static GiantAtmosphereInputs Inputs(double equilibrium, int32_t authoredClass = -1) {
    GiantAtmosphereInputs in;
    in.hydrogenShare = W(0.75);
    in.equilibriumTemperature = W(equilibrium);
    // With -1 no class is authored, and the life chance falls back to the one of the temperature
    // window.
    in.authoredClass = authoredClass;
    return in;
  }
};

TEST_F(GiantAtmosphere, EnvelopeTemperaturesAndScaleHeight) {
  BodyContext ctx = Jupiter();
  const MassTypeComposition before = ctx.composition;
  ScriptedRandom random;  // no draw: 60 K is outside both life windows
  UniformDrawsOf<ScriptedRandom> draws(random);
  bool again = false;
  GenerateGiantAtmosphere(draws, ctx, Inputs(60), &again);
  EXPECT_FALSE(again);
  EXPECT_EQ(random.taken, 0u);
  const BodyAtmosphere& a = ctx.atmosphere;
  const double g = 0.9 * kJupiterMass / kAtmosphereMass;
  EXPECT_TRUE(Near(a.materials[eMaterials_Hydrogen].gas, 0.75 * g, 1e-5));
  EXPECT_TRUE(Near(a.materials[eMaterials_Helium].total, 0.25 * g, 1e-5));
  // One Jupiter mass glows at 40 K of its own.
  EXPECT_TRUE(Near(a.surfaceTemperature, 100, 1e-4));
  EXPECT_TRUE(SameBits(a.equilibriumTemperature, W(60)));
  // A heavy, cold giant keeps all its hydrogen.
  EXPECT_TRUE(SameBits(ctx.composition[eMassTypes_Gas], before[eMassTypes_Gas]));
  // The mean molar mass is weighted by the 0.75 and 0.25 shares. The scale height below is then k
  // x T / (g x mu x u) with T = 60 + 40 = 100 K.
  const double mu =
      0.75 * D(MaterialTable[eMaterials_Hydrogen].molarMass) + 0.25 * D(MaterialTable[eMaterials_Helium].molarMass);
  EXPECT_TRUE(Near(a.scaleHeight, 100 * 1.3806488e-23 / (D(ctx.gravity) * mu * 1.660538e-27), 1e-3));
  // The giant is given no surface pressure and no ocean, and without life no liquid flag is set.
  EXPECT_TRUE(a.surfacePressure.IsZero());
  EXPECT_TRUE(a.oceanMeasure.IsZero());
  EXPECT_EQ(a.liquidFlags, 0u);
}

TEST_F(GiantAtmosphere, HeliumLossAboveATenthLosesTheEnvelope) {
  // Find the escape speed at which the helium loss crosses 0.1.
  double keeps = 6e4, loses = 1e3;
  // This has to be the temperature the generator itself uses, equilibrium plus internal heat, or
  // the speed found here would not be the generator's own threshold.
  const WideFloat t = WideFloat::Add(W(60), GiantInternalTemperature(Jupiter().composition));
  // Bisection keeps the helium loss at most 0.1 at one end and above it at the other. Sixty
  // halvings shrink the 59000 m/s bracket to the resolution of a double, so the two bodies below
  // differ by next to nothing in speed and yet fall on opposite sides.
  for (int i = 0; i < 60; ++i) {
    const double mid = (keeps + loses) / 2;
    WideFloat loss[13];
    JeansEscapeFluxes(t, W(mid), loss);
    (WideFloat::Greater(loss[eMaterials_Helium], W(0.1)) ? loses : keeps) = mid;
  }
  {
    BodyContext ctx = Jupiter(keeps);
    ScriptedRandom random;
    UniformDrawsOf<ScriptedRandom> draws(random);
    bool again = false;
    GenerateGiantAtmosphere(draws, ctx, Inputs(60), &again);
    EXPECT_FALSE(again);
    EXPECT_FALSE(ctx.composition[eMassTypes_Gas].IsZero());
    // Hydrogen escapes at that speed: the composition loses exactly it.
    WideFloat loss[13];
    JeansEscapeFluxes(ctx.atmosphere.surfaceTemperature, W(keeps), loss);
    const double h = D(ctx.atmosphere.materials[eMaterials_Hydrogen].total);
    // The retained fraction applies to the hydrogen amount, and the product with kAtmosphereMass
    // turns the lost units back into kilograms.
    const double lost = h * (1 - D(GasRetentionFraction(loss[eMaterials_Hydrogen])));
    EXPECT_NEAR(D(ctx.composition[eMassTypes_Gas]), 0.9 * kJupiterMass - lost * kAtmosphereMass, 1e-5 * kJupiterMass);
    // A tolerance of 0 demands equality with the total: the loss is taken from the composition,
    // not from the gas amount.
    EXPECT_TRUE(Near(ctx.atmosphere.materials[eMaterials_Hydrogen].gas, h, 0));  // keeps H
  }
  {
    BodyContext ctx = Jupiter(loses);
    ScriptedRandom random;
    UniformDrawsOf<ScriptedRandom> draws(random);
    bool again = false;
    GenerateGiantAtmosphere(draws, ctx, Inputs(60), &again);
    // Past the threshold the flag is raised and the whole gas share is removed, while the rock is
    // left as it was.
    EXPECT_TRUE(again);
    EXPECT_TRUE(ctx.composition[eMassTypes_Gas].IsZero());
    EXPECT_TRUE(Near(ctx.composition[eMassTypes_Rock], 0.1 * kJupiterMass, 1e-6));
    // The envelope written so far stays.
    EXPECT_FALSE(ctx.atmosphere.materials[eMaterials_Hydrogen].gas.IsZero());
  }
}

TEST_F(GiantAtmosphere, FloatingLifeInTheTemperateWindows) {
  // A chance draw is the low 24 bits over 2^24; an oxygen draw steps the
  // share's range in units of its lower decade.
  struct Case {
    const char* name;
    double equilibrium;  // the giant adds 40 K
    int32_t authoredClass;
    // The first value decides the chance and the second the oxygen. 0x7FFFFF / 2^24 is just under
    // 0.5 and succeeds, while 0x400000 / 2^24 is exactly 0.25 and misses a chance of 1/4, so the
    // comparison is strict. 0x5FFFFFF / 2^24 is almost 6 units of 0.0001, which takes the share
    // from 0.0002 to 0.0008.
    std::vector<uint32_t> draws;
    uint32_t flags;
    double oxygenShare;  // of hydrogen plus helium; 0: none
  } cases[] = {
      {"100 K: no life, no draw", 60, -1, {}, 0, 0},
      {"water window, success at the low end", 160, -1, {0, 0}, 1, 0.0002},
      {"water window, failed chance", 160, -1, {0x900000u}, 0, 0},
      {"water window, high end", 160, -1, {0x7FFFFFu, 0x5FFFFFFu}, 1, 0.0008},
      {"ammonia window", 80, -1, {0x3FFFFFu, 0x3FFFFFFu}, 2, 0.0005},
      {"ammonia window, chance 1/4 missed", 80, -1, {0x400000u}, 0, 0},
      {"authored water-life class: sure", 160, 10, {0xFFFFFFu, 0}, 1, 0.0002},
      {"authored class without life: never", 160, 12, {0}, 0, 0},
      {"authored ammonia-life class, water window", 160, 11, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyContext ctx = Jupiter();
    ScriptedRandom random{c.draws};
    UniformDrawsOf<ScriptedRandom> draws(random);
    bool again = false;
    // The scripted source throws once its values run out. Catching that here records a failure for
    // this case and lets the remaining ones run.
    try {
      GenerateGiantAtmosphere(draws, ctx, Inputs(c.equilibrium, c.authoredClass), &again);
    } catch (const std::out_of_range&) {
      ADD_FAILURE() << "more draws than scripted";
    }
    // Together with the catch above this fixes the exact number of draws. An authored class still
    // takes its chance draw, even when the outcome is certain either way.
    EXPECT_EQ(random.taken, c.draws.size());
    const BodyAtmosphere& a = ctx.atmosphere;
    EXPECT_EQ(a.liquidFlags, c.flags);
    const double envelope = D(a.materials[eMaterials_Hydrogen].total) + D(a.materials[eMaterials_Helium].total);
    if (c.oxygenShare == 0) {
      EXPECT_TRUE(a.materials[eMaterials_Oxygen].total.IsZero());
    } else {
      EXPECT_NEAR(D(a.materials[eMaterials_Oxygen].total) / envelope, c.oxygenShare, 1e-3 * c.oxygenShare);
      EXPECT_TRUE(SameBits(a.materials[eMaterials_Oxygen].gas, a.materials[eMaterials_Oxygen].total));
    }
  }
}

TEST_F(GiantAtmosphere, AuthoredMaskMustEqualTheKind) {
  // Class 10 has mask 1 (water), 11 mask 2 (ammonia), 12 none.
  EXPECT_TRUE(SameBits(GiantLifeChance(0, 10), WideFloatOne));
  // The first argument is the kind, 0 for water and 1 for ammonia, and the class mask is compared
  // with the single bit 1 << kind.
  EXPECT_TRUE(GiantLifeChance(1, 10).IsZero());
  EXPECT_TRUE(SameBits(GiantLifeChance(1, 11), WideFloatOne));
  EXPECT_TRUE(GiantLifeChance(0, 12).IsZero());
  EXPECT_TRUE(Near(GiantLifeChance(0, -1), 0.5, 1e-6));
  EXPECT_TRUE(Near(GiantLifeChance(1, -1), 0.25, 1e-6));
  // A mask of both kinds equals neither kind.
  const uint32_t saved = PlanetClassTable[10].lifeTest.mask;
  // The table is shared by the whole program, so the old mask is put back at the end. The checks
  // in between are EXPECTs, which do not return early and skip that step.
  PlanetClassTable[10].lifeTest.mask = 3;
  EXPECT_TRUE(GiantLifeChance(0, 10).IsZero());
  EXPECT_TRUE(GiantLifeChance(1, 10).IsZero());
  PlanetClassTable[10].lifeTest.mask = saved;
}

}  // namespace giant_atmosphere_test
