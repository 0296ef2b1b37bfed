/*
 * Converts integers, floats and fixed-point numbers to and from the decimal form, and computes
 * roots, logarithms and powers on the Fixed24 kernels. The kernels work on the mantissa while the
 * power of ten is handled separately. Pow first tries the power as an 8.24 number for PowFixed and
 * otherwise recurses with square roots; a base equal to EulerE goes to a shared power table
 * instead.
 */
#include "galaxy/generator/wide_float.h"

#include <climits>
#include <cmath>
#include <type_traits>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/wide_float_powers.h"
#include "galaxy/model/fixed_point.h"

namespace wide_float_ops {

constexpr int32_t kOne = WideFloat::kOne;
constexpr int32_t kTen = WideFloat::kTen;

using wide_float_detail::ExpAdd;
using wide_float_detail::FloorProduct;
using wide_float_detail::Low32;
using wide_float_detail::Negated;

// Integers, signed or unsigned, digit by digit from the lowest.
template <typename T>
WideFloat FromIntegerDigits(T v, int32_t e) {
  if (v == 0) return WideFloat{};
  // m collects digits from the lowest up: 123 gives 3.0, then 0.3 + 2 = 2.3, then 0.23 + 1 = 1.23
  // with digits = 2. Negative v yields negative digits, so no absolute value is needed and the
  // lowest int64_t works.
  int32_t m = static_cast<int32_t>(v % 10) * kOne;
  T q = v / 10;
  int64_t digits = 0;
  auto atLeastTen = [](T x) {
    if constexpr (std::is_signed_v<T>) {
      return x >= 10 || x <= -10;
    } else {
      return x >= 10;
    }
  };
  while (atLeastTen(v)) {
    const T d = q % 10;
    m = m / 10 + static_cast<int32_t>(d) * kOne;
    ++digits;
    v = q;
    q = q / 10;
  }
  return WideFloat{m, ExpAdd(e, digits)};
}

// Floats and doubles: scaled by the type's own 0.1 or 10 until
// 1 <= |x| < 10, then truncated to 8.24.
template <typename F>
WideFloat FromFloating(F x, int32_t e) {
  // Infinity would never leave the first loop below, and zero would never leave the second.
  if (!std::isfinite(x) || x == 0) return WideFloat{};
  const F tenth = static_cast<F>(0.1);
  const F ten = static_cast<F>(10);
  const F one = static_cast<F>(1);
  while (x >= ten || x <= -ten) {
    x = x * tenth;
    e = ExpAdd(e, 1);
  }
  while (x > -one && x < one) {
    x = x * ten;
    e = ExpAdd(e, -1);
  }
  return WideFloat{static_cast<int32_t>(x * static_cast<F>(16777216)), e};
}

// Base-2 fixed point with F fraction bits (T int64_t for the signed form,
// uint64_t for the unsigned ones).
template <int F, typename T>
WideFloat FromFixedPoint(T v, int32_t e) {
  constexpr T one = T{1} << F;
  constexpr T ten = 10 * one;
  constexpr int32_t scale = int32_t{1} << (24 - F);
  auto atLeast = [](T x, T bound) {
    if constexpr (std::is_signed_v<T>) {
      return x >= bound || x <= -bound;
    } else {
      return x >= bound;
    }
  };
  if (v == 0) return WideFloat{};
  // Keeps the units digit and fraction; the loop adds the higher digits. With F = 12, 12.5 is v =
  // 51200: m starts as 2.5, then v = 5120 supplies digit 1 and m becomes 0.25 + 1 = 1.25, with e
  // one higher.
  int32_t m = static_cast<int32_t>(atLeast(v, one) ? v % ten : v) * scale;
  while (atLeast(v, ten)) {
    // v / 10, which is (v << F) / Ten without the shift's overflow.
    v = v / 10;
    const T integerPart = (v % ten) / one;
    m = m / 10 + static_cast<int32_t>(integerPart) * kOne;
    e = ExpAdd(e, 1);
  }
  // Entered for inputs below one, since the loop above ends with v at least one. 0.5 becomes 5.0
  // with e one lower.
  while (!atLeast(v, one)) {
    v = v * 10;
    m = m * 10;
    e = ExpAdd(e, -1);
  }
  return WideFloat{m, e};
}

inline bool SameValue(const WideFloat& a, const WideFloat& b) {
  return a.mantissa == b.mantissa && a.exponent == b.exponent;
}

}  // namespace wide_float_ops

