/*
 * Blends a planet's spin linearly towards its locked rate, with helpers for the breakup and
 * synchronous rates.
 */
#include "galaxy/generatordata/spin_evolution.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/formulas.h"

namespace {
using W = WideFloat;
}  // namespace

WideFloat BreakupSpinRate(const WideFloat& mass, const WideFloat& radius) {
  return WideFloat::Sqrt(WideFloat::Divide(WideFloat::Multiply(GravitationalConstant, mass), WideFloat::Cube(radius)));
}

WideFloat EvolvedSpinRate(const SpinEvolutionInputs& in) {
  W f = WideFloatOne;
  if (W::Greater(in.lockTime, WideFloatZero)) {
    f = W::Divide(in.systemAge, in.lockTime);
    if (!W::Less(f, WideFloatOne)) f = WideFloatOne;
  }
  W w = in.lockedRate;
  const W breakup = BreakupSpinRate(in.mass, in.radius);
  // With a breakup rate of zero the halving would have no end. Otherwise a locked rate of 10
  // against a breakup rate of 3 goes to 5, then 2.5.
  if (W::Greater(breakup, WideFloatZero)) {
    const W two = W::FromInt(2);
    while (!W::Less(w, breakup)) w = W::Divide(w, two);
  }
  // Negated after the halving, which compares magnitudes.
  if (in.retrograde) w = W::Negate(w);
  // Spin 8, locked rate 2 and f 0.25 give 6.5.
  W spin = W::Multiply(in.spinRate, W::Subtract(WideFloatOne, f));
  spin += W::Multiply(w, f);
  return spin;
}

WideFloat LockedSpinRate(const WideFloat& semiMajorAxis, const WideFloat& primaryMass) {
  return WideFloat::Divide(TwoPi, OrbitalPeriod(semiMajorAxis, primaryMass));
}
