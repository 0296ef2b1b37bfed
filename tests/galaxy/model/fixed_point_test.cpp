#include "galaxy/model/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

// --- 20.12 exponential ----------------------------------------------------------

TEST(FixedExpTest, WorkedValues) {
  struct Case {
    uint32_t x;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 4096},              // 1.0
      {4096, 11130},          // e, each series term truncated (exact: 11134)
      {8192, 30256},          // e^2
      {2839, 8192},           // n = 1, r = 0: exactly 2.0
      {53941, 0x80000000u},   // n = 19
      {56779, 0xFFE00000u},   // the largest correct result
      {56780, 0},             // n = 20: low 32 bits of 2^32
      {90848, 0},             // n = 32
      {147627, 0},            // n = 51: still no bits lost in 64
      {147628, 0xFFFFFFFFu},  // n = 52: bits lost in 64
      {181696, 0xFFFFFFFFu},  // n = 64
      {0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    uint32_t result = 12345;
    FixedExp(c.x, result);
    EXPECT_EQ(result, c.expected) << "x = " << c.x;
  }
}

TEST(FixedExpTest, SignedTwelveBitMemberMatchesBelowOverflow) {
  // FixedExp12s shares the algorithm: equal wherever the result fits.
  for (uint32_t x = 0; x <= 56779; x += 97) {
    uint32_t unsignedResult = 0;
    FixedExp(x, unsignedResult);
    EXPECT_EQ(static_cast<uint32_t>(FixedExp12s(static_cast<int32_t>(x))), unsignedResult) << x;
  }
}

// --- Family constants -------------------------------------------------------------

TEST(FixedFamilyConstantsTest, TruncatedLnTwoAndE) {
  struct Case {
    int f;
    uint64_t ln2;
    uint64_t e;
  };
  const Case cases[] = {
      {8, kFixedLn2F8, kFixedEF8},    {12, kFixedLn2F12, kFixedEF12}, {15, kFixedLn2F15, kFixedEF15},
      {18, kFixedLn2F18, kFixedEF18}, {24, kFixedLn2F24, kFixedEF24},
  };
  const long double ln2 = std::log(2.0L);
  const long double e = std::exp(1.0L);
  for (const Case& c : cases) {
    const long double one = std::ldexp(1.0L, c.f);
    EXPECT_EQ(c.ln2, static_cast<uint64_t>(std::floor(ln2 * one))) << c.f;
    EXPECT_EQ(c.e, static_cast<uint64_t>(std::floor(e * one))) << c.f;
  }
  // F = 32: one above the truncated value.
  EXPECT_EQ(kFixedEF32, static_cast<uint64_t>(std::floor(e * std::ldexp(1.0L, 32))) + 1);
  // e in 2.30, rounded.
  EXPECT_EQ(kFixedE2_30, static_cast<uint64_t>(std::llround(e * std::ldexp(1.0L, 30))));
  EXPECT_EQ(kFixedE2_30, 2918732889u);
}

// --- Exponentials -----------------------------------------------------------------

TEST(FixedExpFamilyTest, OneAtZeroAndTwoAtLnTwo) {
  EXPECT_EQ(FixedExp8x16(0), 256);
  EXPECT_EQ(FixedExp8x16(177), 512);
  EXPECT_EQ(FixedExp8(0), 256);
  EXPECT_EQ(FixedExp8(177), 512);
  EXPECT_EQ(FixedExp12s(0), 4096);
  EXPECT_EQ(FixedExp12s(2839), 8192);
  EXPECT_EQ(FixedExp15(0), 32768);
  EXPECT_EQ(FixedExp15(22713), 65536);
  EXPECT_EQ(FixedExp18(0), 262144);
  EXPECT_EQ(FixedExp18(181704), 524288);
  EXPECT_EQ(FixedExp12x64(0), 4096);
  EXPECT_EQ(FixedExp12x64(2839), 8192);
  EXPECT_EQ(FixedExp18x64(0), 262144);
  EXPECT_EQ(FixedExp18x64(181704), 524288);
  EXPECT_EQ(FixedExp24x64(0), 16777216);
  EXPECT_EQ(FixedExp24x64(11629079), 33554432);
  EXPECT_EQ(FixedExp24(0), 16777216u);
  EXPECT_EQ(FixedExp24(11629079), 33554432u);
}

TEST(FixedExpFamilyTest, WorkedValues) {
  EXPECT_EQ(FixedExp8(256), 696);  // the truncated ln 2 leaves a remainder slightly too large
  EXPECT_EQ(FixedExp8(-256), 94);  // 65536 / 696
  EXPECT_EQ(FixedExp12s(4096), 11130);
  EXPECT_EQ(FixedExp12s(8192), 30256);
}

TEST(FixedExpFamilyTest, SaturationAndItsReciprocal) {
  // Integer part at the limit: the saturation value in the member's width; the
  // negative argument gives 0.
  EXPECT_EQ(FixedExp8(64 * 256), -1);  // 0xFFFFFFFF
  EXPECT_EQ(FixedExp8(-64 * 256), 0);
  EXPECT_EQ(FixedExp12s(INT32_MAX), -1);
  EXPECT_EQ(FixedExp12s(INT32_MIN), 0);
  EXPECT_EQ(FixedExp18(100 << 18), -1);
  EXPECT_EQ(FixedExp18(-(100 << 18)), 0);
  EXPECT_EQ(FixedExp24x64(int64_t{70} << 24), INT64_MAX);
  EXPECT_EQ(FixedExp24x64(-(int64_t{70} << 24)), 0);
  EXPECT_EQ(FixedExp24(uint64_t{70} << 24), 0x7FFFFFFFFFFFFFFFu);
  // The 16-bit member: limit 32, saturation 0x7FFFFFFF stored as 0xFFFF.
  EXPECT_EQ(FixedExp8x16(32 * 177), -1);
  EXPECT_EQ(FixedExp8x16(-32 * 177), 0);
  // Arguments whose shift by F would leave 64 bits saturate directly.
  EXPECT_EQ(FixedExp24x64(INT64_MAX), INT64_MAX);
  EXPECT_EQ(FixedExp24x64(INT64_MIN), 0);
  EXPECT_EQ(FixedExp12x64(INT64_MAX), INT64_MAX);
  EXPECT_EQ(FixedExp24(UINT64_MAX), 0x7FFFFFFFFFFFFFFFu);
  // Bits lost in the final shift (sum x 2^63 read as signed).
  EXPECT_EQ(FixedExp12x64(2839 * 51), INT64_MAX);
  EXPECT_EQ(FixedExp12x64(2839 * 50), int64_t{4096} << 50);
}

