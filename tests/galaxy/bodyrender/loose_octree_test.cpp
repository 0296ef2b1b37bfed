#include "galaxy/bodyrender/loose_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

OctreeBoxItem Box(float x, float y, float z, float half) {
  OctreeBoxItem item;
  item.minimum = oVector4(x - half, y - half, z - half, 0.0f);
  item.maximum = oVector4(x + half, y + half, z + half, 0.0f);
  return item;
}

std::set<const OctreeItem*> Query(const LooseOctree& tree, oVector4 centre, float radius) {
  std::set<const OctreeItem*> found;
  OctreeQuery query(tree, centre, radius);
  while (OctreeItem* item = query.Next()) EXPECT_TRUE(found.insert(item).second) << "an item came twice";
  return found;
}

float Lane(oVector4 v, int i) { return v.Lane(i); }

TEST(LooseOctreeTest, CellsArePowerOfTwoSizesOnTheirOwnGrid) {
  const struct {
    float extent;
    float half;
  } sizes[] = {{0.0f, 0x1p-10f}, {0.001f, 0x1p-10f}, {0.0011f, 0x1p-10f}, {1.0f, 1.0f},
               {1.9f, 1.0f},     {2.0f, 2.0f},       {700.0f, 512.0f}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.extent);
    EXPECT_EQ(LooseOctree::CellHalfSize(s.extent), s.half);
  }
  // Centre 5 with half-size 2: 5 / 4 = 1.25, down to 1, + 0.5, x 4 = 6; a
  // negative one rounds down, not towards zero.
  const oVector4 c = LooseOctree::CellCentre(oVector4(5.0f, -5.0f, 0.0f, 0.0f), 2.0f);
  EXPECT_EQ(Lane(c, 0), 6.0f);
  EXPECT_EQ(Lane(c, 1), -6.0f);
  EXPECT_EQ(Lane(c, 2), 2.0f);
}

TEST(LooseOctreeTest, AZeroExtentItemGetsTheSmallestCell) {
  LooseOctree tree(LooseOctree::Shape::kSphere);
  OctreeSphereItem point;
  point.centreRadius = oVector4(3.0f, 4.0f, 5.0f, 0.0f);
  ASSERT_EQ(tree.InsertSphere(&point), &point);
  EXPECT_EQ(point.node->halfSize, 0x1p-10f);
  EXPECT_EQ(point.tree, &tree);
}

TEST(LooseOctreeTest, CellsDifferingOnlyInSizeBecomeParentAndChild) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  OctreeBoxItem small = Box(1.0f, 1.0f, 1.0f, 0.5f);  // extent 1: half-size 1, cell centre (1, 1, 1)
  OctreeBoxItem large = Box(1.0f, 1.0f, 1.0f, 1.0f);  // extent 2: half-size 2, cell centre (2, 2, 2)
  ASSERT_NE(tree.InsertBox(&small), nullptr);
  ASSERT_NE(tree.InsertBox(&large), nullptr);
  EXPECT_EQ(small.node->parent, large.node);
  EXPECT_EQ(large.node->parent, tree.Root());
  EXPECT_EQ(tree.NodeCount(), 2u);
  // The other way round gives the same pair.
  LooseOctree other(LooseOctree::Shape::kBox);
  OctreeBoxItem a = Box(1.0f, 1.0f, 1.0f, 1.0f), b = Box(1.0f, 1.0f, 1.0f, 0.5f);
  other.InsertBox(&a);
  other.InsertBox(&b);
  EXPECT_EQ(b.node->parent, a.node);
}

