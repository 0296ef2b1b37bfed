/*
 * Checks the steps that turn a planet's gases and liquids into a surface temperature and pressure:
 * the greenhouse factor, the split into gas and liquid, settling, and regulation towards
 * Earth-like amounts. Most tests start from an Earth-sized BodyContext, add gas by partial
 * pressure and set an equilibrium temperature where settling needs one. SettleSurface runs before
 * RegulateAtmosphere, which works on the settled gas and the total that settling returns. SameBits
 * is used where a value must be copied or left untouched, and a tolerance where it is computed.
 */
#include "galaxy/generatordata/surface_equilibrium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace surface_equilibrium_test {

using namespace wide_float_checks;

constexpr double kAtm = 101325.0;
constexpr double kEarthMass = 5.97219e24;

double D(const WideFloat& v) { return ToDouble(v); }

class SurfaceEquilibrium : public ::testing::Test {
 protected:
  // Runs once for the whole suite, not before each test, so the tests share the class tables while
  // each builds its own BodyContext.
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  // An Earth: one Earth atmosphere mass gives one atmosphere.
  static BodyContext Earth() {
    // The braces zero every mass type, so rock and metal are the whole planet and their shares,
    // 0.68 and 0.32, add up to one Earth mass.
    MassTypeComposition c{};
    c[eMassTypes_Rock] = W(0.68 * kEarthMass);
    c[eMassTypes_Metal] = W(0.32 * kEarthMass);
    return BodyContext(c, W(6.371e6), nullptr);
  }
  // Gas of material i worth `atmospheres` of partial pressure (all gas).
  static void SetGas(BodyContext& ctx, int i, double atmospheres) {
    // Pressure is proportional to the amount, so the wanted pressure divided by the pressure of
    // one unit gives the amount. Total and gas are set equal, with nothing on the surface.
    const WideFloat amount =
        W(atmospheres / D(PressureForAmount(WideFloatOne, ctx.gravityEarth, ctx.radiusEarth)) * kAtm);
    ctx.atmosphere.materials[i] = {amount, WideFloatZero, amount};
  }
};

TEST_F(SurfaceEquilibrium, GreenhouseFactorOfTheGas) {
  BodyContext ctx = Earth();
  WideFloat factor, total, pressure = W(123);
  // No gas: factor 1, total 0, the pressure left alone.
  GreenhouseFactor(ctx.atmosphere.materials, ctx.gravityEarth, ctx.radiusEarth, &factor, &total, &pressure,
                   WideFloatOne);
  EXPECT_TRUE(SameBits(factor, WideFloatOne));
  EXPECT_TRUE(total.IsZero());
  EXPECT_TRUE(SameBits(pressure, W(123)));

  SetGas(ctx, eMaterials_CarbonDioxide, 0.01);
  SetGas(ctx, eMaterials_Nitrogen, 0.79);
  SetGas(ctx, eMaterials_Oxygen, 0.2);
  for (double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    GreenhouseFactor(ctx.atmosphere.materials, ctx.gravityEarth, ctx.radiusEarth, &factor, &total, &pressure, W(scale));
    double tau = 0;
    // Total pressure of the three gases, worked out in doubles apart from the code under test. The
    // shares 0.01, 0.79 and 0.2 add up to 1, so this is one atmosphere and the reported pressure
    // has to be the scale times kAtm.
    const double p =
        D(PressureForAmount(WideFloatOne, ctx.gravityEarth, ctx.radiusEarth)) *
        (D(ctx.atmosphere.materials[1].gas) + D(ctx.atmosphere.materials[2].gas) + D(ctx.atmosphere.materials[6].gas));
    for (int i : {eMaterials_Oxygen, eMaterials_CarbonDioxide, eMaterials_Nitrogen}) {
      const double share = D(ctx.atmosphere.materials[i].gas) /
                           (p / D(PressureForAmount(WideFloatOne, ctx.gravityEarth, ctx.radiusEarth)));
      // Share times p is the partial pressure of the gas, and its square root is weighted by the
      // greenhouse value of the material. Scaling the pressure by 0.5 therefore multiplies tau by
      // about 0.707, not by 0.5.
      tau += D(MaterialTable[i].greenhouse) * std::sqrt(scale * share * p);
    }
    EXPECT_TRUE(Near(factor, std::pow(1 + 0.75 * tau, 0.25), 1e-4));
    EXPECT_TRUE(Near(pressure, scale * kAtm, 2e-4));
  }
}

