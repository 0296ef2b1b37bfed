// The tunnel's spline and its followers: the curve and its blended tangent,
// the frames, the scrolling window and how followers cross segments.
#include "game/travel/hyperspace/tunnel_spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

oVector4 T(float t) { return oVector4::FromScalar(t); }

// Points along a parabola in x-z so that no segment is straight: point k at
// (k, 0, 0.1·k²) for window slot k.
void FillParabola(TunnelSpline& spline) {
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    const float x = static_cast<float>(k);
    spline.Points()[k] = oVector4(x, 0.0f, 0.1f * x * x, 1.0f);
  }
}

// Points on a straight line along +z, one unit apart.
void FillLine(TunnelSpline& spline) {
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    spline.Points()[k] = oVector4(0.0f, 0.0f, static_cast<float>(k), 1.0f);
  }
}

void ExpectNear(oVector4 a, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x(), x, tolerance);
  EXPECT_NEAR(a.y(), y, tolerance);
  EXPECT_NEAR(a.z(), z, tolerance);
}

TEST(TunnelSpline, SizesItsWindowAndRefusesCountsPastThirtyTwoBits) {
  TunnelSpline spline(10, 3);
  ASSERT_TRUE(spline.IsValid());
  EXPECT_EQ(spline.Capacity(), 15u);
  EXPECT_EQ(spline.SegmentCount(), 10u);
  EXPECT_EQ(spline.StartIndex(), 3u);
  EXPECT_EQ(spline.StartIndexAhead(), 5u);
  EXPECT_EQ(spline.ringOffset, 0u);
  EXPECT_EQ(spline.firstIndex, 0u);
  TunnelSpline huge(0x10000000u, 0);  // (2^28 + 5) × 16 bytes pass 32 bits
  EXPECT_FALSE(huge.IsValid());
  TunnelFollower follower(1.0f, 0.0f, &huge, true, 0);
  EXPECT_EQ(follower.Step(0.1f), 0u);
}

TEST(TunnelSpline, PositionsAreTheCatmullRomCurveThroughTheSegmentsInnerPoints) {
  TunnelSpline spline(6, 0);
  FillParabola(spline);
  // Segment 1 runs from window point 3 to point 4.
  oVector4 position, tangent;
  spline.EvaluatePoint(T(0.0f), 1, &position, &tangent);
  ExpectNear(position, 3.0f, 0.0f, 0.9f);
  spline.EvaluatePoint(T(1.0f), 1, &position, nullptr);
  ExpectNear(position, 4.0f, 0.0f, 1.6f);
  // A Catmull-Rom curve reproduces a parabola through evenly spaced knots.
  spline.EvaluatePoint(T(0.25f), 1, &position, nullptr);
  ExpectNear(position, 3.25f, 0.0f, 0.1f * 3.25f * 3.25f);
  // At the middle the tangent is the exact derivative: (1, 0, 0.2·x).
  spline.EvaluatePoint(T(0.5f), 1, nullptr, &tangent);
  ExpectNear(tangent, 1.0f, 0.0f, 0.2f * 3.5f);
}

TEST(TunnelSpline, AtTheKnotsTheTangentIsTheSmoothedOneSoItIsContinuous) {
  TunnelSpline spline(6, 0);
  // A kink: a straight run along +z, then a turn towards +x.
  const float pts[11][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {1, 0, 5},
                            {2, 0, 6}, {3, 0, 7}, {4, 0, 8}, {5, 0, 9}, {6, 0, 10}};
  for (uint32_t k = 0; k < spline.Capacity(); ++k) spline.Points()[k] = oVector4(pts[k][0], pts[k][1], pts[k][2], 1.0f);
  for (uint32_t i = 0; i + 1 < spline.SegmentCount(); ++i) {
    SCOPED_TRACE(i);
    oVector4 end, start;
    spline.EvaluatePoint(T(1.0f), i, nullptr, &end);
    spline.EvaluatePoint(T(0.0f), i + 1, nullptr, &start);
    ExpectNear(end, start.x(), start.y(), start.z());
  }
}