namespace wfo = wide_float_ops;

// --- Construction ----------------------------------------------------------------

WideFloat WideFloat::FromInt(int32_t v, int32_t e) { return wfo::FromIntegerDigits<int64_t>(v, e); }
WideFloat WideFloat::FromUInt32(uint32_t v, int32_t e) { return wfo::FromIntegerDigits<uint64_t>(v, e); }
WideFloat WideFloat::FromInt64(int64_t v, int32_t e) { return wfo::FromIntegerDigits<int64_t>(v, e); }
WideFloat WideFloat::FromUInt64(uint64_t v, int32_t e) { return wfo::FromIntegerDigits<uint64_t>(v, e); }
WideFloat WideFloat::FromFloat(float x, int32_t e) { return wfo::FromFloating<float>(x, e); }
WideFloat WideFloat::FromDouble(double x, int32_t e) { return wfo::FromFloating<double>(x, e); }

WideFloat WideFloat::FromFixed16_8(int16_t v, int32_t e) { return wfo::FromFixedPoint<8, int64_t>(v, e); }
WideFloat WideFloat::FromFixed32_12(uint32_t v, int32_t e) { return wfo::FromFixedPoint<12, uint64_t>(v, e); }
WideFloat WideFloat::FromFixed32_15(uint32_t v, int32_t e) { return wfo::FromFixedPoint<15, uint64_t>(v, e); }
WideFloat WideFloat::FromFixed64_24(uint64_t v, int32_t e) { return wfo::FromFixedPoint<24, uint64_t>(v, e); }

WideFloat WideFloat::FromRatioExp(int32_t k, int64_t num, int64_t den) {
  return Divide(FromInt64(num, k), FromInt64(den, 0));
}

// A negative whole flips the fraction too: -2 with 1/4 gives -2.25, not -1.75. A whole of 0 leaves
// the fraction's own sign.
WideFloat WideFloat::FromMixedExp(int32_t k, int64_t whole, int64_t num, int64_t den) {
  WideFloat f = FromRatioExp(k, num, den);
  if (whole < 0) f = Negate(f);
  WideFloat result = FromInt64(whole, k);
  result += f;
  return result;
}

// --- Conversion back -------------------------------------------------------------

int32_t WideFloat::ToInt() const { return wfo::Low32(ToInt64()); }

int64_t WideFloat::ToInt64() const {
  if (exponent < 0) return 0;
  uint64_t a =
      mantissa < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(mantissa)) : static_cast<uint64_t>(mantissa);
  uint64_t v = a >> 24;
  for (int32_t i = 0; i < exponent; ++i) {
    // Drops the digit already taken and moves the next into place: for 1.25 x 10^2, a goes 1.25,
    // 2.5, 5.0 while v goes 1, 12, 125. v wraps modulo 2^64.
    a = (a * 10) % static_cast<uint64_t>(kTen);
    v = v * 10 + (a >> 24);
  }
  return mantissa < 0 ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

int32_t WideFloat::ToFixed32_24() const {
  uint32_t v = static_cast<uint32_t>(mantissa);
  if (exponent > 0) {
    // 10^32 is a multiple of 2^32: the value is 0 from then on.
    for (int32_t i = 0; i < exponent && v != 0; ++i) v *= 10u;
  } else {
    int32_t s = static_cast<int32_t>(v);
    for (int64_t i = 0; i < -static_cast<int64_t>(exponent) && s != 0; ++i) s /= 10;
    v = static_cast<uint32_t>(s);
  }
  return static_cast<int32_t>(v);
}

uint32_t WideFloat::ToFixed32_12() const {
  // The 12 low bits go before scaling, so with a positive exponent that loss grows tenfold per
  // step. 15 is 1.5 x 10^1: 6144 x 10 = 61440 = 15 x 4096.
  uint32_t v = static_cast<uint32_t>(mantissa >> 12);
  if (exponent > 0) {
    for (int32_t i = 0; i < exponent && v != 0; ++i) v *= 10u;
  } else {
    for (int64_t i = 0; i < -static_cast<int64_t>(exponent) && v != 0; ++i) v /= 10u;
  }
  return v;
}

