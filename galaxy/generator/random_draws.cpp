/*
 * Maps raw 32-bit numbers to WideFloat values and holds the non-template steps of the polar normal
 * method. Uniform draws are made in integer mantissas on a shared exponent. For normal draws,
 * PolarNormalAccepts must pass s before PolarNormalValue uses it.
 */
#include "galaxy/generator/random_draws.h"

#include <climits>

#include "galaxy/model/fixed_point.h"

namespace random_draws_ops {

// A bound as an 8.24 mantissa at exponent e (e at least the bound's own).
inline uint32_t AlignedMantissa(const WideFloat& v, int32_t e) {
  if (v.mantissa == 0) return 0;
  // e is not below v's exponent, so the 8.24 factor is at most one. The product carries 48
  // fraction bits, and the shift returns it to 24.
  const int32_t factor = WideFloat::PowerOfTen(static_cast<int64_t>(v.exponent) - e);
  return static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(v.mantissa) * factor) >> 24));
}

}  // namespace random_draws_ops

WideFloat UniformOnGrid(const WideFloat& lo, const WideFloat& hi, uint32_t x) {
  const int32_t ea = lo.mantissa == 0 ? INT32_MIN : lo.exponent;
  const int32_t eb = hi.mantissa == 0 ? INT32_MIN : hi.exponent;
  const int32_t e = ea > eb ? ea : eb;
  const uint32_t a = random_draws_ops::AlignedMantissa(lo, e);
  const uint32_t b = random_draws_ops::AlignedMantissa(hi, e);
  const uint32_t span = b - a;
  // Equal aligned bounds: the bound itself rather than a division by zero.
  if (span == 0) return WideFloat::FromMantissa(static_cast<int32_t>(a), e);
  // For bounds 0 and 1, span is 16777216, so x = 20000000 leaves 3222784, about 0.192. The
  // remainder stays below span, which keeps hi out.
  return WideFloat::FromMantissa(static_cast<int32_t>(a + x % span), e);
}

uint32_t MinstdRandomRef::Next() { return MinstdNext(*state_); }

WideFloat MinstdRandomRef::UniformWideFloat(const WideFloat& lo, const WideFloat& hi) {
  const uint32_t x = Next();
  return UniformOnGrid(lo, hi, x);
}

// Zero would break the logarithm and the division; above 1 the logarithm turns positive and the
// square root's argument negative.
bool PolarNormalAccepts(const WideFloat& s) { return s.mantissa != 0 && WideFloat::LessOrEqual(s, WideFloatOne); }

WideFloat PolarNormalValue(const WideFloat& mean, const WideFloat& deviation, const WideFloat& u, const WideFloat& s) {
  const WideFloat minusTwo = WideFloat::FromInt(-2, 0);
  // With u = 0.5 and s = 0.5 the ratio is about 2.77 and its root 1.665, giving mean + 0.83
  // deviations.
  const WideFloat ratio = WideFloat::Divide(WideFloat::Multiply(minusTwo, WideFloat::Ln(s)), s);
  return WideFloat::Add(mean, WideFloat::Multiply(WideFloat::Multiply(deviation, u), WideFloat::Sqrt(ratio)));
}
