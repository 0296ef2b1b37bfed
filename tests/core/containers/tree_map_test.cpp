/*
 * Tests the red-black tree map at two levels: the typed operations such as Insert, Find and
 * EraseKey, and the raw link operations of oTreeCore beneath them. The tests change a map, then
 * check the tree's shape with IsValidTree and its order by walking from Begin() to End(). Nodes
 * must keep their addresses for as long as they are in the map, so several tests hold node
 * pointers across later changes and compare them with what Find returns. Where the nodes, the
 * allocator or a shared string belong to the test, they are declared before the map or outlive it.
 */
#include "src/core/containers/tree_map.h"
#include "src/core/text/string_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "src/core/memory/fixed_allocator.h"

namespace {

using IntMap = oTreeMap<uint32_t, uint32_t>;

// Black height of the subtree, -1 when a red-black rule or a parent link is
// broken.
int32_t CheckSubtree(const oTreeNode* node, const oTreeLink* parent) {
  // An empty subtree has black height 0, so a lone black node gives 1 and a lone red node gives 0.
  if (node == nullptr) return 0;
  // For the root the expected parent is the tree's header, which is why parent is a link and not a
  // node.
  if (node->parent != parent) return -1;
  if (node->colour == oTreeNode::kRed && ((node->left != nullptr && node->left->colour == oTreeNode::kRed) ||
                                          (node->right != nullptr && node->right->colour == oTreeNode::kRed))) {
    return -1;
  }
  const int32_t left = CheckSubtree(node->left, node);
  const int32_t right = CheckSubtree(node->right, node);
  // The height is only defined when both sides agree, and a -1 from below is passed up to the
  // root.
  if (left < 0 || right < 0 || left != right) return -1;
  return left + (node->colour == oTreeNode::kBlack ? 1 : 0);
}

::testing::AssertionResult IsValidTree(oTreeCore& tree) {
  const oTreeNode* root = tree.Root();
  // CheckSubtree accepts a red root, so that rule is tested apart. An empty tree passes.
  if (root != nullptr && root->colour != oTreeNode::kBlack) return ::testing::AssertionFailure() << "red root";
  if (CheckSubtree(root, tree.Header()) < 0) return ::testing::AssertionFailure() << "red-black rule broken";
  return ::testing::AssertionSuccess();
}

std::vector<uint32_t> Keys(IntMap& map) {
  std::vector<uint32_t> keys;
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link))
    keys.push_back(IntMap::AsNode(link)->key);
  return keys;
}

TEST(TreeMapTest, HeaderIsTheRootFieldOfTheTreeObject) {
  IntMap map;
  EXPECT_EQ(map.Begin(), map.End());
  map.Insert(5, 50);
  EXPECT_EQ(map.Header()->left, map.Root());
  EXPECT_EQ(map.Root()->parent, map.Header());
  EXPECT_EQ(map.Root()->colour, oTreeNode::kBlack);
  // Stepping back from the end gives the last node, which is the root while the map holds one key.
  EXPECT_EQ(map.Previous(map.End()), map.Root());
}

TEST(TreeMapTest, RandomInsertAndEraseKeepOrderBalanceAndNodeAddresses) {
  // The fixed seed makes each run repeat the same operations, so a failure can be reproduced.
  std::mt19937 random(12345);
  IntMap map;
  std::map<uint32_t, IntMap::Node*> addresses;
  for (int round = 0; round < 3000; ++round) {
    // Only 500 different keys over 3000 rounds, so many inserts meet a key already present and
    // many erases find one to remove.
    const uint32_t key = random() % 500;
    if (random() % 3 != 0) {
      auto result = map.Insert(key, key * 3);
      ASSERT_NE(result.node, nullptr);
      // For a key already present, Insert reports false and still answers a node. The loop at the
      // end checks that it is the one in the map.
      EXPECT_EQ(result.inserted, addresses.count(key) == 0);
      addresses[key] = result.node;
    } else if (IntMap::Node* node = map.Find(key)) {
      map.Erase(node);
      addresses.erase(key);
    }
    // The check visits the whole tree, so it runs only every 50th round and once more after the
    // loop.
    if (round % 50 == 0) {
      ASSERT_TRUE(IsValidTree(map));
    }
  }
  ASSERT_TRUE(IsValidTree(map));
  EXPECT_EQ(map.Count(), addresses.size());
  // Every surviving node is where it was created, and iteration is in order.
  std::vector<uint32_t> expected;
  // std::map iterates in ascending key order, so expected is built sorted and can be compared with
  // the map's own walk.
  for (const auto& [key, node] : addresses) {
    EXPECT_EQ(map.Find(key), node);
    EXPECT_EQ(node->value, key * 3);
    expected.push_back(key);
  }
  EXPECT_EQ(Keys(map), expected);
}

