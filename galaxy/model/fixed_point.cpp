#include "galaxy/model/fixed_point.h"

#include <climits>
#include <cmath>

#include "src/core/containers/hash_map.h"

namespace fixed_point_family {

constexpr uint64_t kSaturation64 = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kSaturation16Member = 0x7FFFFFFFull;

// Arithmetic shift right of a 64-bit pattern read as signed.
inline int64_t ShiftRightSigned(uint64_t bits, int s) { return static_cast<int64_t>(bits) >> s; }

// ceil(2^64 / d) for the series' divisors 2..63: floor(a / d) is then the
// high word of a x c for every a below 2^32 (d = 0 and 1 unused).
struct SmallReciprocals {
  uint64_t c[64];
  constexpr SmallReciprocals() : c{} {
    for (uint64_t d = 2; d < 64; ++d) c[d] = UINT64_MAX / d + 1;
  }
};
inline constexpr SmallReciprocals kSmallReciprocals{};

// floor(a / d) for d >= 1: multiply and shift where the table holds the
// divisor and a fits 32 bits, the division otherwise.
inline uint64_t SmallQuotient(uint64_t a, uint64_t d) {
  if (d == 1) return a;
  if (d < 64 && a <= UINT32_MAX) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * kSmallReciprocals.c[d]) >> 64);
  }
  return a / d;
}

// e^m for a magnitude m with F fraction bits, before any reciprocal: the
// reduction by n x ln 2, the truncated series for e^r and the shift by n.
// `signedCheck` reads the shifted value as signed when testing for lost bits
// (the signed members), so a result reaching bit 63 saturates too.
// `Reciprocal` forms the series' quotients (r << F) / (j << F) as r / j by
// multiply and shift while r << F keeps every bit: the same values.
template <int F, bool Reciprocal = false>
uint64_t ExpMagnitude(uint64_t m, uint64_t ln2, uint64_t limit, uint64_t saturation, bool signedCheck) {
  constexpr uint64_t one = uint64_t{1} << F;
  if (m == 0) return one;
  // Beyond this the shifted argument would lose bits in 64; the exact
  // quotient is far above any integer-part limit.
  if (m > (UINT64_MAX >> F)) return saturation;
  const uint64_t b = (m << F) / ln2;
  const uint64_t n = b >> F;
  if (n >= limit) return saturation;
  const uint64_t r = m - (((n << F) * ln2) >> F);
  uint64_t sum = one;
  uint64_t term = one;
  uint64_t k = one;
  for (;;) {
    uint64_t q;
    if (Reciprocal && r <= (UINT64_MAX >> F)) {
      q = SmallQuotient(r, k >> F);
    } else {
      q = (r << F) / k;
    }
    term = (q * term) >> F;
    sum += term;
    k += one;
    if (term < 2) break;
  }
  const uint64_t v = sum << n;
  if (signedCheck) {
    if (static_cast<uint64_t>(ShiftRightSigned(v, static_cast<int>(n))) != sum) return saturation;
  } else if ((v >> n) != sum) {
    return saturation;
  }
  return v;
}

// The signed members: the magnitude's exponential, then 2^2F / v for a
// negative argument. The result's bits, to be stored in the member's width.
template <int F, bool Reciprocal = false>
uint64_t ExpSigned(int64_t x, uint64_t ln2, uint64_t limit, uint64_t saturation) {
  if (x == 0) return uint64_t{1} << F;
  const bool negative = x < 0;
  const uint64_t m = negative ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  const uint64_t v = ExpMagnitude<F, Reciprocal>(m, ln2, limit, saturation, true);
  if (!negative) return v;
  return (uint64_t{1} << (2 * F)) / v;
}

// x / e for the logarithm's reduction: (x << 30) / e(2.30), without losing
// the top bits of large 64-bit arguments.
inline uint64_t DivideByE(uint64_t x) {
  if (x <= (UINT64_MAX >> 30)) return (x << 30) / kFixedE2_30;
  return static_cast<uint64_t>((static_cast<unsigned __int128>(x) << 30) / kFixedE2_30);
}

