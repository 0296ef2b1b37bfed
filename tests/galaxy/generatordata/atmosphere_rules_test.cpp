/*
 * Checks how a body's materials are adjusted until its atmosphere meets a set of rules and a
 * wanted thickness. The first test covers the conversions between amount and pressure and the
 * pressure range of each thickness. The others start from a nitrogen and argon body and run the
 * whole adjustment: on success it writes temperature, pressure, water and state, on failure it
 * puts the materials back and explains why if it was given a string.
 */
#include "galaxy/generatordata/atmosphere_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace atmosphere_rules_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;

double D(const WideFloat& v) { return ToDouble(v); }
std::string S(const oStringA& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// Starts the class tables once for the suite and supplies the common starting body.
class AtmosphereRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  // One Earth mass at one Earth radius, with the equilibrium temperature as the only variable. It
  // holds no oxygen and no water, so both have to come from the adjustment.
  static BodyContext Earth(double equilibrium) {
    MassTypeComposition c{};
    c[eMassTypes_Rock] = W(0.68 * kEarthMass);
    c[eMassTypes_Metal] = W(0.32 * kEarthMass);
    BodyContext ctx(c, W(6.371e6), nullptr);
    ctx.atmosphere.equilibriumTemperature = W(equilibrium);
    ctx.atmosphere.materials[eMaterials_Nitrogen] = {W(0.78), WideFloatZero, W(0.78)};
    ctx.atmosphere.materials[eMaterials_Argon] = {W(0.3), WideFloatZero, W(0.3)};
    return ctx;
  }
};

TEST_F(AtmosphereRulesTest, PressureAmountAndThicknessRanges) {
  BodyContext ctx = Earth(250);
  const WideFloat amount = AmountForPressure(W(101325), ctx.gravityEarth, ctx.radiusEarth);
  // The two conversions undo each other at the same gravity and radius.
  EXPECT_TRUE(Near(PressureForAmount(amount, ctx.gravityEarth, ctx.radiusEarth), 101325, 1e-5));
  struct Case {
    int32_t thickness;
    double minimum, maximum, upper;
  } cases[] = {{0, 0, 100, 100}, {1, 100, 1e4, 1e4}, {2, 1e4, 5e5, 5e5}, {3, 5e5, 1e100, 100 * 2 * 101325}};
  // The body has two Earth masses, which matters only for thickness 3: its maximum is 1e100, while
  // its upper value is a finite 100 * 2 * 101325 = 20265000. For the others the upper value equals
  // the maximum. Neighbouring ranges share their bounds, such as 100 between 0 and 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    WideFloat lo, hi, up;
    ThicknessPressureRange(c.thickness, W(2 * kEarthMass), &lo, &hi, &up);
    if (c.minimum == 0) {
      EXPECT_TRUE(lo.IsZero());
    } else {
      EXPECT_TRUE(Near(lo, c.minimum, 1e-6));
    }
    EXPECT_TRUE(Near(hi, c.maximum, 1e-6));
    EXPECT_TRUE(Near(up, c.upper, 1e-4));
  }
  EXPECT_STREQ(AtmosphereThicknessName(1), "eAtmosphereThickness_Thin");
  EXPECT_STREQ(AtmosphereThicknessName(3), "eAtmosphereThickness_Thick");
  EXPECT_STREQ(AtmosphereThicknessName(4), "eAtmosphereThickness_Normal");
}

