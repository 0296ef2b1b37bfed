/*
 * Tests the intrusive list by filling it with nodes that each test owns, running an operation and
 * comparing the contents as key and tag pairs. The list links the Item objects themselves through
 * their oListNode base, so they must stay in place while linked. After sorting and merging, a
 * second check walks the links both ways, since reading the list forwards cannot show a bad
 * backward link.
 */
#include "src/core/containers/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : oListNode {
  int key;
  int tag;  // input position, to see stability
};

struct KeyLess {
  bool operator()(const Item& a, const Item& b) const { return a.key < b.key; }
};

std::vector<std::pair<int, int>> Contents(oList<Item>& list) {
  std::vector<std::pair<int, int>> out;
  for (Item* item = list.First(); item != nullptr; item = list.Next(item)) out.emplace_back(item->key, item->tag);
  return out;
}

// Checks both directions of the circular links.
bool LinksAreConsistent(oList<Item>& list) {
  const oListNode* end = list.End();
  uint32_t forward = 0;
  for (const oListNode* p = end->next; p != end; p = p->next) {
    // Stops at the first node whose successor does not point back, so the backward walk below runs
    // only after this check has passed.
    if (p->next->previous != p) return false;
    ++forward;
  }
  uint32_t backward = 0;
  for (const oListNode* p = end->previous; p != end; p = p->previous) ++backward;
  // The forward loop tests the link back to each real node but not the one from the first node to
  // the end node, so that is tested here.
  return forward == backward && end->next->previous == end;
}

TEST(ListTest, EmptyListPointsToItself) {
  oList<Item> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.End()->next, list.End());
  EXPECT_EQ(list.End()->previous, list.End());
  EXPECT_EQ(list.First(), nullptr);
  list.Sort(KeyLess());
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ListTest, SortIsStableForEveryLength) {
  // Keys with many repeats; the tag records the input position.
  const int keys[] = {3, 1, 2, 3, 1, 0, 2, 2, 3, 1, 0, 0, 3, 2, 1, 1, 2};
  for (size_t n = 0; n <= std::size(keys); ++n) {
    // Sized before the first PushBack, because growing the vector later would move nodes the list
    // already points at.
    std::vector<Item> items(n);
    oList<Item> list;
    for (size_t i = 0; i < n; ++i) {
      items[i].key = keys[i];
      items[i].tag = static_cast<int>(i);
      list.PushBack(&items[i]);
    }
    list.Sort(KeyLess());
    std::vector<std::pair<int, int>> expected;
    for (size_t i = 0; i < n; ++i) expected.emplace_back(keys[i], static_cast<int>(i));
    // Compares keys only, so equal keys stay in input order: n = 5 gives (1,1), (1,4), (2,2),
    // (3,0), (3,3).
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(Contents(list), expected) << "length " << n;
    EXPECT_TRUE(LinksAreConsistent(list));
  }
}

TEST(ListTest, MergeKeepsThisListsNodesFirstOnEqualKeys) {
  Item a[4] = {};
  Item b[5] = {};
  const int aKeys[] = {1, 3, 3, 7};
  const int bKeys[] = {0, 3, 3, 8, 9};
  oList<Item> mine;
  oList<Item> other;
  for (int i = 0; i < 4; ++i) {
    a[i].key = aKeys[i];
    a[i].tag = 100 + i;
    mine.PushBack(&a[i]);
  }
  for (int i = 0; i < 5; ++i) {
    b[i].key = bKeys[i];
    b[i].tag = 200 + i;
    other.PushBack(&b[i]);
  }
  // For key 3 the tags 101 and 102 must come before 201 and 202.
  mine.Merge(other, KeyLess());
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_EQ(Contents(mine),
            (std::vector<std::pair<int, int>>{
                {0, 200}, {1, 100}, {3, 101}, {3, 102}, {3, 201}, {3, 202}, {7, 103}, {8, 203}, {9, 204}}));
  EXPECT_TRUE(LinksAreConsistent(mine));
}

TEST(ListTest, RemoveUnlinksOneNode) {
  Item items[3] = {};
  oList<Item> list;
  for (int i = 0; i < 3; ++i) {
    items[i].key = i;
    list.PushBack(&items[i]);
  }
  oList<Item>::Remove(&items[1]);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
  EXPECT_EQ(items[1].next, &items[1]);
  EXPECT_EQ(list.Count(), 2u);
}

}  // namespace
