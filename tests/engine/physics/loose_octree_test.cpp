#include "engine/physics/loose_octree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace oPhysics;

namespace {

class RecordingVisitor : public ILooseOctreeVisitor {
 public:
  void Visit(LooseOctreeItem* item) override { seen.push_back(item); }
  std::vector<LooseOctreeItem*> seen;
};

void ExpectNode(const LooseOctreeNode* node, float x, float y, float z, float half) {
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->centre.x(), x);
  EXPECT_EQ(node->centre.y(), y);
  EXPECT_EQ(node->centre.z(), z);
  EXPECT_EQ(node->halfSize, half);
}

bool InCell(float px, float py, float pz, const LooseOctreeNode* n) {
  const float h = n->halfSize;
  const float dx = px - n->centre.x(), dy = py - n->centre.y(), dz = pz - n->centre.z();
  return dx >= -h && dx < h && dy >= -h && dy < h && dz >= -h && dz < h;
}

// Walks the tree and checks its shape: links between parents and children,
// every child's cell inside its parent's, items in the cell their size and
// centre give, and no item-less node with fewer than two children.
void CheckSubtree(const LooseOctreeNode* node, size_t* items) {
  for (LooseOctreeItem* it = node->FirstItem(); it != nullptr; it = LooseOctreeNode::NextItem(it)) {
    ++*items;
    EXPECT_EQ(it->Node(), node);
    EXPECT_EQ(node->halfSize, LooseOctree::CellHalfSize(it->radius.x()));
    EXPECT_TRUE(InCell(it->position.x(), it->position.y(), it->position.z(), node));
  }
  if (node->index != 8) {
    EXPECT_TRUE(!node->Empty() || node->ChildCount() >= 2);
  }
  for (uint32_t i = 0; i < 8; ++i) {
    const LooseOctreeNode* c = node->children[i];
    if (c == nullptr) continue;
    EXPECT_EQ(c->parent, node);
    EXPECT_EQ(c->index, i);
    if (node->index != 8) {
      EXPECT_LT(c->halfSize, node->halfSize);
      EXPECT_TRUE(InCell(c->centre.x(), c->centre.y(), c->centre.z(), node));
      const uint32_t octant = (c->centre.x() >= node->centre.x() ? 1u : 0u) |
                              (c->centre.y() >= node->centre.y() ? 2u : 0u) |
                              (c->centre.z() >= node->centre.z() ? 4u : 0u);
      EXPECT_EQ(octant, i);
    }
    CheckSubtree(c, items);
  }
}

size_t CheckTree(const LooseOctree& tree) {
  size_t items = 0;
  CheckSubtree(&tree.Root(), &items);
  return items;
}