TEST(FixedExpFamilyTest, AgreesWithTheRealExponential) {
  // Each series term is truncated: the error grows with the result but stays
  // below 0.1% over a wide range.
  for (int64_t x = -(int64_t{10} << 24); x <= (int64_t{20} << 24); x += 1234567) {
    const double exact = std::exp(static_cast<double>(x) / 16777216.0);
    const double got = static_cast<double>(FixedExp24x64(x)) / 16777216.0;
    EXPECT_NEAR(got, exact, exact * 1e-3 + 2.0 / 16777216.0) << x;
  }
  for (int32_t x = -(8 << 12); x <= (8 << 12); x += 37) {
    const double exact = std::exp(x / 4096.0);
    EXPECT_NEAR(FixedExp12s(x) / 4096.0, exact, exact * 3e-3 + 2.0 / 4096.0) << x;
  }
}

// --- Logarithms ---------------------------------------------------------------------

TEST(FixedLogFamilyTest, WorkedValues) {
  EXPECT_EQ(FixedLog18(0x40000), 0);
  EXPECT_EQ(FixedLog18(0x80000), 181700);  // ln 2 would be 181704.3
  EXPECT_EQ(FixedLog8(512), 176);
  EXPECT_EQ(FixedLog8(256), 0);
  EXPECT_EQ(FixedLog12(4096), 0);
  EXPECT_EQ(FixedLog24x64(16777216), 0);
  EXPECT_EQ(FixedLog32x64s(int64_t{1} << 32), 0);
}

TEST(FixedLogFamilyTest, ZeroAndNegativeArgumentsAnswerTheMostNegativeValue) {
  // A zero argument would never leave the reduction loop.
  EXPECT_EQ(FixedLog8(0), INT16_MIN);
  EXPECT_EQ(FixedLog12(0), INT32_MIN);
  EXPECT_EQ(FixedLog15(0), INT32_MIN);
  EXPECT_EQ(FixedLog18(0), INT32_MIN);
  EXPECT_EQ(FixedLog12x64(0), INT64_MIN);
  EXPECT_EQ(FixedLog18x64(0), INT64_MIN);
  EXPECT_EQ(FixedLog24x64(0), INT64_MIN);
  EXPECT_EQ(FixedLog18x64s(0), INT64_MIN);
  EXPECT_EQ(FixedLog24x64s(-5), INT64_MIN);
  EXPECT_EQ(FixedLog32x64s(INT64_MIN), INT64_MIN);
}

TEST(FixedLogFamilyTest, AgreesWithTheRealLogarithm) {
  // Arguments below one are multiplied by e with truncation: the error grows
  // as about 1.6 units over the argument, hence the 2 / x term.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Arguments from about 2^-20 to 2^30 in 24-bit fixed point.
    const uint64_t x = (random() >> (14 + random() % 40)) | 1;
    const double exact = std::log(static_cast<double>(x) / 16777216.0);
    EXPECT_NEAR(static_cast<double>(FixedLog24x64(x)) / 16777216.0, exact, 2e-6 + 2.0 / static_cast<double>(x)) << x;
    EXPECT_EQ(FixedLog24x64s(static_cast<int64_t>(x)), FixedLog24x64(x));
  }
  for (uint32_t x = 1; x < 2000000; x += 997) {
    EXPECT_NEAR(FixedLog12(x) / 4096.0, std::log(x / 4096.0), 4e-3 + 2.0 / x) << x;
    EXPECT_NEAR(FixedLog18(x) / 262144.0, std::log(x / 262144.0), 1e-4 + 2.0 / x) << x;
  }
  for (uint32_t x = 1; x <= 0xFFFF; x += 13) {
    EXPECT_NEAR(FixedLog8(static_cast<uint16_t>(x)) / 256.0, std::log(x / 256.0), 0.03 + 2.0 / x) << x;
  }
  // 32 fraction bits, whose intermediates need more than 64 bits.
  for (int i = 0; i < 500; ++i) {
    const int64_t x = static_cast<int64_t>(random() >> (1 + random() % 50)) | 1;
    const double exact = std::log(std::ldexp(static_cast<double>(x), -32));
    EXPECT_NEAR(std::ldexp(static_cast<double>(FixedLog32x64s(x)), -32), exact, 1e-8 + 2.0 / static_cast<double>(x))
        << x;
  }
}

TEST(FixedLogFamilyTest, LargeSixtyFourBitArgumentsKeepTheirTopBits) {
  // 2^40 in 24-bit fixed point is 65536: ln = 11.09.
  EXPECT_NEAR(static_cast<double>(FixedLog24x64(uint64_t{1} << 40)) / 16777216.0, std::log(65536.0), 1e-5);
  EXPECT_NEAR(static_cast<double>(FixedLog12x64(UINT64_MAX)) / 4096.0, std::log(std::ldexp(1.0, 52)), 5e-3);
}