TEST(TreeMapTest, ErasingANodeWithTwoChildrenMovesNoOtherNode) {
  IntMap map;
  std::vector<IntMap::Node*> nodes;
  for (uint32_t key = 1; key <= 15; ++key) nodes.push_back(map.Insert(key, key).node);
  // Pick the root, which has two children here.
  IntMap::Node* root = IntMap::AsNode(map.Root());
  ASSERT_NE(root->left, nullptr);
  ASSERT_NE(root->right, nullptr);
  // Copied before Erase, which frees the node.
  const uint32_t rootKey = root->key;
  map.Erase(root);
  EXPECT_EQ(map.Find(rootKey), nullptr);
  ASSERT_TRUE(IsValidTree(map));
  std::vector<uint32_t> expected;
  for (IntMap::Node* node : nodes) {
    // This compares the pointer alone and must come before any read through node, since the memory
    // of the erased root is gone.
    if (node == root) continue;  // freed
    // An erase that copied a neighbour's key and value into the root's node, instead of relinking,
    // would fail here because that key would be found at another address.
    EXPECT_EQ(map.Find(node->key), node);
    EXPECT_EQ(node->value, node->key);
    expected.push_back(node->key);
  }
  EXPECT_EQ(Keys(map), expected);
}

TEST(TreeMapTest, InsertNodeBeforeLinksAtTheGivenPosition) {
  IntMap map;
  // Build through the raw operation: each new node before the current first.
  std::vector<IntMap::Node> storage(20);
  for (uint32_t i = 0; i < 20; ++i) {
    storage[i].key = 100 - i;
    // The raw operation takes the position from the caller and no comparison. Keys fall from 100
    // to 81 and each goes in front, so the order comes out ascending. For the first node Begin()
    // equals End().
    oTreeCore::InsertNodeBefore(map.Header(), map.Begin(), &storage[i]);
  }
  ASSERT_TRUE(IsValidTree(map));
  std::vector<uint32_t> keys;
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link))
    keys.push_back(IntMap::AsNode(link)->key);
  ASSERT_EQ(keys.size(), 20u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Unlink them again so the map does not free the caller's storage.
  for (auto& node : storage) oTreeCore::EraseNode(map.Header(), &node);
  EXPECT_EQ(map.Root(), nullptr);
}

TEST(TreeMapTest, EraseKeyRemovesTheKeyAndAnswersTheCount) {
  oTreeMap<const void*, int> map;
  int objects[4];
  for (int i = 0; i < 4; ++i) map.Insert(&objects[i], i);
  EXPECT_EQ(map.EraseKey(&objects[2]), 1u);
  EXPECT_EQ(map.EraseKey(&objects[2]), 0u);
  EXPECT_EQ(map.Count(), 3u);
  EXPECT_EQ(map.Find(&objects[2]), nullptr);
  EXPECT_NE(map.Find(&objects[3]), nullptr);
}

