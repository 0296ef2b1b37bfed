// The query tree: leaf placement and removal, refit against re-insertion,
// hidden bodies through the broad phase, walks, and the tree's invariants
// under many inserts, moves and removals across node and proxy growth.
#include "engine/physics/query_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/primitive_shapes.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;

namespace {

// Bodies with unit spheres (boxes of size 2) that tests move and queue.
class Bodies {
 public:
  Bodies() : sphere_(new SphereShape(1)) {}
  // The bodies go first, while the reference taken in the constructor still keeps their shared
  // sphere alive; that reference is dropped last.
  ~Bodies() {
    bodies_.clear();
    sphere_->Release();
  }
  Bodies(const Bodies&) = delete;
  Bodies& operator=(const Bodies&) = delete;
  // The returned pointer stays valid while more bodies are made, because growing the vector moves
  // the owning pointers and not the bodies.
  Body* Make(float x, float y, float z) {
    bodies_.push_back(std::make_unique<BodyKind1>(At(x, y, z)));
    bodies_.back()->SetShape(sphere_, At(0, 0, 0));
    return bodies_.back().get();
  }
  // Writes the translation directly and marks the cached bounds stale. The tree is not told, so
  // the caller must follow with NotifyChanged for the next update to pick up the move.
  static void Move(Body* body, float x, float y, float z) {
    body->transform.translation = oVector4(x, y, z, 1.0f);
    body->objectFlags |= kObjectBoundsStale;
  }
  size_t Count() const { return bodies_.size(); }
  Body* operator[](size_t i) const { return bodies_[i].get(); }