// --- Wide intermediates against the plain 64-bit forms ----------------------------

// The logarithm with every product and shifted dividend formed in plain 64
// bits, as the family is defined; `overflow` tells whether any of them lost
// bits. Where nothing overflows, the members must give these results bit for
// bit: their wider intermediates only mend the arguments where this form
// breaks.
struct PlainLog {
  int64_t value = 0;
  bool overflow = false;
};

template <int F>
PlainLog PlainLogModel(uint64_t x, uint64_t eThreshold) {
  constexpr uint64_t one = uint64_t{1} << F;
  constexpr uint64_t e2_30 = 0xADF85459u;  // e in 2.30
  PlainLog out;
  const auto product = [&out](uint64_t a, uint64_t b) {
    uint64_t p = 0;
    if (__builtin_mul_overflow(a, b, &p)) out.overflow = true;
    return p;
  };
  const auto shifted = [&out](uint64_t a, int s) {
    if (a > (UINT64_MAX >> s)) out.overflow = true;
    return a << s;
  };
  int64_t k = 0;
  while (x < one) {
    x = product(x, e2_30) >> 30;
    --k;
  }
  while (x > eThreshold) {
    x = shifted(x, 30) / e2_30;
    ++k;
  }
  // Past an overflow the series need not end in any useful time.
  if (out.overflow) return out;
  const uint64_t t = shifted(x - one, F) / (x + one);
  const uint64_t t2 = product(t, t) >> F;
  if (out.overflow) return out;
  uint64_t sum = 0;
  uint64_t w = t;
  uint64_t i = one;
  for (;;) {
    const uint64_t q = shifted(w, F) / i;
    sum += q;
    w = product(w, t2) >> F;
    i += 2 * one;
    if (q < 2 || out.overflow) break;
  }
  out.value = static_cast<int64_t>(static_cast<uint64_t>(k) * one + 2 * sum);
  return out;
}

struct WideLogMember {
  const char* name;
  int fractionBits;
  int64_t (*member)(uint64_t x);
  PlainLog (*model)(uint64_t x);
  // The closed ranges of arguments where the plain form does not overflow,
  // and the arguments just outside them, where it does.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::vector<uint64_t> justOutside;
};

// The plain form overflows first in x << 30 of the reduction by e, from
// 2^34 on. With 32 fraction bits (x - one) << 32 overflows as well once the
// reduced argument reaches 2.0: arguments from 2.0 up to the reduction
// threshold e, and arguments below 1.0 whose multiplications by e end there
// (one band for each number of multiplications).
std::vector<WideLogMember> WideLogMembers() {
  constexpr uint64_t kReductionLimit = (uint64_t{1} << 34) - 1;
  const std::vector<std::pair<uint64_t, uint64_t>> kLog32Ranges = {{1u, 2u},
                                                                   {4u, 6u},
                                                                   {10u, 18u},
                                                                   {25u, 48u},
                                                                   {66u, 131u},
                                                                   {179u, 356u},
                                                                   {484u, 967u},
                                                                   {1315u, 2628u},
                                                                   {3572u, 7143u},
                                                                   {9709u, 19416u},
                                                                   {26390u, 52778u},
                                                                   {71734u, 143466u},
                                                                   {194992u, 389982u},
                                                                   {530042u, 1060082u},
                                                                   {1440802u, 2881602u},
                                                                   {3916504u, 7833006u},
                                                                   {10646160u, 21292319u},
                                                                   {28939263u, 57878524u},
                                                                   {78665071u, 157330140u},
                                                                   {213833831u, 427667661u},
                                                                   {581260616u, 1162521231u},
                                                                   {1580030169u, 3160060337u},
                                                                   {uint64_t{1} << 32, (uint64_t{2} << 32) - 1},
                                                                   {kFixedEF32 + 1, kReductionLimit}};
  const std::vector<uint64_t> kLog32JustOutside = {3u,          7u,
                                                   9u,          19u,
                                                   24u,         49u,
                                                   65u,         132u,
                                                   178u,        357u,
                                                   483u,        968u,
                                                   1314u,       2629u,
                                                   3571u,       7144u,
                                                   9708u,       19417u,
                                                   26389u,      52779u,
                                                   71733u,      143467u,
                                                   194991u,     389983u,
                                                   530041u,     1060083u,
                                                   1440801u,    2881603u,
                                                   3916503u,    7833007u,
                                                   10646159u,   21292320u,
                                                   28939262u,   57878525u,
                                                   78665070u,   157330141u,
                                                   213833830u,  427667662u,
                                                   581260615u,  1162521232u,
                                                   1580030168u, 3160060338u,
                                                   4294967295u, uint64_t{2} << 32,
                                                   kFixedEF32,  kReductionLimit + 1};
  const std::vector<std::pair<uint64_t, uint64_t>> whole = {{1, kReductionLimit}};
  return {
      {"FixedLog12x64",
       12,
       [](uint64_t x) { return FixedLog12x64(x); },
       [](uint64_t x) { return PlainLogModel<12>(x, kFixedEF12); },
       whole,
       {kReductionLimit + 1}},
      {"FixedLog18x64",
       18,
       [](uint64_t x) { return FixedLog18x64(x); },
       [](uint64_t x) { return PlainLogModel<18>(x, kFixedEF18); },
       whole,
       {kReductionLimit + 1}},
      {"FixedLog24x64",
       24,
       [](uint64_t x) { return FixedLog24x64(x); },
       [](uint64_t x) { return PlainLogModel<24>(x, kFixedEF24); },
       whole,
       {kReductionLimit + 1}},
      {"FixedLog18x64s",
       18,
       [](uint64_t x) { return FixedLog18x64s(static_cast<int64_t>(x)); },
       [](uint64_t x) { return PlainLogModel<18>(x, kFixedEF18); },
       whole,
       {kReductionLimit + 1}},
      {"FixedLog24x64s",
       24,
       [](uint64_t x) { return FixedLog24x64s(static_cast<int64_t>(x)); },
       [](uint64_t x) { return PlainLogModel<24>(x, kFixedEF24); },
       whole,
       {kReductionLimit + 1}},
      {"FixedLog32x64s", 32, [](uint64_t x) { return FixedLog32x64s(static_cast<int64_t>(x)); },
       [](uint64_t x) { return PlainLogModel<32>(x, kFixedEF32); }, kLog32Ranges, kLog32JustOutside},
  };
}

