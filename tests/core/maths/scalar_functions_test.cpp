/*
 * Tests vector maths functions in their lane-0 and four-lane forms, and a random generator built
 * on a 32-bit shift-and-xor state. The functions are checked by exact results for chosen inputs,
 * by bit-for-bit agreement between the two forms, and by their error against the C library. The
 * generator is checked by stepping a plain integer copy of its state alongside it and predicting
 * the numbers it draws. Its state outlives a single test, so those tests run in a fixture that
 * saves and restores it.
 */
#include "src/core/maths/scalar_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "tests/core/maths/maths_test_support.h"

namespace {

const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;
const float kInfinity = std::numeric_limits<float>::infinity();
const float kQuietNaN = std::numeric_limits<float>::quiet_NaN();

using ScalarFunctionsTest = EngineMathsTest;

// Fills all four lanes, so that a result can be read from whichever lane a check needs.
oVector4 S(float f) { return oVector4::Splat(f); }

// One argument, lane-0 and four-lane forms.
struct UnaryPair {
  const char* name;
  std::function<oVector4(oVector4)> scalar;
  std::function<oVector4(oVector4)> four;
};

// SinCos returns the sine and writes the cosine through its pointer, so it is listed twice and
// each lambda keeps one of the two results.
std::vector<UnaryPair> UnaryPairs() {
  return {
      {"Sin", SinScalar, Sin4},
      {"Cos", CosScalar, Cos4},
      {"ATan", ATanScalar, ATan4},
      {"Exp2", Exp2Scalar, Exp24},
      {"Log2", Log2Scalar, Log24},
      {"SinCos.sin",
       [](oVector4 x) {
         oVector4 c;
         return SinCosScalar(x, &c);
       },
       [](oVector4 x) {
         oVector4 c;
         return SinCos4(x, &c);
       }},
      {"SinCos.cos",
       [](oVector4 x) {
         oVector4 c;
         SinCosScalar(x, &c);
         return c;
       },
       [](oVector4 x) {
         oVector4 c;
         SinCos4(x, &c);
         return c;
       }},
  };
}

TEST_F(ScalarFunctionsTest, WorkedValues) {
  // Arguments outside [−1, 1] act as the nearest end, so ASin(2) is ASin(1) = π/2 and ACos(−3) is
  // π. The two-argument arc tangent has fixed answers on the axes that differ in places from the C
  // library: (0, 0) gives π rather than 0, and (−0, −1) gives π rather than −π.
  struct Case {
    const char* what;
    oVector4 result;
    float expected;
  } cases[] = {
      {"SinScalar(0)", SinScalar(S(0.0f)), 0.0f},
      {"CosScalar(0)", CosScalar(S(0.0f)), 1.0f},
      {"SinScalar(-pi/2)", SinScalar(S(-kHalfPi)), -1.0f},
      {"SinScalar(pi/2)", SinScalar(S(kHalfPi)), 1.0f},
      {"CosScalar(pi)", CosScalar(S(kPi)), -1.0f},
      {"TanScalar(0)", TanScalar(S(0.0f)), 0.0f},
      {"ASinScalar(2)", ASinScalar(S(2.0f)), 1.5707964f},
      {"ASinScalar(-2)", ASinScalar(S(-2.0f)), -1.5707964f},
      {"ACosScalar(-3)", ACosScalar(S(-3.0f)), 3.1415927f},
      {"ACosScalar(3)", ACosScalar(S(3.0f)), 0.0f},
      {"ACosScalar(0)", ACosScalar(S(0.0f)), 1.5707964f},
      {"ATanScalar(inf)", ATanScalar(S(kInfinity)), 1.5707964f},
      {"ATan2Scalar(0, 0)", ATan2Scalar(S(0.0f), S(0.0f)), 3.1415927f},
      {"ATan2Scalar(-0, -1)", ATan2Scalar(S(-0.0f), S(-1.0f)), 3.1415927f},
      {"ATan2Scalar(-0, 5)", ATan2Scalar(S(-0.0f), S(5.0f)), 0.0f},
      {"ATan2Scalar(0, -0)", ATan2Scalar(S(0.0f), S(-0.0f)), 3.1415927f},
      {"ATan2Scalar(-3, 0)", ATan2Scalar(S(-3.0f), S(0.0f)), -1.5707964f},
      {"ATan2Scalar(3, -0)", ATan2Scalar(S(3.0f), S(-0.0f)), 1.5707964f},
      {"Exp2Scalar(-127.2)", Exp2Scalar(S(-127.2f)), 0.0f},
      {"Exp2Scalar(0)", Exp2Scalar(S(0.0f)), 1.0f},
      {"Exp2Scalar(127)", Exp2Scalar(S(127.0f)), 1.7014118e38f},
      {"Exp2Scalar(-1)", Exp2Scalar(S(-1.0f)), 0.5f},
      {"Log2Scalar(1)", Log2Scalar(S(1.0f)), 0.0f},
      {"Log2Scalar(8)", Log2Scalar(S(8.0f)), 3.0f},
      {"PowScalar(2.5, 0)", PowScalar(S(2.5f), S(0.0f)), 1.0f},
      {"PowScalar(2, 10)", PowScalar(S(2.0f), S(10.0f)), 1024.0f},
  };
  // Compares without tolerance, though 0 and −0 still count as equal here.
  for (const Case& c : cases) EXPECT_EQ(c.result.x(), c.expected) << c.what;

  oVector4 cos0;
  oVector4 sin0 = SinCosScalar(S(0.0f), &cos0);
  EXPECT_EQ(sin0.x(), 0.0f);
  EXPECT_EQ(cos0.x(), 1.0f);
}

// A NaN compares unequal even to itself, so such results can only be pinned down by their bits,
// which also separate 0 from −0. Exp2 answers 127.2, 1000 and infinity with one pattern. Log2 has
// one pattern for either zero and another for negative, infinite and NaN input.
TEST_F(ScalarFunctionsTest, SpecialResultsByBitPattern) {
  struct Case {
    const char* what;
    oVector4 result;
    uint32_t expected;
  } cases[] = {
      {"Exp2Scalar(127.2)", Exp2Scalar(S(127.2f)), 0x7F8EEEEEu},
      {"Exp24(1000)", Exp24(S(1000.0f)), 0x7F8EEEEEu},
      {"Exp2Scalar(inf)", Exp2Scalar(S(kInfinity)), 0x7F8EEEEEu},
      {"Exp2Scalar(-inf)", Exp2Scalar(S(-kInfinity)), 0x00000000u},
      {"Log2Scalar(0)", Log2Scalar(S(0.0f)), 0xFF8EEEEEu},
      {"Log2Scalar(-0)", Log2Scalar(S(-0.0f)), 0xFF8EEEEEu},
      {"Log2Scalar(-1)", Log2Scalar(S(-1.0f)), 0x7F8EEEEFu},
      {"Log2Scalar(-inf)", Log2Scalar(S(-kInfinity)), 0x7F8EEEEFu},
      {"Log2Scalar(+inf)", Log2Scalar(S(kInfinity)), 0x7F8EEEEFu},
      {"Log2Scalar(NaN)", Log2Scalar(S(kQuietNaN)), 0x7F8EEEEFu},
      {"Log24(0)", Log24(S(0.0f)), 0xFF8EEEEEu},
      {"ATan2Scalar(-0, 1)", ATan2Scalar(S(-0.0f), S(1.0f)), 0x00000000u},  // the sign of y is not applied
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.LaneBits(0), c.expected) << c.what;

  // Powers of zero and of negative numbers are NaNs; so is Log2 of them
  // times anything.
  for (float a : {0.0f, -0.0f, -2.0f}) {
    for (float b : {0.0f, 1.0f, 2.0f, -3.0f}) {
      EXPECT_TRUE(std::isnan(PowScalar(S(a), S(b)).x())) << a << "^" << b;
      // Reads the last lane of the four-lane form, while the line above reads lane 0 of the scalar
      // form.
      EXPECT_TRUE(std::isnan(Pow4(S(a), S(b)).w())) << a << "^" << b;
    }
  }
}

TEST_F(ScalarFunctionsTest, ArcSineAndCosineTreatNaNAsOneWithItsSign) {
  const float nan = kQuietNaN;
  const float negative_nan = -kQuietNaN;
  // The expected results below hang on the sign bit of the NaN, so the test first makes sure that
  // the negation has set it.
  ASSERT_TRUE(std::signbit(negative_nan));
  EXPECT_EQ(ASinScalar(S(nan)).x(), 1.5707964f);
  EXPECT_EQ(ASinScalar(S(negative_nan)).x(), -1.5707964f);
  EXPECT_EQ(ACosScalar(S(nan)).x(), 0.0f);
  EXPECT_EQ(ACosScalar(S(negative_nan)).x(), 3.1415927f);
  // The branches of the arccosine around |x| = 0.5.
  for (float x : {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    // The tolerance is absolute because the results pass through 0, where a relative bound would
    // be too strict.
    EXPECT_NEAR(ACosScalar(S(x)).x(), std::acos(x), 3e-7f) << x;
    EXPECT_NEAR(ASinScalar(S(x)).x(), std::asin(x), 3e-7f) << x;
  }
}

TEST_F(ScalarFunctionsTest, TwoArgumentArcTangentQuadrants) {
  // Off the axes every quadrant follows atan2; on the axes the fixed cases.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-50.0f, 50.0f);
  for (int i = 0; i < 20000; ++i) {
    float y = d(gen), x = d(gen);
    // The reference is computed in double and rounded to float once, so nearly all of the measured
    // difference belongs to the function under test.
    float ref = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    ASSERT_LE(UlpDistance(ATan2Scalar(S(y), S(x)).x(), ref), 3) << y << ", " << x;
  }
  EXPECT_EQ(ATan2Scalar(S(2.0f), S(0.0f)).x(), 1.5707964f);
  EXPECT_EQ(ATan2Scalar(S(0.0f), S(-kInfinity)).x(), 3.1415927f);
}

TEST_F(ScalarFunctionsTest, LaneZeroAndFourLaneFormsAgreeBitForBit) {
  std::mt19937 gen(1234);
  std::uniform_real_distribution<float> wide(-300.0f, 300.0f);
  for (const UnaryPair& pair : UnaryPairs()) {
    for (int i = 0; i < 2000; ++i) {
      // Four different values go in at once, so a lane that was swapped or computed from its
      // neighbour shows up against the scalar result.
      oVector4 x(wide(gen), wide(gen), wide(gen), wide(gen));
      oVector4 four = pair.four(x);
      for (int lane = 0; lane < 4; ++lane) {
        oVector4 one = pair.scalar(S(x.Lane(lane)));
        // About half of the Log2 inputs are negative and give NaN, which would fail a comparison
        // by value even when both forms agree.
        ASSERT_EQ(one.LaneBits(0), four.LaneBits(lane)) << pair.name << "(" << x.Lane(lane) << ")";
      }
    }
  }
  for (int i = 0; i < 2000; ++i) {
    // Zeros of both signs are placed in fixed lanes so that the axis cases of the arc tangent are
    // met in every round, next to ordinary values in the other lanes. In the same way the third
    // lane of a is always a power of zero.
    oVector4 y(wide(gen), wide(gen), 0.0f, -0.0f);
    oVector4 x(wide(gen), -0.0f, wide(gen), wide(gen));
    oVector4 a(std::fabs(wide(gen)), std::fabs(wide(gen)), 0.0f, 2.0f);
    oVector4 b(wide(gen) * 0.1f, wide(gen) * 0.1f, 3.0f, 0.5f);
    oVector4 atan2 = ATan24(y, x);
    oVector4 pow = Pow4(a, b);
    for (int lane = 0; lane < 4; ++lane) {
      ASSERT_EQ(ATan2Scalar(S(y.Lane(lane)), S(x.Lane(lane))).LaneBits(0), atan2.LaneBits(lane));
      ASSERT_EQ(PowScalar(S(a.Lane(lane)), S(b.Lane(lane))).LaneBits(0), pow.LaneBits(lane));
    }
  }
}

// Largest error in units in the last place against the double-precision C
// library rounded to float, over random arguments of a fixed seed. The
// bounds are the maxima of dense sweeps of the same ranges (every float in
// [0, π] for the sine and cosine, every fourth float elsewhere).
TEST_F(ScalarFunctionsTest, ErrorAgainstTheCLibraryStaysWithinBound) {
  struct Case {
    const char* name;
    std::function<float(float)> f;
    // The pointer type also selects the double overload of std::sin and the others. It is null for
    // the wide logarithm row, whose reference is worked out in the loop.
    double (*reference)(double);
    float lo, hi;
    int64_t max_ulp;
  } cases[] = {
      {"Sin4", [](float x) { return Sin4(S(x)).x(); }, std::sin, -kPi, kPi, 1},
      {"Cos4", [](float x) { return Cos4(S(x)).x(); }, std::cos, -kPi, kPi, 1},
      {"TanScalar", [](float x) { return TanScalar(S(x)).x(); }, std::tan, -1.5f, 1.5f, 2},
      {"ASinScalar", [](float x) { return ASinScalar(S(x)).x(); }, std::asin, -1.0f, 1.0f, 2},
      {"ACosScalar", [](float x) { return ACosScalar(S(x)).x(); }, std::acos, -1.0f, 1.0f, 1},
      {"ATan4", [](float x) { return ATan4(S(x)).x(); }, std::atan, -1000.0f, 1000.0f, 2},
      {"Exp24", [](float x) { return Exp24(S(x)).x(); }, std::exp2, -126.0f, 126.0f, 2},
      {"Log24", [](float x) { return Log24(S(x)).x(); }, std::log2, 1e-3f, 1e3f, 2},
      {"Log24 wide", [](float x) { return Log24(S(std::exp2(x))).x(); }, nullptr, -125.0f, 127.0f, 2},
  };
  // One generator feeds all rows in turn, so adding or moving a row changes the inputs of the rows
  // after it.
  std::mt19937 gen(99);
  for (const Case& c : cases) {
    std::uniform_real_distribution<float> d(c.lo, c.hi);
    int64_t worst = 0;
    float worst_x = 0.0f;
    for (int i = 0; i < 200000; ++i) {
      float x = d(gen);
      float ref;
      if (c.reference != nullptr) {
        ref = static_cast<float>(c.reference(static_cast<double>(x)));
      } else {
        // Here x is an exponent, which spreads the inputs evenly over magnitudes from 2^−125 to
        // 2^127. The float exp2 is taken first because Log24 receives that same rounded number;
        // using a double exp2 would compare logarithms of two different inputs.
        ref = static_cast<float>(std::log2(static_cast<double>(std::exp2(x))));
      }
      int64_t ulp = UlpDistance(c.f(x), ref);
      // Keeps the argument along with the error, so that a failure names the input that caused it.
      if (ulp > worst) {
        worst = ulp;
        worst_x = x;
      }
    }
    EXPECT_LE(worst, c.max_ulp) << c.name << " at " << worst_x;
  }
}

TEST_F(ScalarFunctionsTest, SineKeepsAbsoluteErrorOverTheWholeReducibleRange) {
  // Far from zero the reduction error shows as ULPs near the roots, but the
  // absolute error stays near one float step of 1.
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(-8192.0f, 8192.0f);
  double worst = 0.0;
  for (int i = 0; i < 200000; ++i) {
    float x = d(gen);
    oVector4 c;
    oVector4 s = SinCos4(S(x), &c);
    worst = std::max(worst, std::fabs(s.x() - std::sin(static_cast<double>(x))));
    worst = std::max(worst, std::fabs(c.x() - std::cos(static_cast<double>(x))));
  }
  // One float step at 1 is 2^−23, about 1.19e-7, just under this bound.
  EXPECT_LE(worst, 1.2e-7);
}

TEST_F(ScalarFunctionsTest, ExponentialAndLogarithmAreExactOnPowersOfTwo) {
  // Covers the exponents of all normal floats. A smaller power would be denormal, and an engine
  // thread treats that as zero.
  for (int n = -126; n <= 127; ++n) {
    float p = std::ldexp(1.0f, n);
    EXPECT_EQ(Exp2Scalar(S(static_cast<float>(n))).x(), p) << n;
    EXPECT_EQ(Log2Scalar(S(p)).x(), static_cast<float>(n)) << n;
  }
}

TEST_F(ScalarFunctionsTest, LogarithmDoesNotNormaliseDenormals) {
  const float smallest = FloatFromBits(1);  // 2^-149
  {
    // Without denormals-are-zero the exponent field is read as it is.
    MxcsrScope precise(false);
    // The exponent field of 2^−149 is 0 and the bias is 127, so the result is 0 − 127 = −127 and
    // not the true −149.
    EXPECT_EQ(Log2Scalar(S(smallest)).x(), -127.0f);
    EXPECT_EQ(Log24(S(smallest)).x(), -127.0f);
  }
  // On an engine thread the denormal compares equal to zero.
  EXPECT_EQ(Log2Scalar(S(smallest)).LaneBits(0), 0xFF8EEEEEu);
}

// ---------------------------------------------------------------------------
// The random generator.

uint32_t XorShiftReference(uint32_t s) {
  // For s = 1 the first line gives 0x2001, the second changes nothing because the shift leaves 0,
  // and the third adds 0x40020, which makes 0x42021. A state of 0 stays 0.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

float UniformReference(uint32_t s) {
  // Dropping the lowest bit leaves 31 bits, and the factor is about 2^−31. The largest integers
  // round up to 2^31 on conversion and would give 1, so the next line caps the value at the
  // largest float below 1.
  float u = static_cast<float>(s >> 1) * 4.656613e-10f;
  return std::min(u, 0.99999994f);
}

// The state that steps to s.
uint32_t XorShiftBefore(uint32_t s) {
  // Solves y = x ^ (x << k) for x. The lowest k bits of y are already those of x, and each pass
  // makes at least k more correct; for k = 13 the 3 passes are enough for all 32 bits.
  auto undo_left = [](uint32_t y, int k) {
    uint32_t x = y;
    for (int i = 0; i < 32 / k + 1; ++i) x = y ^ (x << k);
    return x;
  };
  // The same idea working down from the top bits; for k = 17 two passes suffice.
  auto undo_right = [](uint32_t y, int k) {
    uint32_t x = y;
    for (int i = 0; i < 32 / k + 1; ++i) x = y ^ (x >> k);
    return x;
  };
  // The three steps are undone in the opposite order to the one in which they were applied.
  return undo_left(undo_right(undo_left(s, 5), 17), 13);
}

class SimdRandomTest : public EngineMathsTest {
 protected:
  // Restoring the state keeps the fixed seeds used here from deciding what later tests draw.
  void SetUp() override { saved_ = SimdRandom::State(); }
  void TearDown() override { SimdRandom::SetSeed(saved_); }

 private:
  uint32_t saved_ = 1;
};

TEST_F(SimdRandomTest, StepsAreXorShift32) {
  SimdRandom::SetSeed(1);
  EXPECT_EQ(SimdRandom::Step(), 0x00042021u);
  EXPECT_EQ(SimdRandom::State(), 0x00042021u);
  uint32_t s = 0x00042021u;
  for (int i = 0; i < 1000; ++i) {
    s = XorShiftReference(s);
    ASSERT_EQ(SimdRandom::Step(), s);
  }
  // Zero is a fixed point of the step, so with this seed each draw is 0, as are the vectors and
  // scaled values made from it.
  SimdRandom::SetSeed(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SimdRandom::Step(), 0u);
    oVector4 v = SimdRandom::Next4();
    ExpectNear4(v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(RandomScalar(S(10.0f)).x(), 0.0f);
  }
  // Confirms the inverse by a round trip, since a later test depends on it to reach chosen states.
  EXPECT_EQ(XorShiftReference(XorShiftBefore(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST_F(SimdRandomTest, VectorsTakeTheDocumentedLanes) {
  const uint32_t seed = 0x12345678u;
  uint32_t s = seed;
  float u[4];
  // Steps the reference state n times and leaves the values in u. The generator is seeded only
  // once, so each call below must use up exactly as many steps as the draw before it, or the
  // checks after it fail too.
  auto draw = [&](int n) {
    for (int i = 0; i < n; ++i) u[i] = UniformReference(s = XorShiftReference(s));
  };
  SimdRandom::SetSeed(seed);
  draw(2);
  // Two draws fill four lanes by repeating the pair; with three draws the last lane repeats the
  // second value.
  ExpectNear4(SimdRandom::Next2(), u[0], u[1], u[0], u[1], 0.0f);
  draw(3);
  ExpectNear4(SimdRandom::Next3(), u[0], u[1], u[2], u[1], 0.0f);
  draw(4);
  ExpectNear4(SimdRandom::Next4(), u[0], u[1], u[2], u[3], 0.0f);

  const oVector4 a(1.0f, -2.0f, 3.0f, 4.0f), b(5.0f, 6.0f, -7.0f, 8.0f);
  draw(2);
  ExpectNear4(RandomVector2(a), a.x() * u[0], a.y() * u[1], a.z() * u[0], a.w() * u[1], 0.0f);
  draw(3);
  ExpectNear4(RandomVector3(a), a.x() * u[0], a.y() * u[1], a.z() * u[2], a.w() * u[1], 0.0f);
  draw(2);
  oVector4 r2 = RandomVector2Range(a, b);
  // The comparison is exact, so the expected value has to use the same order of operations: a + (b
  // − a)·u.
  EXPECT_EQ(r2.x(), a.x() + (b.x() - a.x()) * u[0]);
  EXPECT_EQ(r2.w(), a.w() + (b.w() - a.w()) * u[1]);
  draw(3);
  oVector4 r3 = RandomVector3Range(a, b);
  // Here the upper bound lies below the lower one, so the result runs down from 3: 3 + (−10)·u.
  EXPECT_EQ(r3.z(), a.z() + (b.z() - a.z()) * u[2]);
  EXPECT_EQ(r3.w(), a.w() + (b.w() - a.w()) * u[1]);
  draw(1);
  EXPECT_EQ(RandomScalar(S(3.0f)).x(), u[0] * 3.0f);
  draw(1);
  oVector4 range = RandomScalarRange(oVector4(2.0f, 7.0f, 8.0f, 9.0f), S(6.0f));
  // Only lane 0 is random, 2 + (6 − 2)·u; the other lanes come unchanged from the first argument.
  ExpectNear4(range, 2.0f + u[0] * 4.0f, 7.0f, 8.0f, 9.0f, 0.0f);
  // Equal bounds give 5 exactly, since (5 − 5)·u is 0 for any draw. The reference state is not
  // stepped for this call, so it stands last.
  EXPECT_EQ(RandomScalarRange(S(5.0f), S(5.0f)).x(), 5.0f);
}

TEST_F(SimdRandomTest, UniformValuesNeverReachOne) {
  // The two states whose value is 2^31 − 1 give the largest uniform value.
  for (uint32_t top : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    SimdRandom::SetSeed(XorShiftBefore(top));
    EXPECT_EQ(SimdRandom::NextUniform(), 0.99999994f);
    for (float max : {1.0f, 3.0f, 1e-3f, 12345.678f, 1e30f}) {
      // Seeds again for each maximum, because the previous draw has moved the state on.
      SimdRandom::SetSeed(XorShiftBefore(top));
      float r = RandomScalar(S(max)).x();
      // The product must also round to below the maximum. For 3 it is about 3 − 1.8e-7, which
      // rounds to the next float under 3.
      EXPECT_LT(r, max) << max;
    }
  }
}

TEST_F(SimdRandomTest, UnitVectorsAndQuaternionsHaveUnitLength) {
  SimdRandom::SetSeed(2024);
  double z_sum = 0.0;
  const int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    oVector4 v3 = RandomUnitVector3();
    ASSERT_NEAR(Length3f(v3), 1.0f, 2e-6f);
    // The height comes from 2·u − 1 with u from 0 up to but not including 1, so −1 can occur and 1
    // cannot.
    ASSERT_GE(v3.z(), -1.0f);
    ASSERT_LT(v3.z(), 1.0f);
    z_sum += v3.z();
    oVector4 v2 = RandomUnitVector2();
    ASSERT_NEAR(v2.x() * v2.x() + v2.y() * v2.y(), 1.0f, 2e-6f);
    oVector4 q = RandomQuaternion();
    ASSERT_NEAR(Dot4(q, q).x(), 1.0f, 2e-6f);
  }
  // Uniform on the sphere: z averages to 0.
  EXPECT_NEAR(z_sum / kDraws, 0.0, 0.02);

  // With every value 0 each lane is −3 before normalising.
  SimdRandom::SetSeed(0);
  // Four lanes of −3 have length √36 = 6, and −3 / 6 = −0.5.
  ExpectNear4(RandomQuaternion(), -0.5f, -0.5f, -0.5f, -0.5f, 0.0f);
}

TEST_F(SimdRandomTest, UnitVectorFollowsItsDraws) {
  const uint32_t seed = 77;
  SimdRandom::SetSeed(seed);
  // The order of the two draws matters: the first sets the height z and the second the angle
  // around the axis.
  uint32_t s1 = XorShiftReference(seed), s2 = XorShiftReference(s1);
  float z = 2.0f * UniformReference(s1) - 1.0f;
  float phi = 6.2831855f * UniformReference(s2);
  // Radius of the circle that the unit sphere has at height z; placing x and y on it gives the
  // vector length 1.
  float rho = std::sqrt(1.0f - z * z);
  ExpectNear3(RandomUnitVector3(), rho * std::cos(phi), rho * std::sin(phi), z, 2e-7f);
}

}  // namespace
