// WideFloat: the star-system generator's decimal number.
//
// A value is mantissa / 2^24 x 10^exponent: a signed 8.24 base-2 mantissa and
// a signed power of ten, both 32 bits. Every operation is integer arithmetic
// with fixed rounding rules, so the same inputs give the same bits on every
// machine and a generated system is reproducible from its seeds. Only the
// float and double conversions use floating point.
//
// Normal form: 2^24 <= |mantissa| < 10 x 2^24 (1.0 <= |m| < 10.0), or exactly
// {0, 0}. Every operation returns normal form unless its comment says
// otherwise. Rounding rules used throughout:
//   - divisions of mantissas truncate toward zero (signed 64-bit division);
//   - a product of two 8.24 numbers is the full signed 64-bit product shifted
//     right by 24 with sign extension (a "floor product"), low 32 bits kept;
//   - multiplying a mantissa by 10 during normalisation is exact.
// The exponent is never range-checked; exponent arithmetic wraps modulo 2^32.
//
// This header also holds the shared constants WideFloatZero, WideFloatOne and
// WideFloatLnTen (the transcendental functions below are built on them), the
// transcendental functions themselves (Ln, Pow, PowFixed, Sqrt, Cbrt) and the
// value operations Clamp, Square and Cube.
//
// Plain values with no shared state: safe on any number of threads.
#pragma once

#include <climits>
#include <cstdint>

struct WideFloat {
  int32_t mantissa = 0;
  int32_t exponent = 0;

  constexpr WideFloat() = default;
  // The raw pair, not normalised.
  constexpr WideFloat(int32_t m, int32_t e) : mantissa(m), exponent(e) {}

  // 8.24 one and ten.
  static constexpr int32_t kOne = 16777216;
  static constexpr int32_t kTen = 167772160;

  // floor(2^24 x 10^k) for k = -10 .. 2, in order.
  static constexpr int32_t kPowerOfTenTable[13] = {0,     0,      0,       1,        16,        167,       1677,
                                                   16777, 167772, 1677721, 16777216, 167772160, 1677721600};
  // The table entry for k; k below -10 reads the entry for -10 (0), k above
  // 2 the entry for 2.
  static int32_t PowerOfTen(int64_t k) { return kPowerOfTenTable[(k < -10 ? -10 : k > 2 ? 2 : k) + 10]; }

  bool IsZero() const { return mantissa == 0; }

  // --- Construction --------------------------------------------------------
  // Integers: sign(v) x floor(|v| x 2^24 / 10^n) x 10^(e + n), n = digits - 1
  // (low digits truncated). 0 gives {0, 0} whatever e is.
  static WideFloat FromInt(int32_t v, int32_t e = 0);
  static WideFloat FromUInt32(uint32_t v, int32_t e = 0);
  static WideFloat FromInt64(int64_t v, int32_t e = 0);
  static WideFloat FromUInt64(uint64_t v, int32_t e = 0);
  // x x 10^e by repeated multiplication by 0.1 or 10 in the argument's own
  // precision, then truncation of x x 2^24. A non-finite x gives {0, 0}.
  static WideFloat FromFloat(float x, int32_t e = 0);
  static WideFloat FromDouble(double x, int32_t e = 0);
  // The raw pair, normalised (0 gives {0, 0}).
  static WideFloat FromMantissa(int32_t m, int32_t e);
  // Base-2 fixed point (8, 12, 15 or 24 fraction bits) times 10^e.
  static WideFloat FromFixed16_8(int16_t v, int32_t e = 0);
  static WideFloat FromFixed32_12(uint32_t v, int32_t e = 0);
  static WideFloat FromFixed32_15(uint32_t v, int32_t e = 0);
  static WideFloat FromFixed64_24(uint64_t v, int32_t e = 0);
  // num / den x 10^K: Divide(FromInt64(num, K), FromInt64(den, 0)). A zero
  // denominator gives {0, 0}.
  static WideFloat FromRatioExp(int32_t k, int64_t num, int64_t den);
  // (whole + num / den) x 10^K, the fraction taking the sign of whole.
  static WideFloat FromMixedExp(int32_t k, int64_t whole, int64_t num, int64_t den);
  template <int K>
  static WideFloat FromRatio(int64_t num, int64_t den) {
    return FromRatioExp(K, num, den);
  }
  template <int K>
  static WideFloat FromMixed(int64_t whole, int64_t num, int64_t den) {
    return FromMixedExp(K, whole, num, den);
  }

