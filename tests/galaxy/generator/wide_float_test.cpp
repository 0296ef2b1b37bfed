#include "galaxy/generator/wide_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/wide_float_powers.h"
#include "galaxy/model/fixed_point.h"

// Printed as {mantissa, exponent} in failure messages.
static std::ostream& operator<<(std::ostream& out, const WideFloat& v) {
  return out << "{" << v.mantissa << ", " << v.exponent << "}";
}

namespace {

using W = WideFloat;

::testing::AssertionResult SameBits(const W& got, const W& expected) {
  if (got.mantissa == expected.mantissa && got.exponent == expected.exponent) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", expected " << expected;
}

double ToDouble(const W& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

W Lit(int64_t n, int32_t k) { return W::FromInt64(n, k); }

// --- Normalisation -----------------------------------------------------------------

TEST(WideFloatNormaliseTest, WorkedValues) {
  struct Case {
    W in;
    W out;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{0, 17}, {0, 0}},                  // zero with any exponent
      {{167772160, 3}, {16777216, 4}},    // 10.0 -> 1.0, exponent + 1
      {{-167772160, 3}, {-16777216, 4}},  // -10.0 -> -1.0
      {{-16777216, 5}, {-16777216, 5}},   // -1.0 stays
      {{1, 0}, {100000000, -8}},          // eight exact multiplications by 10
      {{1677721600, 0}, {16777216, 2}},   // 100.0
      {{INT32_MIN, 0}, {-21474836, 2}},   // -128.0, each division truncated
      {{INT32_MAX, 0}, {21474836, 2}},
      {{-1, 0}, {-100000000, -8}},
  };
  for (const Case& c : cases) {
    W v = c.in;
    EXPECT_TRUE(SameBits(v.Normalise(), c.out)) << "in " << c.in;
    EXPECT_TRUE(SameBits(W::FromMantissa(c.in.mantissa, c.in.exponent), c.out)) << "in " << c.in;
  }
  EXPECT_TRUE(SameBits(W::FromMantissa(167772, 10), {167772000, 7}));  // 9.99999046e7, not 1e8
}

// --- Construction ---------------------------------------------------------------------

TEST(WideFloatConstructionTest, FromIntegers) {
  EXPECT_TRUE(SameBits(W::FromInt(0, 5), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromInt(10, 0), {16777216, 1}));
  EXPECT_TRUE(SameBits(W::FromInt(123456789, 0), {20712612, 8}));  // the 9 is dropped
  EXPECT_TRUE(SameBits(W::FromInt(-2147483648, 0), {-36028797, 9}));
  EXPECT_TRUE(SameBits(W::FromInt(-7, 0), {-117440512, 0}));
  EXPECT_TRUE(SameBits(W::FromInt(1, -3), {16777216, -3}));
  EXPECT_TRUE(SameBits(W::FromUInt32(4294967295u, 0), {72057594, 9}));
  EXPECT_TRUE(SameBits(W::FromInt64(INT64_MIN, 0), {-154742504, 18}));
  EXPECT_TRUE(SameBits(W::FromUInt64(UINT64_MAX, 2), {30948500, 21}));
  // The four integer forms give the same bits for the same value.
  for (int32_t v : {1, 9, 10, 99, 12345, 2147483647}) {
    const W a = W::FromInt(v, 3);
    EXPECT_TRUE(SameBits(W::FromUInt32(static_cast<uint32_t>(v), 3), a));
    EXPECT_TRUE(SameBits(W::FromInt64(v, 3), a));
    EXPECT_TRUE(SameBits(W::FromUInt64(static_cast<uint64_t>(v), 3), a));
    EXPECT_TRUE(SameBits(W::FromInt(-v, 3), W::Negate(a)));
  }
}

TEST(WideFloatConstructionTest, IntegersAreTruncatedNeverRounded) {
  // sign(v) x floor(|v| x 2^24 / 10^n), n = digits - 1.
  std::mt19937_64 random(21);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t v = random() >> (random() % 64);
    if (v == 0) continue;
    int n = 0;
    for (uint64_t t = v; t >= 10; t /= 10) ++n;
    unsigned __int128 p = 1;
    for (int k = 0; k < n; ++k) p *= 10;
    const int32_t m = static_cast<int32_t>((static_cast<unsigned __int128>(v) << 24) / p);
    EXPECT_TRUE(SameBits(W::FromUInt64(v, 0), {m, n})) << v;
    if (v <= static_cast<uint64_t>(INT64_MAX)) {
      EXPECT_TRUE(SameBits(W::FromInt64(-static_cast<int64_t>(v), 0), {-m, n})) << v;
    }
  }
}

