/*
 * Computes tidal locking times, resonant spin rates and random changes of spin and tilt. Random
 * numbers arrive as plain draw arguments, so nothing here owns a generator, and the header's
 * templates decide when a number is drawn. For a perturbation they run PerturbStep, then ApplyStep
 * when the step is above zero, then TurnTilt. The step and limit from the first feed the second,
 * and the last brings the tilt back into range. Regrouping a product can change the rounding and
 * so the generated result.
 */
#include "galaxy/generatordata/spin_formulas.h"

#include "galaxy/generatordata/formulas.h"
#include "galaxy/model/fixed_point.h"

namespace {
using W = WideFloat;
}  // namespace

namespace spin_formulas_detail {

W Lit(int64_t n, int32_t e) { return W::FromInt64(n, e); }

struct ResonanceTable {
  SpinResonance entries[9];
  ResonanceTable()
      : entries{{1, 1, WideFloatZero}, {3, 2, Lit(2, -1)}, {2, 3, Lit(1, -1)}, {1, 2, Lit(5, -2)}, {2, 1, Lit(1, -1)},
                {1, 3, Lit(1, -2)},    {3, 1, Lit(5, -2)}, {3, 4, Lit(1, -1)}, {4, 3, Lit(5, -2)}} {}
};

}  // namespace spin_formulas_detail

const SpinResonance (&SpinResonanceTable())[9] {
  // Built on the first call; C++ makes concurrent first calls wait until it is complete.
  static const spin_formulas_detail::ResonanceTable table;
  return table.entries;
}

WideFloat ScaleByRatio(const WideFloat& x, uint32_t c, uint32_t d) {
  return WideFloat::Multiply(x, WideFloat::Divide(WideFloat::FromUInt32(c, 0), WideFloat::FromUInt32(d, 0)));
}

WideFloat TidalLockTime(const WideFloat& primaryMass, const WideFloat& semiMajorAxis, const WideFloat& radius,
                        const MassTypeComposition& composition, const WideFloat& density, const WideFloat& spinRate,
                        const WideFloat& tilt, bool* retrograde) {
  using spin_formulas_detail::Lit;
  // 1. Moment of inertia of a uniform sphere and surface gravity.
  const W m = W::SumOfFour(composition.mass);
  const W r2 = W::Multiply(radius, radius);
  const W inertia = W::Multiply(W::Multiply(Lit(4, -1), m), r2);
  const W g = W::Divide(W::Multiply(GravitationalConstant, m), r2);
  // 2-3. Rigidity and Love number.
  const W mu = MassTypeComposition::Rigidity(composition);
  const W k2Num = W::Multiply(W::Multiply(W::Multiply(Lit(3, 0), density), g), radius);
  const W k2Den =
      W::Add(W::Multiply(W::Multiply(W::Multiply(Lit(2, 0), density), g), radius), W::Multiply(Lit(19, 0), mu));
  // With no rigidity this ratio tends to 3/2. A stiffer body gets a smaller k2, and since k2
  // divides the result, a longer locking time.
  const W k2 = W::Divide(k2Num, k2Den);
  // 4. Fold the tilt; beyond a right angle the body turns backwards.
  const bool flipped = W::Greater(tilt, HalfPi) || W::Less(tilt, W::Negate(HalfPi));
  // Both folds give a positive angle: a tilt of 2.5 or of -2.5 becomes about 0.64.
  W folded = tilt;
  if (W::Greater(tilt, HalfPi)) {
    folded = W::Subtract(Pi, tilt);
  } else if (W::Less(tilt, W::Negate(HalfPi))) {
    folded = W::Add(Pi, tilt);
  }
  // 5. Cosine of the folded tilt in 8.24.
  W c = WideFloatOne;
  // The 8.24 cosine serves directly as a mantissa with exponent 0. Tiny tilts skip the conversion
  // and keep exactly one.
  if (!folded.IsZero() && folded.exponent >= -6) c = W::FromMantissa(Fixed24Cos(folded.ToFixed32_24()), 0);
  // 6-7.
  const W w = W::Divide(W::Multiply(spinRate, W::Add(WideFloatOne, c)), Lit(2, 0));
  // The sixth power dominates: doubling the semi-major axis makes the time 64 times as long, while
  // doubling the primary's mass quarters it.
  const W a2 = W::Multiply(semiMajorAxis, semiMajorAxis);
  const W a6 = W::Multiply(W::Multiply(a2, a2), a2);
  const W r5 = W::Multiply(W::Multiply(r2, r2), radius);
  const W num = W::Multiply(W::Multiply(W::Multiply(Lit(100, 0), w), a6), inertia);
  const W mp2 = W::Multiply(primaryMass, primaryMass);
  const W den = W::Multiply(W::Multiply(W::Multiply(W::Multiply(Lit(3, 0), GravitationalConstant), mp2), k2), r5);
  W t = W::Divide(num, den);
  if (flipped) t = W::Multiply(Lit(2, 0), t);
  *retrograde = flipped;
  return t;
}

