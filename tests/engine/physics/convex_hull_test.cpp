/*
 * Checks hull construction from point sets: outward faces, element counts, radius, and behaviour
 * on flat, repeated, empty and non-finite input. The hulls are triangle meshes stored as
 * half-edges, so the edge count is three per face and twice the number of geometric edges. Besides
 * exact counts for known solids, the tests rely on general properties, a closed mesh and
 * containment of the input, where the result cannot be listed in advance.
 */
#include "engine/physics/convex_hull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/engine/physics/physics_test_support.h"

using oPhysics::ConvexHull;
using physics_test::BuildHull;
using physics_test::ExpectClosedHalfEdgeMesh;

TEST(ConvexHullTest, TetrahedronHasFourOutwardFacesInCreationOrder) {
  const std::vector<oVector4> points = {oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)};
  ConvexHull hull = BuildHull(points);
  ASSERT_EQ(hull.faces.Count(), 4u);
  // Four triangles with three half-edges each; the six geometric edges are counted once from
  // either side.
  EXPECT_EQ(hull.edges.Count(), 12u);
  EXPECT_EQ(hull.vertices.Count(), 4u);
  ExpectClosedHalfEdgeMesh(hull);
  for (const ConvexHull::Face& f : hull.faces) {
    const oVector4 n(f.nx, f.ny, f.nz);
    // One corner is enough, since the face is planar. The centre lies inside, so a positive
    // product means that the normal points away from the interior.
    const oVector4 onFace = hull.VertexPosition(hull.edges[f.edge].origin);
    EXPECT_GT(Dot3f(n, onFace - hull.centre), 0.0f);
  }
  // The mean of the four corners on each axis: (0 + 1 + 0 + 0) / 4.
  const float c = 0.25f;
  physics_test::ExpectNearVector(hull.centre, oVector4(c, c, c), 1e-6f);
}

TEST(ConvexHullTest, CornerCountsOfKnownSolids) {
  struct Case {
    const char* name;
    std::vector<oVector4> points;
    uint32_t vertices, faces, edges;
  };
  std::vector<oVector4> pyramid;  // a flat set at z = 1: the origin joins it
  // Bit 0 of i picks x and bit 1 picks y, so i = 1 gives (2, -1, 1) and the four points form a
  // rectangle.
  for (int i = 0; i < 4; ++i) pyramid.emplace_back((i & 1) ? 2.0f : -2.0f, (i & 2) ? 3.0f : -1.0f, 1.0f);
  std::vector<oVector4> repeated = physics_test::CubeCorners(1.0f);
  for (int i = 0; i < 50; ++i) repeated.push_back(oVector4(1, 1, 1));
  // A cube has two triangles per side, 6 * 2 = 12, and 36 half-edges. The rectangle plus the
  // origin has four side triangles and two in the base, so 6 faces and 18 half-edges.
  const Case cases[] = {
      {"cube", physics_test::CubeCorners(0.5f), 8, 12, 36},
      {"cube with a repeated corner", repeated, 8, 12, 36},
      {"flat set at z = 1", pyramid, 5, 6, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvexHull hull = BuildHull(c.points);
    EXPECT_EQ(hull.vertices.Count(), c.vertices);
    EXPECT_EQ(hull.faces.Count(), c.faces);
    EXPECT_EQ(hull.edges.Count(), c.edges);
    ExpectClosedHalfEdgeMesh(hull);
  }
}

TEST(ConvexHullTest, FlatSetAwayFromTheOriginGetsTheOriginAsApex) {
  std::vector<oVector4> points;
  for (int i = 0; i < 4; ++i) points.emplace_back((i & 1) ? 2.0f : -2.0f, (i & 2) ? 3.0f : -1.0f, 1.0f);
  ConvexHull hull = BuildHull(points);
  bool originFound = false;
  // Compared exactly, because the apex has to be the origin itself and not a nearby rounded point.
  for (const ConvexHull::Vertex& v : hull.vertices) originFound |= v.x == 0 && v.y == 0 && v.z == 0;
  EXPECT_TRUE(originFound);
}

TEST(ConvexHullTest, PointJustInFrontOfAFaceIsDroppedButSwallowedPointsCountForTheRadius) {
  // A point 5e-5 outside the cube's +x face is within the tolerance.
  std::vector<oVector4> points = physics_test::CubeCorners(1.0f);
  points.push_back(oVector4(1.00005f, 0.1f, 0.2f));
  ConvexHull hull = BuildHull(points);
  EXPECT_EQ(hull.vertices.Count(), 8u);

  // A far point first becomes a vertex and is later swallowed by a larger hull.
  std::vector<oVector4> swallowed = {oVector4(-10, -10, -10), oVector4(10, -10, -10), oVector4(0, 10, -10),
                                     oVector4(0, 0, 10),      oVector4(0, 0, -9.5f),  oVector4(0, 0, 12)};
  // (0, 0, 10) and (0, 0, -9.5) lie on the axis between the base at z = -10 and the apex at z =
  // 12, so the final hull keeps three base corners and that apex.
  ConvexHull big = BuildHull(swallowed);
  float furthest = 0.0f;
  for (const ConvexHull::Vertex& v : big.vertices)
    furthest = std::fmax(furthest, Length3f(oVector4(v.x, v.y, v.z) - big.centre));
  EXPECT_NEAR(big.radius, furthest, 1e-4f);
  EXPECT_EQ(big.vertices.Count(), 4u);
}

TEST(ConvexHullTest, RandomCloudsGiveClosedHullsContainingEveryPoint) {
  physics_test::Random random(7);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<oVector4> points;
    // From 4 points, the fewest that can span a volume, up to 4 + 39 * 7 = 277.
    const int n = 4 + trial * 7;
    for (int i = 0; i < n; ++i) {
      oVector4 p = trial % 2 ? random.Direction() * random.Uniform(0.5f, 3.0f) : random.Point(2.0f);
      points.push_back(p);
    }
    ConvexHull hull = BuildHull(points);
    ExpectClosedHalfEdgeMesh(hull);
    EXPECT_EQ(hull.edges.Count(), 3 * hull.faces.Count());
    // Holds for a closed surface without holes; for a tetrahedron 4 + 4 = 12 / 2 + 2.
    EXPECT_EQ(hull.vertices.Count() + hull.faces.Count(), hull.edges.Count() / 2 + 2);  // Euler
    // A small positive distance is accepted because points barely in front of a face are dropped
    // during construction.
    for (const oVector4& p : points) EXPECT_LE(physics_test::MaxFaceDistance(hull, p), 2e-4f);
  }
}