// Arguments of one range: its edges and their neighbours, the edges of the
// member's own reductions that fall inside, every power of two and 2000
// log-uniform draws.
std::vector<uint64_t> ArgumentsIn(uint64_t lo, uint64_t hi, int fractionBits, uint64_t eThreshold) {
  const uint64_t one = uint64_t{1} << fractionBits;
  std::vector<uint64_t> xs = {lo,  lo + 1,  hi - 1,         hi,         one - 1,
                              one, one + 1, eThreshold - 1, eThreshold, eThreshold + 1};
  for (int b = 0; b < 64; ++b) {
    xs.push_back(uint64_t{1} << b);
    xs.push_back((uint64_t{1} << b) - 1);
  }
  std::mt19937_64 random(static_cast<uint64_t>(fractionBits) * 1000003u + lo);
  const double span = std::log2(static_cast<double>(hi)) - std::log2(static_cast<double>(lo));
  for (int i = 0; i < 2000; ++i) {
    const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
    xs.push_back(static_cast<uint64_t>(std::exp2(std::log2(static_cast<double>(lo)) + u * span)));
  }
  std::vector<uint64_t> inside;
  for (uint64_t x : xs) {
    if (x >= lo && x <= hi) inside.push_back(x);
  }
  return inside;
}

uint64_t ReductionThreshold(int fractionBits) {
  switch (fractionBits) {
    case 12:
      return kFixedEF12;
    case 18:
      return kFixedEF18;
    case 24:
      return kFixedEF24;
    default:
      return kFixedEF32;
  }
}

TEST(FixedLogFamilyTest, WideIntermediatesMatchThePlainFormWhereverItDoesNotOverflow) {
  for (const WideLogMember& m : WideLogMembers()) {
    SCOPED_TRACE(m.name);
    for (const auto& [lo, hi] : m.ranges) {
      for (uint64_t x : ArgumentsIn(lo, hi, m.fractionBits, ReductionThreshold(m.fractionBits))) {
        const PlainLog plain = m.model(x);
        ASSERT_FALSE(plain.overflow) << "inside the range: " << x;
        ASSERT_EQ(m.member(x), plain.value) << x;
      }
    }
    // The ranges are exact: the plain form breaks right outside them (and
    // there the members keep the right logarithm instead).
    for (uint64_t x : m.justOutside) {
      EXPECT_TRUE(m.model(x).overflow) << x;
      const double exact = std::log(std::ldexp(static_cast<double>(x), -m.fractionBits));
      EXPECT_NEAR(std::ldexp(static_cast<double>(m.member(x)), -m.fractionBits), exact,
                  1e-3 + 2.0 / static_cast<double>(x))
          << x;
    }
  }
}

// The powers reach the wide intermediates only through their logarithm:
// with the plain logarithm in its place they agree bit for bit on the same
// ranges, whatever the exponent.
TEST(FixedPowFamilyTest, WideIntermediatesMatchThePlainFormWhereverItDoesNotOverflow) {
  struct PowMember {
    const char* name;
    int fractionBits;
    int64_t (*member)(int64_t x, int64_t y);
    PlainLog (*log)(uint64_t x);
    int64_t (*exp)(int64_t x);
  };
  const PowMember members[] = {
      {"FixedPow12x64", 12, FixedPow12x64, [](uint64_t x) { return PlainLogModel<12>(x, kFixedEF12); }, FixedExp12x64},
      {"FixedPow18x64", 18, FixedPow18x64, [](uint64_t x) { return PlainLogModel<18>(x, kFixedEF18); }, FixedExp18x64},
      {"FixedPow24x64", 24, FixedPow24x64, [](uint64_t x) { return PlainLogModel<24>(x, kFixedEF24); }, FixedExp24x64},
      {"FixedPow24x64s", 24, FixedPow24x64s, [](uint64_t x) { return PlainLogModel<24>(x, kFixedEF24); },
       FixedExp24x64},
  };
  constexpr uint64_t kReductionLimit = (uint64_t{1} << 34) - 1;
  for (const PowMember& m : members) {
    SCOPED_TRACE(m.name);
    const int64_t one = int64_t{1} << m.fractionBits;
    const int64_t ys[] = {one, -one, one / 2, 3 * one, -one / 3, 7};
    for (uint64_t x : ArgumentsIn(1, kReductionLimit, m.fractionBits, ReductionThreshold(m.fractionBits))) {
      for (int64_t y : ys) {
        int64_t expected = one;
        if (static_cast<int64_t>(x) != one) {
          const PlainLog l = m.log(x);
          ASSERT_FALSE(l.overflow) << x;
          const uint64_t product = static_cast<uint64_t>(y) * static_cast<uint64_t>(l.value);
          expected = m.exp(static_cast<int64_t>(product) >> m.fractionBits);
        }
        ASSERT_EQ(m.member(static_cast<int64_t>(x), y), expected) << x << " ^ " << y;
      }
    }
  }
}