TEST(WideFloatConstructionTest, PlainLiteralsOfTheGenerator) {
  // Decimal literals built from their significant digits; several are not
  // exact.
  struct Case {
    int64_t digits;
    int32_t k;
    W expected;
  };
  const Case cases[] = {
      {101, -2, {16944988, 0}},  {105, -2, {17616076, 0}},  {11, -1, {18454937, 0}},  {13, -1, {21810380, 0}},
      {99, -2, {166094438, -1}}, {33, -3, {55364812, -2}},  {18, 0, {30198988, 1}},   {19, 0, {31876710, 1}},
      {255, 0, {42781900, 2}},   {32, 2, {53687091, 3}},    {5778, 0, {96938754, 3}}, {36, 3, {60397977, 4}},
      {1728, 2, {28991029, 5}},  {149, 12, {24998051, 14}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameBits(Lit(c.digits, c.k), c.expected)) << c.digits << "e" << c.k;
  // The written fractions give the same bits as the literals.
  EXPECT_TRUE(SameBits(W::FromRatio<0>(1, 2), Lit(5, -1)));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(1, 4), Lit(25, -2)));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(3, 10), Lit(3, -1)));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(33, 100), Lit(33, -2)));
}

TEST(WideFloatConstructionTest, FromFloatAndDouble) {
  EXPECT_TRUE(SameBits(W::FromDouble(0.0), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromDouble(-0.0, 4), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromDouble(0.1), {16777216, -1}));
  EXPECT_TRUE(SameBits(W::FromDouble(1.1), {18454937, 0}));
  EXPECT_TRUE(SameBits(W::FromDouble(-250.0), {-41943040, 2}));
  EXPECT_TRUE(SameBits(W::FromDouble(2.5, 3), {41943040, 3}));
  EXPECT_TRUE(SameBits(W::FromFloat(3.5f), {58720256, 0}));
  EXPECT_TRUE(SameBits(W::FromFloat(-0.5f, -2), {-83886080, -3}));
  // Thirty decades of multiplication by 10 in double precision carry their
  // rounding into the low digits.
  EXPECT_NEAR(ToDouble(W::FromDouble(1e-300)) * 1e300, 1.0, 1e-7);
  EXPECT_EQ(W::FromDouble(6.02e23).exponent, 23);
  // Non-finite input has no decimal form: {0, 0}.
  EXPECT_TRUE(SameBits(W::FromDouble(std::numeric_limits<double>::infinity()), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromDouble(-std::numeric_limits<double>::infinity()), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromDouble(std::numeric_limits<double>::quiet_NaN()), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromFloat(std::numeric_limits<float>::infinity()), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromFloat(std::numeric_limits<float>::quiet_NaN()), {0, 0}));
}

TEST(WideFloatConstructionTest, FromBinaryFixedPoint) {
  EXPECT_TRUE(SameBits(W::FromFixed32_12(0, 3), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromFixed32_12(4096), {16777216, 0}));
  EXPECT_TRUE(SameBits(W::FromFixed32_12(2048), {83886080, -1}));  // 0.5, exact
  EXPECT_TRUE(SameBits(W::FromFixed32_12(1), {40960000, -4}));     // 2^-12 = 0.000244140625, exact
  EXPECT_TRUE(SameBits(W::FromFixed32_15(327680, 2), {16777216, 3}));
  EXPECT_TRUE(SameBits(W::FromFixed16_8(-384), {-25165824, 0}));                // -1.5
  EXPECT_TRUE(SameBits(W::FromFixed16_8(-2560), {-16777216, 1}));               // -10.0
  EXPECT_TRUE(SameBits(W::FromFixed16_8(-32768), {-21474836, 2}));              // -128.0
  EXPECT_TRUE(SameBits(W::FromFixed64_24(uint64_t{1} << 40), {109951162, 4}));  // 65536
  // Values far above 2^40 keep every digit: floor(v / 10^12).
  EXPECT_TRUE(SameBits(W::FromFixed64_24(UINT64_MAX), {18446744, 12}));
  // sign(v) x floor(|v| x 2^(24 - F) / 10^n) for values of at least 1.
  std::mt19937_64 random(4);
  for (int i = 0; i < 3000; ++i) {
    const uint64_t v = (random() >> (random() % 40)) | (uint64_t{1} << 24);
    int n = 0;
    while ((static_cast<unsigned __int128>(v) >> 24) >= [&] {
      unsigned __int128 p = 1;
      for (int k = 0; k <= n; ++k) p *= 10;
      return p;
    }()) {
      ++n;
    }
    unsigned __int128 p = 1;
    for (int k = 0; k < n; ++k) p *= 10;
    EXPECT_TRUE(SameBits(W::FromFixed64_24(v), {static_cast<int32_t>(v / p), n})) << v;
    const uint32_t v15 = static_cast<uint32_t>(v) | 0x8000u;
    const W w15 = W::FromFixed32_15(v15);
    unsigned __int128 p15 = 1;
    for (int k = 0; k < w15.exponent; ++k) p15 *= 10;
    EXPECT_EQ(w15.mantissa, static_cast<int32_t>((static_cast<uint64_t>(v15) << 9) / p15)) << v15;
  }
}