TEST(TunnelSpline, MidSegmentTheExactDerivativeBlendsIntoTheSmoothedTangent) {
  // A cubic, z = 0.1·x³ at x = k: the central differences (the smoothed
  // tangents' knots) are 0.1·(3k² + 1), a quadratic the curve through them
  // reproduces, so the smoothed tangent at x is (1, 0, 0.1·(3x² + 1)).
  TunnelSpline spline(6, 0);
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    const float x = static_cast<float>(k);
    spline.Points()[k] = oVector4(x, 0.0f, 0.1f * x * x * x, 1.0f);
  }
  // The exact derivative of the curve (segment 1 spans x 3 to 4), taken by
  // central differences of its positions.
  auto exact = [&](float t) {
    const float h = 1e-3f;
    oVector4 a, b;
    spline.EvaluatePoint(T(t + h), 1, &a, nullptr);
    spline.EvaluatePoint(T(t - h), 1, &b, nullptr);
    return (a - b) * (0.5f / h);
  };
  struct Case {
    float t;
    float weight;
  } cases[] = {{0.5f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.1f, 0.64f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const float x = 3.0f + c.t;
    const oVector4 d = exact(c.t);
    const oVector4 smoothed(1.0f, 0.0f, 0.1f * (3.0f * x * x + 1.0f), 0.0f);
    const oVector4 expected = d + (smoothed - d) * c.weight;
    oVector4 tangent;
    spline.EvaluatePoint(T(c.t), 1, nullptr, &tangent);
    ExpectNear(tangent, expected.x(), expected.y(), expected.z(), 5e-3f);
  }
  // The blend is real: mid-way to a knot the smoothed part moves z.
  EXPECT_GT(std::fabs(0.1f * (3.0f * 3.25f * 3.25f + 1.0f) - exact(0.25f).z()), 0.02f);
}

TEST(TunnelSpline, FramesFollowTheTangentAndADegenerateSegmentFacesPlusZ) {
  TunnelSpline spline(4, 0);
  FillLine(spline);
  oMatrix44 frame = spline.EvaluateFrame(T(0.5f), 1);
  ExpectNear(frame.rows[2], 0.0f, 0.0f, 1.0f);
  ExpectNear(frame.rows[1], 0.0f, 1.0f, 0.0f);
  ExpectNear(frame.rows[0], 1.0f, 0.0f, 0.0f);
  ExpectNear(frame.translation, 0.0f, 0.0f, 3.5f);
  EXPECT_EQ(frame.translation.w(), 1.0f);
  // Along +x: Z = (1, 0, 0) is the hint itself; the basis still comes out
  // orthonormal and right-handed.
  for (uint32_t k = 0; k < spline.Capacity(); ++k)
    spline.Points()[k] = oVector4(0.0f, static_cast<float>(k), 0.0f, 1.0f);
  frame = spline.EvaluateFrame(T(0.5f), 1);
  ExpectNear(frame.rows[2], 0.0f, 1.0f, 0.0f);
  ExpectNear(Cross3(frame.rows[1], frame.rows[2]), frame.rows[0].x(), frame.rows[0].y(), frame.rows[0].z());
  // All four points equal: no direction, the basis of (0, 0, 1).
  for (uint32_t k = 0; k < spline.Capacity(); ++k) spline.Points()[k] = oVector4(2.0f, 2.0f, 2.0f, 1.0f);
  frame = spline.EvaluateFrame(T(0.3f), 1);
  ExpectNear(frame.rows[2], 0.0f, 0.0f, 1.0f);
  ExpectNear(frame.translation, 2.0f, 2.0f, 2.0f);
}

TEST(TunnelSpline, AdvanceMovesTheParameterByTheDistanceOverTheTangentLength) {
  TunnelSpline spline(4, 0);
  FillLine(spline);  // the tangent's length is 1 everywhere
  oVector4 t = T(0.25f);
  const oMatrix44 frame = spline.Advance(T(2.0f), 0.1f, 1, &t);
  EXPECT_NEAR(t.x(), 0.45f, 1e-6f);
  ExpectNear(frame.translation, 0.0f, 0.0f, 3.25f);  // the frame at the old t
  // A segment without length leaves t where it is.
  for (uint32_t k = 0; k < spline.Capacity(); ++k) spline.Points()[k] = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  t = T(0.25f);
  spline.Advance(T(2.0f), 0.1f, 1, &t);
  EXPECT_EQ(t.x(), 0.25f);
}

