// The bucketed radix sort of linked render records.
#include "engine/renderer/sort_key_buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Keyed {
  // Must stay the first member: the sort links SortKeyRecord pointers, and the test casts them
  // back to Keyed.
  SortKeyRecord head;
  int order;
};

TEST(SortKeyBuckets, TheLargestKeySizesBucketsAndDigits) {
  struct {
    uint32_t largest, buckets, remaining;
  } cases[] = {
      {0x40003, 64, 13},  // digits: bits 0-5, 6-11, 12-17 and 18 (two buckets)
      {4095, 64, 6},     {63, 64, 0}, {5, 8, 0}, {1, 2, 0}, {0, 2, 0},
  };
  for (const auto& c : cases) {
    // The first digit takes up to 6 bits and the rest remain: 0x40003 has 19 bits, so 64 buckets
    // and 13 left, while 5 has 3 bits, so 8 buckets and none left. Zero still gets two buckets.
    SortKeyBuckets sort;
    sort.Init(c.largest);
    EXPECT_EQ(sort.BucketCount(), c.buckets) << c.largest;
    EXPECT_EQ(sort.RemainingBits(), c.remaining) << c.largest;
  }
}

TEST(SortKeyBuckets, GatherOrdersByKeyAndKeepsAppendOrderAmongEquals) {
  for (uint32_t largest : {0x40003u, 4095u, 40u, 1u}) {
    SCOPED_TRACE(largest);
    std::mt19937 random(largest);
    std::vector<Keyed> records(500);
    for (size_t i = 0; i < records.size(); ++i) {
      // Keys stay within 0 to largest, the bound given to Init. With 500 records, the limits 40
      // and 1 are bound to give equal keys, which the order check needs.
      records[i].head.key = static_cast<uint32_t>(random() % (largest + 1));
      records[i].order = static_cast<int>(i);
    }
    SortKeyBuckets sort;
    sort.Init(largest);
    for (Keyed& r : records) sort.Append(&r.head);
    std::vector<const Keyed*> sorted;
    for (SortKeyRecord* r = sort.Gather(); r != nullptr; r = r->next) sorted.push_back(reinterpret_cast<Keyed*>(r));
    ASSERT_EQ(sorted.size(), records.size());
    for (size_t i = 1; i < sorted.size(); ++i) {
      ASSERT_LE(sorted[i - 1]->head.key, sorted[i]->head.key);
      if (sorted[i - 1]->head.key == sorted[i]->head.key) {
        ASSERT_LT(sorted[i - 1]->order, sorted[i]->order);
      }
    }
  }
}

TEST(SortKeyBuckets, AnEmptySortGathersNothingAndCanBeUsedAgain) {
  SortKeyBuckets sort;
  sort.Init(0x40003);
  EXPECT_EQ(sort.Gather(), nullptr);
  Keyed a{{nullptr, 0x40003}, 0}, b{{nullptr, 7}, 1};
  sort.Init(0x40003);
  sort.Append(&a.head);
  sort.Append(&b.head);
  SortKeyRecord* list = sort.Gather();
  ASSERT_EQ(list, &b.head);
  // Appended first but with the larger key, a comes second and ends the list.
  EXPECT_EQ(list->next, &a.head);
  EXPECT_EQ(a.head.next, nullptr);
}

}  // namespace
