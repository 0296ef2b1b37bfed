/*
 * Checks the generator's sorting routines against exact output orders, including the order of
 * equal keys. Bodies turns a list of integer keys into records whose id is the original index, and
 * SortedIds sorts pointers to them and returns the ids in their new order, so an expected list
 * reads as the path of each input. Radius sorting is ascending; the resonance, entry, compound,
 * site and category sorts in the last test are descending.
 */
#include "galaxy/generator/sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace sorts_test {

// A body with an ordering query and an identity to see where it went.
struct SortBody {
  WideFloat radius;
  int id;
  WideFloat GetRadius() const { return radius; }
};

std::vector<SortBody> Bodies(const std::vector<int>& keys) {
  std::vector<SortBody> bodies;
  for (size_t i = 0; i < keys.size(); ++i) bodies.push_back({WideFloat::FromInt(keys[i], 0), static_cast<int>(i)});
  return bodies;
}

// Sorts an array of pointers, so the bodies stay where they are and the ids show only how the
// pointers moved. The pointers refer into the caller's vector, which must not be resized during
// the call.
std::vector<int> SortedIds(std::vector<SortBody>& bodies) {
  std::vector<SortBody*> pointers;
  for (SortBody& b : bodies) pointers.push_back(&b);
  SortBodies(pointers.data(), pointers.data() + pointers.size());
  std::vector<int> ids;
  for (SortBody* p : pointers) ids.push_back(p->id);
  return ids;
}

TEST(GeneratorSortsTest, ShortRangesAreSortedStablyByInsertion) {
  std::vector<SortBody> bodies = Bodies({5, 3, 5, 1, 3, 5, 0, 1, 2, 9, 5, 3, 7, 7, 1});
  EXPECT_EQ(SortedIds(bodies), (std::vector<int>{6, 3, 7, 14, 8, 1, 4, 11, 0, 2, 5, 10, 12, 13, 9}));
}

// One element more than the fifteen above and equal keys no longer keep their input order:
// swapping outer pairs exchanges 0 with 15, 1 with 14 and so on. A stable replacement would still
// order the keys but fail here.
TEST(GeneratorSortsTest, SixteenEqualKeysComeOutReversed) {
  std::vector<SortBody> bodies = Bodies(std::vector<int>(16, 4));
  EXPECT_EQ(SortedIds(bodies), (std::vector<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // Seventeen: the pivot is the middle element; the partition swaps
  // outer pairs until the scans cross at the middle.
  std::vector<SortBody> seventeen = Bodies(std::vector<int>(17, 4));
  EXPECT_EQ(SortedIds(seventeen), (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(GeneratorSortsTest, EmptyAndSingleRangesAreLeftAlone) {
  std::vector<SortBody> none;
  EXPECT_TRUE(SortedIds(none).empty());
  std::vector<SortBody> one = Bodies({3});
  EXPECT_EQ(SortedIds(one), std::vector<int>{0});
}

TEST(GeneratorSortsTest, LongRangesAreOrdered) {
  std::mt19937 rng(1217u);
  for (int size : {16, 17, 31, 100, 1000}) {
    std::vector<int> keys;
    // Keys run from -25 to 24, so negative radii are covered and sizes 100 and 1000 are bound to
    // contain duplicates.
    for (int i = 0; i < size; ++i) keys.push_back(static_cast<int>(rng() % 50) - 25);
    std::vector<SortBody> bodies = Bodies(keys);
    const std::vector<int> ids = SortedIds(bodies);
    std::vector<int> sortedKeys;
    for (int id : ids) sortedKeys.push_back(keys[id]);
    EXPECT_TRUE(std::is_sorted(sortedKeys.begin(), sortedKeys.end())) << size;
    // Ordered keys alone would not reveal a pointer that was lost or copied twice. Sorting the ids
    // must give 0 to size - 1, which proves the result is a permutation.
    std::vector<int> seen = ids;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < size; ++i) ASSERT_EQ(seen[i], i);
  }
}

TEST(GeneratorSortsTest, PartitionOrderOfEqualKeysIsFixed) {
  // Two key values in a 20-element range: the pivot is the first element
  // (key 2); the unstable partition fixes an exact order of the equal keys,
  // which the generated systems rely on.
  std::vector<SortBody> bodies = Bodies({2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1});
  EXPECT_EQ(SortedIds(bodies),
            (std::vector<int>{19, 1, 3, 17, 5, 7, 15, 9, 11, 13, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0}));
}

struct Resonance {
  uint16_t p, q;
  WideFloat innerRatio;
  WideFloat outerRatio;
};

TEST(GeneratorSortsTest, DescendingInstances) {
  std::vector<Resonance> resonances = {{2, 1, WideFloat::FromDouble(0.63, 0), {}},
                                       {3, 1, WideFloat::FromDouble(0.48, 0), {}},
                                       {3, 2, WideFloat::FromDouble(0.76, 0), {}}};
  SortResonanceFactors(resonances.data(), resonances.data() + resonances.size());
  // p and q are packed into one number to name the row: 32 is the 3:2 entry, whose innerRatio of
  // 0.76 is the largest.
  EXPECT_EQ(resonances[0].p * 10 + resonances[0].q, 32);
  EXPECT_EQ(resonances[1].p * 10 + resonances[1].q, 21);
  EXPECT_EQ(resonances[2].p * 10 + resonances[2].q, 31);

  struct Entry {
    float value;
    int id;
  };
  Entry entries[4] = {{1.5f, 0}, {-2.0f, 1}, {1e6f, 2}, {0.25f, 3}};
  Entry* table[4] = {&entries[0], &entries[1], &entries[2], &entries[3]};
  SortEntriesByValue<Entry, &Entry::value>(table, table + 4);
  EXPECT_EQ(table[0]->id, 2);
  EXPECT_EQ(table[1]->id, 0);
  EXPECT_EQ(table[2]->id, 3);
  EXPECT_EQ(table[3]->id, 1);

  // Starts from another arrangement of the same entries; only the two ends are checked, 1e6 first
  // and -2 last.
  Entry* compounds[4] = {&entries[3], &entries[1], &entries[0], &entries[2]};
  SortCompounds<Entry, &Entry::value>(compounds, compounds + 4);
  EXPECT_EQ(compounds[0]->id, 2);
  EXPECT_EQ(compounds[3]->id, 1);

  struct Site {
    WideFloat weight;
    int id;
  };
  // Here the records themselves are moved, not pointers to them.
  Site sites[3] = {{WideFloat::FromInt(1, 0), 0}, {WideFloat::FromInt(3, 0), 1}, {WideFloat::FromInt(2, 0), 2}};
  SortSites<Site, &Site::weight>(sites, sites + 3);
  EXPECT_EQ(sites[0].id, 1);
  EXPECT_EQ(sites[1].id, 2);
  EXPECT_EQ(sites[2].id, 0);

  // The second argument is a decimal exponent, so the weights are 0.2, -1, 5000 and 0. Zero must
  // land between 0.2 and -1, which a comparison of exponents alone would not achieve.
  CategoryWeight weights[4] = {{0, WideFloat::FromInt(2, -1)},
                               {1, WideFloat::FromInt(-1, 0)},
                               {2, WideFloat::FromInt(5, 3)},
                               {3, WideFloatZero}};
  SortCategoryWeights(weights, weights + 4);
  EXPECT_EQ(weights[0].category, 2);
  EXPECT_EQ(weights[1].category, 0);
  EXPECT_EQ(weights[2].category, 3);
  EXPECT_EQ(weights[3].category, 1);
}

}  // namespace sorts_test
