// The generator's random draws.
//
// Two sources: the generation state's MersenneTwister (uniform and normal
// WideFloat draws, one 32-bit number per uniform draw) and small MINSTD
// states that a generation routine keeps in a local variable and reaches
// through a MinstdRandomRef. Every call consumes its numbers in a fixed order;
// the draws are part of the generated output.
//
// The uniform and normal draws take any source with a `uint32_t Next()` (the
// generator passes its MersenneTwister). A source belongs to one routine on
// one thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

// lo' + x mod (hi' - lo') on the 8.24 grid of the larger bound's exponent:
// both bounds are aligned to that exponent with the power-of-ten table (a
// zero counts as the lowest exponent and stays 0; a bound more than seven
// decades below becomes 0), the modulus taken on unsigned 32-bit values.
// Bounds that align to the same value answer that value.
WideFloat UniformOnGrid(const WideFloat& lo, const WideFloat& hi, uint32_t x);

// A handle on a caller-owned MINSTD state (seeded with 1 .. 2^31 - 2).
// Copies share the state.
class MinstdRandomRef {
 public:
  explicit MinstdRandomRef(uint32_t* state) : state_(state) {}

  uint32_t* State() const { return state_; }

  // One generator step; returns the new state.
  uint32_t Next();

  // A value in [lo, hi): UniformOnGrid with the next state. Always advances
  // the state once.
  WideFloat UniformWideFloat(const WideFloat& lo, const WideFloat& hi);

 private:
  uint32_t* state_;
};

// A uniform draw in [lo, hi): UniformOnGrid with the source's next number.
// Equal bounds answer the bound; the number is drawn all the same.
template <class Random>
WideFloat RandomBetween(Random& random, const WideFloat& lo, const WideFloat& hi) {
  const uint32_t r = random.Next();
  return UniformOnGrid(lo, hi, r);
}

// The polar method's last step: mean + deviation x u x sqrt(-2 ln s / s).
WideFloat PolarNormalValue(const WideFloat& mean, const WideFloat& deviation, const WideFloat& u, const WideFloat& s);
// s = u^2 + v^2 is accepted when it is at most 1 and not 0.
bool PolarNormalAccepts(const WideFloat& s);

// A normally distributed value by the polar method: u = 2 RandomBetween(0, 1)
// - 1, then v likewise, until s = u^2 + v^2 is accepted; then
// PolarNormalValue.
template <class Random>
WideFloat RandomNormal(Random& random, const WideFloat& mean, const WideFloat& deviation) {
  const WideFloat two = WideFloat::FromInt(2, 0);
  for (;;) {
    const WideFloat u =
        WideFloat::Subtract(WideFloat::Multiply(two, RandomBetween(random, WideFloatZero, WideFloatOne)), WideFloatOne);
    const WideFloat v =
        WideFloat::Subtract(WideFloat::Multiply(two, RandomBetween(random, WideFloatZero, WideFloatOne)), WideFloatOne);
    const WideFloat s = WideFloat::Add(WideFloat::Multiply(u, u), WideFloat::Multiply(v, v));
    if (PolarNormalAccepts(s)) return PolarNormalValue(mean, deviation, u, s);
  }
}
