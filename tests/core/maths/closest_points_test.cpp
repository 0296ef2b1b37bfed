/*
 * Checks the closest point on a segment, the closest pair of points on two segments, and a unit
 * vector perpendicular to a given one. Each gets a table of worked cases, including degenerate,
 * parallel or tied inputs whose answer is a matter of convention, and then random trials from
 * fixed seeds that test general properties. The trials for segment pairs use the single-segment
 * function as their reference, so when both fail, look at that one first.
 */
#include "src/core/maths/closest_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/core/maths/maths_test_support.h"

namespace closest_points_test {

class ClosestPointsTest : public EngineMathsTest {};

float Distance(oVector4 a, oVector4 b) { return Length3f(a - b); }

TEST_F(ClosestPointsTest, PointOnSegment) {
  struct Case {
    const char* name;
    oVector4 a, b, p;
    float x, y, z;
  };
  // A point projects onto the segment at t = dot(p - a, b - a) / |b - a|², clamped to 0..1. For
  // the slanted case that is 4 / 8 = 0.5, giving (2, 2, 1). Equal ends would make the divisor
  // zero, so the first case pins the answer to a itself.
  const Case cases[] = {
      {"degenerate segment", {1, 2, 3}, {1, 2, 3}, {5, 5, 5}, 1, 2, 3},
      {"before a", {0, 0, 0}, {2, 0, 0}, {-1, 3, 0}, 0, 0, 0},
      {"at a", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, 0, 0, 0},
      {"beyond b", {0, 0, 0}, {2, 0, 0}, {7, -1, 4}, 2, 0, 0},
      {"inside", {0, 0, 0}, {2, 0, 0}, {0.5f, 1, 1}, 0.5f, 0, 0},
      {"slanted", {1, 1, 1}, {3, 3, 1}, {3, 1, 5}, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oVector4 out;
    ClosestPointOnSegment(c.a, c.b, c.p, &out);
    ExpectNear3(out, c.x, c.y, c.z);
  }
}

TEST_F(ClosestPointsTest, PairsOfSegments) {
  struct Case {
    const char* name;
    oVector4 a0, a1, b0, b1;
    oVector4 onA, onB;
  };
  // Parallel segments that overlap have many equally close pairs; the expected one is the middle
  // of the shared stretch. Spans 0..2 and 1..3 share 1..2, hence x = 1.5, and reversing the second
  // segment must not change that. Without a shared stretch the facing ends are taken.
  const Case cases[] = {
      {"crossing at a distance", {-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, {0, 0, 0}, {0, 0, 2}},
      {"skew, clamped on the second", {0, 0, 0}, {4, 0, 0}, {1, 1, 1}, {1, 3, 1}, {1, 0, 0}, {1, 1, 1}},
      {"skew, clamped on both", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}, {1, 0, 0}, {2, 1, 0}},
      {"collinear overlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0}},
      {"collinear overlap, second reversed", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0}},
      {"parallel, offset, overlapping", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {2, 1, 0}, {1.5f, 0, 0}, {1.5f, 1, 0}},
      {"parallel, first below", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {5, 1, 0}, {1, 0, 0}, {3, 1, 0}},
      {"parallel, first below, second reversed", {0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 1, 0}},
      {"parallel, first above", {3, 0, 0}, {5, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 0, 0}, {1, 1, 0}},
      {"second is a point", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"first is a point", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 0, 0}},
      {"both points", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oVector4 onA, onB;
    ClosestPointsOnSegments(c.a0, c.a1, c.b0, c.b1, &onA, &onB);
    ExpectVector(onA, c.onA);
    ExpectVector(onB, c.onB);
  }
}

// The pair found is on both segments and no sampled pair is closer.
TEST_F(ClosestPointsTest, NoSampledPairIsCloser) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
  auto point = [&] { return oVector4(coord(rng), coord(rng), coord(rng)); };
  for (int trial = 0; trial < 500; ++trial) {
    const oVector4 a0 = point(), a1 = point(), b0 = point();
    // Every fourth pair nearly parallel.
    const oVector4 b1 = trial % 4 == 0 ? b0 + (a1 - a0) * 0.7f : point();
    oVector4 onA, onB;
    ClosestPointsOnSegments(a0, a1, b0, b1, &onA, &onB);
    SCOPED_TRACE(trial);
    // On the segments.
    oVector4 check;
    ClosestPointOnSegment(a0, a1, onA, &check);
    EXPECT_LT(Distance(check, onA), 1e-3f);
    ClosestPointOnSegment(b0, b1, onB, &check);
    EXPECT_LT(Distance(check, onB), 1e-3f);
    const float found = Distance(onA, onB);
    float sampled = 1e30f;
    // Each of the 41 samples on A is paired with its nearest point on B, so the smallest distance
    // found this way cannot be below the true minimum. The pair found by the solver must therefore
    // not be farther apart, rounding aside.
    for (int i = 0; i <= 40; ++i) {
      const oVector4 p = a0 + (a1 - a0) * (i / 40.0f);
      oVector4 q;
      ClosestPointOnSegment(b0, b1, p, &q);
      sampled = std::fmin(sampled, Distance(p, q));
    }
    EXPECT_LE(found, sampled + 1e-3f);
  }
}

TEST_F(ClosestPointsTest, PointOnSegmentIsNoFartherThanSamples) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
  for (int trial = 0; trial < 300; ++trial) {
    const oVector4 a(coord(rng), coord(rng), coord(rng));
    const oVector4 b(coord(rng), coord(rng), coord(rng));
    const oVector4 p(coord(rng), coord(rng), coord(rng));
    oVector4 out;
    ClosestPointOnSegment(a, b, p, &out);
    const float found = Distance(out, p);
    for (int i = 0; i <= 20; ++i) {
      EXPECT_LE(found, Distance(a + (b - a) * (i / 20.0f), p) + 1e-4f);
    }
  }
}

TEST_F(ClosestPointsTest, UnitPerpendicular) {
  struct Case {
    const char* name;
    oVector4 v;
    oVector4 expected;
  };
  // The expected signs follow the cross product of v with the axis after its largest component:
  // (0, 0, -4) × (1, 0, 0) = (0, -4, 0), which scales to (0, -1, 0). A zero vector has no
  // direction, yet must still give a unit vector.
  const Case cases[] = {
      {"largest x", {2, 0, 0}, {0, 0, 1}},
      {"largest y", {0, 3, 0}, {1, 0, 0}},
      {"largest z", {0, 0, -4}, {0, -1, 0}},
      {"tie of x and y prefers x", {1, 1, 0}, {0, 0, 1}},
      {"tie of y and z prefers y", {0, 1, 1}, {1, 0, 0}},
      {"zero vector", {0, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const oVector4 p = UnitPerpendicular(c.v);
    ExpectVector(p, c.expected);
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  for (int trial = 0; trial < 100; ++trial) {
    const oVector4 v(coord(rng), coord(rng), coord(rng));
    const oVector4 p = UnitPerpendicular(v);
    EXPECT_NEAR(Length3f(p), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3f(p, v), 0.0f, 1e-5f);
  }
}

}  // namespace closest_points_test
