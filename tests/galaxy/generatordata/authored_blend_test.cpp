/*
 * Tests how BlendAuthoredComposition moves a body's material amounts towards authored ones by a
 * share from 0 to 1, then settles its state, liquid flag, temperature, scale height and ocean
 * measure. Its last argument is a callback that yields two factors, so the tests pass stubs: one
 * with constant results, which keeps the expected values computable by hand, and one that records
 * its arguments. Inputs go in through W and results are read back through D, with expectations
 * worked out in plain doubles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generatordata/authored_blend.h"

namespace authored_blend_test {

// The mantissa is fixed point with 24 fraction bits and the exponent is decimal: mantissa 25165824
// with exponent 3 reads as 1.5 x 1000 = 1500.
double D(const WideFloat& w) { return w.mantissa / 16777216.0 * std::pow(10.0, w.exponent); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// f1 = 1.5, f2 = 2 whatever the body.
void FixedFactors(const WideFloat&, const WideFloat&, WideFloat* f1, WideFloat* f2) {
  *f1 = W(1.5);
  *f2 = W(2.0);
}

// The callback has no context argument, so the recorded values leave through these globals, which
// hold the latest call's arguments.
WideFloat gSeenGravity, gSeenRadius;
void RecordingFactors(const WideFloat& g, const WideFloat& r, WideFloat* f1, WideFloat* f2) {
  gSeenGravity = g;
  gSeenRadius = r;
  *f1 = WideFloatOne;
  *f2 = WideFloatOne;
}

constexpr double kEarthMass = 5.972e24;
constexpr double kEarthRadius = 6370999.8;

// State 3 starts at a share of exactly 0.99, while the flag needs more than 0.75. A lock of 1
// forces state 0 but leaves the flag rule alone: 0.99 locked still sets the flag.
TEST(BlendAuthoredComposition, StateAndAuthoredFlagFollowTheShare) {
  struct Case {
    double x;
    uint8_t lock;
    uint32_t state;
    uint32_t flag;
  } cases[] = {
      {0.99, 0, 3, 1},      {0.98999, 0, 2, 1}, {1.0, 0, 3, 1},  {0.75, 0, 2, 0},
      {0.7500001, 0, 2, 1}, {0.5, 0, 2, 0},     {0.99, 1, 0, 1}, {0.2, 1, 0, 0},
  };
  MaterialAmounts authored[13] = {};
  for (const Case& c : cases) {
    BodyAtmosphere a;
    a.earthlike = c.lock;
    BlendAuthoredComposition(&a, W(kEarthMass), W(kEarthRadius), authored, W(c.x), FixedFactors);
    EXPECT_EQ(a.state, c.state) << c.x << " lock " << int(c.lock);
    EXPECT_EQ(a.liquidFlags, c.flag) << c.x;
  }
  // The flag is never cleared by a later, smaller share.
  BodyAtmosphere a;
  BlendAuthoredComposition(&a, W(kEarthMass), W(kEarthRadius), authored, W(0.9), FixedFactors);
  BlendAuthoredComposition(&a, W(kEarthMass), W(kEarthRadius), authored, W(0.1), FixedFactors);
  EXPECT_EQ(a.liquidFlags, 1u);
}

TEST(BlendAuthoredComposition, AmountsMoveTowardsTheAuthoredOnesAndDerivedValuesFollow) {
  BodyAtmosphere a;
  a.equilibriumTemperature = W(200);
  MaterialAmounts authored[13] = {};
  // Water vapour and nitrogen towards 1 and 3 units, water surface towards 10.
  a.materials[0].gas = W(3);
  authored[0].gas = W(1);
  authored[6].gas = W(3);
  authored[0].surface = W(10);
  authored[12].total = W(8);
  // Water gas goes half way, 3 + (1 - 3) x 0.5 = 2; amounts that start at 0 reach half the
  // authored value.
  BlendAuthoredComposition(&a, W(kEarthMass), W(kEarthRadius), authored, W(0.5), FixedFactors);
  EXPECT_NEAR(D(a.materials[0].gas), 2.0, 1e-6);
  EXPECT_NEAR(D(a.materials[6].gas), 1.5, 1e-6);
  EXPECT_NEAR(D(a.materials[0].surface), 5.0, 1e-6);
  EXPECT_NEAR(D(a.materials[12].total), 4.0, 1e-6);
  EXPECT_NEAR(D(a.surfaceTemperature), 300.0, 1e-3) << "T = f1 x base";
  // m = (18 x 2 + 28 x 1.5) / 2 = 39; g = G M / R^2.
  const double g = 6.67398e-11 * kEarthMass / (kEarthRadius * kEarthRadius);
  // Scale height is k T / (m g), with u turning 39 into kilograms. The divisor 2 above is not the
  // gas total of 3.5, which would give about 22.3.
  const double h = 1.3806486e-23 * 300.0 / (39.0 * g * 1.6605377e-27);
  EXPECT_NEAR(D(a.scaleHeight), h, h * 1e-4);
  EXPECT_NEAR(D(a.oceanMeasure), 5.0 * 5.15e18 / 1.4e21, 1e-6) << "one Earth radius";
}

TEST(BlendAuthoredComposition, FactorsSeeEarthRelativeGravityAndRadius) {
  BodyAtmosphere a;
  MaterialAmounts authored[13] = {};
  // Twice the mass at twice the radius gives 2 / 4, about half the Earth's gravity; forgetting the
  // square would give 1.
  BlendAuthoredComposition(&a, W(kEarthMass * 2), W(kEarthRadius * 2), authored, W(0.5), RecordingFactors);
  const double g = 6.67398e-11 * kEarthMass * 2 / (4 * kEarthRadius * kEarthRadius) / 9.81;
  EXPECT_NEAR(D(gSeenGravity), g, g * 1e-5);
  EXPECT_NEAR(D(gSeenRadius), 2.0, 1e-5);
}

TEST(BlendAuthoredComposition, BodyWithoutRadiusOrGasLeavesHeightsAtZero) {
  MaterialAmounts authored[13] = {};
  BodyAtmosphere a;
  a.equilibriumTemperature = W(250);
  BlendAuthoredComposition(&a, W(kEarthMass), WideFloatZero, authored, W(1.0), FixedFactors);
  EXPECT_EQ(D(a.scaleHeight), 0.0);
  EXPECT_EQ(D(a.oceanMeasure), 0.0);
  // With a real radius here, the zero height comes from the missing gas alone.
  BodyAtmosphere empty;
  BlendAuthoredComposition(&empty, W(kEarthMass), W(kEarthRadius), authored, W(1.0), FixedFactors);
  EXPECT_EQ(D(empty.scaleHeight), 0.0) << "no gas: no molecular mass";
}

}  // namespace authored_blend_test
