/*
 * Compares the atmosphere loss formulas with the same physics worked out in double, and their
 * cut-offs with exact WideFloat bits. The loss functions add to arrays the caller owns, one entry
 * for each of 13 materials, so the tests start those arrays at 1 to see both what was added and
 * what was left alone. Results inside a curve get a tolerance, while results that must be exactly
 * 0, 1 or unchanged go through SameBits.
 */
#include "galaxy/generator/atmosphere_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace atmosphere_physics_test {

using namespace wide_float_checks;

// log10 of a positive WideFloat without leaving double range.
double Log10(const WideFloat& v) { return std::log10(std::ldexp(static_cast<double>(v.mantissa), -24)) + v.exponent; }

// The escape speed (m/s) that gives material i the escape parameter lambda at T.
double EscapeVelocityFor(int i, double temperature, double lambda) {
  // Lambda is the square of escape speed over v, hence the square root at the end. The gas speed v
  // is taken at 3 x (T + 30), which is 840 for a T of 250; the expected flux in the test below
  // uses the same rule.
  const double m = ToDouble(MaterialTable[i].molarMass) * 1.66e-27;
  const double v = std::sqrt(2 * 1.3806488e-23 * 3 * (temperature + 30) / m);
  return v * std::sqrt(lambda);
}