// (a << F) / d and (a x b) >> F on non-negative values; formed in 64 bits,
// or in 128 where a 64-bit form could lose bits (F = 32 only).
template <int F>
inline uint64_t ShiftDivide(uint64_t a, uint64_t d) {
  if constexpr (F <= 24) {
    return (a << F) / d;
  } else {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) << F) / d);
  }
}
template <int F>
inline uint64_t MultiplyShift(uint64_t a, uint64_t b) {
  if constexpr (F <= 24) {
    return (a * b) >> F;
  } else {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> F);
  }
}

// ln x for x > 0 with F fraction bits and reduction threshold e x 2^F.
// `Reciprocal` forms the series' quotients (w << F) / ((2j + 1) << F) as
// w / (2j + 1) by multiply and shift while w fits 32 bits (the shifted form
// keeps every bit there): the same values.
template <int F, bool Reciprocal = false>
int64_t LogPositive(uint64_t x, uint64_t eThreshold) {
  constexpr uint64_t one = uint64_t{1} << F;
  int64_t k = 0;
  // x < one <= 2^32, so the product stays below 2^64.
  while (x < one) {
    x = (x * kFixedE2_30) >> 30;
    --k;
  }
  while (x > eThreshold) {
    x = DivideByE(x);
    ++k;
  }
  const uint64_t t = ShiftDivide<F>(x - one, x + one);
  const uint64_t t2 = MultiplyShift<F>(t, t);
  uint64_t sum = 0;
  uint64_t w = t;
  uint64_t i = one;
  for (;;) {
    uint64_t q;
    if (Reciprocal && w <= UINT32_MAX) {
      q = SmallQuotient(w, i >> F);
    } else {
      q = ShiftDivide<F>(w, i);
    }
    sum += q;
    w = MultiplyShift<F>(w, t2);
    i += 2 * one;
    if (q < 2) break;
  }
  return static_cast<int64_t>(static_cast<uint64_t>(k) * one + 2 * sum);
}

// x^y: the member's logarithm and exponential around the product
// (y x log x) >> F, formed in 64 bits.
template <int F, typename T, typename LogFn, typename ExpFn>
T PowFamily(T x, T y, LogFn log, ExpFn exp) {
  constexpr T one = static_cast<T>(int64_t{1} << F);
  if (x == one) return one;
  if (y == 0) return one;
  if (x == 0) return 0;
  const int64_t l = static_cast<int64_t>(log(x));
  const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(y)) * static_cast<uint64_t>(l);
  return exp(static_cast<T>(ShiftRightSigned(product, F)));
}

// floor(sqrt(value)) bit by bit.
inline uint64_t SquareRootBits(uint64_t value) {
  uint64_t bit = uint64_t{1} << 62;
  while (bit > value) bit >>= 2;
  uint64_t res = 0;
  while (bit != 0) {
    // Written without a branch on the comparison (the two arms as masks).
    const uint64_t trial = res + bit;
    const uint64_t take = 0 - static_cast<uint64_t>(value >= trial);
    value -= trial & take;
    res = (res >> 1) + (bit & take);
    bit >>= 2;
  }
  return res;
}

// The floor product of two 8.24 numbers, low 32 bits.
inline int32_t FloorProduct24(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(a) * b) >> 24)));
}

inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int16_t Wrap16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace fixed_point_family

namespace fpf = fixed_point_family;

// --- 20.12 exponential ---------------------------------------------------------

void FixedExp(uint32_t x, uint32_t& result) {
  result = static_cast<uint32_t>(fpf::ExpMagnitude<12>(x, kFixedLn2F12, 64, fpf::kSaturation64, false));
}

// --- Exponentials ----------------------------------------------------------------

