#include "galaxy/generatordata/rocky_atmosphere.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace rocky_atmosphere_test {

using namespace wide_float_checks;

constexpr double kAtm = 101325.0;
constexpr double kEarthMass = 5.97219e24;

double D(const WideFloat& v) { return ToDouble(v); }

class RockyAtmosphere : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  // An Earth that loses nothing to space.
  static BodyContext Earth(double equilibrium) {
    MassTypeComposition c{};
    c[eMassTypes_Rock] = W(0.68 * kEarthMass);
    c[eMassTypes_Metal] = W(0.32 * kEarthMass);
    BodyContext ctx(c, W(6.371e6), nullptr);
    ctx.escapeVelocity = W(1e9);
    ctx.atmosphere.equilibriumTemperature = W(equilibrium);
    return ctx;
  }
  static double Amount(const BodyContext& ctx, double atmospheres) {
    return atmospheres * kAtm / D(PressureForAmount(WideFloatOne, ctx.gravityEarth, ctx.radiusEarth));
  }
  static void SetGas(BodyContext& ctx, int i, double atmospheres) {
    const WideFloat a = W(Amount(ctx, atmospheres));
    ctx.atmosphere.materials[i] = {a, WideFloatZero, a};
  }
  static void SetOcean(BodyContext& ctx, int i, double amount) {
    ctx.atmosphere.materials[i] = {WideFloatZero, W(amount), W(amount)};
  }
  // Runs the model; false when it asked for more draws than scripted.
  static bool Run(BodyContext& ctx, ScriptedRandom& random, int32_t authoredClass, double stripping = 0) {
    UniformDrawsOf<ScriptedRandom> draws(random);
    MassTypeComposition removed{};
    try {
      EvolveRockyAtmosphere(draws, ctx, stripping == 0 ? WideFloatZero : W(stripping), removed, authoredClass);
    } catch (const std::out_of_range&) {
      return false;
    }
    return true;
  }
};

TEST_F(RockyAtmosphere, ThinAtmosphereIsLeftAlone) {
  BodyContext ctx = Earth(290);
  ctx.atmosphere.materials[eMaterials_Nitrogen] = {W(0.0015), WideFloatZero, W(0.0015)};
  SetOcean(ctx, eMaterials_Water, 270);
  const BodyAtmosphere before = ctx.atmosphere;
  ScriptedRandom random;
  ASSERT_TRUE(Run(ctx, random, -1));
  EXPECT_EQ(random.taken, 0u);
  for (int c = 0; c < 13; ++c) {
    EXPECT_TRUE(SameBits(ctx.atmosphere.materials[c].total, before.materials[c].total));
    EXPECT_TRUE(SameBits(ctx.atmosphere.materials[c].gas, before.materials[c].gas));
  }
  // No gas at all: nothing to do either.
  BodyContext empty = Earth(290);
  SetOcean(empty, eMaterials_Water, 270);
  ASSERT_TRUE(Run(empty, random, -1));
  EXPECT_EQ(empty.atmosphere.liquidFlags, 0u);
}

TEST_F(RockyAtmosphere, LifeOnAWaterOcean) {
  // Draws: the chance (low 24 bits over 2^24), the oxygen made and the
  // nitrogen kept (each at the low end of its range).
  struct Case {
    const char* name;
    int32_t authoredClass;
    std::vector<uint32_t> draws;
    bool life;
  } cases[] = {
      {"by chance: success", -1, {0x7FFFFFu, 0, 0}, true},
      {"by chance: failure", -1, {0x800000u}, false},
      {"authored class with water life: sure", 0, {0xFFFFFFu, 0, 0}, true},
      {"authored class without water life: never", 3, {}, false},
      {"authored ammonia-life class: never on water", 2, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyContext ctx = Earth(290);
    SetGas(ctx, eMaterials_Nitrogen, 1.0);
    SetOcean(ctx, eMaterials_Water, 270);
    const double nitrogen = Amount(ctx, 1.0);
    ScriptedRandom random{c.draws};
    ASSERT_TRUE(Run(ctx, random, c.authoredClass)) << "more draws than scripted";
    EXPECT_EQ(random.taken, c.draws.size());
    const BodyAtmosphere& a = ctx.atmosphere;
    EXPECT_EQ(a.liquidFlags, c.life ? 1u : 0u);
    if (c.life) {
      EXPECT_NEAR(D(a.materials[eMaterials_Oxygen].total), 0.05, 1e-4);
      EXPECT_NEAR(D(a.materials[eMaterials_Nitrogen].total), 0.15 * nitrogen, 1e-3 * nitrogen);
    } else {
      EXPECT_TRUE(a.materials[eMaterials_Oxygen].total.IsZero());
      EXPECT_NEAR(D(a.materials[eMaterials_Nitrogen].total), nitrogen, 1e-4 * nitrogen);
    }
    // The ocean is kept whole (as vapour or liquid: the greenhouse of its
    // vapour may boil it).
    EXPECT_NEAR(D(a.materials[eMaterials_Water].total), 270.0, 1e-3);
  }
}

TEST_F(RockyAtmosphere, MethaneBurnsInOxygen) {
  // Frozen surface, no ocean: only the oxidation acts.
  BodyContext ctx = Earth(200);
  SetGas(ctx, eMaterials_Nitrogen, 1.0);
  SetGas(ctx, eMaterials_Oxygen, 0.2);
  SetGas(ctx, eMaterials_Methane, 0.01);
  SetGas(ctx, eMaterials_CarbonDioxide, 0.001);
  const double methane = Amount(ctx, 0.01);
  const double carbon = Amount(ctx, 0.001);
  ScriptedRandom random;
  ASSERT_TRUE(Run(ctx, random, -1));
  const BodyAtmosphere& a = ctx.atmosphere;
  EXPECT_TRUE(a.materials[eMaterials_Methane].total.IsZero());
  EXPECT_NEAR(D(a.materials[eMaterials_CarbonDioxide].total), carbon + methane, 1e-3 * (carbon + methane));
  EXPECT_NEAR(D(a.materials[eMaterials_Water].total), 2 * methane, 1e-3 * methane);
  // Oxygen is not consumed.
  EXPECT_NEAR(D(a.materials[eMaterials_Oxygen].total), Amount(ctx, 0.2), 1e-3 * Amount(ctx, 0.2));
}

TEST(DissolutionKeptShareTest, ATenthPerOceanMassAndNeverMoreThanAll) {
  struct Case {
    double ocean;
    double kept;
  } cases[] = {{1.0, 0.1}, {10.0, 0.01}, {0.1, 1.0}, {0.05, 1.0}, {1e-6, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ocean);
    EXPECT_TRUE(Near(DissolutionKeptShare(W(c.ocean)), c.kept, 1e-5));
  }
}

}  // namespace rocky_atmosphere_test