TEST(WideFloatConstructionTest, RatiosAndMixedNumbers) {
  EXPECT_TRUE(SameBits(W::FromRatio<0>(0, 7), {0, 0}));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(1, 3), {55924050, -1}));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(-1, 3), {-55924050, -1}));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(1, 6), {27962020, -1}));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(2, 3), {111848100, -1}));
  EXPECT_TRUE(SameBits(W::FromRatio<0>(4, 3), {22369621, 0}));
  EXPECT_TRUE(SameBits(W::FromRatio<5>(1, 2), {83886080, 4}));
  // A zero denominator answers {0, 0}.
  EXPECT_TRUE(SameBits(W::FromRatio<0>(5, 0), {0, 0}));
  // Mixed numbers: whole + num / den at exponent K.
  EXPECT_TRUE(SameBits(W::FromMixed<0>(3, 14159265359, 100000000000), {52707177, 0}));  // pi
  EXPECT_TRUE(SameBits(W::FromMixed<0>(1, 57079632679, 100000000000), {26353585, 0}));  // pi / 2
  EXPECT_TRUE(SameBits(W::FromMixed<0>(2, 71828182845, 100000000000), {45605196, 0}));  // e
  EXPECT_TRUE(SameBits(W::FromMixed<0>(1, 1, 3), {22369619, 0}));  // differs from 4/3 in the last bits
  EXPECT_TRUE(SameBits(W::FromMixed<-2>(2, 30258509, 100000000), {38630965, -2}));
  EXPECT_TRUE(SameBits(W::FromMixed<-2>(1, 151292546, 1000000000), {19315482, -2}));
  EXPECT_TRUE(SameBits(W::FromMixed<0>(12, 1, 2), {20971519, 1}));  // 12.5 written as 12 + 1/2
  EXPECT_TRUE(SameBits(W::FromMixed<-7>(9, 6, 10), {161061270, -7}));
  // A negative whole part takes the fraction's sign; a zero whole part does not.
  EXPECT_TRUE(SameBits(W::FromMixed<0>(-1, 1, 2), W::Subtract(Lit(-1, 0), W::FromRatio<0>(1, 2))));
  EXPECT_TRUE(SameBits(W::FromMixed<0>(0, 1, 2), W::FromRatio<0>(1, 2)));
}

// --- Conversion back ---------------------------------------------------------------------

TEST(WideFloatConversionTest, ToIntegers) {
  EXPECT_EQ(W::FromRatio<0>(-3, 2).ToInt(), -1);  // -1.5
  EXPECT_EQ(Lit(15, -2).ToInt(), 0);              // 0.15
  EXPECT_EQ(W(62075699, 2).ToInt(), 369);         // 3.69999998e2
  EXPECT_EQ(W(0, 0).ToInt(), 0);
  // Truncation toward zero: 9.99, -2.5 and 0.5.
  EXPECT_EQ(W::FromRatio<0>(999, 100).ToInt(), 9);
  EXPECT_EQ(W::FromRatio<0>(-5, 2).ToInt(), -2);
  EXPECT_EQ(W::FromRatio<0>(1, 2).ToInt(), 0);
  EXPECT_EQ(Lit(1, 15).ToInt64(), 1000000000000000);
  // 123456 is held as 1.2345599e5 (the literal is truncated), so it converts
  // back to 123455.
  EXPECT_EQ(Lit(-123456, 0).ToInt64(), -123455);
  EXPECT_EQ(Lit(-123456, 0).ToInt(), -123455);
  EXPECT_EQ(Lit(1, 10).ToInt(), 1410065408);  // 10^10 mod 2^32
  EXPECT_EQ(Lit(-1, 10).ToInt(), -1410065408);
  EXPECT_EQ(Lit(1, -1).ToInt64(), 0);
}

TEST(WideFloatConversionTest, ToFixedPoint) {
  EXPECT_EQ(W(16777216, 0).ToFixed32_24(), 16777216);
  EXPECT_EQ(W(16777216, 2).ToFixed32_24(), 1677721600);
  EXPECT_EQ(W(16777216, 3).ToFixed32_24(), -402653184);  // 1000 wraps
  EXPECT_EQ(W(25165824, -1).ToFixed32_24(), 2516582);    // 0.15
  EXPECT_EQ(W(-25165824, -1).ToFixed32_24(), -2516582);
  EXPECT_EQ(W(16777216, -9).ToFixed32_24(), 0);
  EXPECT_EQ(W(16777216, 40).ToFixed32_24(), 0);
  EXPECT_EQ(W(16777216, 0).ToFixed32_12(), 4096u);
  EXPECT_EQ(W(25165824, -1).ToFixed32_12(), 614u);
  EXPECT_EQ(W(52428800, 1).ToFixed32_12(), 128000u);  // 31.25
}

// --- Addition and subtraction -----------------------------------------------------------------