int16_t FixedExp8x16(int16_t x) { return fpf::Wrap16(fpf::ExpSigned<8>(x, kFixedLn2F8, 32, fpf::kSaturation16Member)); }
int32_t FixedExp8(int32_t x) {
  return fpf::Wrap32(static_cast<int64_t>(fpf::ExpSigned<8>(x, kFixedLn2F8, 64, fpf::kSaturation64)));
}
int32_t FixedExp12s(int32_t x) {
  return fpf::Wrap32(static_cast<int64_t>(fpf::ExpSigned<12>(x, kFixedLn2F12, 64, fpf::kSaturation64)));
}
int32_t FixedExp15(int32_t x) {
  return fpf::Wrap32(static_cast<int64_t>(fpf::ExpSigned<15>(x, kFixedLn2F15, 64, fpf::kSaturation64)));
}
int32_t FixedExp18(int32_t x) {
  return fpf::Wrap32(static_cast<int64_t>(fpf::ExpSigned<18>(x, kFixedLn2F18, 64, fpf::kSaturation64)));
}
int64_t FixedExp12x64(int64_t x) {
  return static_cast<int64_t>(fpf::ExpSigned<12>(x, kFixedLn2F12, 64, fpf::kSaturation64));
}
int64_t FixedExp18x64(int64_t x) {
  return static_cast<int64_t>(fpf::ExpSigned<18>(x, kFixedLn2F18, 64, fpf::kSaturation64));
}
int64_t FixedExp24x64(int64_t x) {
  return static_cast<int64_t>(fpf::ExpSigned<24>(x, kFixedLn2F24, 64, fpf::kSaturation64));
}
uint64_t FixedExp24(uint64_t x) { return fpf::ExpMagnitude<24>(x, kFixedLn2F24, 64, fpf::kSaturation64, false); }

// --- Logarithms ------------------------------------------------------------------

int16_t FixedLog8(uint16_t x) {
  if (x == 0) return INT16_MIN;
  return fpf::Wrap16(static_cast<uint64_t>(fpf::LogPositive<8>(x, kFixedEF8)));
}
int32_t FixedLog12(uint32_t x) { return x == 0 ? INT32_MIN : fpf::Wrap32(fpf::LogPositive<12>(x, kFixedEF12)); }
int32_t FixedLog15(uint32_t x) { return x == 0 ? INT32_MIN : fpf::Wrap32(fpf::LogPositive<15>(x, kFixedEF15)); }
int32_t FixedLog18(uint32_t x) { return x == 0 ? INT32_MIN : fpf::Wrap32(fpf::LogPositive<18>(x, kFixedEF18)); }
int64_t FixedLog12x64(uint64_t x) { return x == 0 ? INT64_MIN : fpf::LogPositive<12>(x, kFixedEF12); }
int64_t FixedLog18x64(uint64_t x) { return x == 0 ? INT64_MIN : fpf::LogPositive<18>(x, kFixedEF18); }
int64_t FixedLog24x64(uint64_t x) { return x == 0 ? INT64_MIN : fpf::LogPositive<24>(x, kFixedEF24); }
int64_t FixedLog18x64s(int64_t x) {
  return x <= 0 ? INT64_MIN : fpf::LogPositive<18>(static_cast<uint64_t>(x), kFixedEF18);
}
int64_t FixedLog24x64s(int64_t x) {
  return x <= 0 ? INT64_MIN : fpf::LogPositive<24>(static_cast<uint64_t>(x), kFixedEF24);
}
int64_t FixedLog32x64s(int64_t x) {
  return x <= 0 ? INT64_MIN : fpf::LogPositive<32>(static_cast<uint64_t>(x), kFixedEF32);
}

// --- Powers ------------------------------------------------------------------------

int16_t FixedPow8x16(int16_t x, int16_t y) {
  constexpr int16_t one = 256;
  if (x == one) return one;
  if (y == 0) return one;
  if (x == 0) return 0;
  // The 16-bit member forms its product in 16 bits.
  const int16_t product =
      fpf::Wrap16(static_cast<uint64_t>(static_cast<int64_t>(y) * FixedLog8(static_cast<uint16_t>(x))));
  return FixedExp8x16(static_cast<int16_t>(product >> 8));
}
int32_t FixedPow12(int32_t x, int32_t y) {
  return fpf::PowFamily<12>(
      x, y, [](int32_t v) { return FixedLog12(static_cast<uint32_t>(v)); }, FixedExp12s);
}
int32_t FixedPow15(int32_t x, int32_t y) {
  return fpf::PowFamily<15>(
      x, y, [](int32_t v) { return FixedLog15(static_cast<uint32_t>(v)); }, FixedExp15);
}
int32_t FixedPow18(int32_t x, int32_t y) {
  return fpf::PowFamily<18>(
      x, y, [](int32_t v) { return FixedLog18(static_cast<uint32_t>(v)); }, FixedExp18);
}
int64_t FixedPow12x64(int64_t x, int64_t y) {
  return fpf::PowFamily<12>(
      x, y, [](int64_t v) { return FixedLog12x64(static_cast<uint64_t>(v)); }, FixedExp12x64);
}
int64_t FixedPow18x64(int64_t x, int64_t y) {
  return fpf::PowFamily<18>(
      x, y, [](int64_t v) { return FixedLog18x64(static_cast<uint64_t>(v)); }, FixedExp18x64);
}
int64_t FixedPow24x64(int64_t x, int64_t y) {
  return fpf::PowFamily<24>(
      x, y, [](int64_t v) { return FixedLog24x64(static_cast<uint64_t>(v)); }, FixedExp24x64);
}
int64_t FixedPow24x64s(int64_t x, int64_t y) { return fpf::PowFamily<24>(x, y, FixedLog24x64s, FixedExp24x64); }

