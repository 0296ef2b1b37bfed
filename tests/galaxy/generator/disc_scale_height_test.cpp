/*
 * Checks the height returned for a disc radius in two ways: exact mantissa and exponent for fixed
 * inputs, and a flaring law in doubles, 0.033 AU x (r / AU)^1.25, from 0.05 to 100 AU. The exact
 * cases catch last-bit changes that the tolerance of the second check lets through.
 */
#include "galaxy/generator/disc_scale_height.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"

namespace disc_scale_height_test {

double ToDouble(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }

TEST(DiscScaleHeightTest, OneAstronomicalUnit) {
  const WideFloat h = DiscScaleHeight(AstronomicalUnit);
  // 82824639 / 2^24 is 4.93673, so the height is 4.93673e9 m, which is 0.033 AU.
  EXPECT_EQ(h.mantissa, 82824639);
  EXPECT_EQ(h.exponent, 9);
}

TEST(DiscScaleHeightTest, WorkedResults) {
  // Worked through the integer kernels: (r / AU)^1.25 with the 8.24 power.
  struct Case {
    WideFloat radius;
    WideFloat height;
  };
  const Case cases[] = {{WideFloat::FromInt64(7, 11), {56999993, 10}},
                        {WideFloat::FromInt64(3, 13), {62503414, 12}},
                        {WideFloat::FromInt64(15, 9), {46732230, 8}}};
  for (const Case& c : cases) {
    const WideFloat h = DiscScaleHeight(c.radius);
    EXPECT_EQ(h.mantissa, c.height.mantissa) << c.radius.mantissa << "e" << c.radius.exponent;
    EXPECT_EQ(h.exponent, c.height.exponent) << c.radius.mantissa << "e" << c.radius.exponent;
  }
}

TEST(DiscScaleHeightTest, ZeroRadius) {
  const WideFloat h = DiscScaleHeight(WideFloatZero);
  EXPECT_EQ(h.mantissa, 0);
  EXPECT_EQ(h.exponent, 0);
}

TEST(DiscScaleHeightTest, FollowsTheFlaringLaw) {
  const double au = 1.49598e11;
  for (double x : {0.05, 0.4, 2.5, 30.0, 100.0}) {
    const WideFloat r = WideFloat::Multiply(WideFloat::FromDouble(x, 0), AstronomicalUnit);
    // Dividing by the expected height makes 1e-4 a relative tolerance, equally strict at 0.05 AU
    // and at 100 AU.
    EXPECT_NEAR(ToDouble(DiscScaleHeight(r)) / (0.033 * au * std::pow(x, 1.25)), 1.0, 1e-4) << x;
  }
}

}  // namespace disc_scale_height_test
