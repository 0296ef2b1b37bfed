/*
 * Compares the lock time, resonance pick, ratio scaling and spin perturbation with the same
 * physics worked in plain doubles. Where a branch hangs on a random draw, a scripted source
 * supplies the numbers, so a chosen draw reaches a chosen branch and the count of numbers taken is
 * checked as well. Taking one draw more or fewer would shift the later draws from the same source,
 * so that count is part of the expected behaviour. The perturbation range test instead uses a
 * seeded twister over many starting spins and strengths.
 */
#include "galaxy/generatordata/spin_formulas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generatordata/formulas.h"
#include "src/core/serialisation/random.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace spin_formulas_test {

using namespace wide_float_checks;

constexpr double kG = 6.67398e-11;

MassTypeComposition Composition(double gas, double ice, double rock, double metal) {
  MassTypeComposition c;
  c[0] = W(gas);
  c[1] = W(ice);
  c[2] = W(rock);
  c[3] = W(metal);
  return c;
}

// The lock time in doubles, with the composition's rigidity as computed.
double ModelLockTime(double mp, double a, double r, const MassTypeComposition& comp, double rho, double w,
                     double theta) {
  // The composition holds masses, not fractions, so the body's mass is the sum of its four parts.
  const double m = ToDouble(comp[0]) + ToDouble(comp[1]) + ToDouble(comp[2]) + ToDouble(comp[3]);
  const double mu = ToDouble(MassTypeComposition::Rigidity(comp));
  const double inertia = 0.4 * m * r * r;
  const double g = kG * m / (r * r);
  // The same as 1.5 / (1 + 19 mu / (2 rho g r)): a body with no rigidity gives 1.5, and a stiffer
  // one gives less and so locks more slowly.
  const double k2 = 3 * rho * g * r / (2 * rho * g * r + 19 * mu);
  // The tilt scales the spin by a factor from 1 at no tilt down to 0.5 at a right angle.
  const double w1 = w * (1 + std::cos(theta)) / 2;
  // The distance enters to the sixth power, so twice the distance takes 64 times as long to lock.
  return 100 * w1 * std::pow(a, 6) * inertia / (3 * kG * mp * mp * k2 * std::pow(r, 5));
}

TEST(TidalLockTimeTest, FollowsTheTidalDespinLaw) {
  struct Case {
    const char* name;
    double mp, a, r, rho, w, theta;
    MassTypeComposition comp;
  };
  const Case cases[] = {
      {"Earth at 1 AU", 1.98892e30, 1.496e11, 6.371e6, 5514, 7.29e-5, 0.41, Composition(0, 1e22, 4e24, 1.9e24)},
      {"Moon about Earth", 5.97219e24, 3.844e8, 1.737e6, 3344, 2.66e-6, 0.1, Composition(0, 0, 6.6e22, 7e21)},
      {"close rocky planet", 1.5e30, 7e9, 9e6, 6000, 1e-4, 0, Composition(0, 0, 8e24, 4e24)},
      {"icy moon", 1.9e27, 1e9, 2.6e6, 1900, 3e-5, 0.05, Composition(0, 7e22, 7e22, 0)},
  };
  for (const Case& c : cases) {
    // Starts as true so that the check below also proves the function writes the flag.
    bool retrograde = true;
    const WideFloat t = TidalLockTime(W(c.mp), W(c.a), W(c.r), c.comp, W(c.rho), W(c.w), W(c.theta), &retrograde);
    EXPECT_FALSE(retrograde) << c.name;
    EXPECT_TRUE(Near(t, ModelLockTime(c.mp, c.a, c.r, c.comp, c.rho, c.w, c.theta), 2e-4)) << c.name;
  }
}

TEST(TidalLockTimeTest, TiltsBeyondARightAngleFoldAndDouble) {
  const MassTypeComposition comp = Composition(0, 0, 4e24, 2e24);
  const double degree = M_PI / 180;
  // Everything but the tilt is fixed, so a ratio of two results shows the effect of the tilt
  // alone.
  auto lock = [&](double tiltRadians, bool* retrograde) {
    return TidalLockTime(W(2e30), W(1.5e11), W(6.4e6), comp, W(5500), W(7e-5), W(tiltRadians), retrograde);
  };
  bool r80 = true, r100 = false, rMinus100 = false;
  const WideFloat t80 = lock(80 * degree, &r80);
  const WideFloat t100 = lock(100 * degree, &r100);
  const WideFloat tMinus100 = lock(-100 * degree, &rMinus100);
  EXPECT_FALSE(r80);
  EXPECT_TRUE(r100);
  EXPECT_TRUE(rMinus100);
  // 100 degrees folds back to 80 and the time is then doubled. Putting 100 degrees straight into
  // (1 + cos) / 2 would give a ratio of about 0.70 instead.
  EXPECT_NEAR(ToDouble(t100) / ToDouble(t80), 2.0, 1e-5);
  EXPECT_NEAR(ToDouble(tMinus100) / ToDouble(t80), 2.0, 1e-5);
  // A tilt below 1e-6 counts as none (cosine 1).
  bool flag = true;
  EXPECT_TRUE(SameBits(lock(5e-7, &flag), lock(0, &flag)));
}

