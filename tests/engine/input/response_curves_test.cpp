// The response curves and the cubic solver behind the Bézier curve.
#include "engine/input/response_curves.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ResponseCurves, TheIdentityBezierFollowsItsInputAndClampsAtItsEnds) {
  // Each end has four numbers: x, y, slope and handle length. Length 0 puts the inner control
  // points on the ends (0, 0) and (1, 1), which makes the curve the line y = x.
  const BezierCurveParams params{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  const BezierResponseCurve curve(&params);
  EXPECT_EQ(curve.ControlPoints()[1].x, 0.0f);
  EXPECT_EQ(curve.ControlPoints()[2].x, 1.0f);
  for (float x : {0.1f, 0.25f, 0.5f, 0.8f, 0.95f}) EXPECT_NEAR(curve.Evaluate(x), x, 2e-3f) << x;
  EXPECT_EQ(curve.Evaluate(-1.0f), 0.0f);
  EXPECT_EQ(curve.Evaluate(2.0f), 1.0f);
  // -5 lies outside the curve's range, so it shows whether the call wrote its output.
  float x = -5.0f;
  ASSERT_TRUE(curve.EvaluateInverse(0.3f, &x));
  EXPECT_NEAR(x, 0.3f, 2e-3f);
  x = -5.0f;
  EXPECT_FALSE(curve.EvaluateInverse(1.5f, &x));  // no root: untouched
  EXPECT_EQ(x, -5.0f);

  // Handles along their slopes: slope 0 keeps the handle level.
  const BezierCurveParams flat{0.0f, 0.2f, 0.0f, 0.3f, 1.0f, 0.9f, 0.0f, 0.3f};
  BezierResponseCurve shaped;
  shaped.Set(&flat);
  EXPECT_NEAR(shaped.ControlPoints()[1].x, 0.3f, 1e-6f);
  EXPECT_EQ(shaped.ControlPoints()[1].y, 0.2f);
  // The end handle runs backwards from its end: 1 - 0.3 = 0.7.
  EXPECT_NEAR(shaped.ControlPoints()[2].x, 0.7f, 1e-6f);
  // At t = 0.5, x is (0 + 3 * 0.3 + 3 * 0.7 + 1) / 8 = 0.5 and y is (0.2 + 3 * 0.2 + 3 * 0.9 +
  // 0.9) / 8 = 0.55.
  EXPECT_NEAR(shaped.Evaluate(0.5f), 0.55f, 1e-3f);  // symmetric: the midpoint of the ends
}

TEST(ResponseCurves, RampExponentPowerAndSCurve) {
  ResponseRamp ramp;
  // The ramp is y = 2x - 0.5, clamped to 0..1: 0.1 gives -0.3 and so 0, and 3 gives 5.5 and so 1.
  ramp.Set(2.0f, -0.5f);
  EXPECT_FLOAT_EQ(ramp.Evaluate(0.5f), 0.5f);
  EXPECT_EQ(ramp.Evaluate(0.1f), 0.0f);
  EXPECT_EQ(ramp.Evaluate(3.0f), 1.0f);
  EXPECT_FLOAT_EQ(ramp.EvaluateInverse(0.5f), 0.5f);
  // A level ramp has no inverse; the answer is 0 instead of a division by the slope.
  ramp.Set(0.0f, 0.3f);
  EXPECT_EQ(ramp.EvaluateInverse(0.5f), 0.0f);

  ResponseExponent exponent;
  // The power applied is e raised to the set value: 0 gives power 1 and log 2 gives the square,
  // 0.7 * 0.7 = 0.49.
  exponent.Set(0.0f);
  EXPECT_FLOAT_EQ(exponent.Apply(0.7f), 0.7f);
  exponent.Set(std::log(2.0f));
  EXPECT_NEAR(exponent.Apply(0.7f), 0.49f, 1e-6f);

  ResponsePower power;
  power.Set(2.0f);
  EXPECT_FLOAT_EQ(power.EvaluateInverse(0.25f), 0.5f);

  ResponseSCurve s;
  s.Set(1.0f, 1.0f);
  EXPECT_NEAR(s.EvaluateInverse(0.5f), 0.5f, 1e-6f);
  // Close to 1 the result snaps to the end; the formula itself would give about 0.958 here.
  EXPECT_EQ(s.EvaluateInverse(0.9995f), 1.0f);
  // The inverse of y = 1 / (1 + b e^(-a tan(pi (u - 0.5)))).
  s.Set(2.0f, 3.0f);
  const float u = 0.7f;
  const float y = 1.0f / (1.0f + 3.0f * std::exp(-2.0f * std::tan(3.14159265f * (u - 0.5f))));
  EXPECT_NEAR(s.EvaluateInverse(y), u, 1e-5f);

  // pow with a negative base and the exponent 1/3 gives NaN, so the root must handle the sign
  // separately.
  EXPECT_FLOAT_EQ(SignedCubeRoot(-8.0f), -2.0f);
  EXPECT_FLOAT_EQ(SignedCubeRoot(27.0f), 3.0f);
}

// Leading zeros reduce the cubic to a quadratic, a line or a constant. A polynomial that is zero
// everywhere counts as solved at t = 0.
TEST(ResponseCurves, CubicSolverCases) {
  struct Case {
    float a, b, c, d;
    bool found;
    float t;
  };
  // (t - r)(t - 5)(t + 5) = t^3 - r t^2 - 25 t + 25 r for the roots near 1.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, true, 0.0f},           {0.0f, 0.0f, 2.0f, -1.0f, true, 0.5f},
      {0.0f, 1.0f, 0.0f, -0.25f, true, 0.5f},    // 0.5 and -0.5
      {0.0f, 0.0f, 1.0f, -1.0005f, true, 1.0f},  // within 0.001: clamped
      {0.0f, 0.0f, 1.0f, -1.002f, false, 0.0f},  // too far
      {0.0f, 0.0f, 0.0f, 1.0f, false, 0.0f},     // no variable left
      {0.0f, 1.0f, 0.0f, 1.0f, false, 0.0f},     // t^2 = -1
      {1.0f, -1.0005f, -25.0f, 25.0125f, true, 1.0f}, {1.0f, -1.002f, -25.0f, 25.05f, false, 0.0f},
      {1.0f, -1.5f, 0.75f, -0.125f, true, 0.5f},    // (t - 0.5)^3
      {1.0f, 0.0f, 1.0f, -0.375f, true, 0.33686f},  // one real root
      {2.0f, -3.0f, 0.0f, 0.5f, true, 0.5f},        // 3t^2 - 2t^3 = 0.5
  };
  for (const Case& c : cases) {
    // -1 is no valid root, so a solver that reports one without writing it fails the comparison.
    float t = -1.0f;
    EXPECT_EQ(SolveCubicInUnitInterval(c.a, c.b, c.c, c.d, &t), c.found)
        << c.a << " " << c.b << " " << c.c << " " << c.d;
    if (c.found) {
      EXPECT_NEAR(t, c.t, 1e-3f) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
  }
}