TEST(LooseOctree, ItemsGoToTheCellTheirSizeAndCentreGive) {
  LooseOctree tree;
  LooseOctreeItem a, b, c;
  ASSERT_TRUE(tree.Add(&a, oVector4(0.5f, 0.5f, 0.5f), 1.0f));
  ASSERT_TRUE(tree.Add(&b, oVector4(100.0f, 0.5f, 0.5f), 1.0f));
  // Two distant cells of half size 2 meet under a common ancestor.
  const LooseOctreeNode* ancestor = tree.Root().children[7];
  ExpectNode(ancestor, 64.0f, 64.0f, 64.0f, 64.0f);
  EXPECT_TRUE(ancestor->Empty());
  ExpectNode(ancestor->children[0], 2.0f, 2.0f, 2.0f, 2.0f);
  ExpectNode(ancestor->children[1], 102.0f, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(a.Node(), ancestor->children[0]);
  EXPECT_EQ(b.Node(), ancestor->children[1]);

  // d = 1.5 gives half size 1; the centre falls in the cell around (3, -1, 7).
  ASSERT_TRUE(tree.Add(&c, oVector4(3.2f, -0.1f, 7.9f), 0.75f));
  ExpectNode(tree.Root().children[5], 3.0f, -1.0f, 7.0f, 1.0f);
  EXPECT_EQ(c.Node(), tree.Root().children[5]);
  EXPECT_EQ(CheckTree(tree), 3u);
}

TEST(LooseOctree, CellSizes) {
  const struct {
    float radius;
    float half;
  } cases[] = {
      {1.0f, 2.0f},
      {0.75f, 1.0f},
      {0.0f, 0.0009765625f},  // a zero radius takes the smallest cell
      {0.0004f, 0.0009765625f},
      {3.0f, 4.0f},
      {std::numeric_limits<float>::infinity(), LooseOctree::kLargestHalfSize},
      {std::numeric_limits<float>::quiet_NaN(), LooseOctree::kLargestHalfSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(LooseOctree::CellHalfSize(c.radius), c.half);
  }
}

// The 64-bit figures of the node pool: 128-byte nodes (96 in 32 bits), so
// a 6144-byte block holds 48 of them (64 in 32 bits).
TEST(LooseOctree, NodePoolFigures) {
  EXPECT_EQ(sizeof(LooseOctreeNode), 128u);
  LooseOctree tree;
  EXPECT_EQ(tree.NodePool().ElementSize(), 128u);
  EXPECT_EQ(6144u / tree.NodePool().ElementSize(), 48u);
}

TEST(LooseOctree, MovingWithinTheCellKeepsTheNodeAndAcrossItMovesAndPrunes) {
  LooseOctree tree;
  LooseOctreeItem a, other;
  ASSERT_TRUE(tree.Add(&other, oVector4(-50.0f, -50.0f, -50.0f), 1.0f));
  ASSERT_TRUE(tree.Add(&a, oVector4(0.5f, 0.5f, 0.5f), 1.0f));
  const LooseOctreeNode* before = a.Node();
  ASSERT_TRUE(tree.SetPosition(&a, oVector4(3.9f, 0.1f, 3.0f)));
  EXPECT_EQ(a.Node(), before);
  EXPECT_EQ(a.position.x(), 3.9f);

  ASSERT_TRUE(tree.SetPosition(&a, oVector4(4.1f, 0.1f, 3.0f)));
  ExpectNode(a.Node(), 6.0f, 2.0f, 2.0f, 2.0f);
  // The old node emptied and went; the new one sits alone in the octant.
  EXPECT_EQ(tree.Root().children[7], a.Node());
  EXPECT_EQ(CheckTree(tree), 2u);

  tree.Remove(&a);
  EXPECT_FALSE(a.InNode());
  EXPECT_EQ(tree.Root().children[7], nullptr);
  tree.Remove(&other);
  for (const LooseOctreeNode* c : tree.Root().children) EXPECT_EQ(c, nullptr);
}

TEST(LooseOctree, RemovingTheLastItemOfANodeWithOneChildCollapsesIt) {
  LooseOctree tree;
  LooseOctreeItem big, b, c;
  ASSERT_TRUE(tree.Add(&big, oVector4(8.0f, 8.0f, 8.0f), 4.0f));  // cell (8, 8, 8), half 8
  ASSERT_TRUE(tree.Add(&b, oVector4(1.0f, 1.0f, 1.0f), 1.0f));    // cell (2, 2, 2), half 2
  ASSERT_TRUE(tree.Add(&c, oVector4(5.0f, 1.0f, 1.0f), 1.0f));    // cell (6, 2, 2), half 2
  const LooseOctreeNode* top = tree.Root().children[7];
  ExpectNode(top, 8.0f, 8.0f, 8.0f, 8.0f);
  const LooseOctreeNode* ancestor = top->children[0];
  ExpectNode(ancestor, 4.0f, 4.0f, 4.0f, 4.0f);
  EXPECT_EQ(CheckTree(tree), 3u);

  tree.Remove(&big);
  EXPECT_EQ(tree.Root().children[7], ancestor);
  EXPECT_EQ(ancestor->parent, &tree.Root());
  EXPECT_EQ(ancestor->index, 7u);

  // Freeing b's node leaves the ancestor item-less with one child: it goes too.
  tree.Remove(&b);
  EXPECT_EQ(tree.Root().children[7], c.Node());
  ExpectNode(c.Node(), 6.0f, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(CheckTree(tree), 1u);
  tree.Remove(&c);
}

TEST(LooseOctree, SmallerItemsSplitOrNestUnderABiggerCell) {
  LooseOctree tree;
  LooseOctreeItem small, big;
  ASSERT_TRUE(tree.Add(&small, oVector4(1.0f, 1.0f, 1.0f), 1.0f));  // cell (2, 2, 2), half 2
  // The bigger cell holds the smaller one: it takes its place.
  ASSERT_TRUE(tree.Add(&big, oVector4(8.0f, 8.0f, 8.0f), 4.0f));
  ExpectNode(tree.Root().children[7], 8.0f, 8.0f, 8.0f, 8.0f);
  EXPECT_EQ(tree.Root().children[7]->children[0], small.Node());
  EXPECT_EQ(CheckTree(tree), 2u);
}

TEST(LooseOctree, OutOfRangeAndNonFinitePositionsAreParked) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const oVector4 cases[] = {
      oVector4(2e6f, 0.0f, 0.0f), oVector4(0.0f, -1e6f, 0.0f), oVector4(0.0f, 0.0f, 1e6f),
      oVector4(nan, 0.0f, 0.0f),  oVector4(0.0f, inf, 0.0f),
  };
  LooseOctree tree;
  std::vector<std::unique_ptr<LooseOctreeItem>> items;
  for (const oVector4& p : cases) {
    auto item = std::make_unique<LooseOctreeItem>();
    ASSERT_TRUE(tree.Add(item.get(), p, 1.0f));
    EXPECT_EQ(item->position.x(), 999000.0f);
    EXPECT_EQ(item->position.y(), 999000.0f);
    EXPECT_EQ(item->position.z(), 999000.0f);
    EXPECT_EQ(item->position.w(), 999000.0f);
    items.push_back(std::move(item));
  }
  // Still indexed, and found there.
  RecordingVisitor v;
  tree.QuerySphere(oVector4(999000.0f, 999000.0f, 999000.0f), 1.0f, &v);
  EXPECT_EQ(v.seen.size(), std::size(cases));
  EXPECT_EQ(CheckTree(tree), std::size(cases));
  // A position just inside the limit is kept.
  EXPECT_EQ(LooseOctree::ClampPosition(oVector4(999999.0f, -999999.0f, 0.0f)).x(), 999999.0f);
  for (auto& item : items) tree.Remove(item.get());
}

TEST(LooseOctree, WholeSubtreesInsideTheQueryCubeAreReportedWithoutTests) {
  const struct {
    float queryRadius;
    bool reported;
  } cases[] = {
      // Loose box [2, 10] lies inside the cube [-10.5, 10.5): the item in its
      // corner is reported though it lies outside the sphere.
      {10.5f, true},
      // With the cube [-10, 10] the box is not inside; the item test rejects it.
      {10.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queryRadius);
    LooseOctree tree;
    LooseOctreeItem corner;
    ASSERT_TRUE(tree.Add(&corner, oVector4(7.5f, 7.5f, 7.5f), 1.0f));
    RecordingVisitor v;
    tree.QuerySphere(oVector4::Zero(), c.queryRadius, &v);
    EXPECT_EQ(v.seen.size(), c.reported ? 1u : 0u);
    tree.Remove(&corner);
  }
}

TEST(LooseOctree, QueriesReportANodesItemsOldestFirstBeforeItsChildren) {
  LooseOctree tree;
  LooseOctreeItem big1, big2, small;
  ASSERT_TRUE(tree.Add(&small, oVector4(1.0f, 1.0f, 1.0f), 1.0f));
  ASSERT_TRUE(tree.Add(&big1, oVector4(8.0f, 8.0f, 8.0f), 4.0f));
  ASSERT_TRUE(tree.Add(&big2, oVector4(9.0f, 9.0f, 9.0f), 4.0f));
  RecordingVisitor v;
  tree.QuerySphere(oVector4(3.0f, 3.0f, 3.0f), 3.5f, &v);
  ASSERT_EQ(v.seen.size(), 3u);
  EXPECT_EQ(v.seen[0], &big1);
  EXPECT_EQ(v.seen[1], &big2);
  EXPECT_EQ(v.seen[2], &small);
  for (LooseOctreeItem* it : {&big1, &big2, &small}) tree.Remove(it);
}

// The query rules walked node by node in plain scalar arithmetic: depth
// first, children in octant order, a node's items before its children. The
// octree's own walk must report the same items in the same order.
class ReferenceQuery {
 public:
  ReferenceQuery(oVector4 centre, float radius) : x_(centre.x()), y_(centre.y()), z_(centre.z()), r_(radius) {}
  std::vector<LooseOctreeItem*> Run(const LooseOctree& tree) {
    for (const LooseOctreeNode* c : tree.Root().children) {
      if (c != nullptr) Node(c);
    }
    return seen_;
  }

 private:
  // The cube of half edge `half` around (px, py, pz) meets the query cube
  // (touching counts), and either it lies nearer than R to the centre or the
  // centres are closer than `reach`.
  bool Passes(float px, float py, float pz, float half, float reach) const {
    const float lo[3] = {px - half, py - half, pz - half}, hi[3] = {px + half, py + half, pz + half};
    const float c[3] = {x_, y_, z_};
    float boxSq = 0.0f;
    for (int a = 0; a < 3; ++a) {
      if (!(lo[a] <= c[a] + r_ && hi[a] >= c[a] - r_)) return false;
      if (c[a] < lo[a]) boxSq += (lo[a] - c[a]) * (lo[a] - c[a]);
      if (c[a] > hi[a]) boxSq += (c[a] - hi[a]) * (c[a] - hi[a]);
    }
    if (boxSq < r_ * r_) return true;
    const float dx = x_ - px, dy = y_ - py, dz = z_ - pz;
    return dx * dx + dy * dy + dz * dz < reach * reach;
  }
  void All(const LooseOctreeNode* node) {
    for (LooseOctreeItem* it = node->FirstItem(); it != nullptr; it = LooseOctreeNode::NextItem(it))
      seen_.push_back(it);
    for (const LooseOctreeNode* c : node->children) {
      if (c != nullptr) All(c);
    }
  }
  void Node(const LooseOctreeNode* node) {
    const float h2 = 2.0f * node->halfSize;
    const float cx = node->centre.x(), cy = node->centre.y(), cz = node->centre.z();
    if (!Passes(cx, cy, cz, h2, h2 + r_)) return;
    if (cx - h2 - x_ >= -r_ && cy - h2 - y_ >= -r_ && cz - h2 - z_ >= -r_ && cx + h2 - x_ < r_ && cy + h2 - y_ < r_ &&
        cz + h2 - z_ < r_) {
      All(node);
      return;
    }
    for (LooseOctreeItem* it = node->FirstItem(); it != nullptr; it = LooseOctreeNode::NextItem(it)) {
      const float ir = it->radius.x();
      if (Passes(it->position.x(), it->position.y(), it->position.z(), ir, ir + r_)) seen_.push_back(it);
    }
    for (const LooseOctreeNode* c : node->children) {
      if (c != nullptr) Node(c);
    }
  }

  float x_, y_, z_, r_;
  std::vector<LooseOctreeItem*> seen_;
};

// Items of mixed sizes, some on a grid of whole units so that boxes touch
// the query cubes exactly, some parked; queries from a point to whole
// subtrees.
TEST(LooseOctree, QueriesReportWhatTheRulesGiveInTheirOrder) {
  std::mt19937 rng(155);
  std::uniform_real_distribution<float> coord(-400.0f, 400.0f);
  std::uniform_int_distribution<int> grid(-40, 40);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  LooseOctree tree;
  std::vector<std::unique_ptr<LooseOctreeItem>> items(900);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i] = std::make_unique<LooseOctreeItem>();
    const float s = unit(rng);
    oVector4 p(coord(rng), coord(rng), coord(rng));
    float radius = s * s * 60.0f;
    if (i % 3 == 0) {
      p = oVector4(4.0f * grid(rng), 4.0f * grid(rng), 4.0f * grid(rng));
      radius = (i % 2 == 0) ? 1.0f : 2.0f;
    }
    if (i % 97 == 0) p = oVector4(2e6f, 0.0f, 0.0f);
    ASSERT_TRUE(tree.Add(items[i].get(), p, radius));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    oVector4 centre;
    float radius;
  } fixed[] = {
      {oVector4(0.0f, 0.0f, 0.0f), 0.0f},                 // a point
      {oVector4(8.0f, -4.0f, 12.0f), 3.0f},               // cubes that touch grid items' boxes
      {oVector4(0.0f, 0.0f, 0.0f), 1000.0f},              // the whole tree as one subtree
      {oVector4(999000.0f, 999000.0f, 999000.0f), 1.0f},  // the parked items
      {oVector4(nan, 0.0f, 0.0f), 50.0f},                 // no centre: nothing
  };
  std::vector<std::pair<oVector4, float>> queries;
  for (const auto& f : fixed) queries.emplace_back(f.centre, f.radius);
  for (int q = 0; q < 200; ++q) {
    const float r = q % 2 == 0 ? static_cast<float>(grid(rng) + 40) : unit(rng) * unit(rng) * 500.0f;
    const oVector4 centre = q % 2 == 0 ? oVector4(4.0f * grid(rng), 4.0f * grid(rng), 4.0f * grid(rng))
                                       : oVector4(coord(rng), coord(rng), coord(rng));
    queries.emplace_back(centre, r);
  }
  for (size_t q = 0; q < queries.size(); ++q) {
    SCOPED_TRACE(q);
    RecordingVisitor v;
    tree.QuerySphere(queries[q].first, queries[q].second, &v);
    EXPECT_EQ(v.seen, ReferenceQuery(queries[q].first, queries[q].second).Run(tree));
  }
  for (auto& it : items) tree.Remove(it.get());
}