// --- Arithmetic ------------------------------------------------------------------

WideFloat WideFloat::MultiplyFixed(const WideFloat& a, int32_t f) { return Multiply(a, FromMantissa(f, 0)); }

// Moves one period at a time, so the cost grows with the distance. With 0 and 360, 370 becomes 10
// but 360 stays 360.
WideFloat WideFloat::Wrap(const WideFloat& x, const WideFloat& lo, const WideFloat& hi) {
  WideFloat period = hi;
  period -= lo;
  const bool periodPositive = Greater(period, WideFloatZero);
  WideFloat r = x;
  while (Greater(r, hi)) {
    const WideFloat before = r;
    r -= period;
    // A period that is not positive, or too small to register against r,
    // would never bring r down.
    if (!periodPositive || wfo::SameValue(before, r)) return lo;
  }
  while (Less(r, lo)) {
    const WideFloat before = r;
    r += period;
    if (!periodPositive || wfo::SameValue(before, r)) return lo;
  }
  return r;
}

WideFloat WideFloat::Cube(const WideFloat& x) {
  // Normalising the square first keeps the next product below 100, within 8.24 range; three raw
  // mantissas near 10 would reach almost 1000.
  const WideFloat s = Square(x);
  WideFloat r{wfo::FloorProduct(s.mantissa, x.mantissa), wfo::ExpAdd(s.exponent, x.exponent)};
  return r.Normalise();
}

// --- Transcendental functions --------------------------------------------------------

WideFloat WideFloat::Ln(const WideFloat& x) {
  // ln(m x 10^k) = ln m + k x ln 10; for 100 that is 0 + 2 x 2.302585 = 4.60517.
  WideFloat l = FromMantissa(Fixed24Ln(x.mantissa), 0);
  const WideFloat k = FromInt(x.exponent, 0);
  const WideFloat w = Multiply(k, WideFloatLnTen);
  l += w;
  return l;
}

WideFloat WideFloat::Sqrt(const WideFloat& x) {
  if (x.mantissa <= 0) return WideFloat{};
  int64_t e = x.exponent;
  int32_t s;
  // Halving needs an even exponent, so an odd one is raised by 1 and the mantissa divided by 10:
  // 40 = 4.0 x 10^1 becomes 0.4 x 10^2, root 0.632 x 10^1.
  if (e % 2 == 0) {
    s = Fixed24Sqrt(x.mantissa);
  } else {
    s = Fixed24Sqrt(x.mantissa / 10);
    e += 1;
  }
  return FromMantissa(s, wfo::Low32(e / 2));
}

WideFloat WideFloat::Cbrt(const WideFloat& x) {
  if (x.mantissa == 0) return WideFloat{};
  const int64_t e = x.exponent;
  // The remainder takes the sign of e, so 1 and -2 both need e + 2 to reach a multiple of 3, while
  // 2 and -1 need e + 1. 27 = 2.7 x 10^1 becomes 0.027 x 10^3, root 0.3 x 10^1.
  const int64_t r = e % 3;
  int32_t m;
  int64_t resultExponent;
  if (r == 0) {
    m = x.mantissa;
    resultExponent = e / 3;
  } else if (r == 1 || r == -2) {
    m = x.mantissa / 100;
    resultExponent = (e + 2) / 3;
  } else {
    m = x.mantissa / 10;
    resultExponent = (e + 1) / 3;
  }
  // 5592405 / 2^24 is one third, truncated.
  return FromMantissa(Fixed24Pow(m, 5592405), wfo::Low32(resultExponent));
}