TEST(FixedExpLogTest, ExponentialUndoesLogarithm) {
  // exp(log x) returns x within 0.01% (24 bits) or 0.5% (12 bits) over
  // several decades.
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) {
    const int64_t x = (int64_t{1} << 14) + static_cast<int64_t>(random() % (uint32_t{1} << 31));
    const int64_t back = FixedExp24x64(FixedLog24x64(static_cast<uint64_t>(x)));
    EXPECT_NEAR(static_cast<double>(back), static_cast<double>(x), static_cast<double>(x) * 1e-4 + 2) << x;
  }
  for (int32_t x = 64; x < (1 << 24); x += 4099) {
    const int32_t back = FixedExp12s(FixedLog12(static_cast<uint32_t>(x)));
    EXPECT_NEAR(back, x, x * 5e-3 + 2) << x;
  }
}

// --- Powers ---------------------------------------------------------------------------

TEST(FixedPowFamilyTest, SpecialOperands) {
  const int32_t one = 1 << 18;
  for (int32_t y : {0, 1, one, -one, 0x28000, 12345678}) {
    EXPECT_EQ(FixedPow18(one, y), one) << y;
  }
  for (int32_t x : {1, one / 3, one, 5 * one}) EXPECT_EQ(FixedPow18(x, 0), one) << x;
  for (int32_t y : {1, one, -one, 0xA0000}) EXPECT_EQ(FixedPow18(0, y), 0) << y;
  EXPECT_EQ(FixedPow8x16(256, 85), 256);
  EXPECT_EQ(FixedPow8x16(0, 85), 0);
  EXPECT_EQ(FixedPow8x16(300, 0), 256);
  EXPECT_EQ(FixedPow24x64(int64_t{1} << 24, 99), int64_t{1} << 24);
  EXPECT_EQ(FixedPow24x64s(0, 99), 0);
}

TEST(FixedPowFamilyTest, AgreesWithTheRealPower) {
  struct Case {
    double x;
    double y;
  };
  const Case cases[] = {{2.0, 0.5}, {10.0, 1.0 / 3.0}, {0.25, 2.5}, {3.0, 1.7}, {7.5, -0.625}, {0.6, -2.5}};
  for (const Case& c : cases) {
    const double exact = std::pow(c.x, c.y);
    const auto fixed = [](double v, int f) { return static_cast<int64_t>(std::llround(std::ldexp(v, f))); };
    EXPECT_NEAR(FixedPow18(fixed(c.x, 18), fixed(c.y, 18)) / 262144.0, exact, exact * 2e-4) << c.x << "^" << c.y;
    EXPECT_NEAR(FixedPow15(fixed(c.x, 15), fixed(c.y, 15)) / 32768.0, exact, exact * 1e-3) << c.x << "^" << c.y;
    EXPECT_NEAR(FixedPow12(fixed(c.x, 12), fixed(c.y, 12)) / 4096.0, exact, exact * 5e-3 + 2.0 / 4096)
        << c.x << "^" << c.y;
    EXPECT_NEAR(static_cast<double>(FixedPow24x64(fixed(c.x, 24), fixed(c.y, 24))) / 16777216.0, exact, exact * 1e-5);
    EXPECT_NEAR(static_cast<double>(FixedPow24x64s(fixed(c.x, 24), fixed(c.y, 24))) / 16777216.0, exact, exact * 1e-5);
    EXPECT_NEAR(static_cast<double>(FixedPow18x64(fixed(c.x, 18), fixed(c.y, 18))) / 262144.0, exact, exact * 2e-4);
    EXPECT_NEAR(static_cast<double>(FixedPow12x64(fixed(c.x, 12), fixed(c.y, 12))) / 4096.0, exact,
                exact * 5e-3 + 2.0 / 4096);
  }
  // 2^(1/3) in 8.8: the 16-bit product 85 x 176 still fits.
  EXPECT_NEAR(FixedPow8x16(512, 85) / 256.0, std::cbrt(2.0), 0.02);
}

TEST(FixedPowFamilyTest, SixteenBitMemberFormsItsProductInSixteenBits) {
  // 85 x FixedLog8(0xFF00) = 85 x 1416 = 120360 wraps in 16 bits to -10712;
  // >> 8 is -42, so the result is e^(-42/256), not e^(470/256).
  ASSERT_EQ(FixedLog8(0xFF00), 1416);
  EXPECT_EQ(FixedPow8x16(static_cast<int16_t>(0xFF00), 85), FixedExp8x16(-42));
}

// --- Square roots -------------------------------------------------------------------------

TEST(FixedSqrtTest, FloorOfTheExactRoot) {
  EXPECT_EQ(FixedSqrt12(0), 0u);
  EXPECT_EQ(FixedSqrt12(4096), 4096u);
  EXPECT_EQ(FixedSqrt12(4 * 4096), 8192u);
  EXPECT_EQ(FixedSqrt15(2 * 32768), 46340u);  // sqrt 2 = 1.41421 -> 46340.95
  EXPECT_EQ(FixedSqrt15(32768), 32768u);
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t x = random();
    for (int f : {12, 15}) {
      const uint64_t value = static_cast<uint64_t>(x) << f;
      const uint64_t r = f == 12 ? FixedSqrt12(x) : FixedSqrt15(x);
      EXPECT_LE(r * r, value) << x;
      EXPECT_GT((r + 1) * (r + 1), value) << x;
    }
  }
}

// --- Signed 8.24 kernels ---------------------------------------------------------------------

