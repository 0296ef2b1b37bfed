#include "src/core/containers/cyclic_id_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ids handed out until the pool refuses (at most `limit` tries).
std::vector<int32_t> Drain(CyclicIdPool& pool, int limit = 10) {
  std::vector<int32_t> ids;
  for (int i = 0; i < limit; ++i) {
    int32_t id = 99;
    const bool got = pool.Acquire(&id);
    ids.push_back(id);
    if (!got) {
      EXPECT_EQ(id, -1);
      break;
    }
  }
  return ids;
}

TEST(CyclicIdPoolTest, IdsComeInTurnPastThoseInUse) {
  struct Case {
    uint32_t size, next;
    std::vector<uint32_t> used;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {4, 3, {3, 0}, {1, 2, -1}}, {4, 0, {}, {0, 1, 2, 3, -1}},
      {3, 2, {}, {2, 0, 1, -1}},  {1, 0, {}, {0, -1}},
      {1, 0, {0}, {-1}},          {0, 0, {}, {-1}},                  // no ids: refused, never a division
      {0, 7, {}, {-1}},           {5, 12, {}, {2, 3, 4, 0, 1, -1}},  // a start past the end wraps
  };
  for (const Case& c : cases) {
    CyclicIdPool pool(c.size, c.next);
    for (uint32_t id : c.used) ASSERT_TRUE(pool.MarkUsed(id));
    EXPECT_EQ(Drain(pool), c.expected) << c.size << " " << c.next;
  }
}

TEST(CyclicIdPoolTest, AReleasedIdWaitsForTheTurnToComeBack) {
  CyclicIdPool pool(4);
  EXPECT_EQ(Drain(pool, 3), (std::vector<int32_t>{0, 1, 2}));
  pool.Release(1);
  pool.Release(9);  // not in use: nothing
  EXPECT_FALSE(pool.IsUsed(1));
  EXPECT_EQ(Drain(pool), (std::vector<int32_t>{3, 1, -1}));
  EXPECT_FALSE(pool.MarkUsed(4));
  EXPECT_FALSE(pool.MarkUsed(3));
  int32_t id = 0;
  EXPECT_FALSE(pool.Acquire(&id));
  EXPECT_EQ(id, -1);
}

}  // namespace
