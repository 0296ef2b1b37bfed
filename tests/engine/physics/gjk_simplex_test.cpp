/*
 * Feeds hand-placed points one by one into the two simplex solvers and checks which vertices stay
 * and which nearest point comes back. Both solvers keep state between adds, so the order of the
 * points is part of each test's input. GjkSimplex measures from the origin and can refuse a
 * vertex, which must leave the kept ones as they were. RayCastSimplex measures from a ray point
 * passed with each add, so its stored points stay absolute while that point moves.
 */
#include "engine/physics/gjk_simplex.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/ray_cast_simplex.h"
#include "tests/engine/physics/physics_test_support.h"

using oPhysics::GjkSimplex;
using oPhysics::RayCastSimplex;
using oPhysics::SimplexVertex;
using physics_test::ExpectNearVector;

namespace {

SimplexVertex V(float x, float y, float z) { return {oVector4(x, y, z), oVector4(-x, -y, -z), oVector4(x, y, z)}; }

}  // namespace

TEST(GjkSimplexTest, SegmentKeepsBothPointsAndFindsTheNearestPoint) {
  GjkSimplex s;
  oVector4 v;
  ASSERT_TRUE(s.AddAndSolve(V(1, 0, 0), &v));
  ASSERT_TRUE(s.AddAndSolve(V(-1, 0.5f, 0), &v));
  EXPECT_EQ(s.count, 2u);
  // On p + t(q - p) the minimum lies at t = 2 / 4.25 = 8/17, so x = 1 - 16/17 and y = 0.5 * 8/17.
  ExpectNearVector(v, oVector4(1.0f / 17, 4.0f / 17, 0), 1e-6f);
}