// --- Square roots --------------------------------------------------------------------

uint32_t FixedSqrt12(uint32_t x) { return static_cast<uint32_t>(fpf::SquareRootBits(static_cast<uint64_t>(x) << 12)); }
uint32_t FixedSqrt15(uint32_t x) { return static_cast<uint32_t>(fpf::SquareRootBits(static_cast<uint64_t>(x) << 15)); }

// --- Signed 8.24 kernels -------------------------------------------------------------

int32_t Fixed24Cos(int32_t x) {
  constexpr int32_t kTwoPi = 105414360;
  constexpr int32_t kPi = 52707180;
  int32_t r = x % kTwoPi;
  if (r > kPi) r -= kTwoPi;
  const int32_t c = fpf::FloorProduct24(r, r);
  int32_t t = fpf::Wrap32(static_cast<int64_t>(fpf::FloorProduct24(-c, 23301)) + 699050);
  t = fpf::Wrap32(static_cast<int64_t>(fpf::FloorProduct24(t, c)) - 8388608);
  t = fpf::Wrap32(static_cast<int64_t>(fpf::FloorProduct24(t, c)) + 16777216);
  return t;
}

// The generator's kernels take the multiply-and-shift series; FixedExp24x64
// and FixedLog24x64s keep the divisions and are their reference.
int32_t Fixed24Exp(int32_t x) {
  return fpf::Wrap32(static_cast<int64_t>(fpf::ExpSigned<24, true>(x, kFixedLn2F24, 64, fpf::kSaturation64)));
}

int32_t Fixed24Ln(int32_t x) {
  return x <= 0 ? INT32_MIN : fpf::Wrap32(fpf::LogPositive<24, true>(static_cast<uint64_t>(x), kFixedEF24));
}

int32_t Fixed24Pow(int32_t x, int32_t y) { return fpf::PowFamily<24>(x, y, Fixed24Ln, Fixed24Exp); }

int32_t Fixed24PowGivenLn(int32_t x, int32_t lnX, int32_t y) {
  return fpf::PowFamily<24>(
      x, y, [lnX](int32_t) { return lnX; }, Fixed24Exp);
}

// The hardware root of the nearest double, then corrected to the floor:
// the value (below 2^55) may round on conversion, so the estimate can be
// one off either way.
int32_t Fixed24Sqrt(int32_t x) {
  if (x < 0) return 0;
  const uint64_t value = static_cast<uint64_t>(x) << 24;
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  while (s * s > value) --s;
  while ((s + 1) * (s + 1) <= value) ++s;
  return static_cast<int32_t>(s);
}

int32_t Fixed24SqrtBitwise(int32_t x) {
  if (x < 0) return 0;
  return static_cast<int32_t>(fpf::SquareRootBits(static_cast<uint64_t>(x) << 24));
}

namespace Fixed64 {

int64_t FromRatio(int64_t num, int64_t den) {
  if (den == 0) return 0;
  const int64_t shifted = static_cast<int64_t>(static_cast<uint64_t>(num) << 24);
  if (den == -1) return static_cast<int64_t>(0 - static_cast<uint64_t>(shifted));
  return shifted / den;
}

int64_t Multiply(int64_t a, int64_t b) {
  return fpf::ShiftRightSigned(static_cast<uint64_t>(a) * static_cast<uint64_t>(b), 24);
}

}  // namespace Fixed64

// --- Helpers ---------------------------------------------------------------------------