  // --- Conversion back -----------------------------------------------------
  // Truncation toward zero, digit by digit; ToInt wraps modulo 2^32.
  int32_t ToInt() const;
  int64_t ToInt64() const;
  // Signed 8.24 (wraps from magnitude 128 up).
  int32_t ToFixed32_24() const;
  // Unsigned 12 fraction bits (meaningful for 0 <= value < 2^20).
  uint32_t ToFixed32_12() const;

  // --- Arithmetic ----------------------------------------------------------
  // In place; returns *this. Normalised afterwards.
  WideFloat& Normalise();
  // A zero left side becomes a copy of the right side (not normalised); a
  // zero right side leaves the left side as it is.
  WideFloat& operator+=(const WideFloat& other);
  // A zero left side becomes FromMantissa(-m2, e2).
  WideFloat& operator-=(const WideFloat& other);
  WideFloat& operator*=(const WideFloat& other);

  static WideFloat Add(const WideFloat& a, const WideFloat& b);
  static WideFloat Subtract(const WideFloat& a, const WideFloat& b);
  static WideFloat Multiply(const WideFloat& a, const WideFloat& b);
  // (m1 << 24) / m2 truncated; a zero numerator or a zero divisor gives
  // {0, 0}.
  static WideFloat Divide(const WideFloat& a, const WideFloat& b);
  // a times the raw 8.24 number f (18454938 is 1.1).
  static WideFloat MultiplyFixed(const WideFloat& a, int32_t f);
  static WideFloat Negate(const WideFloat& a);
  // ((0 + v[0]) + v[1]) + v[2]) + v[3] by operator+=.
  static WideFloat SumOfFour(const WideFloat* four);
  // x brought into [lo, hi] by whole periods (hi - lo). A period that is not
  // positive, or one too small to move x, gives lo.
  static WideFloat Wrap(const WideFloat& x, const WideFloat& lo, const WideFloat& hi);

  // x x x and x x x x x with floor products, normalised.
  static WideFloat Square(const WideFloat& x);
  static WideFloat Cube(const WideFloat& x);

  // --- Comparison ----------------------------------------------------------
  // By sign, then exponent (a zero counts as exponent -2^31), then mantissa.
  static bool Less(const WideFloat& a, const WideFloat& b);
  // The same decision tree with the final mantissa test inclusive; two zeros
  // compare false (they never reach the mantissa test).
  static bool LessOrEqual(const WideFloat& a, const WideFloat& b);
  static bool Greater(const WideFloat& a, const WideFloat& b) { return Less(b, a); }
  static bool GreaterOrEqual(const WideFloat& a, const WideFloat& b) { return LessOrEqual(b, a); }

  // --- Transcendental functions (on Fixed24Ln, Fixed24Pow, Fixed24Sqrt) ----
  // Natural logarithm of a positive value. A value that is not positive gives
  // the logarithm kernel's floor (-128) plus exponent x ln 10.
  static WideFloat Ln(const WideFloat& x);
  // base^y for a WideFloat power.
  static WideFloat Pow(const WideFloat& base, const WideFloat& y);
  // base^y for a signed 8.24 power.
  static WideFloat PowFixed(const WideFloat& base, int32_t y);
  // Square root; zero and negative values give {0, 0}.
  static WideFloat Sqrt(const WideFloat& x);
  // Cube root; zero gives {0, 0} (and so does a negative value).
  static WideFloat Cbrt(const WideFloat& x);
};

static_assert(sizeof(WideFloat) == 8, "WideFloat is two 32-bit words");