TEST(TreeMapTest, DeleteAllReleasesEveryKey) {
  oStringA shared("a key that stays shared");
  {
    oStringAMap<int> map;
    for (int i = 0; i < 200; ++i) {
      map.Insert(oStringA::FromFormat("%04d", i), i);
    }
    // The map's key and shared now refer to the same buffer.
    map.Insert(shared, -1);
    map.DeleteAll();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Root(), nullptr);
    EXPECT_EQ(map.Begin(), map.End());
    // The map stays usable.
    map.Insert("again", 1);
    EXPECT_EQ(map.Count(), 1u);
  }
  // Only this copy holds the buffer now: a write needs no private copy.
  char* before = shared.Data();
  shared.MakeUnique();
  EXPECT_EQ(shared.Data(), before);
}

TEST(TreeMapTest, NodesCanComeFromAFixedAllocator) {
  // Declared outside the map's scope, so the pool is still there when the map's destructor gives
  // its nodes back.
  OwnedFixedAllocator pool(sizeof(IntMap::Node));
  {
    IntMap map(&pool);
    for (uint32_t i = 0; i < 100; ++i) map.Insert(i, i);
    EXPECT_TRUE(pool.Contains(map.Find(42)));
    for (uint32_t i = 0; i < 100; i += 2) map.EraseKey(i);
    EXPECT_TRUE(IsValidTree(map));
    // The even keys 0 to 98 were erased, which leaves the 50 odd ones.
    EXPECT_EQ(map.Count(), 50u);
  }
}

// The lower bound is the first key not less than the probe, the upper bound the first key greater
// than it. They differ only when the probe is in the map: with keys ab and abd, probe ab gives ab
// and abd, while probe abc gives abd for both.
struct BoundCase {
  std::vector<const char*> keys;
  const char* probe;
  const char* lower;  // null: header
  const char* upper;
};

class StringMapBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(StringMapBoundTest, LowerAndUpperBound) {
  const BoundCase& c = GetParam();
  oStringAMap<int> map;
  for (const char* key : c.keys) map.Insert(key, 0);
  oTreeLink* lower = map.LowerBound(c.probe);
  oTreeLink* upper = map.UpperBound(c.probe);
  // A null expectation means no such key exists, and then the map answers End(). The text is read
  // only in the other branch, since the end link is not a node with a key.
  if (c.lower == nullptr) {
    EXPECT_EQ(lower, map.End());
  } else {
    ASSERT_NE(lower, map.End());
    EXPECT_STREQ(oStringAMap<int>::AsNode(lower)->key.Text(), c.lower);
  }
  if (c.upper == nullptr) {
    EXPECT_EQ(upper, map.End());
  } else {
    ASSERT_NE(upper, map.End());
    EXPECT_STREQ(oStringAMap<int>::AsNode(upper)->key.Text(), c.upper);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringMapBoundTest,
                         ::testing::Values(BoundCase{{"ab", "abd"}, "abc", "abd", "abd"},
                                           BoundCase{{"ab", "abd"}, "ab", "ab", "abd"},
                                           BoundCase{{"ab", "abd"}, "abd", "abd", nullptr},
                                           BoundCase{{"ab", "abd"}, "abz", nullptr, nullptr},
                                           BoundCase{{"ab", "abd"}, "a", "ab", "ab"},
                                           // A null key reads as "" and sorts first.
                                           BoundCase{{"", "b"}, "", "", "b"}, BoundCase{{}, "x", nullptr, nullptr}));

TEST(StringMapTest, EraseRangeReleasesKeysAndKeepsTheRest) {
  oStringAMap<int> map;
  for (const char* key : {"d", "a", "c", "e", "b", "f"}) map.Insert(key, 1);
  // The range excludes its end: it runs from b up to e, the first key after d, so b, c and d go
  // and e stays.
  map.EraseRange(map.LowerBound("b"), map.UpperBound("d"));
  std::vector<std::string> keys;
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link)) {
    keys.emplace_back(oStringAMap<int>::AsNode(link)->key.Text());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "e", "f"}));
  EXPECT_EQ(map.Count(), 3u);
  EXPECT_TRUE(IsValidTree(map));
}

}  // namespace
