#include "galaxy/generatordata/spin_evolution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/galaxy/generator/wide_float_checks.h"

namespace spin_evolution_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;

SpinEvolutionInputs Earth(double age, double lockTime, double lockedRate) {
  SpinEvolutionInputs in;
  in.spinRate = W(7.29e-5);
  in.systemAge = age == 0 ? WideFloatZero : W(age);
  in.lockTime = lockTime == 0 ? WideFloatZero : W(lockTime);
  in.lockedRate = W(lockedRate);
  in.mass = W(kEarthMass);
  in.radius = W(kEarthRadius);
  return in;
}

TEST(SpinEvolutionTest, MovesTowardsTheLockedRateWithAge) {
  const double locked = 2e-7;
  // Older than the lock time: exactly the locked rate.
  EXPECT_TRUE(SameBits(EvolvedSpinRate(Earth(2e17, 1e17, locked)), W(locked)));
  // No lock time: locked at once.
  EXPECT_TRUE(SameBits(EvolvedSpinRate(Earth(1e9, 0, locked)), W(locked)));
  // Age 0: unchanged.
  EXPECT_TRUE(SameBits(EvolvedSpinRate(Earth(0, 1e17, locked)), W(7.29e-5)));
  // A quarter of the way.
  EXPECT_TRUE(Near(EvolvedSpinRate(Earth(2.5e16, 1e17, locked)), 0.75 * 7.29e-5 + 0.25 * locked, 1e-5));
  // Retrograde: towards the negated rate.
  SpinEvolutionInputs back = Earth(2e17, 1e17, locked);
  back.retrograde = true;
  EXPECT_TRUE(SameBits(EvolvedSpinRate(back), W(-locked)));
}

TEST(SpinEvolutionTest, LockedRateIsHalvedBelowBreakup) {
  const WideFloat breakup = BreakupSpinRate(W(kEarthMass), W(kEarthRadius));
  EXPECT_TRUE(Near(breakup, std::sqrt(6.67398e-11 * kEarthMass / std::pow(kEarthRadius, 3)), 1e-5));
  // Eight times breakup: halved four times, to half of it.
  SpinEvolutionInputs in = Earth(2e17, 1e17, 0);
  in.lockedRate = WideFloat::Multiply(W(8), breakup);
  EXPECT_TRUE(Near(EvolvedSpinRate(in), ToDouble(breakup) / 2, 1e-5));
  // Exactly at breakup: halved once.
  in.lockedRate = breakup;
  EXPECT_TRUE(Near(EvolvedSpinRate(in), ToDouble(breakup) / 2, 1e-5));
  // A massless planet has no breakup rate: no halving.
  in.mass = WideFloatZero;
  in.lockedRate = W(5.0);
  EXPECT_TRUE(SameBits(EvolvedSpinRate(in), W(5.0)));
}

TEST(SpinEvolutionTest, LockedRateIsTheOrbitsMeanMotion) {
  // One turn per orbit: sqrt(G M / a^3) for the Earth's orbit, one turn a
  // year; a wider orbit turns more slowly.
  const WideFloat earth = LockedSpinRate(W(1.495978707e11), W(1.98847e30));
  EXPECT_TRUE(Near(earth, 2 * M_PI / 3.15581e7, 1e-3));
  EXPECT_TRUE(Near(LockedSpinRate(W(4 * 1.495978707e11), W(1.98847e30)), ToDouble(earth) / 8, 1e-3));
}

}  // namespace spin_evolution_test