// --- The arithmetic kernels, inline: the generator's inner loops are made of
// them. Exact integer forms of the rules stated above.
namespace wide_float_detail {

// Exponent arithmetic wraps modulo 2^32: no operation tests the range.
inline int32_t ExpAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t Negated(int32_t m) { return static_cast<int32_t>(0u - static_cast<uint32_t>(m)); }

// The floor product of two 8.24 numbers: the signed 64-bit product shifted
// right by 24 with sign extension, low 32 bits kept.
inline int32_t FloorProduct(int32_t a, int32_t b) { return Low32((static_cast<int64_t>(a) * b) >> 24); }

// The mantissa brought to the power of ten e from its own exponent (never
// above e): the floor product by the table entry, or the mantissa itself
// when the exponents agree (the entry is then exactly one).
inline int32_t Aligned(const WideFloat& v, int32_t e) {
  if (v.exponent == e) return v.mantissa;
  return FloorProduct(v.mantissa, WideFloat::PowerOfTen(static_cast<int64_t>(v.exponent) - e));
}

// The in-place sum or difference of two aligned operands.
inline void AddAligned(WideFloat& a, const WideFloat& b, bool subtract) {
  const int32_t e = a.exponent > b.exponent ? a.exponent : b.exponent;
  const int32_t m1 = Aligned(a, e);
  const int32_t m2 = Aligned(b, e);
  const uint32_t sum = subtract ? static_cast<uint32_t>(m1) - static_cast<uint32_t>(m2)
                                : static_cast<uint32_t>(m1) + static_cast<uint32_t>(m2);
  a.mantissa = static_cast<int32_t>(sum);
  a.exponent = e;
  a.Normalise();
}

// The shared decision tree of Less and LessOrEqual (a zero's exponent counts
// as the lowest).
inline bool Ordered(const WideFloat& a, const WideFloat& b, bool inclusive) {
  const int32_t ma = a.mantissa;
  const int32_t mb = b.mantissa;
  const int32_t ea = ma == 0 ? INT32_MIN : a.exponent;
  const int32_t eb = mb == 0 ? INT32_MIN : b.exponent;
  if (ma <= 0 && mb > 0) return true;
  if (ma > 0) {
    if (mb < 0) return false;
    if (ea < eb) return true;
    if (ea > eb) return false;
    return inclusive ? ma <= mb : ma < mb;
  }
  if (ma < 0) {
    if (ea > eb) return true;
    if (ea < eb) return false;
    return inclusive ? ma <= mb : ma < mb;
  }
  return false;
}

// PowFixed's body: with wholePowers null the loop and both logarithms as
// PowFixed states them; else the base's powers 1 .. 127 (wholePowers[k] the
// loop's product after k steps, [0] one) and lnMantissa = Fixed24Ln of the
// base's mantissa (WideFloatPowers holds both).
WideFloat PowFixedWith(const WideFloat& base, int32_t y, int32_t lnMantissa, const WideFloat* wholePowers);
// Pow's two forms: a power of exponent -3 .. 1 taken as 8.24 (true), else
// the square root of its magnitude that Pow recurses with.
bool PowerAsFixed(const WideFloat& y, int32_t* fixed);
WideFloat PowerRootMagnitude(const WideFloat& y);

}  // namespace wide_float_detail

// (m x 2^24) / (10 x 2^24) truncated is m / 10, and (m x 10 x 2^24) >> 24 is
// m x 10 exactly while |m| < 2^24: the 32-bit forms of both steps.
inline WideFloat& WideFloat::Normalise() {
  if (mantissa == 0) {
    exponent = 0;
    return *this;
  }
  while (mantissa >= kTen || mantissa <= -kTen) {
    mantissa /= 10;
    exponent = wide_float_detail::ExpAdd(exponent, 1);
  }
  while (mantissa > -kOne && mantissa < kOne) {
    mantissa *= 10;
    exponent = wide_float_detail::ExpAdd(exponent, -1);
  }
  return *this;
}

inline WideFloat WideFloat::FromMantissa(int32_t m, int32_t e) {
  WideFloat v{m, e};
  return v.Normalise();
}

inline WideFloat& WideFloat::operator+=(const WideFloat& other) {
  if (mantissa == 0) {
    *this = other;
    return *this;
  }
  if (other.mantissa == 0) return *this;
  wide_float_detail::AddAligned(*this, other, false);
  return *this;
}