TEST(WideFloatAddTest, WorkedSums) {
  struct Case {
    W a;
    W b;
    W sum;
  };
  const Case cases[] = {
      {Lit(1, 0), Lit(1, -1), {18454937, 0}},  // 1 + 0.1 = 1.0999999
      // 1 + 10^-k: the smaller side is scaled by floor(2^24 / 10^k), the
      // power-of-ten entry for k decades, and nothing else rounds.
      {Lit(1, 0), Lit(1, -2), {16777216 + 167772, 0}},
      {Lit(1, 0), Lit(1, -3), {16777216 + 16777, 0}},
      {Lit(1, 0), Lit(1, -4), {16777216 + 1677, 0}},  // not 1678: truncated, not rounded
      {Lit(1, 0), Lit(1, -5), {16777216 + 167, 0}},
      {Lit(1, 0), Lit(1, -6), {16777216 + 16, 0}},
      {Lit(1, 0), Lit(5, -1), {25165821, 0}},  // 1 + 0.5 = 1.4999998
      {Lit(5, 0), Lit(5, 0), {16777216, 1}},   // 5 + 5
      {Lit(1, 30), Lit(1, 23), {16777217, 30}},
      {Lit(1, 30), Lit(1, 22), {16777216, 30}},  // 8 decades below adds nothing
      {Lit(1, 0), Lit(1, 8), {16777216, 8}},
      {Lit(1, 0), Lit(1, -7), {16777217, 0}},
      {Lit(1, 0), Lit(9, -8), {16777216, 0}},
      {Lit(1, 0), Lit(-1, 0), {0, 0}},  // exponent set to 0
  };
  for (const Case& c : cases) {
    W a = c.a;
    a += c.b;
    EXPECT_TRUE(SameBits(a, c.sum)) << c.a << " + " << c.b;
    EXPECT_TRUE(SameBits(W::Add(c.a, c.b), c.sum)) << c.a << " + " << c.b;
  }
}

TEST(WideFloatAddTest, WorkedDifferences) {
  EXPECT_TRUE(SameBits(W::Subtract(Lit(1, 0), Lit(1, -7)), {167772150, -1}));
  const W x = Lit(12345, -3);
  EXPECT_TRUE(SameBits(W::Subtract(x, x), {0, 0}));
  W y = Lit(10, 0);
  y -= Lit(1, -2);
  EXPECT_TRUE(SameBits(y, {167604390, 0}));  // 9.99
  // 100 - 1e-4 x (1e-2 x 1e2)
  EXPECT_TRUE(
      SameBits(W::Subtract(Lit(1, 2), W::Multiply(Lit(1, -4), W::Multiply(Lit(1, -2), Lit(1, 2)))), {167772000, 1}));
  // -6 + -(9077552 / 10^7)
  EXPECT_TRUE(SameBits(W::Add(Lit(-6, 0), W::Negate(W::FromRatio<0>(9077552, 10000000))), {-115892896, 0}));
}

TEST(WideFloatAddTest, ZeroOperands) {
  // A zero right side leaves the left side unchanged, normalised or not.
  W raw{5, 3};
  raw += W{0, 0};
  EXPECT_TRUE(SameBits(raw, {5, 3}));
  raw -= W{0, 9};
  EXPECT_TRUE(SameBits(raw, {5, 3}));
  // A zero left side copies the right side without normalising it...
  W zero;
  zero += W{5, 3};
  EXPECT_TRUE(SameBits(zero, {5, 3}));
  // ...and for a subtraction takes FromMantissa(-m2, e2).
  W zero2;
  zero2 -= W{5, 3};
  EXPECT_TRUE(SameBits(zero2, {-50000000, -4}));
}

TEST(WideFloatAddTest, SumOfFour) {
  const W raw{5, 3};
  const W fourA[4] = {{0, 0}, raw, {0, 0}, {0, 0}};
  EXPECT_TRUE(SameBits(W::SumOfFour(fourA), raw));  // the first non-zero term is copied unchanged
  const W fourB[4] = {Lit(1, 0), Lit(1, -1), Lit(1, -1), Lit(1, 0)};
  W expected = Lit(1, 0);
  expected += Lit(1, -1);
  expected += Lit(1, -1);
  expected += Lit(1, 0);
  EXPECT_TRUE(SameBits(W::SumOfFour(fourB), expected));
  EXPECT_TRUE(SameBits(W::SumOfFour(fourB), {36909874, 0}));  // 2.1999998: each 0.1 loses a unit
}

// --- Products and quotients ---------------------------------------------------------------

TEST(WideFloatMultiplyTest, FloorProductsAndTruncatedQuotients) {
  const W fourThirds = W::FromRatio<0>(4, 3);  // 1.3333333
  EXPECT_TRUE(SameBits(W::Multiply(fourThirds, fourThirds), {29826160, 0}));
  EXPECT_TRUE(SameBits(W::Multiply(fourThirds, W::Negate(fourThirds)), {-29826161, 0}));  // away from zero
  EXPECT_TRUE(SameBits(W::Multiply(Lit(0, 0), fourThirds), {0, 0}));
  EXPECT_TRUE(SameBits(W::Divide(Lit(1, 0), Lit(3, 0)), {55924050, -1}));
  EXPECT_TRUE(SameBits(W::Divide(Lit(-1, 0), Lit(3, 0)), {-55924050, -1}));  // toward zero
  EXPECT_TRUE(SameBits(W::Divide(Lit(0, 0), Lit(3, 0)), {0, 0}));
  // A zero divisor answers {0, 0} rather than trapping.
  EXPECT_TRUE(SameBits(W::Divide(Lit(7, 0), Lit(0, 0)), {0, 0}));
  W v = Lit(3, 4);
  v *= Lit(2, -2);
  EXPECT_TRUE(SameBits(v, {100663296, 2}));                                     // 600
  EXPECT_TRUE(SameBits(W::MultiplyFixed(Lit(2, 0), 18454938), {36909876, 0}));  // 2 x 1.1
  // Derived constants: 2 pi, pi / 6, 2 sqrt 3.
  const W pi = W::FromMixed<0>(3, 14159265359, 100000000000);
  EXPECT_TRUE(SameBits(W::Multiply(Lit(2, 0), pi), {105414354, 0}));
  EXPECT_TRUE(SameBits(W::Multiply(pi, W::FromRatio<0>(1, 6)), {87845274, -1}));
  EXPECT_TRUE(SameBits(W::Multiply(Lit(2, 0), W::Sqrt(Lit(3, 0))), {58117980, 0}));
  EXPECT_TRUE(SameBits(W::Negate(pi), {-52707177, 0}));
  EXPECT_TRUE(SameBits(W::Negate(W{}), {0, 0}));
}