TEST(LooseOctreeTest, DistantCellsMeetUnderTheSmallestCommonCellAndPruneBackToTheRoot) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  OctreeBoxItem a = Box(0.5f, 0.5f, 0.5f, 0.25f);   // half-size 0.5 at (0.5, 0.5, 0.5)
  OctreeBoxItem b = Box(7.5f, 0.5f, 0.5f, 0.25f);   // half-size 0.5 at (7.5, 0.5, 0.5)
  OctreeBoxItem c = Box(7.5f, 0.5f, 0.75f, 0.25f);  // the same cell as b
  ASSERT_NE(tree.InsertBox(&a), nullptr);
  ASSERT_NE(tree.InsertBox(&b), nullptr);
  ASSERT_NE(tree.InsertBox(&c), nullptr);
  EXPECT_EQ(b.node, c.node);
  OctreeNode* common = a.node->parent;
  ASSERT_EQ(common, b.node->parent);
  EXPECT_EQ(common->halfSize, 4.0f);  // the cell (4, 4, 4) +- 4 holds both
  EXPECT_EQ(tree.NodeCount(), 3u);

  // Removing a leaves the common node with one child: b's node takes its
  // place. Removing b keeps the node (c is there); removing c empties it all.
  tree.RemoveBox(a.node, &a);
  EXPECT_FALSE(a.IsLinked());
  EXPECT_EQ(b.node->parent, tree.Root());
  EXPECT_EQ(tree.NodeCount(), 1u);
  tree.RemoveBox(b.node, &b);
  EXPECT_EQ(tree.NodeCount(), 1u);
  tree.RemoveBox(c.node, &c);
  EXPECT_EQ(tree.NodeCount(), 0u);
  EXPECT_EQ(tree.Root()->ChildCount(), 0u);
  EXPECT_EQ(tree.ItemCount(), 0u);
}

TEST(LooseOctreeTest, RemovingTheOnlyItemOfADeepChainReleasesTheChain) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  OctreeBoxItem big = Box(64.0f, 64.0f, 64.0f, 32.0f);
  OctreeBoxItem left = Box(1.0f, 1.0f, 1.0f, 0.25f);
  OctreeBoxItem right = Box(60.0f, 1.0f, 1.0f, 0.25f);
  OctreeBoxItem deep = Box(1.2f, 1.2f, 1.2f, 0.01f);
  for (OctreeBoxItem* item : {&big, &left, &right, &deep}) ASSERT_NE(tree.InsertBox(item), nullptr);
  const uint32_t before = tree.NodeCount();
  tree.RemoveBox(deep.node, &deep);
  EXPECT_EQ(tree.NodeCount(), before - 1);  // its own node only: left's node still holds an item
  tree.RemoveBox(left.node, &left);
  tree.RemoveBox(right.node, &right);
  EXPECT_EQ(tree.NodeCount(), 1u);  // big's node stays
  EXPECT_EQ(big.node->ChildCount(), 0u);
}