TEST(GjkSimplexTest, RefusedVerticesLeaveTheEarlierOnes) {
  struct Case {
    const char* name;
    std::vector<SimplexVertex> accepted;
    SimplexVertex refused;
  };
  const Case cases[] = {
      // Not closer along the segment than the older point.
      {"no progress", {V(1, 0, 0)}, V(2, 1, 0)},
      // Two corners 0.0015 apart beside an edge of length 1: below 4e-6 of it squared.
      {"degenerate triangle", {V(1, -0.5f, 1), V(1, 0.5f, 1)}, V(1, 0.5015f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GjkSimplex s;
    oVector4 v;
    for (const SimplexVertex& a : c.accepted) s.AddAndSolve(a, &v);
    const uint32_t before = s.count;
    const oVector4 w0 = s.vertices[0].w;
    EXPECT_FALSE(s.AddAndSolve(c.refused, &v));
    EXPECT_TRUE(s.rejected);
    EXPECT_EQ(s.count, before);
    ExpectNearVector(s.vertices[0].w, w0, 0.0f);
  }
}

TEST(GjkSimplexTest, TriangleAroundTheOriginIsWoundAwayFromIt) {
  GjkSimplex s;
  oVector4 v;
  s.AddAndSolve(V(-1, -1, 1), &v);
  s.AddAndSolve(V(1, -1, 1), &v);
  ASSERT_TRUE(s.AddAndSolve(V(0, 2, 1), &v));
  ASSERT_EQ(s.count, 3u);
  ExpectNearVector(v, oVector4(0, 0, 1), 1e-6f);
  // The corners are read back from the simplex, so the check covers the order it stores. Here the
  // edges (2, 0, 0) and (1, 3, 0) give the normal (0, 0, 6), and its dot product with the first
  // corner is 6.
  const oVector4 n = Cross3(s.vertices[1].w - s.vertices[0].w, s.vertices[2].w - s.vertices[0].w);
  EXPECT_GT(Dot3f(n, s.vertices[0].w), 0.0f);
}

TEST(GjkSimplexTest, TetrahedronAroundTheOriginKeepsFourVerticesAndWrongSideIsRefused) {
  GjkSimplex s;
  oVector4 v;
  s.AddAndSolve(V(-1, -1, 1), &v);
  s.AddAndSolve(V(1, -1, 1), &v);
  s.AddAndSolve(V(0, 2, 1), &v);
  // The triangle's normal points to +z, away from the origin: a new vertex on
  // that side is refused.
  GjkSimplex wrong = s;
  EXPECT_FALSE(wrong.AddAndSolve(V(0, 0, 3), &v));
  EXPECT_EQ(wrong.count, 3u);
  // The triangle lies at z = 1 and this point at z = -1, so the origin is enclosed: all four
  // vertices are needed and the nearest point is the origin itself.
  ASSERT_TRUE(s.AddAndSolve(V(0, 0, -1), &v));
  EXPECT_EQ(s.count, 4u);
  ExpectNearVector(v, oVector4(0, 0, 0), 0.0f);
  // The farthest vertex is (0, 2, 1), and 4 + 1 = 5.
  EXPECT_FLOAT_EQ(s.MaxSquaredNorm(), 5.0f);
}

TEST(GjkSimplexTest, WeightHelpersClampToTheFigure) {
  struct Case {
    oVector4 p, q;
    float t;
  };
  // Unclamped, the weights of q would be 0.5, -1 and 2; the last two lie past an end of the
  // segment.
  const Case cases[] = {{oVector4(1, 0, 0), oVector4(-1, 0, 0), 0.5f},
                        {oVector4(1, 0, 0), oVector4(2, 0, 0), 0.0f},
                        {oVector4(-2, 1, 0), oVector4(-1, 1, 0), 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(oPhysics::SegmentClosestWeight(c.p, c.q).x(), c.t);
  const oVector4 uvw = oPhysics::TriangleClosestWeights(oVector4(-1, -1, 1), oVector4(1, -1, 1), oVector4(0, 2, 1));
  const oVector4 p = oVector4(-1, -1, 1) * uvw.x() + oVector4(1, -1, 1) * uvw.y() + oVector4(0, 2, 1) * uvw.z();
  ExpectNearVector(p, oVector4(0, 0, 1), 1e-6f);
}

TEST(RayCastSimplexTest, SolvesRelativeToTheRayPointAndKeepsAbsolutePoints) {
  RayCastSimplex s;
  EXPECT_EQ(s.MaxSquaredDistance(oVector4(1, 2, 3)), 0.0f);
  const oVector4 x(0, 0, 5);
  oVector4 c;
  s.AddAndSolve(oVector4(1, 0, 1), oVector4(0, 0, 1), x, &c);
  s.AddAndSolve(oVector4(-1, 0, 1), oVector4(0, 0, 1), x, &c);
  ASSERT_EQ(s.count, 2u);
  ExpectNearVector(c, oVector4(0, 0, -4), 1e-6f);
  ExpectNearVector(s.vertices[0].point, oVector4(1, 0, 1), 0.0f);
  // Relative to x the two points are (1, 0, -4) and (-1, 0, -4), so the larger squared distance is
  // 1 + 16.
  EXPECT_FLOAT_EQ(s.MaxSquaredDistance(x), 17.0f);
  // A third point behind the segment's end: the nearer end alone stays.
  s.AddAndSolve(oVector4(3, 0, 1), oVector4(1, 0, 0), oVector4(5, 0, 1), &c);
  ASSERT_EQ(s.count, 1u);
  ExpectNearVector(s.vertices[0].point, oVector4(3, 0, 1), 0.0f);
  // The repeat set holds the points as they were before the last solve.
  EXPECT_TRUE(s.IsInRepeatSet(oVector4(-1, 0, 1)));
  // The match is exact: one float step away is already a different point.
  EXPECT_FALSE(s.IsInRepeatSet(oVector4(std::nextafter(-1.0f, 0.0f), 0, 1)));
}

TEST(RayCastSimplexTest, TetrahedronAroundTheRayPointGivesZero) {
  RayCastSimplex s;
  const oVector4 x(10, 10, 10);
  oVector4 c;
  const oVector4 pts[4] = {oVector4(-1, -1, -1), oVector4(1, -1, -1), oVector4(0, 1, -1), oVector4(0, 0, 1)};
  for (const oVector4& p : pts) s.AddAndSolve(p + x, oVector4(0, 0, 1), x, &c);
  EXPECT_EQ(s.count, 4u);
  ExpectNearVector(c, oVector4(0, 0, 0), 1e-6f);
}