// The radius stands in the denominator of the lock time, so zero needs its own answer: a time of
// zero, with the retrograde flag still written.
TEST(TidalLockTimeTest, SizelessBodyGivesZero) {
  bool retrograde = true;
  const WideFloat t = TidalLockTime(W(2e30), W(1.5e11), WideFloatZero, Composition(0, 0, 1e24, 0), W(3000), W(1e-4),
                                    WideFloatZero, &retrograde);
  EXPECT_TRUE(t.IsZero());
  EXPECT_FALSE(retrograde);
}

TEST(PickResonanceTest, ChoosesByCumulativeWeight) {
  const WideFloat a = W(4e8), m = W(6e24);
  // Built from the same OrbitalPeriod as the code under test, so the comparison isolates the p / q
  // ratio.
  const double base = ToDouble(WideFloat::Divide(TwoPi, OrbitalPeriod(a, m)));
  struct Case {
    double x;      // 0.4 and above: full weights; 0.2: half
    double u;      // the uniform draw
    double ratio;  // frequency / (2 pi / P) = p / q
  };
  // The weights are walked in the order 3/2, 2/3, 1/2, 2, 1/3, 3, 3/4, 4/3, and a draw beyond
  // their sum gives 1. At x 0.2 the draw 0.34 is already beyond the sum, while at x 0.4 the draws
  // 0.32 and 0.4 on either side of it still land on 1/2 and 2. At x 0 even a draw of 0 gives 1.
  const Case cases[] = {
      {0.4, 0.1, 1.5},      {0.4, 0.25, 2.0 / 3}, {0.4, 0.32, 0.5},     {0.4, 0.4, 2.0}, {0.4, 0.455, 1.0 / 3},
      {0.4, 0.5, 3.0},      {0.4, 0.55, 0.75},    {0.4, 0.63, 4.0 / 3}, {0.4, 0.9, 1.0}, {3.0, 0.1, 1.5},
      {0.2, 0.12, 2.0 / 3}, {0.2, 0.31, 4.0 / 3}, {0.2, 0.34, 1.0},     {0.0, 0.0, 1.0}, {0.0, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    // The draw whose RandomBetween(0, 1) is u: u x 2^24 on the 8.24 grid.
    const uint32_t draw = static_cast<uint32_t>(std::lround(c.u * 16777216.0));
    const WideFloat f = PickResonanceFromDraw(W(c.x), a, m, draw);
    EXPECT_TRUE(Near(f, base * c.ratio, 1e-6)) << "x " << c.x << " u " << c.u;
  }
  // One draw from the source.
  ScriptedRandom random;
  // The second number is a spare: a pick that took two would show in the count.
  random.numbers = {123456u, 7u};
  PickResonance(random, W(0.5), a, m);
  EXPECT_EQ(random.taken, 1u);
}

TEST(ScaleByRatioTest, ScalesByAnIntegerRatio) {
  EXPECT_TRUE(Near(ScaleByRatio(W(10), 3, 4), 7.5, 1e-7));
  // Both integers must be read as unsigned, since 4000000000 is beyond the signed 32-bit range.
  EXPECT_TRUE(Near(ScaleByRatio(W(2e30), 4000000000u, 2000000000u), 4e30, 1e-7));
  // A zero divisor gives zero instead of a failed division.
  EXPECT_TRUE(ScaleByRatio(W(10), 3, 0).IsZero());
  EXPECT_TRUE(ScaleByRatio(W(10), 0, 3).IsZero());
}

// A body of the Earth's mass and radius: w_s = sqrt(G M / R^3).
constexpr double kMass = 5.97219e24, kRadius = 6.371e6;
double BreakupRate() { return std::sqrt(kG * kMass / (kRadius * kRadius * kRadius)); }

TEST(PerturbSpinTest, NeverLeavesTheAllowedRange) {
  // The spin limit is half the breakup rate, the w_b of the next test.
  const double wb = BreakupRate() / 2;
  MersenneTwister twister;
  twister.SeedPair(77u, 1234u);
  // Includes spins at and beyond the limit: one call must bring even ten times the limit back into
  // range.
  const double spins[] = {0, 1e-9, 7.29e-5, 0.3 * wb, 0.98 * wb, wb, 1.5 * wb, 10 * wb};
  const double strengths[] = {0.1, 1, 5, 40};
  for (const double spin0 : spins) {
    for (const double s : strengths) {
      for (int k = 0; k < 20; ++k) {
        // The tilt starts just below pi, so that a small change can carry it past pi and the wrap
        // into -pi to pi is exercised.
        WideFloat spin = W(spin0), tilt = W(3.0);
        PerturbSpin(twister, W(kMass), W(kRadius), W(s), W(3), &spin, &tilt);
        EXPECT_GE(ToDouble(spin), 0.0) << spin0 << " " << s;
        EXPECT_LE(ToDouble(spin), wb * (1 + 1e-6)) << spin0 << " " << s;
        EXPECT_LE(std::fabs(ToDouble(tilt)), M_PI + 1e-6) << spin0 << " " << s;
      }
    }
  }
}

TEST(PerturbSpinTest, DecisionBitSlowsOrSpeedsTheSpin) {
  // Strength 30 caps the step at w_s / 4 = w_b / 2; the draw u = 0.999
  // takes (e^4.995 - 1) / (e^5 - 1) = 0.9933 of it, shrunk by
  // sqrt(1 - (spin / w_b)^2).
  const double wb = BreakupRate() / 2;
  struct Case {
    const char* name;
    double spin;  // in w_b
    uint32_t decision;
    double minSpin, maxSpin;  // in w_b
    bool turned;              // the tilt turned by pi
  };
  // From 0.5 the step is 0.5 x 0.9933 x sqrt(0.75) = 0.43, giving 0.07 when slowing and 0.93 when
  // speeding. From nearly 0 it is 0.497, and a negative result becomes a positive spin with the
  // body turned. From 0.99 it would reach 1.06, so the spin goes half way to the limit instead:
  // 0.995.
  const Case cases[] = {
      {"odd slows", 0.5, 1, 0.06, 0.075, false},
      {"even speeds", 0.5, 2, 0.925, 0.94, false},
      {"slowing past zero turns the body over", 1e-9, 3, 0.49, 0.5, true},
      {"speeding past the limit goes half way", 0.99, 4, 0.9949, 0.9951, false},
      {"a spin above the limit starts from 0.99 w_b", 1.7, 6, 0.9949, 0.9951, false},
  };
  for (const Case& c : cases) {
    auto run = [&](uint32_t decision, WideFloat* spin, WideFloat* tilt) {
      ScriptedRandom random;
      // 16760439 / 2^24 is the draw u = 0.999, and the lowest bit of the second number decides
      // between slowing and speeding.
      random.numbers = {16760439u, decision, 0u};
      *spin = W(c.spin * wb);
      *tilt = W(0.5);
      PerturbSpin(random, W(kMass), W(kRadius), W(30), W(1), spin, tilt);
      return random.taken;
    };
    WideFloat spin, tilt, plainSpin, plainTilt;
    EXPECT_EQ(run(c.decision, &spin, &tilt), 3u) << c.name;
    EXPECT_GE(ToDouble(spin), c.minSpin * wb) << c.name;
    EXPECT_LE(ToDouble(spin), c.maxSpin * wb) << c.name;
    // Against the same draws with the other decision: the tilts differ by
    // pi (mod 2 pi) exactly when the body turned over.
    run(c.decision ^ 1u, &plainSpin, &plainTilt);
    // The remainder lies between -pi and pi, so a turned body may show as either end, hence the
    // absolute value. The opposite decision turns the body in none of these cases, which makes it
    // a valid reference.
    const double difference = std::remainder(ToDouble(tilt) - ToDouble(plainTilt), 2 * M_PI);
    EXPECT_NEAR(std::fabs(difference), c.turned ? M_PI : 0.0, 1e-4) << c.name;
  }
}

TEST(PerturbSpinTest, NoStrengthDrawsNoDecision) {
  ScriptedRandom random;
  // One number more than should be taken, so that a decision draw would raise the count to 3.
  random.numbers = {5000000u, 9u, 9u};
  WideFloat spin = W(1e-4), tilt = W(0.7);
  PerturbSpin(random, W(kMass), W(kRadius), WideFloatZero, W(1), &spin, &tilt);
  EXPECT_EQ(random.taken, 2u);
  EXPECT_TRUE(SameBits(spin, W(1e-4)));
  EXPECT_TRUE(SameBits(tilt, W(0.7)));
}

}  // namespace spin_formulas_test
