/*
 * Derives radius ratios and weights from a period pair by Kepler's third law: 2:1 gives innerRatio
 * about 0.63, outerRatio about 1.59, weights 1 and 0.5.
 */
#include "galaxy/generator/resonance_factors.h"

ResonanceFactors::ResonanceFactors(uint16_t periodA, uint16_t periodB) : a(periodA), b(periodB) {
  const WideFloat wa = WideFloat::FromInt(a);
  const WideFloat wb = WideFloat::FromInt(b);
  const WideFloat ratio = WideFloat::Divide(wb, wa);
  innerRatio = WideFloat::Cbrt(WideFloat::Square(ratio));
  outerRatio = WideFloat::Divide(WideFloatOne, innerRatio);
  outerWeight = WideFloat::Divide(wa, wb);
  outerWeight -= WideFloatOne;
  innerWeight = WideFloatOne;
  innerWeight -= ratio;
}