TEST(TunnelSpline, ScrollingDropsTheOldestPointAndAppendsTheNewestStep) {
  TunnelSpline spline(2, 0);  // capacity 7
  FillLine(spline);
  spline.ringOffset = (spline.ringOffset + 1) % spline.Capacity();
  spline.NewestStep() = oVector4(0.5f, 0.0f, 2.0f, 0.0f);
  EXPECT_EQ(&spline.NewestStep(), &spline.Steps()[0]);  // (1 + 7 − 1) mod 7
  ++spline.firstIndex;
  spline.ScrollAppend();
  for (uint32_t k = 0; k + 1 < spline.Capacity(); ++k) ExpectNear(spline.Points()[k], 0.0f, 0.0f, k + 1.0f);
  ExpectNear(spline.Points()[6], 0.5f, 0.0f, 8.0f);
  // Absolute indices: segment 1 now starts at the old window point 3.
  oVector4 position;
  spline.EvaluatePoint(T(0.0f), 1, &position, nullptr);
  ExpectNear(position, 0.0f, 0.0f, 3.0f);
}

TEST(TunnelFollower, ForwardFollowersCrossWhenPastOneAndFinishAfterTheLastSegment) {
  TunnelSpline spline(3, 0);
  FillLine(spline);
  struct Case {
    float t0;
    uint32_t index;
    float distance;  // speed 1, one step of this many seconds
    uint32_t crossed;
    uint32_t indexAfter;
    bool finished;
  } cases[] = {
      {0.5f, 0, 0.5f, 0, 0, false},   // t exactly 1 stays in the segment
      {0.5f, 0, 0.75f, 1, 1, false},  // one crossing
      {0.5f, 2, 0.75f, 1, 3, true},   // past the last usable segment
      {0.5f, 1, 2.75f, 3, 4, true},   // several crossings, all counted
      {0.5f, 3, 0.1f, 0, 3, false},   // outside the usable segments: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    TunnelFollower follower(1.0f, c.t0, &spline, true, c.index);
    EXPECT_EQ(follower.Step(c.distance), c.crossed);
    EXPECT_EQ(follower.Index(), c.indexAfter);
    EXPECT_EQ(follower.IsFinished(), c.finished);
  }
  TunnelFollower done(1.0f, 0.5f, &spline, true, 2);
  done.Step(0.75f);
  const float t = done.T();
  EXPECT_EQ(done.Step(0.5f), 0u);  // finished: nothing changes
  EXPECT_EQ(done.T(), t);
}

TEST(TunnelFollower, BackwardFollowersFinishOnTheFirstSegmentAndKeepTheirIndex) {
  TunnelSpline spline(3, 0);
  FillLine(spline);
  TunnelFollower stays(1.0f, 0.5f, &spline, false, 1);
  EXPECT_EQ(stays.Step(0.5f), 0u);  // t exactly 0 stays
  EXPECT_EQ(stays.Index(), 1u);
  TunnelFollower back(1.0f, 0.5f, &spline, false, 1);
  EXPECT_EQ(back.Step(0.75f), 1u);
  EXPECT_EQ(back.Index(), 0u);
  EXPECT_FALSE(back.IsFinished());
  EXPECT_NEAR(back.T(), 0.75f, 1e-6f);
  EXPECT_EQ(back.Step(1.0f), 1u);
  EXPECT_TRUE(back.IsFinished());
  EXPECT_EQ(back.Index(), 0u);
}

TEST(TunnelFollower, ASegmentOfAlmostNoLengthFinishesInsteadOfLoopingForEver) {
  TunnelSpline spline(3, 0);
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    spline.Points()[k] = oVector4(0.0f, 0.0f, 1e-18f * static_cast<float>(k), 1.0f);
  }
  TunnelFollower ahead(1.0f, 0.5f, &spline, true, 0);
  EXPECT_EQ(ahead.Step(1.0f), 3u);
  EXPECT_TRUE(ahead.IsFinished());
  EXPECT_EQ(ahead.Index(), 3u);
  TunnelFollower behind(1.0f, 0.5f, &spline, false, 2);
  EXPECT_EQ(behind.Step(1.0f), 3u);
  EXPECT_TRUE(behind.IsFinished());
  EXPECT_EQ(behind.Index(), 0u);
}

TEST(TunnelFollower, DefaultFollowersAreFinishedWithTheIdentityFrame) {
  TunnelFollower follower;
  EXPECT_TRUE(follower.IsFinished());
  EXPECT_EQ(follower.Step(1.0f), 0u);
  ExpectNear(follower.Frame().rows[0], 1.0f, 0.0f, 0.0f);
  ExpectNear(follower.Frame().translation, 0.0f, 0.0f, 0.0f);
  // A follower's frame is the spline's at its start.
  TunnelSpline spline(3, 0);
  FillLine(spline);
  TunnelFollower on(1.0f, 0.25f, &spline, true, 1);
  ExpectNear(on.Frame().translation, 0.0f, 0.0f, 3.25f);
}

}  // namespace