WideFloat PickResonanceFromDraw(const WideFloat& x, const WideFloat& semiMajorAxis, const WideFloat& mass,
                                uint32_t draw) {
  const SpinResonance(&table)[9] = SpinResonanceTable();
  W s = W::Divide(x, spin_formulas_detail::Lit(4, -1));
  if (W::Greater(s, WideFloatOne)) s = WideFloatOne;
  W u = UniformOnGrid(WideFloatZero, WideFloatOne, draw);
  uint32_t chosen = 0;
  for (uint32_t i = 1; i < 9; ++i) {
    // Each weight takes a slice of [0, 1] scaled by s. With x = 0.2, s is 0.5 and the slices start
    // 0.1, 0.05; u = 0.12 passes the first, becomes 0.02 and lands in the second, 2:3. The weights
    // add up to 0.66, so even at s = 1 a share of 0.34 stays with entry 0, 1:1.
    const W w = W::Multiply(table[i].weight, s);
    if (W::Less(u, w)) {
      chosen = i;
      break;
    }
    u = W::Subtract(u, w);
  }
  const W period = OrbitalPeriod(semiMajorAxis, mass);
  // At 3:2 the body turns three times in two orbits, so one turn takes 2/3 of the period.
  const W resonant =
      W::Divide(W::Multiply(period, W::FromUInt32(table[chosen].q, 0)), W::FromUInt32(table[chosen].p, 0));
  return W::Divide(TwoPi, resonant);
}

namespace spin_formulas_detail {

void PerturbStep(const WideFloat& mass, const WideFloat& radius, const WideFloat& strength, const WideFloat& factor,
                 uint32_t draw, WideFloat* spinRate, WideFloat* limit, WideFloat* step) {
  // 1. Break-up rate and the highest spin allowed.
  const W r3 = W::Multiply(W::Multiply(radius, radius), radius);
  const W ws = W::Sqrt(W::Divide(W::Multiply(GravitationalConstant, mass), r3));
  const W wb = W::Divide(ws, Lit(2, 0));
  // 2. The largest step.
  W dmax = W::Divide(W::Multiply(W::Multiply(W::Multiply(TwoPi, strength), factor), Lit(2, -1)), SecondsPerDay);
  const W quarter = W::Divide(ws, Lit(4, 0));
  // For a massless body the quarter is 0, which brings a positive dmax, and with it the step, to
  // 0.
  if (W::Less(quarter, dmax)) dmax = quarter;
  // 3. The step, weighted towards small ones.
  const W u = UniformOnGrid(WideFloatZero, WideFloatOne, draw);
  // Halfway through the draw range, u = 0.5, the step is only about 7.6% of dmax.
  const W rise = W::Subtract(W::Pow(EulerE, W::Multiply(Lit(5, 0), u)), WideFloatOne);
  W d = W::Divide(W::Multiply(dmax, rise), EToTheFiveMinusOne);
  // 4-5. Cap the spin; the step shrinks towards the limit.
  if (W::Greater(*spinRate, wb)) *spinRate = W::Multiply(Lit(99, -2), wb);
  const W ratio = W::Divide(*spinRate, wb);
  d = W::Multiply(d, W::Sqrt(W::Subtract(WideFloatOne, W::Multiply(ratio, ratio))));
  *limit = wb;
  *step = d;
}

void ApplyStep(const WideFloat& step, const WideFloat& limit, uint32_t decision, WideFloat* spinRate, WideFloat* tilt) {
  // Slowing a spin of 2 by 3 leaves 1 with the tilt turned by pi. That tilt may lie outside [-pi,
  // pi] until TurnTilt wraps it.
  if ((decision & 1u) != 0) {
    *spinRate = W::Subtract(*spinRate, step);
    if (W::Less(*spinRate, WideFloatZero)) {
      *spinRate = W::Negate(*spinRate);
      *tilt = W::Add(*tilt, Pi);
    }
    return;
  }
  // With spin 0.9, limit 1 and step 0.3 the sum 1.2 is too fast, so the spin becomes 0.95.
  const W faster = W::Add(*spinRate, step);
  // Past the limit the spin goes only half way there.
  *spinRate = W::Greater(faster, limit) ? W::Divide(W::Add(*spinRate, limit), Lit(2, 0)) : faster;
}

void TurnTilt(const WideFloat& strength, const WideFloat& factor, uint32_t draw, WideFloat* tilt) {
  const W hi = W::Multiply(W::Multiply(Pi, strength), factor);
  const W lo = W::Negate(hi);
  const W t = W::Add(*tilt, UniformOnGrid(lo, hi, draw));
  // Whole turns off until it lies in [-pi, pi] (a tilt too large for a
  // turn to register gives -pi rather than looping).
  *tilt = W::Wrap(t, NegativePi, Pi);
}

}  // namespace spin_formulas_detail