TEST(Fixed24KernelsTest, Cosine) {
  EXPECT_EQ(Fixed24Cos(0), 16777216);
  EXPECT_EQ(Fixed24Cos(16777216), 9064357);     // 0.54027778
  EXPECT_EQ(Fixed24Cos(52707179), -20322569);   // about -1.2113 near pi
  EXPECT_EQ(Fixed24Cos(-67108864), -33924608);  // -4.0 is not folded
  // Folded from above only: 2 pi + 1.0 gives the same as 1.0.
  EXPECT_EQ(Fixed24Cos(105414360 + 16777216), 9064357);
}

TEST(Fixed24KernelsTest, ExponentialAndLogarithm) {
  EXPECT_EQ(Fixed24Exp(0), 16777216);
  EXPECT_EQ(Fixed24Exp(16777216), 45605198);
  EXPECT_EQ(Fixed24Exp(-16777216), 6171993);
  EXPECT_LT(Fixed24Exp(5 * 16777216), 0);  // e^5 does not fit 8.24
  EXPECT_EQ(Fixed24Ln(16777216), 0);
  EXPECT_EQ(Fixed24Ln(167772160), 38630964);
  EXPECT_NEAR(Fixed24Ln(8388608) / 16777216.0, -0.6931474, 1e-7);
  // Zero and negative arguments end at once with the most negative value.
  EXPECT_EQ(Fixed24Ln(0), INT32_MIN);
  EXPECT_EQ(Fixed24Ln(-16777216), INT32_MIN);
  // The same functions as the 24-bit family members.
  for (int32_t x = -(4 << 24); x < (4 << 24); x += 777777) {
    EXPECT_EQ(Fixed24Exp(x), static_cast<int32_t>(FixedExp24x64(x))) << x;
  }
  for (int32_t x = 1; x < INT32_MAX - 5555555; x += 5555555) {
    EXPECT_EQ(Fixed24Ln(x), static_cast<int32_t>(FixedLog24x64s(x))) << x;
  }
}

// --- Fast kernels against their plain forms -------------------------------------
// The generator's 8.24 root, exponential and logarithm take shortcuts (a
// hardware root corrected to the floor, multiply-and-shift quotients in the
// series); every operand must give the plain form's bits. The CI run checks
// 2,000,000 operands per kernel; FIXED24_EQUIVALENCE_OPERANDS sets another
// count for a run by hand (10^8 and more).

uint64_t EquivalenceOperands() {
  const char* text = std::getenv("FIXED24_EQUIVALENCE_OPERANDS");
  if (text != nullptr) {
    const unsigned long long n = std::strtoull(text, nullptr, 10);
    if (n > 0) return n;
  }
  return 2000000;
}

// Operands over every magnitude: a random bit width, random bits below it
// and a random sign, so small values and the series' long tails are as
// likely as the saturating ones.
class OperandSource {
 public:
  explicit OperandSource(uint64_t seed) : random_(seed) {}
  int32_t Next() {
    const uint64_t bits = random_();
    const unsigned width = static_cast<unsigned>(bits % 32);
    const uint32_t magnitude = static_cast<uint32_t>(bits >> 32) & ((uint32_t{1} << width) - 1u) & 0x7FFFFFFFu;
    const int32_t value = static_cast<int32_t>(magnitude | (width == 31 ? 0u : (uint32_t{1} << width) >> 1));
    return ((bits >> 5) & 1u) != 0 ? -value : value;
  }

 private:
  std::mt19937_64 random_;
};

// Edge operands: around every power of two and every perfect square of the
// root's range, the ends of int32, and the exponential's saturation edges.
std::vector<int32_t> EdgeOperands() {
  std::vector<int32_t> edges = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int b = 0; b < 31; ++b) {
    for (int32_t d = -2; d <= 2; ++d) {
      const int64_t v = (int64_t{1} << b) + d;
      if (v >= INT32_MIN && v <= INT32_MAX) {
        edges.push_back(static_cast<int32_t>(v));
        edges.push_back(static_cast<int32_t>(-v));
      }
    }
  }
  // x << 24 a perfect square k^2 exactly when x = (k / 2^12)^2; probe the
  // squares of the 8.24 values near the top of every power of two.
  for (uint64_t k = 1; k * k < (uint64_t{1} << 55); k = k * 3 / 2 + 1) {
    const uint64_t square = k * k;
    for (int64_t d = -1; d <= 1; ++d) {
      const int64_t x = static_cast<int64_t>(square >> 24) + d;
      if (x >= 0 && x <= INT32_MAX) edges.push_back(static_cast<int32_t>(x));
    }
  }
  for (int32_t x = 743000000; x < 745000000; x += 997) edges.push_back(x);  // near 44.3 (n = 64)
  return edges;
}

TEST(Fixed24FastKernelsTest, MatchThePlainFormsOnEveryOperand) {
  std::vector<int32_t> operands = EdgeOperands();
  const uint64_t count = EquivalenceOperands();
  OperandSource source(0x5EED0F24u);
  uint64_t mismatches = 0;
  auto check = [&](int32_t x) {
    const int32_t root = Fixed24Sqrt(x), rootPlain = Fixed24SqrtBitwise(x);
    const int32_t e = Fixed24Exp(x), ePlain = static_cast<int32_t>(FixedExp24x64(x));
    const int32_t l = Fixed24Ln(x), lPlain = x <= 0 ? INT32_MIN : static_cast<int32_t>(FixedLog24x64s(x));
    if (root != rootPlain || e != ePlain || l != lPlain) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << "x=" << x << " sqrt " << root << "/" << rootPlain << " exp " << e << "/" << ePlain << " ln "
                      << l << "/" << lPlain;
      }
    }
  };
  for (int32_t x : operands) check(x);
  for (uint64_t i = 0; i < count; ++i) check(source.Next());
  EXPECT_EQ(mismatches, 0u);
}