// Random items of mixed sizes that move and leave: the tree keeps its shape,
// and every query reports each item at most once and every item whose sphere
// meets the query sphere.
TEST(LooseOctree, RandomWorkloadMatchesABruteForceSearch) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
  std::uniform_real_distribution<float> size(0.0f, 1.0f);
  auto randomRadius = [&] {
    const float s = size(rng);
    return s < 0.1f ? 0.0f : s * s * 40.0f;
  };
  LooseOctree tree;
  std::vector<std::unique_ptr<LooseOctreeItem>> items(600);
  for (auto& it : items) {
    it = std::make_unique<LooseOctreeItem>();
    ASSERT_TRUE(tree.Add(it.get(), oVector4(coord(rng), coord(rng), coord(rng)), randomRadius()));
  }
  std::vector<bool> live(items.size(), true);
  for (int round = 0; round < 20; ++round) {
    for (size_t i = 0; i < items.size(); ++i) {
      const float roll = size(rng);
      if (live[i] && roll < 0.05f) {
        tree.Remove(items[i].get());
        live[i] = false;
      } else if (!live[i] && roll < 0.5f) {
        ASSERT_TRUE(tree.Add(items[i].get(), oVector4(coord(rng), coord(rng), coord(rng)), randomRadius()));
        live[i] = true;
      } else if (live[i] && roll < 0.6f) {
        // Small steps keep most items in their cells.
        const oVector4 p = items[i]->position + oVector4(size(rng) - 0.5f, size(rng) - 0.5f, size(rng) - 0.5f);
        ASSERT_TRUE(tree.SetPosition(items[i].get(), p));
      } else if (live[i] && roll < 0.65f) {
        items[i]->radius = oVector4::Splat(randomRadius());  // taken up by the next move
        ASSERT_TRUE(tree.SetPosition(items[i].get(), oVector4(coord(rng), coord(rng), coord(rng))));
      }
    }
    size_t liveCount = 0;
    for (bool l : live) liveCount += l ? 1 : 0;
    ASSERT_EQ(CheckTree(tree), liveCount);

    for (int q = 0; q < 30; ++q) {
      const oVector4 centre(coord(rng), coord(rng), coord(rng));
      const float r = size(rng) * 80.0f;
      RecordingVisitor v;
      tree.QuerySphere(centre, r, &v);
      std::map<const LooseOctreeItem*, int> counts;
      for (const LooseOctreeItem* s : v.seen) ++counts[s];
      for (size_t i = 0; i < items.size(); ++i) {
        const LooseOctreeItem* it = items[i].get();
        const auto found = counts.find(it);
        if (!live[i]) {
          EXPECT_EQ(found, counts.end());
          continue;
        }
        if (found != counts.end()) {
          EXPECT_EQ(found->second, 1);
        }
        const oVector4 d = it->position - centre;
        const float dist = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
        if (dist < (it->radius.x() + r) * 0.999f) {
          EXPECT_NE(found, counts.end()) << "item " << i;
        }
      }
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (live[i]) tree.Remove(items[i].get());
  }
  for (const LooseOctreeNode* c : tree.Root().children) EXPECT_EQ(c, nullptr);
}

}  // namespace