TEST(JeansEscapeFluxesTest, FollowsTheEscapeFormulaAndStopsAtLambdaThousand) {
  const double t = 250;
  struct Case {
    double lambda;
    bool adds;
  } cases[] = {{5, true}, {120, true}, {990, true}, {1010, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    const double vEsc = EscapeVelocityFor(eMaterials_Hydrogen, t, c.lambda);
    WideFloat flux[13];
    for (WideFloat& f : flux) f = WideFloatOne;  // the call adds to what is there
    JeansEscapeFluxes(W(t), W(vEsc), flux);
    const WideFloat& h = flux[eMaterials_Hydrogen];
    if (!c.adds) {
      EXPECT_TRUE(SameBits(h, WideFloatOne));
      continue;
    }
    const double m = ToDouble(MaterialTable[eMaterials_Hydrogen].molarMass) * 1.66e-27;
    const double v = std::sqrt(2 * 1.3806488e-23 * 3 * (t + 30) / m);
    // Worked out as a logarithm, because exp(-990) is about 10^-430 and would be 0 in a double.
    const double log10f = -c.lambda / std::log(10.0) + std::log10(v / (2 * std::sqrt(M_PI)) * (c.lambda + 1)) + 30;
    if (log10f > 2) {
      EXPECT_NEAR(Log10(WideFloat::Subtract(h, WideFloatOne)), log10f, 0.01);
    } else {
      // Far below 1: the sum keeps the 1 and the tiny flux is lost in it,
      // so check the flux alone.
      WideFloat alone[13];
      JeansEscapeFluxes(W(t), W(vEsc), alone);
      ASSERT_GT(alone[eMaterials_Hydrogen].mantissa, 0);
      EXPECT_NEAR(Log10(alone[eMaterials_Hydrogen]), log10f, 0.01);
    }
  }
  // Iron at the same speed is far heavier: its lambda is above 1000.
  WideFloat flux[13];
  // At a given speed lambda grows in proportion to the molar mass. The 120 chosen for hydrogen
  // therefore passes the cut-off for iron and silicates, while helium stays below it and still
  // escapes.
  JeansEscapeFluxes(W(t), W(EscapeVelocityFor(eMaterials_Hydrogen, t, 120)), flux);
  EXPECT_TRUE(flux[eMaterials_Iron].IsZero());
  EXPECT_TRUE(flux[eMaterials_Silicates].IsZero());
  EXPECT_GT(flux[eMaterials_Helium].mantissa, 0);
}

TEST(GasRetentionFractionTest, LogisticBandBetweenTenToMinusTenAndOne) {
  // Between its ends the curve is a logistic in log10 of p: 0.99 at -10, 0.5 at -5 and 0.01 at 0.
  // A tolerance of 0 asks for exact bits, as the result outside the band is exactly 1 or 0.
  struct Case {
    const char* name;
    WideFloat p;
    double expected;
    double tolerance;
  } cases[] = {
      {"zero keeps all", WideFloatZero, 1.0, 0.0},
      {"negative keeps all", W(-3), 1.0, 0.0},
      {"below the band", W(1e-12), 1.0, 0.0},
      {"lower end", W(1e-10), 0.99, 0.0015},
      {"middle", W(1e-5), 0.5, 0.002},
      {"upper end", WideFloatOne, 0.01, 0.0015},
      // One unit above 1 still lies on the curve: Ln of it is below the
      // logarithm's resolution, so log10 is 0, not above it.
      {"one unit above 1", WideFloat{16777217, 0}, 0.01, 0.0015},
      {"first value past the band", WideFloat{16777219, 0}, 0.0, 0.0},
      {"far above", W(50), 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WideFloat kept = GasRetentionFraction(c.p);
    if (c.tolerance == 0.0) {
      EXPECT_TRUE(SameBits(kept, c.expected == 0.0 ? WideFloatZero : WideFloatOne));
    } else {
      EXPECT_NEAR(ToDouble(kept), c.expected, c.tolerance);
    }
  }
}

TEST(AddStrippingLossTest, StripsTheMaterialsWhoseFactorPassesOne) {
  // A stripped material gains 100 on top of what was there, so the starting 1 becomes 101. The
  // sets nest as x grows, until 200 strips all 13 materials.
  struct Case {
    double x;
    std::vector<int> stripped;
  } cases[] = {
      {0.0, {}},
      {0.4, {eMaterials_Hydrogen}},
      {3.4, {eMaterials_Water, eMaterials_Ammonia, eMaterials_Methane, eMaterials_Hydrogen, eMaterials_Helium}},
      {200.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    WideFloat loss[13];
    for (WideFloat& l : loss) l = WideFloatOne;
    AddStrippingLoss(c.x == 0.0 ? WideFloatZero : W(c.x), loss);
    for (int i = 0; i < 13; ++i) {
      const bool hit = std::find(c.stripped.begin(), c.stripped.end(), i) != c.stripped.end();
      EXPECT_TRUE(SameBits(loss[i], hit ? WideFloat::FromInt(101) : WideFloatOne)) << MaterialTable[i].name;
    }
  }
}

TEST(AddRemovedMassTest, BooksWaterSilicatesAndIronOnly) {
  // Amounts count in units of 5.15e18 kg, the value of EarthAtmosphereMass, so 2 + 1 books
  // 1.545e19 kg. eMaterials_Count is no material and must book nothing.
  struct Case {
    int material;
    int massType;  // -1: nothing booked
  } cases[] = {{eMaterials_Water, eMassTypes_Ice},  {eMaterials_Silicates, eMassTypes_Rock},
               {eMaterials_Iron, eMassTypes_Metal}, {eMaterials_Oxygen, -1},
               {eMaterials_Hydrogen, -1},           {eMaterials_Count, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    MassTypeComposition removed{};
    // Gas starts at 1 so that a stray write or a reset of that entry would show.
    removed[eMassTypes_Gas] = WideFloatOne;
    AddRemovedMass(removed, c.material, W(2));
    AddRemovedMass(removed, c.material, W(1));  // accumulates
    for (int k = 0; k < 4; ++k) {
      if (k == c.massType) {
        EXPECT_TRUE(Near(removed[k], 3 * 5.15e18, 1e-6));
      } else {
        EXPECT_TRUE(SameBits(removed[k], k == eMassTypes_Gas ? WideFloatOne : WideFloatZero));
      }
    }
  }
}

TEST(GiantInternalTemperatureTest, FortyKelvinAtOneJupiterAndNothingWithoutGas) {
  // With at least 1e10 kg of gas the result is 40 x (total mass / Jupiter mass)^1.255. Two Jupiter
  // masses give about 95.5 although half of that is not gas; the rocky body has 9e9 kg of gas,
  // just too little, and gets 0.
  struct Case {
    const char* name;
    double kg[4];
    double expected;
  } cases[] = {
      {"one Jupiter mass of gas", {1.898e27, 0, 0, 0}, 40.0},
      {"two Jupiter masses, half gas", {1.898e27, 0, 1.898e27, 0}, 40.0 * std::pow(2.0, 1.255)},
      {"exactly 1e10 kg of gas counts", {1e10, 0, 1.898e27, 0}, 40.0},
      {"rocky body", {9e9, 1e22, 4e24, 2e24}, 0.0},
      {"no mass", {0, 0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MassTypeComposition comp{};
    for (int k = 0; k < 4; ++k) comp[k] = c.kg[k] == 0 ? WideFloatZero : W(c.kg[k]);
    const WideFloat t = GiantInternalTemperature(comp);
    if (c.expected == 0.0) {
      EXPECT_TRUE(SameBits(t, WideFloatZero));
    } else {
      EXPECT_TRUE(Near(t, c.expected, 1e-4));
    }
  }
}

TEST(GasLayerTallyTest, ClearZeroesAllElevenWords) {
  GasLayerTally tally;
  // Gives each word its own nonzero value, so a word that Clear skipped would show.
  for (uint32_t i = 0; i < 11; ++i) tally.words[i] = 0xFFFFFFFFu - i;
  tally.Clear();
  for (uint32_t w : tally.words) EXPECT_EQ(w, 0u);
}

}  // namespace atmosphere_physics_test