TEST(WideFloatMultiplyTest, SquareAndCube) {
  EXPECT_TRUE(SameBits(W::Square(Lit(1, 0)), {16777216, 0}));
  EXPECT_TRUE(SameBits(W::Square(W(-25165824, 0)), {37748736, 0}));  // (-1.5)^2 = 2.25
  EXPECT_TRUE(SameBits(W::Square(W{}), {0, 0}));
  EXPECT_TRUE(SameBits(W::Cube(Lit(-2, 3)), {-134217728, 9}));  // -8e9
  std::mt19937 random(8);
  for (int i = 0; i < 500; ++i) {
    const W x = W::FromMantissa(static_cast<int32_t>(random() % 150994944) + 16777216,
                                static_cast<int32_t>(random() % 61) - 30);
    EXPECT_TRUE(SameBits(W::Square(x), W::Multiply(x, x))) << x;
    EXPECT_TRUE(SameBits(W::Cube(x), W::Multiply(W::Multiply(x, x), x))) << x;
  }
}

// Random normal-form values over 60 decades, both signs.
W RandomValue(std::mt19937& random) {
  const int32_t m = static_cast<int32_t>(random() % 150994944) + 16777216;
  const int32_t e = static_cast<int32_t>(random() % 61) - 30;
  return W{(random() & 1) ? -m : m, e};
}

TEST(WideFloatPropertyTest, ArithmeticAgreesWithDoubles) {
  // Every result is within the type's precision of the double result. Sums:
  // relative to the larger operand, the truncated power-of-ten entries scale
  // the smaller one short by up to 4.6e-7, plus a unit or two of 2^-24.
  // Quotients below 1.0 keep one digit fewer before normalising (6e-7).
  std::mt19937 random(2026);
  for (int i = 0; i < 20000; ++i) {
    const W a = RandomValue(random);
    W b = RandomValue(random);
    if (i % 3 == 0) b.exponent = a.exponent + static_cast<int32_t>(random() % 9) - 4;  // overlapping decades
    const double da = ToDouble(a);
    const double db = ToDouble(b);
    const double scale = std::max(std::fabs(da), std::fabs(db));
    EXPECT_NEAR(ToDouble(W::Add(a, b)), da + db, scale * 8e-7) << a << " + " << b;
    EXPECT_NEAR(ToDouble(W::Subtract(a, b)), da - db, scale * 8e-7) << a << " - " << b;
    const double product = da * db;
    EXPECT_NEAR(ToDouble(W::Multiply(a, b)), product, std::fabs(product) * 2.5e-7) << a << " x " << b;
    const double quotient = da / db;
    EXPECT_NEAR(ToDouble(W::Divide(a, b)), quotient, std::fabs(quotient) * 7e-7) << a << " / " << b;
    // Results are in normal form.
    const W s = W::Add(a, b);
    if (s.mantissa != 0) {
      EXPECT_GE(std::abs(s.mantissa), 16777216) << s;
      EXPECT_LT(std::abs(s.mantissa), 167772160) << s;
    }
  }
}

// --- Comparison ---------------------------------------------------------------------------

TEST(WideFloatCompareTest, WorkedOrders) {
  const W zero;
  EXPECT_FALSE(W::Less(zero, zero));
  // Two zeros never reach the final mantissa test of the decision tree, so
  // LessOrEqual(0, 0) is false by the ordering rules (an example elsewhere
  // calls it true; the rules are followed).
  EXPECT_FALSE(W::LessOrEqual(zero, zero));
  EXPECT_FALSE(W::GreaterOrEqual(zero, zero));
  const W tinyNegative = Lit(-1, -300);
  const W tinyPositive = Lit(1, -300);
  EXPECT_TRUE(W::Less(tinyNegative, zero));
  EXPECT_TRUE(W::Less(zero, tinyPositive));
  EXPECT_TRUE(W::Less(Lit(1, 0), Lit(2, 0)));  // mantissas
  EXPECT_TRUE(W::Less(Lit(9, 5), Lit(1, 6)));  // exponents
  EXPECT_FALSE(W::Less(Lit(1, 6), Lit(9, 5)));
  EXPECT_TRUE(W::Less(Lit(-1, 6), Lit(-9, 5)));  // negative: the larger exponent is smaller
  EXPECT_TRUE(W::Less(Lit(-1, 6), tinyPositive));
  EXPECT_FALSE(W::Less(tinyPositive, Lit(-1, 6)));
  EXPECT_TRUE(W::Greater(Lit(2, 0), Lit(1, 0)));
  EXPECT_TRUE(W::LessOrEqual(Lit(3, 0), Lit(3, 0)));
  EXPECT_TRUE(W::LessOrEqual(Lit(-3, 0), Lit(-3, 0)));
  EXPECT_TRUE(W::GreaterOrEqual(Lit(3, 0), Lit(3, 0)));
  EXPECT_FALSE(W::Less(Lit(3, 0), Lit(3, 0)));
  EXPECT_TRUE(W::LessOrEqual(zero, Lit(1, 0)));
  EXPECT_FALSE(W::LessOrEqual(zero, Lit(-1, 0)));
}

