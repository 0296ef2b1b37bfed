// The directory's loose octree of region elements: cells by element size,
// common parents, pruning, the resumable sphere query against a brute-force
// test, and refused bounds.
#include "game/gameflow/region_octree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// A half of 0 gives a point element whose minimum and maximum are the same. The node field keeps
// the element's own default here; Insert sets it when it takes the element.
RegionOctreeElement Box(double x, double y, double z, double half) {
  RegionOctreeElement e;
  const double c[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) {
    e.minimum[axis] = c[axis] - half;
    e.maximum[axis] = c[axis] + half;
  }
  return e;
}

TEST(RegionOctree, ElementsLiveInTheCellOfTheirSize) {
  struct Case {
    double half;
    double cellHalf;
  };
  // The expected half size is the next power of two above the element's, with a floor of 2^-10 =
  // 0.0009765625. So 0.5 goes to 1.0 and not to 0.5, and 600 goes to 1024.
  const Case cases[] = {{0.0, 0.0009765625}, {0.0004, 0.0009765625}, {0.5, 1.0}, {1.5, 2.0}, {600.0, 1024.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.half);
    RegionOctree tree;
    RegionOctreeElement e = Box(10.0, -20.0, 30.0, c.half);
    ASSERT_TRUE(tree.Insert(&e));
    ASSERT_NE(e.node, nullptr);
    EXPECT_EQ(e.node->halfSize, c.cellHalf);
    // The loose bounds hold the element.
    for (int axis = 0; axis < 3; ++axis) {
      // A loose cell reaches twice its half size from its centre. An element over 9.5 to 10.5 in a
      // cell centred at 11 with half size 1 sticks out of the cell's 10 to 12, yet lies in the
      // loose range 9 to 13.
      EXPECT_LE(e.node->centre[axis] - 2.0 * e.node->halfSize, e.minimum[axis]);
      EXPECT_GE(e.node->centre[axis] + 2.0 * e.node->halfSize, e.maximum[axis]);
    }
    tree.Remove(&e);
    EXPECT_EQ(tree.NodeCount(), 0u);
  }
}

TEST(RegionOctree, FarApartElementsGetTheSmallestCommonParentAndPruneBack) {
  RegionOctree tree;
  RegionOctreeElement a = Box(1.25, 1.25, 1.25, 0.25);
  RegionOctreeElement b = Box(7.25, 1.25, 1.25, 0.25);
  ASSERT_TRUE(tree.Insert(&a));
  ASSERT_TRUE(tree.Insert(&b));
  ASSERT_NE(a.node, b.node);
  const RegionOctreeNode* parent = a.node->parent;
  ASSERT_EQ(parent, b.node->parent);
  EXPECT_NE(parent, &tree.Root());
  // On x the elements fill 1 to 1.5 and 7 to 7.5. The smallest power-of-two cell over both is 0 to
  // 8, hence centre 4 and half size 4. The count of 3 is this parent and the two leaves; the root
  // is left out.
  EXPECT_EQ(parent->halfSize, 4.0);
  EXPECT_EQ(parent->centre[0], 4.0);
  EXPECT_EQ(tree.NodeCount(), 3u);
  // Removing one collapses the parent: the other takes its place.
  tree.Remove(&a);
  EXPECT_EQ(tree.NodeCount(), 1u);
  EXPECT_EQ(b.node->parent, &tree.Root());
  tree.Remove(&b);
  EXPECT_EQ(tree.NodeCount(), 0u);
}

TEST(RegionOctree, AnElementOnACellBoundaryGoesToTheUpperOctant) {
  RegionOctree tree;
  RegionOctreeElement e = Box(0.0, 0.0, 0.0, 0.0);
  ASSERT_TRUE(tree.Insert(&e));
  EXPECT_EQ(e.node->index, 7u);
  EXPECT_EQ(tree.Root().children[7], e.node);
  tree.Remove(&e);
}

TEST(RegionOctree, SphereQueriesFindWhatABruteForceTestFinds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(-20000.0, 20000.0);
  std::uniform_real_distribution<double> size(0.0, 900.0);
  RegionOctree tree;
  // The vector gets its full size before the first Insert, because the tree keeps pointers to the
  // elements and growing the vector would move them.
  std::vector<RegionOctreeElement> elements(2000);
  for (RegionOctreeElement& e : elements) {
    e = Box(where(random), where(random), where(random), size(random));
    ASSERT_TRUE(tree.Insert(&e));
  }
  for (int q = 0; q < 50; ++q) {
    const double centre[3] = {where(random), where(random), where(random)};
    const double radius = q % 5 == 0 ? 30000.0 : 3000.0;
    std::set<const RegionOctreeElement*> found;
    RegionOctree::Query query = tree.QuerySphere(centre, radius);
    while (RegionOctreeElement* e = query.Next()) EXPECT_TRUE(found.insert(e).second) << "returned once";
    for (const RegionOctreeElement& e : elements) {
      double squared = 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        // Distance from the centre to the box on one axis, 0 when the centre lies between the
        // faces. For a box from 2 to 4 and a centre at 7 it is max(-5, 0, 3) = 3.
        const double d = std::max({e.minimum[axis] - centre[axis], 0.0, centre[axis] - e.maximum[axis]});
        squared += d * d;
      }
      // Every element the sphere touches is found (the loose tests may add
      // near ones from whole subtrees).
      if (squared < radius * radius) {
        EXPECT_TRUE(found.count(&e) == 1);
      }
    }
  }
  for (RegionOctreeElement& e : elements) tree.Remove(&e);
  EXPECT_EQ(tree.NodeCount(), 0u);
}

TEST(RegionOctree, NonFiniteOrHugeBoundsAreRefused) {
  RegionOctree tree;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, 1.0e300}) {
    SCOPED_TRACE(bad);
    RegionOctreeElement e = Box(bad, 0.0, 0.0, 1.0);
    EXPECT_FALSE(tree.Insert(&e));
    EXPECT_EQ(e.node, nullptr);
  }
  RegionOctreeElement wide = Box(0.0, 0.0, 0.0, 1.0);
  // The element's minimum is ordinary, so this refusal comes from the far maximum alone.
  wide.maximum[0] = 2.0e24;
  EXPECT_FALSE(tree.Insert(&wide));
  EXPECT_EQ(tree.NodeCount(), 0u);
}

}  // namespace
