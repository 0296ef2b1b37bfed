#include "galaxy/generatordata/solid_atmosphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace solid_atmosphere_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kAtmosphereMass = 5.15e18;
constexpr double kK = kEarthMass / kAtmosphereMass;

double D(const WideFloat& v) { return ToDouble(v); }

// An Earth-sized rocky body whose geology holds `primary` Earth masses of
// every material in its dominant mass type (none in the others).
struct Fixture {
  GeologyState geology{};
  BodyContext ctx;

  explicit Fixture(double primary, double secondary = 0, bool major = false, double vaporisation = 0)
      : ctx(EarthComposition(), W(6.371e6), &geology) {
    for (MaterialState& s : geology.materials.entries) {
      s.primaryAmount = primary == 0 ? WideFloatZero : W(primary);
      s.secondaryAmount = secondary == 0 ? WideFloatZero : W(secondary);
      s.isMajor = major ? 1 : 0;
      s.vaporisation = vaporisation == 0 ? WideFloatZero : W(vaporisation);
    }
    // So heavy that nothing escapes thermally.
    ctx.escapeVelocity = W(1e9);
  }
  static MassTypeComposition EarthComposition() {
    MassTypeComposition c{};
    c[eMassTypes_Rock] = W(0.68 * kEarthMass);
    c[eMassTypes_Metal] = W(0.32 * kEarthMass);
    return c;
  }
  void Run(double temperature, double stripping, MassTypeComposition& removed, WideFloat loss[13]) {
    ctx.atmosphere.surfaceTemperature = W(temperature);
    OutgasAtmosphere(ctx, stripping == 0 ? WideFloatZero : W(stripping), removed, loss);
  }
};

void Boiling(int c, WideFloat* melting, WideFloat* boiling) {
  MaterialPhaseTemperatures(MaterialTable[c], WideFloat::FromInt64(1, 3), melting, boiling);
}