 private:
  SphereShape* sphere_;
  std::vector<std::unique_ptr<BodyKind1>> bodies_;
};

// A negative proxy index means the body is not in the tree; it is tested first because it must not
// be used as an index. Leaf indices can change when the tree does, so tests ask again instead of
// keeping them.
int32_t LeafOf(const QueryTree& tree, const Body* body) {
  if (body->queryProxy < 0) return kTreeNull;
  return tree.Proxy(body->queryProxy).leaf;
}

// Checks every structural rule of the tree and that exactly the bodies in
// `inside` have leaves holding their current bounds.
void ExpectSound(const QueryTree& qt, const std::vector<Body*>& inside) {
  const AabbTree& tree = qt.Tree();
  // One counter per node slot, free slots included, so node indices can be used directly.
  std::vector<int> seen(tree.Capacity(), 0);
  uint32_t visited = 0;
  uint32_t leaves = 0;
  int32_t previous = kTreeNull;
  // The escape walk visits every live node once, in pre-order.
  for (int32_t at = tree.Root(); at != kTreeNull;) {
    ASSERT_TRUE(at >= 0 && static_cast<uint32_t>(at) < tree.Capacity());
    // Fatal on the second visit, which also ends the walk if a broken escape link forms a loop.
    ASSERT_EQ(seen[at]++, 0) << "node visited twice: " << at;
    ++visited;
    const AabbTreeNode& n = tree.Node(at);
    if (previous != kTreeNull && tree.Node(previous).kind == kTreeNodeInternal) {
      EXPECT_EQ(tree.Node(previous).firstChild, at);
    }
    if (n.kind == kTreeNodeInternal) {
      const AabbTreeNode& a = tree.Node(n.firstChild);
      const AabbTreeNode& b = tree.Node(n.secondChild);
      EXPECT_EQ(a.parent, at);
      EXPECT_EQ(b.parent, at);
      // The escape link names the node to visit once a subtree is done: the first child leads to
      // its sibling, the second to wherever the parent leads. Skipping a rejected subtree
      // therefore needs no stack.
      EXPECT_EQ(a.escape, n.secondChild);
      EXPECT_EQ(b.escape, n.escape);
      for (int lane = 0; lane < 3; ++lane) {
        // Compared exactly: a parent's box is the tight union of its children, so a refit that
        // only grew boxes would fail here after a body moves inward.
        EXPECT_EQ(n.min.Lane(lane), std::min(a.min.Lane(lane), b.min.Lane(lane)));
        EXPECT_EQ(n.max.Lane(lane), std::max(a.max.Lane(lane), b.max.Lane(lane)));
      }
      previous = at;
      at = n.firstChild;
    } else {
      ASSERT_EQ(n.kind, kTreeNodeLeaf);
      ++leaves;
      EXPECT_EQ(n.proxy->leaf, at);
      EXPECT_EQ(n.proxy->object, n.object);
      previous = at;
      at = n.escape;
    }
  }
  // A live node that the walk did not reach would make the live count larger, so this catches
  // nodes cut off from the root but not freed.
  EXPECT_EQ(visited, tree.LiveCount());
  EXPECT_EQ(leaves, inside.size());
  if (tree.Root() != kTreeNull) {
    EXPECT_EQ(tree.Node(tree.Root()).parent, kTreeNull);
    EXPECT_EQ(tree.Node(tree.Root()).escape, kTreeNull);
  }
  // Each body must own a reached leaf that points back to it, so distinct bodies have distinct
  // leaves. Together with the equal leaf count above, this leaves no room for a leaf of a body
  // outside the list.
  for (Body* body : inside) {
    const int32_t leaf = LeafOf(qt, body);
    ASSERT_NE(leaf, kTreeNull);
    ASSERT_EQ(seen[leaf], 1);
    const AabbTreeNode& n = tree.Node(leaf);
    EXPECT_EQ(n.object, body);
    const oAabb& box = body->GetWorldBounds();
    for (int lane = 0; lane < 3; ++lane) {
      EXPECT_EQ(n.min.Lane(lane), box.min.Lane(lane));
      EXPECT_EQ(n.max.Lane(lane), box.max.Lane(lane));
    }
  }
}

TEST(QueryTreeTest, FirstLeafIsRootSecondMakesInternalRootAndRemovalLiftsSibling) {
  Bodies bodies;
  QueryTree qt;
  Body* a = bodies.Make(0, 0, 0);
  qt.Insert(a);
  const int32_t leafA = LeafOf(qt, a);
  EXPECT_EQ(qt.Tree().Root(), leafA);
  EXPECT_EQ(qt.Tree().Node(leafA).parent, kTreeNull);
  EXPECT_EQ(qt.Tree().Node(leafA).escape, kTreeNull);

  Body* b = bodies.Make(10, 0, 0);
  qt.Insert(b);
  const int32_t root = qt.Tree().Root();
  const AabbTreeNode& r = qt.Tree().Node(root);
  ASSERT_EQ(r.kind, kTreeNodeInternal);
  // The new leaf becomes the first child and the leaf already there the second. The refit test
  // below relies on this order to tell a re-insertion from a refit.
  EXPECT_EQ(r.firstChild, LeafOf(qt, b));
  EXPECT_EQ(r.secondChild, LeafOf(qt, a));
  EXPECT_EQ(qt.Tree().Node(LeafOf(qt, b)).escape, LeafOf(qt, a));
  // Unit spheres at x = 0 and x = 10 span -1 to 1 and 9 to 11, so the root covers -1 to 11.
  EXPECT_EQ(r.min.x(), -1.0f);
  EXPECT_EQ(r.max.x(), 11.0f);
  ExpectSound(qt, {a, b});

  // The remaining leaf takes its parent's place, at the parent's index.
  qt.Remove(b);
  EXPECT_EQ(b->queryProxy, -1);
  // The sibling now lives at the index of the former internal root, so an index of its leaf taken
  // before the removal cannot be relied on.
  EXPECT_EQ(LeafOf(qt, a), root);
  EXPECT_EQ(qt.Tree().Root(), root);
  EXPECT_EQ(qt.Tree().Node(root).kind, kTreeNodeLeaf);
  EXPECT_EQ(qt.Tree().LiveCount(), 1u);
  ExpectSound(qt, {a});

  // A body that was never inserted is not removed.
  qt.Remove(b);
  qt.Remove(a);
  EXPECT_EQ(qt.Tree().Root(), kTreeNull);
  EXPECT_EQ(qt.Tree().LiveCount(), 0u);
}

TEST(QueryTreeTest, SmallMovesRefitInPlaceExceptOnTheProxysFifthUpdate) {
  // Body a (proxy 0) sits beside b; a refit in place keeps a as the root's
  // second child, a re-insertion makes it the root's first child.
  struct Case {
    const char* name;
    // Updates with nothing queued still count. After the update that inserts a, the one for b is
    // the first; three idle ones bring the count to four, so the move falls on the fifth. With
    // four idle updates it falls on the sixth and is refitted in place.
    int idleUpdates;  // after the insert, before the move
    float dx, dy, dz;
    bool reinserted;
  };
  // The boxes are 2 wide, so half the size is 1: a shift of 0.5 stays below it and 1.5 goes beyond
  // it. The negative shifts check that the distance is taken without its sign on each of the three
  // axes.
  const Case cases[] = {
      {"small move", 0, 0.5f, 0, 0, false},
      {"small move toward negative x", 0, -0.5f, 0, 0, false},
      {"small move on the proxy's fifth update", 3, 0.5f, 0, 0, true},
      {"small move on the update after", 4, 0.5f, 0, 0, false},
      {"move beyond half the size", 0, 1.5f, 0, 0, true},
      {"move beyond half the size toward negative y", 0, 0, -1.5f, 0, true},
      {"move beyond half the size toward negative z", 1, 0, 0, -5.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies bodies;
    GridBroadPhase broad(GridBroadPhase::WorldCellSize());
    QueryTree& qt = *broad.GetQueryTree();
    Body* a = bodies.Make(0, 0, 0);
    Body* b = bodies.Make(6, 0, 0);
    // The bodies are added in separate updates to fix the insertion order: a gets proxy 0 and is
    // pushed to second child when b arrives. The two assertions below confirm this start, without
    // which the final check would say nothing.
    broad.Add(a);
    broad.UpdateQueryTree();
    broad.Add(b);
    broad.UpdateQueryTree();
    ASSERT_EQ(a->queryProxy, 0);
    ASSERT_EQ(qt.Tree().Node(qt.Tree().Root()).secondChild, LeafOf(qt, a));
    for (int i = 0; i < c.idleUpdates; ++i) broad.UpdateQueryTree();
    Bodies::Move(a, c.dx, c.dy, c.dz);
    broad.NotifyChanged(a, false);
    broad.UpdateQueryTree();
    const AabbTreeNode& root = qt.Tree().Node(qt.Tree().Root());
    // With b as the only other leaf, taking a out and inserting it again puts it first, while a
    // refit leaves the links as they were.
    EXPECT_EQ(root.firstChild == LeafOf(qt, a), c.reinserted);
    ExpectSound(qt, {a, b});
  }
}

TEST(QueryTreeTest, HiddenBodiesLeaveAndReturnAtTheNextUpdate) {
  Bodies bodies;
  GridBroadPhase broad(GridBroadPhase::WorldCellSize());
  QueryTree& qt = *broad.GetQueryTree();
  Body* a = bodies.Make(0, 0, 0);
  Body* b = bodies.Make(5, 0, 0);
  broad.Add(a);
  broad.Add(b);
  EXPECT_EQ(a->queryProxy, -1);  // queued only
  broad.UpdateQueryTree();
  EXPECT_NE(a->objectFlags & kObjectInTree, 0u);
  EXPECT_EQ(a->objectFlags & kObjectQueuedInTree, 0u);
  ExpectSound(qt, {a, b});

  // Setting the flag does nothing to the tree by itself. The notification queues the body, and the
  // next update takes its leaf out.
  a->objectFlags |= kObjectHidden;
  broad.NotifyChanged(a, true);
  EXPECT_NE(a->objectFlags & kObjectInTree, 0u);  // until the update
  broad.UpdateQueryTree();
  EXPECT_EQ(a->objectFlags & (kObjectInTree | kObjectQueuedInTree), 0u);
  EXPECT_EQ(a->queryProxy, -1);
  ExpectSound(qt, {b});

  a->objectFlags &= ~kObjectHidden;
  broad.NotifyChanged(a, true);
  broad.UpdateQueryTree();
  EXPECT_NE(a->objectFlags & kObjectInTree, 0u);
  ExpectSound(qt, {a, b});

  // Leaving the broad phase takes a body out of the tree and its update list.
  Bodies::Move(b, 50, 0, 0);
  // Queues b and then removes it before an update runs. The entry must leave the list too, or the
  // next update would handle a body that has left the broad phase.
  broad.NotifyChanged(b, false);
  broad.Remove(b);
  EXPECT_EQ(b->queryProxy, -1);
  EXPECT_EQ(b->objectFlags & (kObjectInTree | kObjectQueuedInTree), 0u);
  EXPECT_EQ(qt.UpdateList().Count(), 0u);
  broad.UpdateQueryTree();
  ExpectSound(qt, {a});
}

// State handed to the walk callbacks through their user pointer: the answer to give for each
// tested node, the bodies reported and the number of tests made, leaves included.
struct WalkLog {
  bool acceptAll;
  std::vector<const Body*> leaves;
  uint32_t tested = 0;
};

TEST(QueryTreeTest, WalksReportLeavesInOrderAndSkipRejectedSubtrees) {
  Bodies bodies;
  QueryTree qt;
  std::vector<Body*> inside;
  // A grid seven wide with a spacing of 4, so neighbouring boxes of size 2 are 2 apart and do not
  // touch.
  for (int i = 0; i < 40; ++i) {
    inside.push_back(bodies.Make(static_cast<float>(i % 7) * 4.0f, static_cast<float>(i / 7) * 4.0f, 0));
    qt.Insert(inside.back());
  }
  auto test = [](const AabbTreeNode&, void* user) {
    auto* log = static_cast<WalkLog*>(user);
    ++log->tested;
    return log->acceptAll;
  };
  auto leaf = [](const AabbTreeNode& node, void* user) { static_cast<WalkLog*>(user)->leaves.push_back(node.object); };

  WalkLog all{true, {}, 0};
  qt.Tree().Traverse(test, leaf, &all);
  // Accepting everything tests each live node once. Since internal nodes have two children, 40
  // leaves make 79 nodes.
  EXPECT_EQ(all.tested, qt.Tree().LiveCount());
  std::vector<const Body*> sorted(all.leaves);
  // Sorting drops the walk order, which depends on the tree's shape, but keeps duplicates, so a
  // body reported twice would still fail the comparison.
  std::sort(sorted.begin(), sorted.end());
  std::vector<const Body*> expected(inside.begin(), inside.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);

  WalkLog none{false, {}, 0};
  qt.Tree().Traverse(test, leaf, &none);
  // Rejecting the root must end the walk after one test, since its escape link is null.
  EXPECT_EQ(none.tested, 1u);
  EXPECT_TRUE(none.leaves.empty());

  // A box test reports exactly the leaves whose boxes it touches.
  struct BoxWalk {
    oAabb box;
    std::vector<const Body*> hits;
  } boxWalk{{oVector4(3.5f, 3.5f, -1), oVector4(8.5f, 4.5f, 1)}, {}};
  qt.Tree().Traverse(
      [](const AabbTreeNode& n, void* user) {
        const oAabb& b = static_cast<BoxWalk*>(user)->box;
        return n.min.x() <= b.max.x() && n.max.x() >= b.min.x() && n.min.y() <= b.max.y() && n.max.y() >= b.min.y() &&
               n.min.z() <= b.max.z() && n.max.z() >= b.min.z();
      },
      [](const AabbTreeNode& n, void* user) { static_cast<BoxWalk*>(user)->hits.push_back(n.object); }, &boxWalk);
  std::vector<const Body*> boxExpected;
  for (Body* body : inside) {
    const float x = body->transform.translation.x();
    const float y = body->transform.translation.y();
    // The z axis needs no test here, because the bodies lie at z = 0 and the box spans -1 to 1.
    // The centres that pass have x from 2.5 to 9.5 and y from 2.5 to 5.5, which leaves (4, 4) and
    // (8, 4).
    if (x + 1 >= 3.5f && x - 1 <= 8.5f && y + 1 >= 3.5f && y - 1 <= 4.5f) boxExpected.push_back(body);
  }
  std::sort(boxWalk.hits.begin(), boxWalk.hits.end());
  std::sort(boxExpected.begin(), boxExpected.end());
  EXPECT_EQ(boxWalk.hits, boxExpected);
  EXPECT_EQ(boxExpected.size(), 2u);
}

TEST(QueryTreeTest, StaysSoundThroughGrowthMovesAndRemovals) {
  // 3000 bodies need more than the first 2048 proxies and 4096 nodes.
  Bodies bodies;
  GridBroadPhase broad(GridBroadPhase::WorldCellSize());
  QueryTree& qt = *broad.GetQueryTree();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> where(-500.0f, 500.0f);
  // Steps of up to 1.5 fall on both sides of half the box size, so the rounds mix refits in place
  // with re-insertions.
  std::uniform_real_distribution<float> step(-1.5f, 1.5f);
  std::vector<Body*> inside;
  for (int i = 0; i < 3000; ++i) {
    inside.push_back(bodies.Make(where(rng), where(rng), where(rng)));
    broad.Add(inside.back());
  }
  broad.UpdateQueryTree();
  EXPECT_GT(qt.ProxyCapacity(), 2048u);
  // A tree of 3000 leaves needs 5999 nodes, so both pools have to grow during this one update, and
  // links and proxies must survive the growth.
  EXPECT_GT(qt.Tree().Capacity(), 4096u);
  ExpectSound(qt, inside);
  for (int round = 0; round < 12; ++round) {
    for (Body* body : inside) {
      if (rng() % 3 == 0) continue;
      const oVector4 p = body->transform.translation;
      // About one mover in ten lands anywhere along x, which carries its leaf far from its old
      // neighbours.
      const bool jump = rng() % 10 == 0;
      Bodies::Move(body, jump ? where(rng) : p.x() + step(rng), p.y() + step(rng), p.z() + step(rng));
      broad.NotifyChanged(body, false);
    }
    for (int k = 0; k < 50 && !inside.empty(); ++k) {
      const size_t at = rng() % inside.size();
      // Many of these bodies were queued by the moves above, so removal has to work with updates
      // still pending. The last entry fills the gap in the list, and the body itself stays owned
      // by bodies.
      broad.Remove(inside[at]);
      inside[at] = inside.back();
      inside.pop_back();
    }
    broad.UpdateQueryTree();
    ExpectSound(qt, inside);
    // A fatal failure inside ExpectSound leaves just that function, so the test stops here instead
    // of running more rounds on a broken tree.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
