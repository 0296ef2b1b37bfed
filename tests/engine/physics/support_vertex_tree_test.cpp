/*
 * Builds convex hulls from points, builds a support vertex tree from each, and checks what the
 * tree answers for a query direction. Answers are compared by their dot product with the
 * direction, because several vertices can tie. The expected value comes from a scan of the tree's
 * own vertex array, so both sides work on the same floats. The first test reads the node array
 * itself instead of querying.
 */
#include "engine/physics/support_vertex_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/convex_hull.h"
#include "tests/engine/physics/physics_test_support.h"

using oPhysics::ConvexHull;
using oPhysics::SupportVertexTree;

namespace {

// The scan starts from element 0, so the tree has to hold at least one vertex, which the case
// without points below depends on too.
float BruteForceSupport(const SupportVertexTree& tree, oVector4 d) {
  float best = Dot3f(tree.Vertices()[0], d);
  for (const oVector4& v : tree.Vertices()) best = std::fmax(best, Dot3f(v, d));
  return best;
}

}  // namespace

TEST(SupportVertexTreeTest, TetrahedronRootSplitsAlongTheFirstEdge) {
  ConvexHull hull =
      physics_test::BuildHull({oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)});
  SupportVertexTree tree;
  tree.Build(hull);
  ASSERT_FALSE(tree.ScansVertices());
  const auto& nodes = tree.Nodes();
  ASSERT_GT(nodes.Count(), 1u);
  const ConvexHull::HalfEdge& e0 = hull.edges[0];
  const int32_t origin = e0.origin;
  const int32_t end = hull.edges[e0.twin].origin;
  const oVector4 along = hull.VertexPosition(end) - hull.VertexPosition(origin);
  // Exact comparison works because the split is the plain difference of the two corners, not
  // normalised.
  EXPECT_EQ(nodes[0].split.x, along.x());
  EXPECT_EQ(nodes[0].split.y, along.y());
  EXPECT_EQ(nodes[0].split.z, along.z());
  // Each subtree of three corners is one inner node over two leaves.
  EXPECT_EQ(nodes[0].skip, 3);
  auto leafVertices = [&](uint32_t inner) {
    std::vector<int32_t> v;
    for (uint32_t i = inner + 1; i <= inner + 2; ++i) {
      v.push_back(nodes[i].leaf.first);
      v.push_back(nodes[i].leaf.second);
    }
    return v;
  };
  auto contains = [](const std::vector<int32_t>& v, int32_t x) {
    for (int32_t y : v)
      if (y == x) return true;
    return false;
  };
  // Subtrees follow their parent depth first. The first starts at node 1 and fills 1 to 3;
  // stepping on by the root's skip of 3 gives 4, where the second starts and fills 4 to 6.
  const std::vector<int32_t> first = leafVertices(1);
  const std::vector<int32_t> second = leafVertices(4);
  // Against the split direction the edge's origin beats its end, so the first subtree can drop the
  // end; along it the roles swap. The other two corners can win on either side, which leaves three
  // corners per subtree.
  EXPECT_FALSE(contains(first, end));
  EXPECT_TRUE(contains(first, origin));
  EXPECT_FALSE(contains(second, origin));
  EXPECT_TRUE(contains(second, end));
}

TEST(SupportVertexTreeTest, TreeAnswersTheBruteForceSupportOnRandomHulls) {
  physics_test::Random random(11);
  for (int shape = 0; shape < 3; ++shape) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE(shape * 100 + trial);
      std::vector<oVector4> points;
      const int n = 20 + trial * 40;
      for (int i = 0; i < n; ++i) {
        oVector4 p = random.Direction();
        if (shape == 1) p = p * oVector4(3.0f, 1.0f, 0.5f);
        if (shape == 2) p = random.Point(1.0f) * oVector4(2.0f, 1.0f, 0.25f);
        points.push_back(p);
      }
      SupportVertexTree tree;
      tree.Build(physics_test::BuildHull(points));
      EXPECT_FALSE(tree.ScansVertices());
      // Axis and diagonal directions produce ties; random ones do not.
      std::vector<oVector4> directions = {oVector4(1, 0, 0), oVector4(0, -1, 0), oVector4(0, 0, 1), oVector4(1, 1, 0),
                                          oVector4(0, 0, 0)};
      for (int i = 0; i < 200; ++i) directions.push_back(random.Direction());
      // Equality is exact: a tree that lands on a vertex worse by one rounding step fails, while a
      // tied vertex passes.
      for (const oVector4& d : directions) EXPECT_EQ(Dot3f(tree.GetSupportVertex(d), d), BruteForceSupport(tree, d));
    }
  }
}