TEST(OutgasAtmosphereTest, ReleasedShareGrowsWithVaporisation) {
  struct Case {
    const char* name;
    bool major;
    double vaporisation;
    double share;  // of the primary amount released
  } cases[] = {{"non-major, no vaporisation: one percent", false, 0, 0.01},
               {"non-major, vaporisation 1", false, 1, 1 - std::exp(-2.0) * 0.99},
               {"vaporisation 50: all", false, 50, 1.0},
               {"major: all", true, 0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(1e-6, 2e-7, c.major, c.vaporisation);
    MassTypeComposition removed{};
    WideFloat loss[13];
    // Hot enough that every material but silicates and iron is gas.
    f.Run(3000, 0, removed, loss);
    const MaterialAmounts& water = f.ctx.atmosphere.materials[eMaterials_Water];
    const double g = (c.share * 1e-6 + 2e-7) * kK;
    EXPECT_TRUE(Near(water.total, g, 2e-4));
    EXPECT_TRUE(SameBits(water.gas, water.total));
    EXPECT_TRUE(water.surface.IsZero());
    // Nothing lost: removed stays empty.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(removed[k].IsZero());
  }
}

TEST(OutgasAtmosphereTest, PhaseSplitByTemperature) {
  const int c = eMaterials_Water;
  WideFloat melting, boiling;
  Boiling(c, &melting, &boiling);
  struct Case {
    const char* name;
    WideFloat temperature;
    int phase;  // 0 frozen, 1 liquid, 2 gas
  } cases[] = {{"frozen", WideFloat::Subtract(melting, WideFloatOne), 0},
               {"exactly at melting: liquid", melting, 1},
               {"exactly at boiling: liquid", boiling, 1},
               {"above boiling: gas", WideFloat::Add(boiling, WideFloatOne), 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture f(1e-3, 0, true);
    MassTypeComposition removed{};
    WideFloat loss[13];
    f.ctx.atmosphere.surfaceTemperature = k.temperature;
    OutgasAtmosphere(f.ctx, WideFloatZero, removed, loss);
    const MaterialAmounts& m = f.ctx.atmosphere.materials[c];
    const double g = 1e-3 * kK;
    EXPECT_TRUE(Near(m.total, g, 1e-4));
    if (k.phase == 0) {
      EXPECT_TRUE(m.gas.IsZero());
      EXPECT_TRUE(m.surface.IsZero());
    } else if (k.phase == 2) {
      EXPECT_TRUE(SameBits(m.gas, m.total));
      EXPECT_TRUE(m.surface.IsZero());
    } else {
      const WideFloat v =
          LiquidVapourAmount(MaterialTable[c], m.total, k.temperature, f.ctx.gravityEarth, f.ctx.radiusEarth);
      const double phi = std::min(D(v) / g, 1.0);
      EXPECT_NEAR(D(m.gas), phi * g, 1e-3 * g);
      EXPECT_NEAR(D(m.surface), (1 - phi) * g, 1e-3 * g);
      EXPECT_GT(D(m.surface), 0.0);
    }
  }
}

TEST(OutgasAtmosphereTest, LossesRemoveGasAndBookIt) {
  // Stripping value 200 strips every material: loss above 1, nothing kept.
  {
    Fixture f(1e-4, 0, true);
    MassTypeComposition removed{};
    WideFloat loss[13];
    // Water boils, silicates and iron stay frozen (no gas, so they stay).
    f.Run(400, 200, removed, loss);
    const double g = 1e-4 * kK;
    for (int c = 0; c < eMaterials_Count; ++c) {
      SCOPED_TRACE(MaterialTable[c].name);
      EXPECT_GT(D(loss[c]), 99.0);
      const MaterialAmounts& m = f.ctx.atmosphere.materials[c];
      const bool frozen = c == eMaterials_Silicates || c == eMaterials_Iron;
      if (frozen) {
        EXPECT_TRUE(Near(m.total, g, 1e-4));
      } else {
        EXPECT_TRUE(m.gas.IsZero());
        EXPECT_TRUE(m.total.IsZero());
      }
    }
    // The whole water is booked as ice; other gases are not booked.
    EXPECT_TRUE(Near(removed[eMassTypes_Ice], g * kAtmosphereMass, 1e-4));
    EXPECT_TRUE(removed[eMassTypes_Gas].IsZero());
    EXPECT_TRUE(removed[eMassTypes_Rock].IsZero());
    EXPECT_TRUE(removed[eMassTypes_Metal].IsZero());
  }
  // A partial loss: the kept fraction of the gas stays, the rest is booked;
  // the surface is untouched.
  {
    Fixture f(1e-4, 0, true);
    MassTypeComposition removed{};
    WideFloat loss[13];
    loss[eMaterials_Water] = W(1e-5);  // keeps about half
    f.Run(400, 0, removed, loss);
    const MaterialAmounts& m = f.ctx.atmosphere.materials[eMaterials_Water];
    const double g = 1e-4 * kK;
    EXPECT_NEAR(D(m.total), 0.5 * g, 0.01 * g);
    EXPECT_TRUE(SameBits(m.gas, m.total));
    EXPECT_NEAR(D(removed[eMassTypes_Ice]), 0.5 * g * kAtmosphereMass, 0.01 * g * kAtmosphereMass);
  }
  // Loss at or below 1e-10: nothing is lost.
  {
    Fixture f(1e-4, 0, true);
    MassTypeComposition removed{};
    WideFloat loss[13];
    for (WideFloat& l : loss) l = W(1e-11);
    f.Run(3000, 0, removed, loss);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(removed[k].IsZero());
    EXPECT_TRUE(Near(f.ctx.atmosphere.materials[eMaterials_Oxygen].gas, 1e-4 * kK, 1e-4));
  }
}

TEST(OutgasAtmosphereTest, ThermalEscapeFollowsTheSurfaceTemperature) {
  // A Moon-sized body at 400 K loses its hydrogen but not its silicates.
  GeologyState geology{};
  for (MaterialState& s : geology.materials.entries) {
    s.primaryAmount = W(1e-6);
    s.isMajor = 1;
  }
  MassTypeComposition moon{};
  moon[eMassTypes_Rock] = W(7.342e22);
  BodyContext ctx(moon, W(1.737e6), &geology);
  EXPECT_NEAR(D(ctx.escapeVelocity), 2376, 5);
  EXPECT_NEAR(D(ctx.gravity), 1.62, 0.01);
  ctx.atmosphere.surfaceTemperature = W(400);
  MassTypeComposition removed{};
  WideFloat loss[13];
  OutgasAtmosphere(ctx, WideFloatZero, removed, loss);
  EXPECT_GT(D(loss[eMaterials_Hydrogen]), 1.0);
  EXPECT_TRUE(ctx.atmosphere.materials[eMaterials_Hydrogen].total.IsZero());
  // The silicates would escape too, but they lie frozen: no gas, nothing lost.
  EXPECT_GT(D(loss[eMaterials_Silicates]), 1.0);
  EXPECT_TRUE(ctx.atmosphere.materials[eMaterials_Silicates].gas.IsZero());
  EXPECT_TRUE(Near(ctx.atmosphere.materials[eMaterials_Silicates].total, 1e-6 * kK, 1e-4));
  EXPECT_TRUE(removed[eMassTypes_Rock].IsZero());
}

}  // namespace solid_atmosphere_test