TEST(LooseOctreeTest, RelocateMovesAnItemOnlyWhenItsCellChanged) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  OctreeBoxItem item = Box(0.5f, 0.5f, 0.5f, 0.25f);
  ASSERT_NE(tree.InsertBox(&item), nullptr);
  OctreeNode* node = item.node;
  item.minimum += oVector4(0.1f, 0.0f, 0.0f, 0.0f);
  item.maximum += oVector4(0.1f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(tree.Relocate(&item));
  EXPECT_EQ(item.node, node);
  item.minimum += oVector4(10.0f, 0.0f, 0.0f, 0.0f);
  item.maximum += oVector4(10.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(tree.Relocate(&item));
  EXPECT_NE(item.node, nullptr);
  EXPECT_EQ(Lane(item.node->centre, 0), 10.5f);
  EXPECT_EQ(tree.NodeCount(), 1u);
}

TEST(LooseOctreeTest, AnInsertThatGetsNoNodeLeavesTheItemUnlinkedAndTheTreeIntact) {
  LooseOctree tree(LooseOctree::Shape::kBox, 0);  // never grows
  ASSERT_TRUE(tree.ReserveNodes(1));
  OctreeBoxItem a = Box(0.5f, 0.5f, 0.5f, 0.25f);
  OctreeBoxItem far = Box(1000.5f, 0.5f, 0.5f, 0.25f);  // needs two nodes: its own and a common one
  ASSERT_NE(tree.InsertBox(&a), nullptr);
  EXPECT_EQ(tree.InsertBox(&far), nullptr);
  EXPECT_FALSE(far.IsLinked());
  EXPECT_EQ(a.node->parent, tree.Root());
  EXPECT_EQ(tree.ItemCount(), 1u);
  EXPECT_EQ(Query(tree, oVector4(0.5f, 0.5f, 0.5f, 0.0f), 1.0f).size(), 1u);
}

TEST(LooseOctreeTest, AQueryWhoseCubeHoldsASubtreeTakesItWhole) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  // A corner item in the cell (7, 7, 7) +- 1, whose loose box lies in the
  // cube of radius 10 about the origin while its own box lies outside the
  // sphere; it shares the cell (4, 4, 4) +- 4 with the near item.
  OctreeBoxItem corner = Box(7.5f, 7.5f, 7.5f, 0.6f);
  OctreeBoxItem near = Box(0.1f, 0.1f, 0.1f, 0.01f);
  OctreeBoxItem far = Box(100.0f, 0.0f, 0.0f, 0.01f);
  for (OctreeBoxItem* item : {&corner, &near, &far}) ASSERT_NE(tree.InsertBox(item), nullptr);
  const auto found = Query(tree, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 10.0f);
  EXPECT_EQ(found.count(&corner), 1u);
  EXPECT_EQ(found.count(&near), 1u);
  EXPECT_EQ(found.count(&far), 0u);
  // A small query tests each item.
  const auto small = Query(tree, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(small.size(), 1u);
  EXPECT_EQ(small.count(&near), 1u);
}

// Queries and the full walk agree with a brute-force scan over random
// items of every size (the sphere test includes an item's whole box).
TEST(LooseOctreeTest, QueriesFindWhatABruteForceScanFindsAndTheIteratorSeesEveryItem) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> position(-500.0f, 500.0f);
  std::uniform_real_distribution<float> size(0.0f, 40.0f);
  for (LooseOctree::Shape shape : {LooseOctree::Shape::kBox, LooseOctree::Shape::kSphere}) {
    SCOPED_TRACE(shape == LooseOctree::Shape::kBox ? "boxes" : "spheres");
    std::vector<OctreeBoxItem> boxes(2000);
    std::vector<OctreeSphereItem> spheres(2000);
    LooseOctree tree(shape);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const float x = position(random), y = position(random), z = position(random), h = size(random);
      boxes[i] = Box(x, y, z, h);
      spheres[i].centreRadius = oVector4(x, y, z, h);
      ASSERT_TRUE(shape == LooseOctree::Shape::kBox ? tree.InsertBox(&boxes[i]) != nullptr
                                                    : tree.InsertSphere(&spheres[i]) != nullptr);
    }
    std::set<const OctreeItem*> all;
    OctreeIterator walk(tree);
    while (OctreeItem* item = walk.Next()) all.insert(item);
    EXPECT_EQ(all.size(), 2000u);
    for (int q = 0; q < 30; ++q) {
      const oVector4 centre(position(random), position(random), position(random), 0.0f);
      const float radius = q % 3 == 0 ? 400.0f : 60.0f;
      const auto found = Query(tree, centre, radius);
      for (size_t i = 0; i < boxes.size(); ++i) {
        const OctreeItem* item =
            shape == LooseOctree::Shape::kBox ? static_cast<const OctreeItem*>(&boxes[i]) : &spheres[i];
        oVector4 c, h;
        tree.ExtentOf(item, &c, &h);
        float outside = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
          const float d = std::fabs(Lane(c, axis) - Lane(centre, axis)) - Lane(h, axis);
          if (d > 0.0f) outside += d * d;
        }
        // Everything that truly meets the sphere is found.
        if (outside < radius * radius * 0.999f) {
          EXPECT_EQ(found.count(item), 1u) << i;
        }
      }
    }
  }
}

// Whether some sphere comes nearer to the point than the radius plus its
// own, by a scan of every sphere.
bool AnyWithinByScan(const std::vector<OctreeSphereItem>& spheres, oVector4 point, float radius) {
  for (const OctreeSphereItem& s : spheres) {
    if (!s.IsLinked()) continue;
    const oVector4 p = s.centreRadius;
    const float dx = p.x() - point.x(), dy = p.y() - point.y(), dz = p.z() - point.z();
    const float reach = radius + p.w();
    if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
  }
  return false;
}