TEST_F(SurfaceEquilibrium, PhaseSplitAtBoilingUsesTheVapourAmount) {
  BodyContext ctx = Earth();
  const WideFloat p = W(kAtm);
  WideFloat melting, boiling;
  // The cases are placed around temperatures taken at the same pressure that is later passed to
  // GasPhaseSplit; another pressure would move the boiling point away from them.
  MaterialPhaseTemperatures(MaterialTable[eMaterials_Water], p, &melting, &boiling);
  struct Case {
    const char* name;
    WideFloat t;
    int phase;
  } cases[] = {{"below melting", WideFloat::Subtract(melting, WideFloatOne), 0},
               {"at boiling", boiling, 1},
               {"above boiling", WideFloat::Add(boiling, WideFloatOne), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialAmounts m[13];
    m[0].total = W(300);  // an ocean's worth
    // Gas and surface start with stale values that no case expects, so the split has to overwrite
    // both.
    m[0].gas = W(7);
    m[0].surface = W(7);
    GasPhaseSplit(m, eMaterials_Water, c.t, p, ctx.gravityEarth, ctx.radiusEarth);
    if (c.phase == 0) {
      // Frozen material counts as neither gas nor surface and remains only in the total. Surface
      // therefore means liquid, which is what the life check in SettleSurface relies on.
      EXPECT_TRUE(m[0].gas.IsZero());
      EXPECT_TRUE(m[0].surface.IsZero());
    } else if (c.phase == 2) {
      EXPECT_TRUE(SameBits(m[0].gas, m[0].total));
      EXPECT_TRUE(m[0].surface.IsZero());
    } else {
      const double v = D(LiquidVapourAmount(MaterialTable[0], m[0].total, c.t, ctx.gravityEarth, ctx.radiusEarth));
      // At boiling point the material is still split, not turned wholly into gas: the gas is the
      // vapour amount, capped at the total of 300, and some liquid must remain.
      EXPECT_NEAR(D(m[0].gas), std::min(v, 300.0), 1e-3 * 300);
      EXPECT_GT(D(m[0].surface), 0.0);
    }
    EXPECT_TRUE(SameBits(m[0].total, W(300)));
  }
  // A material with nothing of it has neither gas nor surface.
  MaterialAmounts m[13];
  // Only the gas is set and the total keeps its default, so this leftover gas has to be cleared.
  m[4].gas = W(1);
  GasPhaseSplit(m, eMaterials_Ammonia, W(300), p, ctx.gravityEarth, ctx.radiusEarth);
  EXPECT_TRUE(m[4].gas.IsZero());
}

TEST_F(SurfaceEquilibrium, SettlingWarmsTheSurfaceAndDropsLifeWithoutItsLiquid) {
  // No gas: the surface is at the equilibrium temperature.
  {
    BodyContext ctx = Earth();
    ctx.atmosphere.equilibriumTemperature = W(255);
    // Starts at 5 to show that settling sets the total afresh and does not add to it. Later calls
    // can reuse the variable for the same reason.
    WideFloat total = W(5);
    SettleSurface(ctx, total);
    EXPECT_TRUE(total.IsZero());
    EXPECT_TRUE(SameBits(ctx.atmosphere.surfaceTemperature, W(255)));
  }
  // An ocean under nitrogen and carbon dioxide: warmer than equilibrium,
  // the ocean stays liquid and so does water-based life.
  BodyContext ctx = Earth();
  ctx.atmosphere.equilibriumTemperature = W(280);
  SetGas(ctx, eMaterials_Nitrogen, 1.0);
  SetGas(ctx, eMaterials_CarbonDioxide, 0.001);
  ctx.atmosphere.materials[eMaterials_Water].total = W(270);  // about an ocean
  // Bit 1 marks water-based life and bit 2 ammonia-based life. Settling clears a bit when that
  // liquid is missing from the surface, so 3 becomes 1 here.
  ctx.atmosphere.liquidFlags = 1 | 2;
  WideFloat total;
  SettleSurface(ctx, total);
  const BodyAtmosphere& a = ctx.atmosphere;
  EXPECT_GT(D(a.surfaceTemperature), 281.0);
  EXPECT_GT(D(a.materials[eMaterials_Water].surface), 0.0);
  EXPECT_GT(D(a.materials[eMaterials_Water].gas), 0.0);
  // The returned total is an amount of gas, and the surface pressure must be the pressure of
  // exactly that amount, to within 1 Pa.
  EXPECT_NEAR(D(a.surfacePressure), D(PressureForAmount(total, ctx.gravityEarth, ctx.radiusEarth)), 1.0);
  // Ammonia life has no ammonia: its bit goes; water life stays.
  EXPECT_EQ(a.liquidFlags, 1u);

  // Frozen over at 150 K equilibrium with a thin atmosphere: water life goes.
  BodyContext cold = Earth();
  cold.atmosphere.equilibriumTemperature = W(150);
  SetGas(cold, eMaterials_Nitrogen, 0.5);
  cold.atmosphere.materials[eMaterials_Water].total = W(270);
  cold.atmosphere.liquidFlags = 1;
  SettleSurface(cold, total);
  EXPECT_TRUE(cold.atmosphere.materials[eMaterials_Water].surface.IsZero());
  EXPECT_EQ(cold.atmosphere.liquidFlags, 0u);
}

TEST_F(SurfaceEquilibrium, RegulationScales) {
  struct Case {
    const char* name;
    int material;
    double atmospheres;
    bool regulable;
    // A pressure is mapped linearly from its accepted span into the target range, keeping 5% clear
    // of both ends. For nitrogen the span is 0.002 to 200 atm and the target 0.2 to 4: 0.1 atm
    // lands at 0.05 + 0.9 x 0.00049 = 0.05044 of the range, or 0.3917 atm, a scale of 3.917. A
    // pressure already inside the target gets scale 1, and one outside the span makes regulation
    // fail.
    double scale;
  } cases[] = {
      {"nitrogen at 0.1 atm", eMaterials_Nitrogen, 0.1, true,
       (0.2 + 3.8 * (0.05 + 0.9 * (0.1 - 0.002) / 199.998)) / 0.1},
      {"nitrogen inside its range", eMaterials_Nitrogen, 1.0, true, 1.0},
      {"nitrogen below 0.002 atm", eMaterials_Nitrogen, 0.001, false, 0},
      {"oxygen above 0.25 atm", eMaterials_Oxygen, 1.0, true,
       (0.15 + 0.1 * (0.05 + 0.9 * (1.0 - 0.015) / (2.5 - 0.015))) / 1.0},
      {"oxygen above ten times its maximum", eMaterials_Oxygen, 3.0, false, 0},
      {"carbon dioxide", eMaterials_CarbonDioxide, 0.1, true, (0.004 * (0.05 + 0.9 * 0.1 / 0.4)) / 0.1},
      {"sulphur dioxide stops regulation", eMaterials_SulphurDioxide, 1e-6, false, 0},
      {"ammonia stops regulation", eMaterials_Ammonia, 1e-6, false, 0},
      {"methane stops regulation", eMaterials_Methane, 1e-6, false, 0},
      {"no methane is fine", eMaterials_Methane, 0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WideFloat scale = W(-1);
    const bool ok = RegulationScale(c.material, c.atmospheres == 0 ? WideFloatZero : W(c.atmospheres * kAtm), &scale);
    EXPECT_EQ(ok, c.regulable);
    if (ok) {
      EXPECT_TRUE(Near(scale, c.scale, 1e-4));
    }
  }
  // Calls no tested function: it checks that the long expression in the first case really comes to
  // 3.917.
  EXPECT_NEAR((0.2 + 3.8 * (0.05 + 0.9 * (0.1 - 0.002) / 199.998)) / 0.1, 3.917, 1e-3);
}

TEST_F(SurfaceEquilibrium, RegulationPullsTowardsEarthOrIsDiscarded) {
  // Water life under 0.1 atm of nitrogen and 0.2 atm of oxygen: nitrogen is
  // pulled up about 3.9 times and the result is kept.
  BodyContext ctx = Earth();
  ctx.atmosphere.equilibriumTemperature = W(270);
  SetGas(ctx, eMaterials_Nitrogen, 0.1);
  SetGas(ctx, eMaterials_Oxygen, 0.2);
  ctx.atmosphere.materials[eMaterials_Water].total = W(270);
  ctx.atmosphere.liquidFlags = 1;
  WideFloat total;
  SettleSurface(ctx, total);
  const WideFloat nitrogen = ctx.atmosphere.materials[eMaterials_Nitrogen].gas;
  // Partial pressure is the gas's share of the total amount times the surface pressure. It must be
  // taken before RegulateAtmosphere changes the context.
  const double pN2 = D(nitrogen) / D(total) * D(ctx.atmosphere.surfacePressure) / kAtm;
  WideFloat scale;
  ASSERT_TRUE(RegulationScale(eMaterials_Nitrogen, W(pN2 * kAtm), &scale));
  RegulateAtmosphere(ctx, total);
  EXPECT_NEAR(D(ctx.atmosphere.materials[eMaterials_Nitrogen].total), D(nitrogen) * D(scale),
              1e-3 * D(nitrogen) * D(scale));
  // Guards against an empty result: with a scale near 1 the check above would pass even if nothing
  // had been regulated.
  EXPECT_GT(D(scale), 3.0);

  // Without water life nothing is regulated.
  BodyContext lifeless = Earth();
  lifeless.atmosphere.equilibriumTemperature = W(270);
  SetGas(lifeless, eMaterials_Nitrogen, 0.1);
  SettleSurface(lifeless, total);
  // A copy, not a reference, since the call below works on the original.
  const BodyAtmosphere before = lifeless.atmosphere;
  RegulateAtmosphere(lifeless, total);
  EXPECT_TRUE(
      SameBits(lifeless.atmosphere.materials[eMaterials_Nitrogen].gas, before.materials[eMaterials_Nitrogen].gas));

  // A thick carbon dioxide blanket pulled down to Earth's trace would cool
  // the planet by far more than 50 K: the regulation is discarded.
  BodyContext hot = Earth();
  hot.atmosphere.equilibriumTemperature = W(200);
  SetGas(hot, eMaterials_Nitrogen, 1.0);
  SetGas(hot, eMaterials_Oxygen, 0.2);
  // 0.39 atm is just under the 0.4 used as the upper end for carbon dioxide in RegulationScales,
  // so the gas itself can be regulated, down to about 0.0037 atm. What discards the result is the
  // cooling.
  SetGas(hot, eMaterials_CarbonDioxide, 0.39);
  hot.atmosphere.materials[eMaterials_Water].total = W(270);
  hot.atmosphere.liquidFlags = 1;
  SettleSurface(hot, total);
  // Without water life RegulateAtmosphere does nothing and the checks below would pass for the
  // wrong reason, so the test stops here if life was lost in settling.
  ASSERT_EQ(hot.atmosphere.liquidFlags, 1u);
  const BodyAtmosphere warm = hot.atmosphere;
  RegulateAtmosphere(hot, total);
  EXPECT_TRUE(SameBits(hot.atmosphere.surfaceTemperature, warm.surfaceTemperature));
  EXPECT_TRUE(
      SameBits(hot.atmosphere.materials[eMaterials_CarbonDioxide].gas, warm.materials[eMaterials_CarbonDioxide].gas));
}

}  // namespace surface_equilibrium_test
