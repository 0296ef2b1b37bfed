#include "galaxy/generator/wide_float_powers.h"

#include "galaxy/model/fixed_point.h"

WideFloatPowers::WideFloatPowers(const WideFloat& base) : base_(base), lnMantissa_(Fixed24Ln(base.mantissa)) {
  whole_[0] = WideFloatOne;
  // In PowFixed's own order: base times the product so far.
  for (uint32_t k = 1; k < kWholePowers; ++k) whole_[k] = WideFloat::Multiply(base_, whole_[k - 1]);
}

WideFloat WideFloatPowers::PowFixed(int32_t y) const {
  return wide_float_detail::PowFixedWith(base_, y, lnMantissa_, whole_);
}

WideFloat WideFloatPowers::Pow(const WideFloat& y) const {
  int32_t a;
  if (wide_float_detail::PowerAsFixed(y, &a)) return PowFixed(a);
  // Pow(Pow(base, s), s): the inner power has this base, the outer one not.
  const WideFloat s = wide_float_detail::PowerRootMagnitude(y);
  const WideFloat u = WideFloat::Pow(Pow(s), s);
  return y.mantissa < 0 ? WideFloat::Divide(WideFloatOne, u) : u;
}
