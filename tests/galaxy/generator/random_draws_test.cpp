#include "galaxy/generator/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "galaxy/model/fixed_point.h"
#include "src/core/serialisation/random.h"

namespace random_draws_test {

using W = WideFloat;

::testing::AssertionResult SameBits(const W& got, const W& expected) {
  if (got.mantissa == expected.mantissa && got.exponent == expected.exponent) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got {" << got.mantissa << ", " << got.exponent << "}, expected {"
                                       << expected.mantissa << ", " << expected.exponent << "}";
}

double ToDouble(const W& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

// A source that hands out a fixed list of numbers and counts them.
struct ScriptedSource {
  std::vector<uint32_t> numbers;
  size_t taken = 0;
  uint32_t Next() { return numbers.at(taken++); }
};

// --- MINSTD ---------------------------------------------------------------------

TEST(MinstdRandomRefTest, StepsTheCallersState) {
  uint32_t state = 1;
  MinstdRandomRef random(&state);
  EXPECT_EQ(random.Next(), 48271u);
  EXPECT_EQ(state, 48271u);
  state = 2147483646;
  EXPECT_EQ(random.Next(), 2147435376u);
  // Copies share the state.
  state = 1;
  MinstdRandomRef copy = random;
  copy.Next();
  EXPECT_EQ(random.Next(), 182605794u);  // 48271^2 mod (2^31 - 1)
}

TEST(MinstdRandomRefTest, UniformBetweenZeroAndOne) {
  // E = 0, a = 0, b = 2^24: (x mod 2^24) / 2^24, normalised.
  uint32_t state = 1;
  MinstdRandomRef random(&state);
  EXPECT_TRUE(SameBits(random.UniformWideFloat(WideFloatZero, WideFloatOne), W::FromMantissa(48271, 0)));
  uint32_t expected = 48271;
  for (int i = 0; i < 1000; ++i) {
    MinstdNext(expected);
    const W v = random.UniformWideFloat(WideFloatZero, WideFloatOne);
    EXPECT_TRUE(SameBits(v, W::FromMantissa(static_cast<int32_t>(expected % 16777216u), 0)));
    EXPECT_EQ(state, expected);
  }
}

TEST(MinstdRandomRefTest, GridOfTheLargerBound) {
  uint32_t state = 1;
  MinstdRandomRef random(&state);
  // lo = 0, hi = 1e-3: the grid is 1e-3 / 2^24.
  const W small = random.UniformWideFloat(WideFloatZero, W::FromInt(1, -3));
  EXPECT_TRUE(SameBits(small, W::FromMantissa(48271, -3)));
  // lo = 1, hi = 1e9: lo aligns to 0 at exponent 9, so results below 1 occur.
  state = 1;
  const W wide = random.UniformWideFloat(WideFloatOne, W::FromInt(1, 9));
  EXPECT_TRUE(SameBits(wide, W::FromMantissa(48271, 9)));
  // A number that is a multiple of 2^24 gives 0, below lo.
  EXPECT_TRUE(SameBits(UniformOnGrid(WideFloatOne, W::FromInt(1, 9), 3u << 24), WideFloatZero));
}

TEST(MinstdRandomRefTest, EqualBoundsAnswerTheBoundAndStillStep) {
  uint32_t state = 1;
  MinstdRandomRef random(&state);
  const W x = W::FromInt(42, 0);
  EXPECT_TRUE(SameBits(random.UniformWideFloat(x, x), x));
  EXPECT_EQ(state, 48271u);
  // Bounds that differ but align to the same mantissa: the aligned bound.
  const W big = W::FromInt(1, 9);
  EXPECT_TRUE(SameBits(random.UniformWideFloat(big, W::Add(big, W::FromInt(1, 0))), big));
  EXPECT_TRUE(SameBits(random.UniformWideFloat(WideFloatZero, WideFloatZero), WideFloatZero));
  EXPECT_EQ(state, 1291394886u);  // three steps from 1
}

// --- Mersenne Twister draws -----------------------------------------------------------

TEST(RandomBetweenTest, OneNumberPerDrawOnTheGrid) {
  MersenneTwister random;
  MersenneTwister reference;
  random.SeedPair(0x1234, 0x5678);
  reference.SeedPair(0x1234, 0x5678);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t r = reference.Next();
    EXPECT_TRUE(SameBits(RandomBetween(random, WideFloatZero, WideFloatOne),
                         W::FromMantissa(static_cast<int32_t>(r % 16777216u), 0)));
  }
  // lo = 2, hi = 3: 2^25 + r mod 2^24.
  const uint32_t r = reference.Next();
  EXPECT_TRUE(SameBits(RandomBetween(random, W::FromInt(2, 0), W::FromInt(3, 0)),
                       W::FromMantissa(static_cast<int32_t>(33554432u + r % 16777216u), 0)));
  // A bound more than seven decades below the other aligns to 0.
  const uint32_t r2 = reference.Next();
  EXPECT_TRUE(SameBits(RandomBetween(random, W::FromInt(1, 0), W::FromInt(5, 8)),
                       W::FromMantissa(static_cast<int32_t>(r2 % 83886080u), 8)));
}

TEST(RandomBetweenTest, EqualBoundsAnswerTheBound) {
  // The draw's modulus (hi' - lo') is 0 for equal bounds: rather than divide
  // by zero (or add the raw number to the bound) the draw answers the bound,
  // and the number is still consumed so that later draws keep their order.
  ScriptedSource source{{0xDEADBEEF, 7}};
  const W x = W::FromRatio<0>(1, 3);
  EXPECT_TRUE(SameBits(RandomBetween(source, x, x), x));
  EXPECT_EQ(source.taken, 1u);
  EXPECT_TRUE(SameBits(RandomBetween(source, WideFloatZero, WideFloatZero), WideFloatZero));
  EXPECT_EQ(source.taken, 2u);
}

TEST(RandomBetweenTest, DrawsStayInsideTheirBounds) {
  MersenneTwister random;
  random.SeedPair(99, 100);
  std::mt19937 bounds(17);
  for (int i = 0; i < 5000; ++i) {
    const int32_t e = static_cast<int32_t>(bounds() % 41) - 20;
    const W lo = W::FromMantissa(static_cast<int32_t>(bounds() % 150994944) + 16777216, e);
    const W hi = W::Add(lo, W::FromMantissa(static_cast<int32_t>(bounds() % 150994944) + 16777216,
                                            e - static_cast<int32_t>(bounds() % 3)));
    const W v = RandomBetween(random, lo, hi);
    // lo may be aligned a unit or two below itself when hi has the larger
    // exponent.
    EXPECT_GE(ToDouble(v), ToDouble(lo) * (1 - 1e-6));
    EXPECT_TRUE(W::Less(v, hi));
  }
}

// --- Normal draws ------------------------------------------------------------------------

TEST(RandomNormalTest, AcceptsTheUnitCircleIncludingItsEdge) {
  // u from a zero number is -1, v from 2^23 is 0: s = 1 exactly. The polar
  // step accepts s at most 1 (not only below 1), so this first pair is taken
  // and the value is the mean (ln 1 = 0).
  ScriptedSource edge{{0, 1u << 23, 5, 6}};
  const W mean = W::FromInt(7, 0);
  const W deviation = W::FromInt(2, 0);
  EXPECT_TRUE(SameBits(RandomNormal(edge, mean, deviation), mean));
  EXPECT_EQ(edge.taken, 2u);
  EXPECT_TRUE(PolarNormalAccepts(WideFloatOne));
  EXPECT_FALSE(PolarNormalAccepts(WideFloatZero));
  EXPECT_FALSE(PolarNormalAccepts(W::FromInt64(10000001, -7)));
}

TEST(RandomNormalTest, RejectsTheCentreAndOutsidePairs) {
  // Pairs with s = 0 or s > 1 are drawn again: numbers 2^23 give u = v = 0
  // (s = 0); numbers 2^24 - 1 give u = v = 1 - 2^-23 (s near 2); then
  // 3 x 2^22 and 2^23 give u = 0.5, v = 0.
  ScriptedSource source{{1u << 23, 1u << 23, 0x00FFFFFFu, 0x00FFFFFFu, 3u << 22, 1u << 23}};
  const W value = RandomNormal(source, WideFloatZero, WideFloatOne);
  EXPECT_EQ(source.taken, 6u);
  // u = 0.5, s = 0.25: 0.5 x sqrt(-2 ln 0.25 / 0.25) = sqrt(2 ln 4) = 1.6651.
  EXPECT_NEAR(ToDouble(value), std::sqrt(2.0 * std::log(4.0)), 1e-5);
  EXPECT_TRUE(SameBits(value, PolarNormalValue(WideFloatZero, WideFloatOne, W::FromRatio<0>(1, 2),
                                               W::Multiply(W::FromRatio<0>(1, 2), W::FromRatio<0>(1, 2)))));
}

TEST(RandomNormalTest, DistributionAndReproducibility) {
  MersenneTwister random;
  MersenneTwister again;
  random.SeedPair(2026, 12);
  again.SeedPair(2026, 12);
  const W mean = W::FromInt(10, 0);
  const W deviation = W::FromInt(3, 0);
  double sum = 0;
  double sumSquares = 0;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    const W v = RandomNormal(random, mean, deviation);
    ASSERT_TRUE(SameBits(RandomNormal(again, mean, deviation), v));
    const double d = ToDouble(v);
    sum += d;
    sumSquares += d * d;
  }
  const double m = sum / kDraws;
  const double sd = std::sqrt(sumSquares / kDraws - m * m);
  EXPECT_NEAR(m, 10.0, 0.08);
  EXPECT_NEAR(sd, 3.0, 0.08);
}

}  // namespace random_draws_test
