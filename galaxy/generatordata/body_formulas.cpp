/*
 * Evaluates small physical and ranking formulas on WideFloat values, each function standing alone
 * apart from a few shared helpers. Several edge cases rest on WideFloat's division giving 0 for a
 * zero divisor, so there are few explicit checks. The grouping of the multiplications is part of
 * the result and must survive any tidying.
 */
#include "galaxy/generatordata/body_formulas.h"

#include "galaxy/generator/constants.h"
#include "src/core/platform/engine_assert.h"

namespace {
using W = WideFloat;
}  // namespace

// The comparison is strict, so a type exactly at its threshold temperature is left out of the
// mask.
uint32_t CondensedMassTypes(const WideFloat& temperature, const WideFloat thresholds[eMassTypes_Count]) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < eMassTypes_Count; ++i) {
    if (WideFloat::Less(temperature, thresholds[i])) mask |= 1u << i;
  }
  return mask;
}

WideFloat EquilibriumTemperatureFromLuminosity(const WideFloat& luminosity, const WideFloat& distance,
                                               const WideFloat& albedo, const WideFloat& emissivity) {
  const W sixteenPiSigma = W::Multiply(W::Multiply(W::FromInt(16, 0), Pi), StefanBoltzmannConstant);
  const W d = W::Multiply(W::Multiply(emissivity, sixteenPiSigma), W::Multiply(distance, distance));
  const W x = W::Multiply(luminosity, W::Divide(W::Subtract(WideFloatOne, albedo), d));
  // Two square roots make the fourth root that inverts the T^4 law: 81 goes to 9, then to 3.
  return W::Sqrt(W::Sqrt(x));
}

WideFloat RadiantLuminosity(const WideFloat& radius, const WideFloat& temperature) {
  // Needed because the fourth power below would turn a negative temperature into positive power.
  if (!W::Greater(temperature, WideFloatZero)) return WideFloatZero;
  const W area = W::Multiply(W::Multiply(W::FromInt(4, 0), Pi), W::Multiply(radius, radius));
  const W t2 = W::Multiply(temperature, temperature);
  return W::Multiply(W::Multiply(area, StefanBoltzmannConstant), W::Multiply(t2, t2));
}

WideFloat AnnulusSurfaceDensity(const MassTypeComposition& composition, const WideFloat& inner, const WideFloat& outer,
                                uint32_t mask) {
  const W area = W::Multiply(Pi, W::Subtract(W::Multiply(outer, outer), W::Multiply(inner, inner)));
  return W::Divide(MassTypeComposition::SumSelected(composition, mask), area);
}

uint32_t BinIndex(uint32_t count, const WideFloat& lo, const WideFloat& hi, const WideFloat& x) {
  ENGINE_ASSERT(count > 0);
  const W t = W::Divide(W::Subtract(x, lo), W::Subtract(hi, lo));
  // Also catches lo equal to hi, where the division gives 0 and everything lands in bin 0.
  if (!W::Greater(t, WideFloatZero)) return 0;
  if (!W::Less(t, WideFloatOne)) return count - 1;
  // For four bins over 0 to 10, x = 5 gives t = 0.5 and bin 2.
  const int32_t i = W::Multiply(t, W::FromUInt32(count, 0)).ToInt();
  // t lies in (0, 1), so i lies in [0, count); the clamp only guards it.
  if (i < 0) return 0;
  return static_cast<uint32_t>(i) < count ? static_cast<uint32_t>(i) : count - 1;
}

namespace body_formulas_detail {

// 1 / (1 / k2 - (k1 x Ln(x / x0)) / k).
WideFloat LogBranch(const CompressionModelRecord& r, const WideFloat& x, const WideFloat& k) {
  // At x = x0 the logarithm is 0 and the result reduces to k[1], which is why the branches of
  // CompressionModel meet there.
  const W slope = W::Divide(W::Multiply(r.k[0], W::Ln(W::Divide(x, r.x0))), k);
  return W::Divide(WideFloatOne, W::Subtract(W::Divide(WideFloatOne, r.k[1]), slope));
}

}  // namespace body_formulas_detail

void CompressionModel(const CompressionModelRecord& record, const WideFloat& x, WideFloat* u, WideFloat* v) {
  // An x equal to x0 belongs to this upper branch, which the field comparison settles for
  // identical values.
  if (W::GreaterOrEqual(x, record.x0) || (x.mantissa == record.x0.mantissa && x.exponent == record.x0.exponent)) {
    W at = x;
    if (W::Greater(x, record.x1)) {
      *v = record.yTop;
      // Holding the exponent's input at x1 stops u from growing further, so both outputs are
      // constant above that limit.
      at = record.x1;
    } else {
      *v = body_formulas_detail::LogBranch(record, x, record.k[5]);
    }
    const W power = W::Divide(W::Multiply(record.k[2], W::Subtract(at, record.x0)), record.k[3]);
    *u = W::Multiply(record.k[1], W::Pow(EulerE, power));
    return;
  }
  const W below = body_formulas_detail::LogBranch(record, x, record.k[4]);
  *u = below;
  *v = below;
}

// The f suffix rounds the literal to float precision, so the value differs from the Pi used in the
// area formulas. Swapping one for the other would shift the low digits of every turned angle.
WideFloat FloatPi() { return WideFloat::FromFloat(3.14159265358979f, 0); }

WideFloat TurnedByPi(const WideFloat& angle) {
  const WideFloat pi = FloatPi();
  // Choosing the direction keeps an angle from [0, 2 pi) in that range without a modulo.
  return WideFloat::GreaterOrEqual(angle, pi) ? WideFloat::Subtract(angle, pi) : WideFloat::Add(angle, pi);
}

// For amounts 5, 8, 5, 2 and zeros after them, the ranking is indices 1, 0, 2 and the total 20,
// giving fractions 0.4, 0.25 and 0.25.
TopMaterials RankTopMaterials(const WideFloat amounts[eMaterials_Count]) {
  TopMaterials top;
  WideFloat total = WideFloatZero;
  for (uint32_t i = 0; i < eMaterials_Count; ++i) {
    const WideFloat& a = amounts[i];
    total += a;
    for (uint32_t j = 0; j < 3; ++j) {
      if (!WideFloat::Greater(a, top.fraction[j])) continue;
      // Shifts from the back so that no ranked entry is overwritten before it has been moved down.
      for (uint32_t k = 2; k > j; --k) {
        top.index[k] = top.index[k - 1];
        top.fraction[k] = top.fraction[k - 1];
      }
      top.index[j] = i;
      top.fraction[j] = a;
      top.count = top.count < 3 ? top.count + 1 : 3;
      break;
    }
  }
  if (top.count > 0) {
    // Waits until the loop has finished because the total covers all materials, not just the
    // ranked ones; the fractions may therefore add up to less than 1.
    for (uint32_t j = 0; j < top.count; ++j) top.fraction[j] = WideFloat::Divide(top.fraction[j], total);
  }
  return top;
}