TEST(WideFloatCompareTest, AgreesWithTheOrderOfTheValues) {
  std::mt19937 random(99);
  for (int i = 0; i < 20000; ++i) {
    const W a = RandomValue(random);
    W b = (i % 4 == 0) ? a : RandomValue(random);
    if (i % 4 == 1) b.exponent = a.exponent;
    const double da = ToDouble(a);
    const double db = ToDouble(b);
    EXPECT_EQ(W::Less(a, b), da < db) << a << " " << b;
    EXPECT_EQ(W::LessOrEqual(a, b), da <= db) << a << " " << b;
    EXPECT_EQ(W::Greater(a, b), da > db) << a << " " << b;
    EXPECT_EQ(W::GreaterOrEqual(a, b), da >= db) << a << " " << b;
  }
}

TEST(WideFloatCompareTest, Clamp) {
  const W lo = Lit(1, 0);
  const W hi = Lit(5, 0);
  EXPECT_TRUE(SameBits(Clamp(Lit(3, 0), lo, hi), Lit(3, 0)));
  EXPECT_TRUE(SameBits(Clamp(Lit(0, 0), lo, hi), lo));
  EXPECT_TRUE(SameBits(Clamp(Lit(7, 0), lo, hi), hi));
  EXPECT_TRUE(SameBits(Clamp(lo, lo, hi), lo));
  EXPECT_TRUE(SameBits(Clamp(hi, lo, hi), hi));
  // lo above hi: lo below lo, hi otherwise.
  EXPECT_TRUE(SameBits(Clamp(Lit(0, 0), hi, lo), hi));
  EXPECT_TRUE(SameBits(Clamp(Lit(3, 0), hi, lo), hi));
  EXPECT_TRUE(SameBits(Clamp(Lit(5, 0), hi, lo), lo));
  EXPECT_TRUE(SameBits(Clamp(Lit(9, 0), hi, lo), lo));
}

struct RadiusNode {
  W radius;
  int id;
  W GetRadius() const { return radius; }
};
struct WeightedRecord {
  W weight;
  float key;
  int id;
};

TEST(WideFloatCompareTest, SortPredicates) {
  std::vector<RadiusNode> nodes = {{Lit(3, 8), 0}, {Lit(-1, 2), 1}, {Lit(2, 8), 2}, {W{}, 3}};
  std::sort(nodes.begin(), nodes.end(), BodyOrderLess());
  EXPECT_EQ((std::vector<int>{nodes[0].id, nodes[1].id, nodes[2].id, nodes[3].id}), (std::vector<int>{1, 3, 2, 0}));
  std::vector<const RadiusNode*> pointers = {&nodes[3], &nodes[0], &nodes[2], &nodes[1]};
  std::sort(pointers.begin(), pointers.end(), BodyOrderLess());
  EXPECT_EQ(pointers[0]->id, 1);
  EXPECT_EQ(pointers[3]->id, 0);
  std::vector<WeightedRecord> records = {{Lit(5, -1), 0.25f, 0}, {Lit(7, 3), 1e-3f, 1}, {Lit(2, 0), 12.0f, 2}};
  std::sort(records.begin(), records.end(), WideFloatKeyGreater<WeightedRecord, &WeightedRecord::weight>());
  EXPECT_EQ((std::vector<int>{records[0].id, records[1].id, records[2].id}), (std::vector<int>{1, 2, 0}));
  std::sort(records.begin(), records.end(), FloatKeyGreater<WeightedRecord, &WeightedRecord::key>());
  EXPECT_EQ((std::vector<int>{records[0].id, records[1].id, records[2].id}), (std::vector<int>{2, 0, 1}));
}

TEST(WideFloatWrapTest, WorkedValues) {
  const W twoPi{105414354, 0};
  EXPECT_TRUE(SameBits(W::Wrap(Lit(7, 0), W{}, twoPi), {120261580, -1}));
  EXPECT_TRUE(SameBits(W::Wrap(Lit(-5, -1), W{}, Lit(1, 0)), {83886110, -1}));  // the aligned -0.5 is floored
  EXPECT_TRUE(SameBits(W::Wrap(Lit(1, 0), W{}, Lit(1, 0)), Lit(1, 0)));         // hi stays hi
  EXPECT_TRUE(SameBits(W::Wrap(W{}, W{}, Lit(1, 0)), W{}));
  const W pi{52707177, 0};
  const W wrapped = W::Wrap(Lit(20, 0), W::Negate(pi), pi);
  EXPECT_NEAR(ToDouble(wrapped), 20.0 - 3 * 2 * 3.141592562, 1e-5);
}