// The overlap walk answers as a scan does over fields of every kind: sparse
// and packed, across the root's octants, of tiny spheres, of mixed sizes,
// and far from the origin; then again after half the spheres are removed
// and some moved.
TEST(LooseOctreeTest, TheSphereOverlapWalkAnswersAsAScanOfEverySphere) {
  const struct {
    const char* what;
    float low, high;          // the field's extent on every axis
    float smallest, largest;  // radii
  } fields[] = {
      {"sparse", 0.0f, 2000.0f, 2.0f, 12.0f},
      {"packed", 0.0f, 600.0f, 2.0f, 12.0f},
      {"about the origin", -300.0f, 300.0f, 2.0f, 12.0f},
      {"tiny", -1.0f, 1.0f, 0.0f, 0.0004f},
      {"mixed sizes", 0.0f, 2000.0f, 0.5f, 60.0f},
      // Far out, yet short of where a cell's centre no longer rounds onto
      // its grid (2^23 cell sizes from the origin).
      {"far out", 1.0e7f, 1.0e7f + 4000.0f, 2.0f, 40.0f},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.what);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(f.low, f.high);
    std::uniform_real_distribution<float> size(f.smallest, f.largest);
    std::vector<OctreeSphereItem> spheres(2000);
    LooseOctree tree(LooseOctree::Shape::kSphere);
    for (OctreeSphereItem& s : spheres) {
      s.centreRadius = oVector4(position(random), position(random), position(random), size(random));
      ASSERT_NE(tree.InsertSphere(&s), nullptr);
    }
    const float span = f.high - f.low;
    const float probeRadii[] = {0.0f, 0.25f * f.smallest + 0.001f, 8.0f, 0.05f * span};
    auto agree = [&](const char* when) {
      SCOPED_TRACE(when);
      int hits = 0, misses = 0;
      std::uniform_int_distribution<size_t> pick(0, spheres.size() - 1);
      std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
      std::uniform_real_distribution<float> nearly(0.98f, 1.02f);
      for (int q = 0; q < 2000; ++q) {
        const float radius = probeRadii[q % 4];
        oVector4 point(position(random), position(random), position(random), 0.0f);
        const OctreeSphereItem& s = spheres[pick(random)];
        if (q % 8 >= 4 && s.IsLinked()) {
          // Just inside or outside a sphere's reach, where a walk that
          // passes a node by too soon misses.
          const oVector4 direction = Normalise3(oVector4(unit(random), unit(random), unit(random), 0.0f));
          point = s.centreRadius + direction * ((s.centreRadius.w() + radius) * nearly(random));
          point = oVector4(point.x(), point.y(), point.z(), 0.0f);
        }
        const bool expected = AnyWithinByScan(spheres, point, radius);
        ASSERT_EQ(tree.AnySphereWithin(point, radius), expected) << q;
        (expected ? hits : misses) += 1;
      }
      EXPECT_GT(hits, 0);
      EXPECT_GT(misses, 0);
    };
    agree("as placed");
    for (size_t i = 0; i < spheres.size(); i += 2) tree.Remove(&spheres[i]);
    for (size_t i = 1; i < spheres.size(); i += 4) {
      spheres[i].centreRadius = oVector4(position(random), position(random), position(random), size(random));
      ASSERT_TRUE(tree.Relocate(&spheres[i]));
    }
    agree("after removals and moves");
  }
}

TEST(LooseOctreeTest, TheSphereOverlapWalkFindsNothingWhereNothingCanMeet) {
  OctreeSphereItem sphere;
  sphere.centreRadius = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  LooseOctree spheres(LooseOctree::Shape::kSphere);
  const oVector4 origin(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(spheres.AnySphereWithin(origin, 100.0f)) << "an empty tree";
  ASSERT_NE(spheres.InsertSphere(&sphere), nullptr);
  EXPECT_TRUE(spheres.AnySphereWithin(origin, 9.001f));
  EXPECT_FALSE(spheres.AnySphereWithin(origin, 9.0f)) << "touching is not meeting";
  EXPECT_FALSE(spheres.AnySphereWithin(oVector4(std::nanf(""), 0.0f, 0.0f, 0.0f), 100.0f));
  EXPECT_FALSE(spheres.AnySphereWithin(origin, std::nanf("")));
  OctreeBoxItem box = Box(10.0f, 0.0f, 0.0f, 1.0f);
  LooseOctree boxes(LooseOctree::Shape::kBox);
  ASSERT_NE(boxes.InsertBox(&box), nullptr);
  EXPECT_FALSE(boxes.AnySphereWithin(origin, 100.0f)) << "a box tree holds no spheres";
}

}  // namespace