TEST(SupportVertexTreeTest, BoxCornersAnswerTiesOnAxisQueriesWithAFaceCorner) {
  SupportVertexTree tree;
  tree.Build(physics_test::BuildHull(physics_test::CubeCorners(1.0f)));
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      oVector4 d(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
      EXPECT_EQ(Dot3f(tree.GetSupportVertex(d), d), 1.0f);
    }
  }
  // A zero direction goes down first subtrees only and takes a leaf's first.
  const auto& nodes = tree.Nodes();
  // A skip of 0 marks a leaf. A first child directly follows its parent, so stepping by one from
  // the root walks the first-child path down to its leaf.
  uint32_t at = 0;
  while (nodes[at].skip != 0) ++at;
  EXPECT_EQ(&tree.GetSupportVertex(oVector4(0, 0, 0)), &tree.Vertices()[nodes[at].leaf.first]);
}

TEST(SupportVertexTreeTest, FlatAndSinglePointHullsStillAnswerTheirSupport) {
  std::vector<oVector4> flat;
  for (int i = 0; i < 16; ++i) flat.emplace_back(float(i % 4) - 1.5f, float(i / 4) - 1.5f, 0.0f);
  struct Case {
    const char* name;
    std::vector<oVector4> points;
  };
  // Slivers whose short edges once made the split test leave out faces far
  // from parallel to them, losing far vertices from a subtree. Within the
  // cluster of close corners a vertex a hair nearer may still be answered.
  const float q = 1.0f / 256;
  const std::vector<oVector4> sliver = {oVector4(44.171875f, -1.828125f, 3.99609375f), oVector4(0, -q, -q),
                                        oVector4(-q, -q, -q), oVector4(-q, -q, 0),
                                        oVector4(-57, -18.828125f, 44.171875f)};
  const std::vector<oVector4> wedge = {oVector4(25.6171875f, 40.96484375f, 0.99609375f), oVector4(0, 0, q),
                                       oVector4(0, 43, 25.23828125f), oVector4(0, 5 * q, 0), oVector4(0, 0, 0)};
  const Case cases[] = {
      {"flat through the origin", flat},
      {"no points", {}},
      {"one point", {oVector4(2, 1, 0)}},
      {"sliver with short edges", sliver},
      {"wedge with short edges", wedge},
      {"a tetrahedron too small for the builder's tolerances",
       {oVector4(-q, -q, 0), oVector4(0, 4 * q, 0), oVector4(0, 0, -q)}},
      {"thin: a quarter unit across over 160",
       {oVector4(-27.109375f, -27.109375f, -27.109375f), oVector4(-94.00390625f, -94.37109375f, -94.37109375f),
        oVector4(-q, -q, -2 - q), oVector4(-94.37109375f, -94.37109375f, -0.37109375f),
        oVector4(-27.109375f, -27.109375f, -q), oVector4(-q, -q, -q)}},
      {"two points and the origin: flat",
       {oVector4(10.0234375f, -23.1953125f, 122.0f), oVector4(0, 0.1484375f, -123.0f)}}};
  physics_test::Random random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SupportVertexTree tree;
    tree.Build(physics_test::BuildHull(c.points));
    // The tolerance grows with the farthest vertex from the origin. For the first sliver that
    // distance is about 74.5, which allows 0.00745, a little under 2q, so close corners may be
    // swapped but a lost far vertex still fails.
    float extent = 0.0f;
    for (const oVector4& v : tree.Vertices()) extent = std::fmax(extent, Length3f(v));
    for (int i = 0; i < 2000; ++i) {
      const oVector4 d = random.Direction();
      // One side is enough: the scan gives the maximum over the same vertices, so no answer can
      // exceed it.
      EXPECT_GE(Dot3f(tree.GetSupportVertex(d), d), BruteForceSupport(tree, d) - 1e-4f * extent);
    }
  }
}