TEST(WideFloatWrapTest, PeriodsThatCannotWrapEndTheLoop) {
  // Without a positive period that registers against x the loops would never
  // end: the answer is lo.
  EXPECT_TRUE(SameBits(W::Wrap(Lit(7, 0), Lit(1, 0), Lit(1, 0)), Lit(1, 0)));  // zero period
  EXPECT_TRUE(SameBits(W::Wrap(Lit(7, 0), Lit(5, 0), Lit(1, 0)), Lit(5, 0)));  // negative period
  EXPECT_TRUE(SameBits(W::Wrap(Lit(-7, 0), Lit(5, 0), Lit(1, 0)), Lit(5, 0)));
  EXPECT_TRUE(SameBits(W::Wrap(Lit(1, 30), W{}, Lit(1, 0)), W{}));  // 1 vanishes against 1e30
  EXPECT_TRUE(SameBits(W::Wrap(Lit(-1, 30), W{}, Lit(1, 0)), W{}));
  // A value already inside needs no period.
  EXPECT_TRUE(SameBits(W::Wrap(Lit(1, 0), Lit(1, 0), Lit(1, 0)), Lit(1, 0)));
}

// --- Transcendental functions -----------------------------------------------------------------

TEST(WideFloatMathsTest, Logarithm) {
  EXPECT_TRUE(SameBits(WideFloatLnTen, W::FromMantissa(Fixed24Ln(167772160), 0)));
  EXPECT_TRUE(SameBits(WideFloatLnTen, {38630964, 0}));
  EXPECT_TRUE(SameBits(W::Ln(Lit(1, 0)), {0, 0}));
  EXPECT_TRUE(SameBits(W::Ln(Lit(1, 1)), {38630964, 0}));
  EXPECT_TRUE(SameBits(W::Ln(Lit(1, -1)), {-38630964, 0}));
  EXPECT_TRUE(SameBits(W::Ln(W(45605201, 0)), {167772040, -1}));  // ln e = 0.99999928
  // Zero has no logarithm: the kernel's floor, -128.
  EXPECT_TRUE(SameBits(W::Ln(W{}), W::FromMantissa(INT32_MIN, 0)));
}

TEST(WideFloatMathsTest, SquareAndCubeRoots) {
  EXPECT_TRUE(SameBits(W::Sqrt(Lit(2, 0)), {23726566, 0}));
  EXPECT_TRUE(SameBits(W::Sqrt(W(16777216, -3)), {53054200, -2}));
  EXPECT_TRUE(SameBits(W::Sqrt(W(-67108864, 0)), {0, 0}));
  EXPECT_TRUE(SameBits(W::Sqrt(W{}), {0, 0}));
  EXPECT_TRUE(SameBits(W::Sqrt(Lit(4, 6)), {33554432, 3}));
  EXPECT_TRUE(SameBits(W::Cbrt(Lit(1, -2)), {36145380, -1}));
  EXPECT_TRUE(SameBits(W::Cbrt(Lit(1, -1)), {77872920, -1}));
  EXPECT_TRUE(SameBits(W::Cbrt(Lit(8, 0)), {33554421, 0}));  // 1.9999993
  EXPECT_TRUE(SameBits(W::Cbrt(W{}), {0, 0}));
  EXPECT_TRUE(SameBits(W::Cbrt(Lit(-8, 0)), {0, 0}));
  std::mt19937 random(5);
  // An odd exponent drops one digit of the mantissa before the square root
  // (5e-7); the cube root drops up to two (4e-6).
  for (int i = 0; i < 3000; ++i) {
    W x = RandomValue(random);
    x.mantissa = std::abs(x.mantissa);
    const double dx = ToDouble(x);
    EXPECT_NEAR(ToDouble(W::Sqrt(x)), std::sqrt(dx), std::sqrt(dx) * 5e-7) << x;
    EXPECT_NEAR(ToDouble(W::Cbrt(x)), std::cbrt(dx), std::cbrt(dx) * 4e-6) << x;
  }
}

TEST(WideFloatMathsTest, Powers) {
  EXPECT_TRUE(SameBits(W::Pow(Lit(2, 0), Lit(2, 0)), {67108814, 0}));  // 3.9999970
  EXPECT_TRUE(SameBits(W::Pow(Lit(10, 0), Lit(3, 0)), {16777216, 3}));
  EXPECT_TRUE(SameBits(W::Pow(Lit(3, 0), Lit(200, 0)), {44562078, 95}));
  EXPECT_TRUE(SameBits(W::Pow(Lit(2, 0), Lit(-1, 0)), {83886140, -1}));  // 0.50000036
  EXPECT_TRUE(SameBits(W::Pow(Lit(4, 0), Lit(5, -1)), {33554432, 0}));
  EXPECT_TRUE(SameBits(W::Pow(W{}, Lit(2, 0)), {0, 0}));
  for (const W& x : {Lit(0, 0), Lit(7, -3), Lit(-3, 40)}) {
    EXPECT_TRUE(SameBits(W::Pow(x, W{}), {16777216, 0})) << x;
  }
  EXPECT_TRUE(SameBits(W::PowFixed(Lit(10, 0), 3 * 16777216), {16777216, 3}));
  EXPECT_TRUE(SameBits(W::PowFixed(Lit(2, 0), 2 * 16777216), {67108814, 0}));
  // e^4 - 1, e^5 - 1 and e^-2 - 1 with e = 2.718281507.
  const W e = W::FromMixed<0>(2, 71828182845, 100000000000);
  EXPECT_TRUE(SameBits(W::Subtract(W::Pow(e, Lit(4, 0)), WideFloatOne), {89922651, 1}));
  EXPECT_TRUE(SameBits(W::Subtract(W::Pow(e, Lit(5, 0)), WideFloatOne), {24731787, 2}));
  EXPECT_TRUE(SameBits(W::Subtract(W::Pow(e, Lit(-2, 0)), WideFloatOne), {-145066660, -1}));
}

