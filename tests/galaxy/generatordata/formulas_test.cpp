#include "galaxy/generatordata/formulas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"

namespace formulas_test {

constexpr double kG = 6.67398e-11;
constexpr double kTwoPi = 6.283185124;

double D(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

::testing::AssertionResult SameBits(const WideFloat& actual, const WideFloat& expected) {
  if (actual.mantissa == expected.mantissa && actual.exponent == expected.exponent) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "{" << actual.mantissa << ", " << actual.exponent << "} != {"
                                       << expected.mantissa << ", " << expected.exponent << "}";
}

::testing::AssertionResult Near(const WideFloat& actual, double expected, double relative) {
  const double value = D(actual);
  if (std::fabs(value - expected) <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << value << " is not within " << relative << " of " << expected;
}

// Earth around the Sun, the Moon around the Earth, a close binary.
struct Orbit {
  double a, mass;
};
constexpr Orbit kOrbits[] = {{1.49598e11, 1.98892e30}, {3.844e8, 5.97219e24}, {2.0e9, 3.0e30}, {5.0e12, 1.0e29}};

TEST(OrbitalFormulasTest, PeriodsFollowKeplersLaw) {
  for (const Orbit& o : kOrbits) {
    const double kepler = kTwoPi * std::sqrt(o.a * o.a * o.a / (kG * o.mass));
    EXPECT_TRUE(Near(OrbitalPeriod(W(o.a), W(o.mass)), kepler, 2e-6)) << o.a;
    // A pair: the masses add.
    EXPECT_TRUE(Near(PairPeriod(W(o.a), W(o.mass * 0.75), W(o.mass * 0.25)), kepler, 2e-6)) << o.a;
    // The inverse.
    const WideFloat period = OrbitalPeriod(W(o.a), W(o.mass));
    EXPECT_TRUE(Near(SemiMajorAxisForPeriod(period, W(o.mass)), o.a, 2e-6)) << o.a;
  }
  // A year at one astronomical unit around one solar mass.
  EXPECT_TRUE(Near(OrbitalPeriod(AstronomicalUnit, SolarMass), 3.1558e7, 1e-3));
}

TEST(OrbitalFormulasTest, MasslessCentresHaveNoPeriod) {
  // Division by G x M (or its square root) is checked.
  EXPECT_TRUE(SameBits(OrbitalPeriod(W(1e11), WideFloatZero), WideFloatZero));
  EXPECT_TRUE(SameBits(PairPeriod(W(1e11), WideFloatZero, WideFloatZero), WideFloatZero));
  EXPECT_TRUE(SameBits(SemiMajorAxisForPeriod(W(1e7), WideFloatZero), WideFloatZero));
}

TEST(OrbitalFormulasTest, StabilityLimitAndHillRadius) {
  struct Case {
    double m1, m2, a, e;
  };
  const Case cases[] = {{2e30, 1e30, 1e12, 0.1}, {6e24, 7.3e22, 3.8e8, 0.05}, {1e27, 1e27, 5e10, 0.0}};
  for (const Case& c : cases) {
    const double pull = c.a * (1 - c.e) * std::sqrt(c.m1) / (std::sqrt(c.m1) + std::sqrt(c.m2));
    EXPECT_TRUE(Near(StabilityLimit(W(c.m1), W(c.m2), W(c.a), W(c.e)), pull, 2e-6));
    const double hill = std::cbrt(c.m2 / (3 * c.m1)) * c.a * (1 - c.e);
    EXPECT_TRUE(Near(HillRadius(W(c.m1), W(c.a), W(c.e), W(c.m2)), hill, 1e-5));
  }
  // Equal masses meet half way.
  EXPECT_TRUE(Near(StabilityLimit(W(5e24), W(5e24), W(1e9), WideFloatZero), 5e8, 1e-6));
  // Two massless bodies and a massless primary: the divisions are checked.
  EXPECT_TRUE(SameBits(StabilityLimit(WideFloatZero, WideFloatZero, W(1e9), W(0.1)), WideFloatZero));
  EXPECT_TRUE(SameBits(HillRadius(WideFloatZero, W(1e11), W(0.1), W(6e24)), WideFloatZero));
}

TEST(OrbitalFormulasTest, RocheLimit) {
  EXPECT_TRUE(SameBits(WideFloat::FromMantissa(kRocheFactorFluid, 0), {41188065, 0}));
  // Equal quantities: the cube root of 1 is exactly 1, leaving R x k.
  const WideFloat r = W(7.0e7);
  EXPECT_TRUE(SameBits(RocheLimit(W(1300), r, W(1300), true),
                       WideFloat::Multiply(r, WideFloat::FromMantissa(kRocheFactorFluid, 0))));
  EXPECT_TRUE(SameBits(RocheLimit(W(2e27), r, W(2e27), false),
                       WideFloat::Multiply(r, WideFloat::FromMantissa(kRocheFactorRigid, 0))));
  // Densities with the primary's radius, or masses with the satellite's
  // radius: the same law; the cube root is good to a few parts in 10^6.
  EXPECT_TRUE(Near(RocheLimit(W(5500), W(6.4e6), W(3300), false), 1.43999 * 6.4e6 * std::cbrt(5500.0 / 3300), 1e-5));
  EXPECT_TRUE(Near(RocheLimit(W(1326), W(7.0e7), W(500), true), 2.45499 * 7.0e7 * std::cbrt(1326.0 / 500), 1e-5));
  EXPECT_TRUE(Near(RocheLimit(W(6e24), W(1.7e6), W(7.3e22), true), 2.45499 * 1.7e6 * std::cbrt(6e24 / 7.3e22), 1e-5));
  // A zero satellite density would divide by zero: 0.
  EXPECT_TRUE(SameBits(RocheLimit(W(1300), r, WideFloatZero, true), WideFloatZero));
}

// The phase lines as doubles: 1 / (1 / Tt - Rm ln(P / Pt) / L).
double PhaseLine(const MaterialProperties& m, double p, const WideFloat& heat) {
  return 1.0 / (1.0 / D(m.tripleTemperature) - D(m.specificGasConstant) * std::log(p / D(m.triplePressure)) / D(heat));
}

TEST(MaterialFormulasTest, PhaseTemperatures) {
  const MaterialProperties& water = MaterialTable[eMaterials_Water];
  WideFloat melting, boiling;
  // At the triple point both lines meet at the triple-point temperature.
  MaterialPhaseTemperatures(water, water.triplePressure, &melting, &boiling);
  EXPECT_TRUE(SameBits(melting, water.tripleTemperature));
  EXPECT_TRUE(Near(boiling, 273.16, 1e-6));

  // One atmosphere.
  MaterialPhaseTemperatures(water, StandardAtmosphere, &melting, &boiling);
  EXPECT_TRUE(Near(boiling, PhaseLine(water, 101325, water.heatOfVaporisation), 1e-5));
  const double melt = 273.16 * std::exp((101325 - 611.73) * -9.05e-5 / 334000);
  EXPECT_TRUE(Near(melting, melt, 1e-6));
  EXPECT_LT(D(melting), 273.16);  // ice melts lower under pressure

  // Below the triple point both are the sublimation temperature.
  MaterialPhaseTemperatures(water, W(100), &melting, &boiling);
  EXPECT_TRUE(SameBits(melting, boiling));
  EXPECT_TRUE(Near(boiling, PhaseLine(water, 100, water.heatOfSublimation), 1e-5));

  // Above the critical pressure the boiling point is the critical
  // temperature.
  MaterialPhaseTemperatures(water, W(3e7), &melting, &boiling);
  EXPECT_TRUE(SameBits(boiling, water.criticalTemperature));

  const MaterialProperties& nitrogen = MaterialTable[eMaterials_Nitrogen];
  MaterialPhaseTemperatures(nitrogen, StandardAtmosphere, &melting, &boiling);
  EXPECT_TRUE(Near(boiling, PhaseLine(nitrogen, 101325, nitrogen.heatOfVaporisation), 1e-5));
  EXPECT_GT(D(melting), D(nitrogen.tripleTemperature));

  // No pressure (a body without gas): both 0 K rather than the logarithm's
  // floor fed through the sublimation line.
  for (const WideFloat& p : {WideFloatZero, W(-5)}) {
    MaterialPhaseTemperatures(water, p, &melting, &boiling);
    EXPECT_TRUE(SameBits(melting, WideFloatZero));
    EXPECT_TRUE(SameBits(boiling, WideFloatZero));
  }
}

double VapourReference(const MaterialProperties& m, double amount, double t, double g, double r) {
  const double pv =
      std::exp(-D(m.heatOfVaporisation) / D(m.specificGasConstant) * (1 / t - 1 / D(m.tripleTemperature))) *
      D(m.triplePressure);
  const double x = amount * 5.15e18 / 1.4e21 / (r * r);
  const double f = x > 5 ? 0.214 : (1 - std::exp(-1.2 * x)) * 0.214;
  return r * r * f * pv / (g * 101325);
}

TEST(MaterialFormulasTest, LiquidVapourAmount) {
  const MaterialProperties& water = MaterialTable[eMaterials_Water];
  EXPECT_TRUE(SameBits(LiquidVapourAmount(water, WideFloatZero, W(300), W(1), W(1)), WideFloatZero));
  EXPECT_TRUE(SameBits(LiquidVapourAmount(water, WideFloatZero, W(1e4), W(0.3), W(2)), WideFloatZero));
  // The power of e takes its exponent as an 8.24 number, so a small amount
  // (an exponent of -0.001 holds only about 17000 units) is good to a few
  // parts in 10^4, larger ones to parts in 10^5.
  struct Case {
    double amount, t, g, r, tolerance;
  };
  const Case cases[] = {
      {1, 300, 1, 1, 1e-4}, {270, 290, 1, 1, 1e-5}, {2e4, 320, 0.8, 0.9, 1e-5}, {0.5, 250, 2.5, 1.6, 1e-3}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(LiquidVapourAmount(water, W(c.amount), W(c.t), W(c.g), W(c.r)),
                     VapourReference(water, c.amount, c.t, c.g, c.r), c.tolerance))
        << c.amount << " " << c.t;
  }
  // Zero temperature, gravity or radius would divide by zero: 0.
  EXPECT_TRUE(SameBits(LiquidVapourAmount(water, W(1), WideFloatZero, W(1), W(1)), WideFloatZero));
  EXPECT_TRUE(SameBits(LiquidVapourAmount(water, W(1), W(300), WideFloatZero, W(1)), WideFloatZero));
  EXPECT_TRUE(SameBits(LiquidVapourAmount(water, W(1), W(300), W(1), WideFloatZero), WideFloatZero));
}

TEST(MaterialFormulasTest, SaturationCurve) {
  const WideFloat a = W(42.5);
  EXPECT_TRUE(SameBits(SaturationCurve(a, WideFloatZero, W(3)), WideFloatZero));
  // At b = c the ratio of the two identical terms is exactly one.
  EXPECT_TRUE(SameBits(SaturationCurve(a, W(3), W(3)), a));
  for (double r : {0.01, 0.1, 0.3, 0.7}) {
    const double expected = 42.5 * (std::exp(-10 * r) - 1) / (std::exp(-10.0) - 1);
    EXPECT_TRUE(Near(SaturationCurve(a, W(r * 8), W(8)), expected, 1e-5)) << r;
  }
  // c = 0 would divide by zero: 0.
  EXPECT_TRUE(SameBits(SaturationCurve(a, W(1), WideFloatZero), WideFloatZero));
}

// Exact results, worked through the integer kernels step by step in the
// order each formula is written (inputs built with FromInt64 or taken from
// the constant tables).
TEST(FormulaBitsTest, WorkedResults) {
  const auto lit = [](int64_t n, int32_t k) { return WideFloat::FromInt64(n, k); };
  const MaterialProperties& water = MaterialTable[eMaterials_Water];
  struct Case {
    const char* name;
    WideFloat actual;
    WideFloat expected;
  };
  WideFloat melting1, boiling1, melting2, boiling2;
  MaterialPhaseTemperatures(water, StandardAtmosphere, &melting1, &boiling1);
  MaterialPhaseTemperatures(water, lit(100, 0), &melting2, &boiling2);
  const Case cases[] = {
      {"OrbitalPeriod(AU, SolarMass)", OrbitalPeriod(AstronomicalUnit, SolarMass), {52940402, 7}},
      {"OrbitalPeriod(3.844e8, EarthMass)", OrbitalPeriod(lit(3844, 5), EarthMass), {39793805, 6}},
      {"SemiMajorAxisForPeriod", SemiMajorAxisForPeriod({52940402, 7}, SolarMass), {25098365, 11}},
      {"PairPeriod", PairPeriod(lit(2, 9), lit(2, 30), lit(1, 30)), {66633325, 4}},
      {"StabilityLimit", StabilityLimit(lit(2, 30), lit(1, 30), lit(1, 12), lit(1, -1)), {88450790, 11}},
      {"HillRadius", HillRadius(SolarMass, AstronomicalUnit, lit(17, -3), EarthMass), {24679184, 9}},
      {"RocheLimit fluid", RocheLimit(lit(6, 24), lit(17, 5), lit(73, 21), true), {30443624, 7}},
      {"RocheLimit rigid", RocheLimit(lit(5500, 0), lit(64, 5), lit(3300, 0), false), {18332083, 7}},
      {"melting at 1 atm", melting1, {45827393, 2}},
      {"boiling at 1 atm", boiling1, {64121270, 2}},
      {"sublimation at 100 Pa", boiling2, {42112930, 2}},
      {"LiquidVapourAmount", LiquidVapourAmount(water, lit(1, 0), lit(300, 0), lit(1, 0), lit(1, 0)), {47408020, -5}},
      {"LiquidVapourAmount deep",
       LiquidVapourAmount(water, lit(2, 4), lit(320, 0), lit(8, -1), lit(9, -1)),
       {30199220, -2}},
      {"SaturationCurve", SaturationCurve(lit(425, -1), lit(24, -1), lit(8, 0)), {67756254, 1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameBits(c.actual, c.expected)) << c.name;
  EXPECT_TRUE(SameBits(melting2, boiling2));
}

}  // namespace formulas_test