// The whole root range by hand: FIXED24_SQRT_EXHAUSTIVE=1.
TEST(Fixed24FastKernelsTest, RootMatchesOverTheWholeRangeWhenAsked) {
  if (std::getenv("FIXED24_SQRT_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set FIXED24_SQRT_EXHAUSTIVE=1";
  uint64_t mismatches = 0;
  for (int64_t x = 0; x <= INT32_MAX; ++x) {
    if (Fixed24Sqrt(static_cast<int32_t>(x)) != Fixed24SqrtBitwise(static_cast<int32_t>(x)) && ++mismatches <= 10) {
      ADD_FAILURE() << "x=" << x;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(Fixed24KernelsTest, PowerAndSquareRoot) {
  EXPECT_EQ(Fixed24Pow(0, 16777216), 0);
  EXPECT_EQ(Fixed24Pow(0, -5), 0);
  EXPECT_EQ(Fixed24Pow(12345678, 0), 16777216);
  EXPECT_EQ(Fixed24Pow(0, 0), 16777216);
  EXPECT_EQ(Fixed24Pow(16777216, 5592405), 16777216);
  EXPECT_NEAR(Fixed24Pow(167772160, 5592405) / 16777216.0, 2.1544343, 1e-7);
  EXPECT_EQ(Fixed24Sqrt(-1), 0);
  EXPECT_EQ(Fixed24Sqrt(0), 0);
  EXPECT_EQ(Fixed24Sqrt(2 * 16777216), 23726566);
  EXPECT_EQ(Fixed24Sqrt(INT32_MAX), 189812531);  // floor(sqrt((2^31 - 1) x 2^24))
}

TEST(Fixed24KernelsTest, PowerWithItsLogarithmGivenMatchesThePower) {
  // The generator's powers take ln 10 as this constant instead of forming it.
  EXPECT_EQ(Fixed24Ln(167772160), 38630964);
  const int32_t bases[] = {0, -5, 16777216, 167772160, 45605196, 1, 12345678, INT32_MAX};
  const int32_t powers[] = {0, 1, -1, 5592405, -16777216, 16777216 * 3 + 7, INT32_MIN, INT32_MAX};
  for (int32_t x : bases) {
    for (int32_t y : powers) EXPECT_EQ(Fixed24PowGivenLn(x, Fixed24Ln(x), y), Fixed24Pow(x, y)) << x << " ^ " << y;
  }
  std::mt19937 random(2024);
  for (int i = 0; i < 20000; ++i) {
    const int32_t x = static_cast<int32_t>(random() % 167772160u) + 1;
    const int32_t y = static_cast<int32_t>(random());
    ASSERT_EQ(Fixed24PowGivenLn(x, Fixed24Ln(x), y), Fixed24Pow(x, y)) << x << " ^ " << y;
  }
}

TEST(Fixed64Test, RatioAndProduct) {
  EXPECT_EQ(Fixed64::FromRatio(1, 2), 8388608);
  EXPECT_EQ(Fixed64::FromRatio(-1, 3), -5592405);  // truncated toward zero
  EXPECT_EQ(Fixed64::FromRatio(7, 0), 0);          // a zero denominator answers 0
  EXPECT_EQ(Fixed64::FromRatio(int64_t{1} << 39, -1), INT64_MIN);
  EXPECT_EQ(Fixed64::Multiply(int64_t{3} << 24, int64_t{5} << 23), int64_t{15} << 23);
  EXPECT_EQ(Fixed64::Multiply(-1, 1), -1);  // floor
}

// --- Helpers ------------------------------------------------------------------------------

TEST(FixedHelpersTest, ArithmeticForms) {
  EXPECT_EQ(Fixed27_5Multiply(3 << 5, 5 << 5), 15u << 5);
  EXPECT_EQ(Fixed27_5Multiply(0xFFFFFFFFu, 0xFFFFFFFFu), static_cast<uint32_t>(0xFFFFFFFE00000001ull >> 5));
  EXPECT_EQ(Fixed27_5Subtract(1, 2), 0xFFFFFFFFu);
  EXPECT_TRUE(Fixed27_5Less(1, 2));
  EXPECT_FALSE(Fixed27_5Less(0xFFFFFFFFu, 2));
  EXPECT_EQ(Fixed27_5Divide(1 << 5, 3 << 5), 10u);  // 1/3 in 27.5
  EXPECT_EQ(Fixed27_5Divide(0xFFFFFFFFu, 1), static_cast<uint32_t>(0xFFFFFFFFull << 5));
  EXPECT_EQ(Fixed27_5Divide(5, 0), 0u);
  EXPECT_EQ(Fixed27_5FromInt(7), 224u);
  EXPECT_EQ(Fixed46_18Multiply(uint64_t{3} << 18, uint64_t{1} << 17), uint64_t{3} << 17);
  EXPECT_EQ(Fixed32_32Multiply(-(int64_t{1} << 32), int64_t{5} << 20), -(int64_t{5} << 20));
  EXPECT_EQ(Fixed32_32Multiply(-1, 1), -1);
  EXPECT_EQ(Fixed40_24Divide(1, 4), uint64_t{1} << 22);
  EXPECT_EQ(Fixed40_24Divide(1, 0), 0u);
  EXPECT_EQ(Fixed44_20Divide(3, 2), uint64_t{3} << 19);
  EXPECT_EQ(Fixed44_20Divide(3, 0), 0u);
  EXPECT_EQ(FixedShiftLeft4(0xF000000000000001ull), 0x10u);
  EXPECT_EQ(FixedShiftRight4(0x8000000000000000ull), 0x0800000000000000ull);
  EXPECT_EQ(Fixed40_24FromInt(0xFFFFFFFFu), 0xFFFFFFFFull << 24);
  EXPECT_EQ(Fixed40_24FromInt64(uint64_t{1} << 40), 0u);
  EXPECT_EQ(Fixed8_8FromByte(200), 51200u);
  EXPECT_EQ(Fixed8_8FromParts(3, 1, 4), 3 * 256 + 64);
  EXPECT_EQ(Fixed8_8FromParts(3, 1, 0), 3 * 256);
  EXPECT_EQ(Fixed16_16Minus(0x50000, 2), 0x30000u);
  EXPECT_TRUE(Fixed16_16Below(0x1FFFF, 2));
  EXPECT_FALSE(Fixed16_16Below(0x20000, 2));
  EXPECT_FALSE(Fixed16_16Below(uint64_t{1} << 48, 0xFFFF));
  EXPECT_EQ(FixedAdd64(UINT64_MAX, 2), 1u);
}

TEST(FixedHelpersTest, DecimalTo40_24) {
  EXPECT_EQ(DecimalToFixed40_24(16777216, 0), 16777216);
  EXPECT_EQ(DecimalToFixed40_24(16777216, 3), int64_t{1000} << 24);
  EXPECT_EQ(DecimalToFixed40_24(25165824, -1), 2516582);  // 0.15 truncated
  EXPECT_EQ(DecimalToFixed40_24(-25165824, 2), -(int64_t{150} << 24));
  EXPECT_EQ(DecimalToFixed40_24(16777216, -12), 0);
  // 10^15 x 2^24 does not fit: the steps keep their low bits.
  int64_t x = 16777216;
  for (int i = 0; i < 15; ++i) {
    x = static_cast<int64_t>(static_cast<uint64_t>(x) * 167772160u) >> 24;
  }
  EXPECT_EQ(DecimalToFixed40_24(16777216, 15), x);
  EXPECT_EQ(DecimalToFixed40_24(16777216, 1000000), 0);
}

TEST(FixedHelpersTest, UnsignedComparisonsAndClamp) {
  EXPECT_TRUE(UInt64Less(0x00000001FFFFFFFFull, 0x0000000200000000ull));
  EXPECT_FALSE(UInt64Less(0x0000000200000000ull, 0x00000001FFFFFFFFull));
  EXPECT_TRUE(UInt64Less(0x0000000500000001ull, 0x0000000500000002ull));
  EXPECT_FALSE(UInt64Less(7, 7));
  EXPECT_TRUE(UInt64Greater(UINT64_MAX, 0));
  EXPECT_FALSE(UInt64Greater(7, 7));
  EXPECT_EQ(ClampUInt64(1, 5, 10), 5u);
  EXPECT_EQ(ClampUInt64(11, 5, 10), 10u);
  EXPECT_EQ(ClampUInt64(7, 5, 10), 7u);
  EXPECT_EQ(ClampUInt64(5, 5, 10), 5u);
  EXPECT_EQ(ClampUInt64(10, 5, 10), 10u);
}

// --- MINSTD -------------------------------------------------------------------------------

TEST(MinstdTest, StepFromKnownStates) {
  uint32_t state = 1;
  EXPECT_EQ(MinstdNext(state), 48271u);
  EXPECT_EQ(state, 48271u);
  state = 2147483646;
  EXPECT_EQ(MinstdNext(state), 2147435376u);
}

TEST(MinstdTest, MatchesTheStandardMinimalStandardGenerator) {
  for (uint32_t seed : {1u, 2u, 12345u, 2147483646u, 987654321u}) {
    std::minstd_rand reference(seed);
    uint32_t state = seed;
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(MinstdNext(state), reference()) << seed << " step " << i;
  }
  // The standard's check value: the 10000th number from seed 1.
  uint32_t state = 1;
  for (int i = 0; i < 10000; ++i) MinstdNext(state);
  EXPECT_EQ(state, 399268537u);
}

TEST(MinstdTest, DrawInRange) {
  uint32_t state = 1;
  EXPECT_EQ(MinstdDrawInRange(state, 0, 100), 71u);
  EXPECT_EQ(state, 48271u);
  // lo = hi: no remainder is taken.
  state = 1;
  EXPECT_EQ(MinstdDrawInRange(state, 7, 7), 7u + 48271u);
  state = 1;
  EXPECT_EQ(MinstdDrawInRange(state, 1000, 1100), 1071u);
}

// --- Hashes ------------------------------------------------------------------------------

TEST(GalaxyHashTest, WangSixtyFourToThirtyTwo) {
  struct Case {
    uint64_t key;
    uint32_t hash;
  };
  const Case cases[] = {
      {0, 720020139u},
      {1, 357654460u},
      {0x123456789ABCDEF0ull, 39739685u},
      {0xFFFFFFFFFFFFFFFFull, 532412650u},
      {0x57BED22F9274AC2Aull, 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(WangHash64To32(c.key), c.hash) << std::hex << c.key;
  // As a seed a zero hash becomes 1.
  EXPECT_EQ(WangHashSeed(0x57BED22F9274AC2Aull), 1u);
  EXPECT_EQ(WangHashSeed(1), 357654460u);
}

TEST(GalaxyHashTest, JenkinsMixInItsShiftAndAddForm) {
  std::mt19937 random(5);
  for (int i = 0; i < 1000; ++i) {
    uint32_t s = random();
    const uint32_t key = s;
    s += s << 12;
    s ^= s >> 22;
    s += s << 4;
    s ^= s >> 9;
    s += s << 10;
    s ^= s >> 2;
    s += s << 7;
    s ^= s >> 12;
    EXPECT_EQ(JenkinsHash32(key), s) << key;
  }
}

}  // namespace
