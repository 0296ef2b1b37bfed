// The contact list's node pool: its first block, growth, limit and release.
#include "game/radar/contact_node_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ContactNodePool, GrowsFromItsFirstBlockUpToItsLimitAndShrinksBack) {
  struct Case {
    uint32_t first, max, takes;
    uint32_t granted, capacity;
  };
  const Case cases[] = {
      {1024, 4096, 1024, 1024, 1024},  // the reserved block alone
      {1024, 4096, 1025, 1025, 2048},  // one growth block
      {1024, 4096, 5000, 4096, 4096},  // the limit
      {3, 8, 10, 8, 9},                // the last block only partly usable
      {0, 0, 3, 1, 1},                 // at least one node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "/" << c.max << " x" << c.takes);
    ContactNodePool pool(c.first, c.max);
    EXPECT_EQ(pool.Capacity(), c.first == 0 ? 1u : c.first);
    std::vector<void*> nodes;
    for (uint32_t i = 0; i < c.takes; ++i) {
      if (void* node = pool.Take(sizeof(RadarContactMap::Node))) nodes.push_back(node);
    }
    EXPECT_EQ(nodes.size(), c.granted);
    EXPECT_EQ(pool.InUse(), c.granted);
    EXPECT_EQ(pool.Capacity(), c.capacity);
    for (void* node : nodes) pool.Give(node);
    EXPECT_EQ(pool.InUse(), 0u);
    // Growth blocks went back; the first stays.
    EXPECT_EQ(pool.Capacity(), c.first == 0 ? 1u : c.first);
    EXPECT_NE(pool.Take(sizeof(RadarContactMap::Node)), nullptr);
  }
}

TEST(ContactNodePool, RefusesARequestLargerThanANode) {
  ContactNodePool pool(4, 4);
  EXPECT_EQ(pool.Take(ContactNodePool::kNodeBytes + 1), nullptr);
  EXPECT_EQ(pool.InUse(), 0u);
}

}  // namespace