inline WideFloat& WideFloat::operator-=(const WideFloat& other) {
  if (mantissa == 0) {
    *this = FromMantissa(wide_float_detail::Negated(other.mantissa), other.exponent);
    return *this;
  }
  if (other.mantissa == 0) return *this;
  wide_float_detail::AddAligned(*this, other, true);
  return *this;
}

inline WideFloat& WideFloat::operator*=(const WideFloat& other) {
  *this = Multiply(*this, other);
  return *this;
}

inline WideFloat WideFloat::Add(const WideFloat& a, const WideFloat& b) {
  WideFloat r = a;
  r += b;
  return r;
}

inline WideFloat WideFloat::Subtract(const WideFloat& a, const WideFloat& b) {
  WideFloat r = a;
  r -= b;
  return r;
}

inline WideFloat WideFloat::Multiply(const WideFloat& a, const WideFloat& b) {
  WideFloat r{wide_float_detail::FloorProduct(a.mantissa, b.mantissa),
              wide_float_detail::ExpAdd(a.exponent, b.exponent)};
  return r.Normalise();
}

inline WideFloat WideFloat::Divide(const WideFloat& a, const WideFloat& b) {
  if (a.mantissa == 0 || b.mantissa == 0) return WideFloat{};
  const int64_t q = (static_cast<int64_t>(a.mantissa) * kOne) / b.mantissa;
  WideFloat r{wide_float_detail::Low32(q), wide_float_detail::ExpAdd(a.exponent, -static_cast<int64_t>(b.exponent))};
  return r.Normalise();
}

inline WideFloat WideFloat::Negate(const WideFloat& a) {
  return FromMantissa(wide_float_detail::Negated(a.mantissa), a.exponent);
}

inline WideFloat WideFloat::SumOfFour(const WideFloat* four) {
  WideFloat r;
  for (int i = 0; i < 4; ++i) r += four[i];
  return r;
}

inline WideFloat WideFloat::Square(const WideFloat& x) {
  WideFloat r{wide_float_detail::FloorProduct(x.mantissa, x.mantissa),
              wide_float_detail::ExpAdd(x.exponent, x.exponent)};
  return r.Normalise();
}

inline bool WideFloat::Less(const WideFloat& a, const WideFloat& b) { return wide_float_detail::Ordered(a, b, false); }
inline bool WideFloat::LessOrEqual(const WideFloat& a, const WideFloat& b) {
  return wide_float_detail::Ordered(a, b, true);
}

// Shared constants.
inline constexpr WideFloat WideFloatZero{0, 0};
inline constexpr WideFloat WideFloatOne{16777216, 0};
// ln 10 as the logarithm kernel gives it: FromMantissa(Fixed24Ln(10.0), 0).
inline constexpr WideFloat WideFloatLnTen{38630964, 0};

// lo when x < lo; else hi when x > hi; else x.
inline WideFloat Clamp(const WideFloat& x, const WideFloat& lo, const WideFloat& hi) {
  if (WideFloat::Less(x, lo)) return lo;
  if (WideFloat::Greater(x, hi)) return hi;
  return x;
}

// Sort predicates on WideFloat::Less.
// Ascending by the node's GetRadius() (orbit and disc nodes; other node
// classes answer through the same virtual slot). Works on references and on
// pointers.
struct BodyOrderLess {
  template <class Node>
  bool operator()(const Node& a, const Node& b) const {
    return WideFloat::Less(a.GetRadius(), b.GetRadius());
  }
  template <class Node>
  bool operator()(const Node* a, const Node* b) const {
    return WideFloat::Less(a->GetRadius(), b->GetRadius());
  }
};

// Descending by a WideFloat key field of the record.
template <class Record, WideFloat Record::*Key>
struct WideFloatKeyGreater {
  bool operator()(const Record& a, const Record& b) const { return WideFloat::Greater(a.*Key, b.*Key); }
};

// Descending by a float key field, each converted by FromFloat(key, 0).
template <class Record, float Record::*Key>
struct FloatKeyGreater {
  bool operator()(const Record& a, const Record& b) const {
    return WideFloat::Greater(WideFloat::FromFloat(a.*Key, 0), WideFloat::FromFloat(b.*Key, 0));
  }
};