// Pow as written: the loop of whole steps and both logarithms formed on
// every call.
W PlainPow(const W& base, const W& y) {
  int32_t a;
  if (wide_float_detail::PowerAsFixed(y, &a)) return wide_float_detail::PowFixedWith(base, a, 0, nullptr);
  const W s = wide_float_detail::PowerRootMagnitude(y);
  const W u = PlainPow(PlainPow(base, s), s);
  return y.mantissa < 0 ? W::Divide(WideFloatOne, u) : u;
}

TEST(WideFloatMathsTest, PowersOfAPreparedBaseMatchThePlainPower) {
  // The prepared base's table of whole powers and its logarithm give the
  // plain form's bits over the whole range of the 8.24 power (the table's
  // last entry at -2^31) and through Pow's roots of tiny and large powers.
  const W bases[] = {EulerE, Lit(2, 0), Lit(5, -1), Lit(3, 10), W::FromMixed<-7>(3, 3, 10), Lit(-4, 0), W{}};
  const int32_t fixedPowers[] = {
      0, 1, -1, 16777216, 16777217, -16777216, 16777216 * 7 + 12345, INT32_MIN, INT32_MAX, -INT32_MAX, 16777216 * 127};
  const W powers[] = {W{}, Lit(1, -9), Lit(-3, -30), Lit(25, -1), Lit(-7, 0), Lit(12, 1), Lit(-5, 2), Lit(9, 3)};
  for (const W& base : bases) {
    const WideFloatPowers prepared(base);
    for (int32_t y : fixedPowers) {
      EXPECT_TRUE(SameBits(prepared.PowFixed(y), wide_float_detail::PowFixedWith(base, y, 0, nullptr)))
          << base << " ^ " << y;
    }
    for (const W& y : powers) EXPECT_TRUE(SameBits(prepared.Pow(y), PlainPow(base, y))) << base << " ^ " << y;
  }
  // WideFloat::Pow takes the prepared powers of e by itself.
  std::mt19937 random(99);
  for (int i = 0; i < 2000; ++i) {
    const W y = W::FromMantissa(static_cast<int32_t>(random() % 150994944) + 16777216,
                                static_cast<int32_t>(random() % 40) - 36);
    const W power = (random() & 1) ? W::Negate(y) : y;
    ASSERT_TRUE(SameBits(W::Pow(EulerE, power), PlainPow(EulerE, power))) << power;
  }
}

TEST(WideFloatPropertyTest, PowersAgreeWithDoubles) {
  std::mt19937 random(77);
  for (int i = 0; i < 3000; ++i) {
    const W base = W::FromMantissa(static_cast<int32_t>(random() % 150994944) + 16777216,
                                   static_cast<int32_t>(random() % 21) - 10);
    const W y = W::FromMantissa(static_cast<int32_t>(random() % 150994944) + 16777216, -1);
    const W power = (random() & 1) ? W::Negate(y) : y;  // |power| in [0.1, 1)
    const double exact = std::pow(ToDouble(base), ToDouble(power));
    EXPECT_NEAR(ToDouble(W::Pow(base, power)), exact, exact * 2e-5) << base << " ^ " << power;
  }
}

TEST(WideFloatPropertyTest, ExponentialUndoesLogarithm) {
  // ln x is within 2e-6 + 5e-7 per decade + 5e-7 x |ln x| of the real value
  // (ln 10 is held 2e-7 short, and the mantissa's logarithm is aligned to the
  // decade term through a truncated table entry); e^(ln x) returns x within
  // 0.01% for x from 1e-30 to 1e30, the power turning the logarithm's
  // absolute error into a relative one.
  const W e = W::FromMixed<0>(2, 71828182845, 100000000000);
  std::mt19937 random(123);
  for (int i = 0; i < 3000; ++i) {
    W x = RandomValue(random);
    x.mantissa = std::abs(x.mantissa);
    const double dx = ToDouble(x);
    const W ln = W::Ln(x);
    EXPECT_NEAR(ToDouble(ln), std::log(dx),
                2e-6 + std::fabs(static_cast<double>(x.exponent)) * 5e-7 + std::fabs(std::log(dx)) * 5e-7)
        << x;
    const W back = W::Pow(e, ln);
    EXPECT_NEAR(ToDouble(back), dx, dx * 1e-4) << x;
  }
}

}  // namespace