uint32_t Fixed27_5Multiply(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 5);
}
uint32_t Fixed27_5Subtract(uint32_t a, uint32_t b) { return a - b; }
bool Fixed27_5Less(uint32_t a, uint32_t b) { return a < b; }
uint32_t Fixed27_5Divide(uint32_t a, uint32_t b) {
  if (b == 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(a) << 5) / b);
}
uint32_t Fixed27_5FromInt(uint32_t a) { return a << 5; }

uint64_t Fixed46_18Multiply(uint64_t a, uint64_t b) { return (a * b) >> 18; }
int64_t Fixed32_32Multiply(int64_t a, int64_t b) {
  return fpf::ShiftRightSigned(static_cast<uint64_t>(a) * static_cast<uint64_t>(b), 32);
}
uint64_t Fixed40_24Divide(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a << 24) / b; }
uint64_t Fixed44_20Divide(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a << 20) / b; }
uint64_t FixedShiftLeft4(uint64_t a) { return a << 4; }
uint64_t FixedShiftRight4(uint64_t a) { return a >> 4; }
uint64_t Fixed40_24FromInt(uint32_t a) { return static_cast<uint64_t>(a) << 24; }
uint64_t Fixed40_24FromInt64(uint64_t a) { return a << 24; }
uint16_t Fixed8_8FromByte(uint8_t a) { return static_cast<uint16_t>(a << 8); }
uint16_t Fixed8_8FromParts(uint8_t a, uint32_t b, uint32_t c) {
  const uint32_t fraction = c == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(b) * 256) / c);
  return static_cast<uint16_t>((static_cast<uint32_t>(a) << 8) + fraction);
}
uint64_t Fixed16_16Minus(uint64_t a, uint16_t b) { return a - (static_cast<uint64_t>(b) << 16); }
bool Fixed16_16Below(uint64_t a, uint16_t b) {
  if (a >= (uint64_t{1} << 48)) return false;
  return (a >> 16) < b;
}
uint64_t FixedAdd64(uint64_t a, uint64_t b) { return a + b; }

int64_t DecimalToFixed40_24(int32_t mantissa, int32_t power) {
  uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(mantissa));
  if (power > 0) {
    // Each step keeps 40 bits of x x 10, so x is 0 after at most 40 steps.
    for (int32_t i = 0; i < power && x != 0; ++i) x = static_cast<uint64_t>(fpf::ShiftRightSigned(x * 167772160u, 24));
  } else {
    for (int64_t i = 0; i < -static_cast<int64_t>(power) && x != 0; ++i) {
      x = static_cast<uint64_t>(static_cast<int64_t>(x << 24) / int64_t{167772160});
    }
  }
  return static_cast<int64_t>(x);
}

bool UInt64Less(uint64_t a, uint64_t b) {
  const uint32_t ah = static_cast<uint32_t>(a >> 32);
  const uint32_t bh = static_cast<uint32_t>(b >> 32);
  if (ah != bh) return ah < bh;
  return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
}
bool UInt64Greater(uint64_t a, uint64_t b) { return UInt64Less(b, a); }
uint64_t ClampUInt64(uint64_t v, uint64_t lo, uint64_t hi) {
  if (UInt64Less(v, lo)) return lo;
  if (UInt64Greater(v, hi)) return hi;
  return v;
}

// --- MINSTD --------------------------------------------------------------------------

uint32_t MinstdNext(uint32_t& state) {
  const uint32_t h = (state / 44488u) * 3399u;
  const uint32_t l = (state % 44488u) * 48271u;
  state = h < l ? l - h : l - h + 2147483647u;
  return state;
}

uint32_t MinstdDrawInRange(uint32_t& state, uint16_t lo, uint16_t hi) {
  const uint32_t x = MinstdNext(state);
  if (lo == hi) return lo + x;
  return lo + x % (static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
}

// --- Hashes ---------------------------------------------------------------------------

uint32_t WangHash64To32(uint64_t key) {
  key = ~key + (key << 18);
  key ^= key >> 31;
  key *= 21;
  key ^= key >> 11;
  key += key << 6;
  key ^= key >> 22;
  return static_cast<uint32_t>(key);
}

uint32_t WangHashSeed(uint64_t key) {
  const uint32_t h = WangHash64To32(key);
  return h == 0 ? 1 : h;
}

uint32_t JenkinsHash32(uint32_t key) { return HashUInt32(key); }
