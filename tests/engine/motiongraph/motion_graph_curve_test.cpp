/*
 * Checks curve evaluation, ramps, wrapping and the decoding of packed points against values worked
 * out by hand. Most tests append points straight to a curve and then evaluate or wrap it. The
 * packed test builds its record in a graph block and so runs on the arena fixture, while the
 * others need no setup.
 */
#include "engine/motiongraph/motion_graph_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// The segment runs from (0, 1) to (2, 3), so width and height are both 2 and a result is 1 + 2 *
// f(x / 2). The kind and parameters of a segment sit on its left point.
MotionGraphCurve Segment(uint32_t kind, float p, float pb = 0.0f) {
  MotionGraphCurve curve;
  curve.Points().Append({0.0f, 1.0f, kind, p, pb});
  curve.Points().Append({2.0f, 3.0f, 0, 0.0f, 0.0f});
  return curve;
}

// For the smooth step at x 0.5, t is 0.25, and 3 * 0.0625 - 2 * 0.015625 = 0.15625 gives 1.3125.
// The exponential law divides by P - 1, so P 1 has to be handled as linear. At x 2 a step still
// has its left value, and only beyond the last point does it read 3.
TEST(MotionGraphCurveTest, EachSegmentKindFollowsItsLaw) {
  struct Case {
    const char* what;
    uint32_t kind;
    float p, pb;
    float x;
    float expected;
  };
  const Case cases[] = {
      {"step holds", 0, 0, 0, 1.0f, 1.0f},
      {"step on the inner point", 0, 0, 0, 2.0f, 1.0f},
      {"linear", 1, 0, 0, 0.5f, 1.5f},
      {"power 2", 2, 2, 0, 1.0f, 1.5f},
      {"exponential 4", 3, 4, 0, 1.0f, 1.0f + 2.0f * (2.0f - 1.0f) / 3.0f},
      {"exponential with P 1 is linear", 3, 1, 0, 1.0f, 2.0f},
      {"smooth step", 4, 0, 0, 0.5f, 1.0f + 2.0f * (3 * 0.0625f - 2 * 0.015625f)},
      {"Hermite with slopes delta / w is linear", 5, 1, 1, 0.5f, 1.5f},
      {"unknown kind holds", 9, 0, 0, 1.0f, 1.0f},
      {"before the first point", 1, 0, 0, -1.0f, 1.0f},
      {"beyond the last point", 1, 0, 0, 5.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(Segment(c.kind, c.p, c.pb).Evaluate(c.x), c.expected, 1e-5f);
  }
}

TEST(MotionGraphCurveTest, RampsAndEmptyCurves) {
  MotionGraphCurve ramp;
  ramp.MakeRamp(0.0f, 0.0f, 0.2f, 1.0f);
  EXPECT_FLOAT_EQ(ramp.Evaluate(0.1f), 0.5f);
  EXPECT_FLOAT_EQ(ramp.Evaluate(0.2f), 1.0f);
  EXPECT_FLOAT_EQ(ramp.Evaluate(7.0f), 1.0f);
  MotionGraphCurve instant;
  // A ramp of zero width keeps a single point with the end value, so there is no segment whose
  // width could be divided by.
  instant.MakeRamp(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(instant.Points().Count(), 1u);
  EXPECT_FLOAT_EQ(instant.Evaluate(0.0f), 1.0f);
  MotionGraphCurve empty;
  EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
  float delta = 5.0f;
  EXPECT_EQ(empty.Wrap(3.0f, &delta), 3.0f);
  EXPECT_EQ(delta, 0.0f);
}

TEST(MotionGraphCurveTest, WrappingMovesBackByWholeSpansAndEndsOnAZeroSpan) {
  MotionGraphCurve curve;
  curve.Points().Append({0.0f, 0.0f, 1, 0, 0});
  curve.Points().Append({2.0f, 1.0f, 0, 0, 0});
  float delta = -1.0f;
  EXPECT_FLOAT_EQ(curve.Wrap(2.5f, &delta), 0.5f);
  EXPECT_FLOAT_EQ(delta, 1.0f);
  EXPECT_FLOAT_EQ(curve.Wrap(2.0f, &delta), 2.0f);
  EXPECT_FLOAT_EQ(delta, 0.0f);
  EXPECT_FLOAT_EQ(curve.Wrap(-3.0f, &delta), 0.0f);
  // Four spans of 2 are taken off 9, which leaves 1. Each span raises y by 1, so delta is 4.
  EXPECT_FLOAT_EQ(curve.Wrap(9.0f, &delta), 1.0f);
  EXPECT_FLOAT_EQ(delta, 4.0f);
  // Taking 2 from 1e30 does not change a float, so the wrap cannot work by repeated subtraction. A
  // null delta is allowed.
  EXPECT_FLOAT_EQ(curve.Wrap(1e30f, nullptr) <= 2.0f ? 1.0f : 0.0f, 1.0f);

  MotionGraphCurve flat;
  flat.Points().Append({1.0f, 4.0f, 1, 0, 0});
  EXPECT_FLOAT_EQ(flat.Wrap(100.0f, &delta), 100.0f);
  EXPECT_FLOAT_EQ(delta, 0.0f);
  EXPECT_FLOAT_EQ(curve.Wrap(std::numeric_limits<float>::infinity(), &delta), std::numeric_limits<float>::infinity());
}

using MotionGraphPackedCurveTest = ArenaTest;

// A code decodes to (code - 16384) / 64. So 16384 is 0, 16448 is 1, 0 is -256, and the largest
// code 65535 is 49151 / 64 = 767.984375. Only x is stored as a float.
TEST_F(MotionGraphPackedCurveTest, PackedPointsDecodeTheirCodes) {
  GraphBlock block(256);
  const uint32_t curve = block.New<MotionGraphCurveData>();
  const uint32_t points = block.Alloc(2 * sizeof(MotionGraphPackedPoint));
  auto* p = block.At<MotionGraphPackedPoint>(points);
  p[0] = {0.5f, 16384, 5, 16448, 0};
  p[1] = {1.5f, 16448, 1, 0, 65535};
  block.At<MotionGraphCurveData>(curve)->pointCount = 2;
  block.At<MotionGraphCurveData>(curve)->points = Slot<const MotionGraphPackedPoint>(points);
  MotionGraphCurve decoded;
  decoded.FromPacked(block.At<const MotionGraphCurveData>(curve));
  ASSERT_EQ(decoded.Points().Count(), 2u);
  EXPECT_EQ(decoded.Points()[0].x, 0.5f);
  EXPECT_EQ(decoded.Points()[0].y, 0.0f);
  EXPECT_EQ(decoded.Points()[0].kind, 5u);
  EXPECT_EQ(decoded.Points()[0].p, 1.0f);
  EXPECT_EQ(decoded.Points()[0].pb, -256.0f);
  EXPECT_EQ(decoded.Points()[1].y, 1.0f);
  EXPECT_EQ(decoded.Points()[1].pb, 767.984375f);
}

}  // namespace