TEST_F(AtmosphereRulesTest, EarthlikeRulesSucceedOrExplainWhy) {
  struct Case {
    const char* name;
    double equilibrium;
    int32_t thickness;
    bool ok;
    const char* messageStart;
  } cases[] = {
      {"temperate", 255, 4, true, ""},
      {"too cold", 100, 4, false, "Planet is too cold to be an Earthlike, move it somewhere warmer\n"},
      {"too warm", 420, 4, false, "Planet is too warm to be an Earthlike, move it somewhere colder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyContext ctx = Earth(c.equilibrium);
    // A copy taken before the call, because the adjustment works on ctx itself.
    const BodyAtmosphere before = ctx.atmosphere;
    oStringA message;
    WideFloat gas;
    const bool ok = RealiseAtmosphereRules(ctx, EarthlikeRules, c.thickness, gas, &message);
    EXPECT_EQ(ok, c.ok) << S(message);
    const BodyAtmosphere& a = ctx.atmosphere;
    if (ok) {
      EXPECT_EQ(message.Length(), 0);
      // Only the lowest bit is tested, so other liquid flags may be set as well.
      EXPECT_EQ(a.liquidFlags & 1u, 1u);
      EXPECT_EQ(a.state, 3u);
      EXPECT_GE(D(a.surfaceTemperature), 260.0 - 1e-3);
      EXPECT_LE(D(a.surfaceTemperature), 320.0 + 1e-3);
      // From 20265 to 354637.5 Pa, with 0.1 % of slack for rounding.
      EXPECT_GE(D(a.surfacePressure), 0.2 * 101325 * 0.999);
      EXPECT_LE(D(a.surfacePressure), 3.5 * 101325 * 1.001);
      // The starting body had no water, so any on the surface was added by the call.
      EXPECT_GT(D(a.materials[eMaterials_Water].surface), 0.0);
    } else {
      // Finding the text at position 0 makes this a prefix test. The rest is matched by a fragment
      // only, because it speaks of a multiple of the current distance.
      EXPECT_EQ(S(message).rfind(c.messageStart, 0), 0u) << S(message);
      EXPECT_NE(S(message).find("times the current distance"), std::string::npos);
      // Restored, and nothing else written.
      for (int i = 0; i < 13; ++i) {
        // Compared to the bit: the old amounts must come back exactly, not be recalculated to
        // something close.
        EXPECT_TRUE(SameBits(a.materials[i].total, before.materials[i].total));
        EXPECT_TRUE(SameBits(a.materials[i].gas, before.materials[i].gas));
      }
      EXPECT_EQ(a.liquidFlags, 0u);
      EXPECT_EQ(a.state, before.state);
      // Without a message string: the same answer, no text anywhere.
      BodyContext again = Earth(c.equilibrium);
      EXPECT_FALSE(RealiseAtmosphereRules(again, EarthlikeRules, c.thickness, gas, nullptr));
    }
  }
}

TEST_F(AtmosphereRulesTest, AnUnreachableThicknessGivesTheThicknessDiagnostic) {
  // No atmosphere at all is asked for, but the rules need oxygen.
  BodyContext ctx = Earth(255);
  oStringA message;
  WideFloat gas;
  // Thickness 0 allows at most 100 Pa. The temperature is the one that succeeded with thickness 4,
  // so the failure comes from the thickness.
  EXPECT_FALSE(RealiseAtmosphereRules(ctx, EarthlikeRules, 0, gas, &message));
  EXPECT_EQ(S(message),
            "Unable to create Earthlike body with the required atmosphere thickness\nThe cause of this is hard to "
            "figure out\nSuggest moving further out as most causes seem to be too hot\nSkipping trying to set "
            "this atmosphere\nRequired thickness: eAtmosphereThickness_None");
  // The argon is back at its starting amount after the failed attempt.
  EXPECT_TRUE(Near(ctx.atmosphere.materials[eMaterials_Argon].total, 0.3, 1e-6));
}

// A pressure range that no amount can meet (its bounds crossed) makes the
// adjustment swing between too thin and too thick for ever: the pass limit
// ends it with the thickness failure and the materials put back.
TEST_F(AtmosphereRulesTest, EndlessAdjustmentStopsAtThePassLimit) {
  // Changes a copy, so the shared rules stay as they are for the other tests.
  AtmosphereRules crossed = EarthlikeRules;
  // The minimum is 202650 Pa and the maximum 151987.5 Pa. A pressure of 180000 is both too low and
  // too high, so each correction calls for the opposite one.
  crossed.minSurfacePressure = W(2 * 101325.0);
  crossed.maxSurfacePressure = W(1.5 * 101325.0);
  oStringA text;
  // The cast gives both list elements the same pointer type, which the braced list needs. Running
  // without a string shows that the pass limit does not depend on one.
  for (oStringA* message : {static_cast<oStringA*>(nullptr), &text}) {
    SCOPED_TRACE(message != nullptr ? "with a message" : "without one");
    BodyContext ctx = Earth(255);
    const BodyAtmosphere before = ctx.atmosphere;
    WideFloat gas;
    EXPECT_FALSE(RealiseAtmosphereRules(ctx, crossed, 4, gas, message));
    for (int i = 0; i < eMaterials_Count; ++i) {
      EXPECT_TRUE(SameBits(ctx.atmosphere.materials[i].total, before.materials[i].total)) << i;
      EXPECT_TRUE(SameBits(ctx.atmosphere.materials[i].gas, before.materials[i].gas)) << i;
    }
    // No liquid flag may remain from the abandoned passes.
    EXPECT_EQ(ctx.atmosphere.liquidFlags, 0u);
    if (message != nullptr) {
      EXPECT_EQ(S(*message),
                "Unable to create Earthlike body with the required atmosphere thickness\nThe cause of this is hard "
                "to figure out\nSuggest moving further out as most causes seem to be too hot\nSkipping trying to "
                "set this atmosphere\nRequired thickness: eAtmosphereThickness_Normal");
    }
  }
}

}  // namespace atmosphere_rules_test