namespace wide_float_detail {

constexpr int32_t kOne = WideFloat::kOne;
constexpr int32_t kTen = WideFloat::kTen;

// Splits |y| into whole steps, collected in acc, and a fraction f, then forms base^f as mantissa^f
// x 10^(exponent x f). For 100^1.5: acc = 100, f = 0.5, p = 1, t = 2 x 0.5 = 1, so 10 x 100 =
// 1000. A negative y takes the reciprocal last.
WideFloat PowFixedWith(const WideFloat& base, int32_t y, int32_t lnMantissa, const WideFloat* wholePowers) {
  const bool negative = y < 0;
  uint32_t f = negative ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
  WideFloat acc = WideFloatOne;
  if (wholePowers != nullptr) {
    // The loop below multiplies by the base (f - 1) / 1.0 times (at most
    // 127): the table holds each of its results.
    if (f > static_cast<uint32_t>(kOne)) {
      // Using f - 1 makes an exact whole power leave a fraction of 1.0, as the loop below does:
      // 3.0 gives n = 2. The largest magnitude, 128.0, gives n = 127.
      const uint32_t n = (f - 1) / static_cast<uint32_t>(kOne);
      acc = wholePowers[n];
      f -= n * static_cast<uint32_t>(kOne);
    }
  } else {
    while (f > static_cast<uint32_t>(kOne)) {
      acc = WideFloat::Multiply(base, acc);
      f -= static_cast<uint32_t>(kOne);
    }
  }
  const int32_t fraction = static_cast<int32_t>(f);
  const int32_t p = wholePowers != nullptr ? Fixed24PowGivenLn(base.mantissa, lnMantissa, fraction)
                                           : Fixed24Pow(base.mantissa, fraction);
  // The exponent times f as an 8.24 number; the exponent's shift is taken
  // modulo 2^32.
  const int32_t shiftedExponent = static_cast<int32_t>(static_cast<uint32_t>(base.exponent) << 24);
  const int32_t t = FloorProduct(shiftedExponent, fraction);
  // Truncation gives g the sign of t: -1.5 splits into whole -1 and g -0.5.
  const int32_t whole = t / kOne;
  const int32_t g = t - whole * kOne;
  // Fixed24Ln(10.0) is WideFloatLnTen's mantissa (already in normal form).
  const int32_t q = Fixed24PowGivenLn(kTen, WideFloatLnTen.mantissa, g);
  const WideFloat r = WideFloat::FromMantissa(FloorProduct(q, p), whole);
  const int32_t h = FloorProduct(r.mantissa, acc.mantissa);
  WideFloat v{h, ExpAdd(r.exponent, acc.exponent)};
  v.Normalise();
  return negative ? WideFloat::Divide(WideFloatOne, v) : v;
}

bool PowerAsFixed(const WideFloat& y, int32_t* fixed) {
  // Exponent 1 stays below 100 and fits 8.24; exponent 2 could reach 999 and would not. At -3 at
  // least 16777 units are left, and smaller powers would lose more digits.
  if (y.exponent < -3 || y.exponent > 1) return false;
  int32_t a = y.mantissa;
  if (y.exponent > 0) {
    for (int32_t i = 0; i < y.exponent; ++i) a = static_cast<int32_t>(static_cast<uint32_t>(a) * 10u);
  } else {
    for (int32_t i = 0; i < -y.exponent; ++i) a /= 10;
  }
  *fixed = a;
  return true;
}

// A root halves the exponent, which brings Pow's recursion into the range PowerAsFixed accepts:
// 10^9 goes through about 31623 and 178 to 13.3.
WideFloat PowerRootMagnitude(const WideFloat& y) {
  const int32_t magnitude = y.mantissa < 0 ? Negated(y.mantissa) : y.mantissa;
  return WideFloat::Sqrt(WideFloat::FromMantissa(magnitude, y.exponent));
}

}  // namespace wide_float_detail

namespace {

bool IsEulerE(const WideFloat& base) { return base.mantissa == EulerE.mantissa && base.exponent == EulerE.exponent; }

}  // namespace

const WideFloatPowers& EulerEPowers() {
  static const WideFloatPowers powers(EulerE);
  return powers;
}

WideFloat WideFloat::PowFixed(const WideFloat& base, int32_t y) {
  if (IsEulerE(base)) return EulerEPowers().PowFixed(y);
  // With a null table the logarithm argument is not read.
  return wide_float_detail::PowFixedWith(base, y, 0, nullptr);
}

WideFloat WideFloat::Pow(const WideFloat& base, const WideFloat& y) {
  if (IsEulerE(base)) return EulerEPowers().Pow(y);
  int32_t a;
  if (wide_float_detail::PowerAsFixed(y, &a)) return PowFixed(base, a);
  const WideFloat s = wide_float_detail::PowerRootMagnitude(y);
  // Since s x s = |y|, raising to s twice gives base^|y|: for y = 400, s is 20.
  const WideFloat u = Pow(Pow(base, s), s);
  return y.mantissa < 0 ? Divide(WideFloatOne, u) : u;
}