TEST(ConvexHullTest, DegenerateInputEndsWithAFiniteClosedHullOrOnePoint) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<oVector4> points;
    bool onePoint;
  };
  std::vector<oVector4> line, plane, same, mixed;
  // This line and the grid below both contain the origin, so taking the origin as an extra apex
  // adds no volume, unlike for the rectangle at z = 1.
  for (int i = 0; i < 10; ++i) line.emplace_back(float(i), 2.0f * i, 0.0f);
  for (int i = 0; i < 25; ++i) plane.emplace_back(float(i % 5), float(i / 5), 0.0f);
  for (int i = 0; i < 10; ++i) same.emplace_back(3.0f, -1.0f, 2.0f);
  mixed = physics_test::CubeCorners(1.0f);
  mixed.emplace_back(nan, 0.0f, 0.0f);
  mixed.emplace_back(0.0f, inf, 0.0f);
  const Case cases[] = {
      {"no points", {}, true},
      {"only non-finite points", {oVector4(nan, 1, 1), oVector4(1, -inf, 1)}, true},
      {"one point", {oVector4(1, 2, 3)}, false},
      {"collinear through the origin", line, false},
      {"flat through the origin", plane, false},
      {"all the same", same, false},
      {"cube with non-finite points", mixed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvexHull hull = BuildHull(c.points);
    EXPECT_TRUE(std::isfinite(hull.radius));
    // Without a finite point the hull falls back to a single vertex at the origin. It has no
    // faces, so the mesh check further down is skipped.
    if (c.onePoint) {
      ASSERT_EQ(hull.vertices.Count(), 1u);
      EXPECT_EQ(hull.faces.Count(), 0u);
      EXPECT_EQ(hull.vertices[0].x, 0.0f);
      EXPECT_EQ(hull.vertices[0].y, 0.0f);
      EXPECT_EQ(hull.vertices[0].z, 0.0f);
      continue;
    }
    ExpectClosedHalfEdgeMesh(hull);
  }
  // The two non-finite points are discarded and must leave the cube's corners and faces untouched.
  ConvexHull cube = BuildHull(mixed);
  EXPECT_EQ(cube.vertices.Count(), 8u);
  EXPECT_EQ(cube.faces.Count(), 12u);
}
