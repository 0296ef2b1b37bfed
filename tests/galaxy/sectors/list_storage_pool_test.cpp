/*
 * Checks that a pool hands out storage rounded up to a size class, turns to the heap above the
 * largest class, and keeps blocks apart when several threads allocate at once. Storage is a
 * descriptor with pointer, capacity and heap flag, and it goes back to Free whole.
 */
#include "galaxy/sectors/list_storage_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "galaxy/model/sector_star.h"

namespace {

TEST(ListStoragePoolTest, RequestsTakeTheSmallestClassOrTheHeap) {
  ListStoragePool records(sizeof(SectorStar), ListStoragePool::kStarRecordClasses);
  struct Case {
    uint32_t count, capacity;
    bool heap;
  } cases[] = {{1, 2, false},   {2, 2, false},   {3, 4, false},  {7, 8, false},     {11, 12, false},
               {13, 16, false}, {24, 24, false}, {25, 25, true}, {1000, 1000, true}};
  // 13 is rounded up to the class of 16; past 24, the largest class here, the heap gives exactly
  // the count asked for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const ListStoragePool::Storage storage = records.Allocate(c.count);
    ASSERT_NE(storage.data, nullptr);
    EXPECT_EQ(storage.capacity, c.capacity);
    EXPECT_EQ(storage.heap, c.heap);
    std::memset(storage.data, 0xAB, storage.capacity * sizeof(SectorStar));  // the whole capacity is usable
    records.Free(storage);
  }
  EXPECT_EQ(records.Allocate(0).data, nullptr);
}

TEST(ListStoragePoolTest, ManyThreadsAllocateDistinctStorage) {
  ListStoragePool pointers(sizeof(void*), ListStoragePool::kPointerClasses);
  std::vector<std::thread> threads;
  // One slot per thread needs no lock; the slots are read after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t]() {
      std::vector<ListStoragePool::Storage> held;
      for (uint32_t i = 0; i < 400; ++i) {
        // Since 7 and 150 share no factor, 400 steps pass through every size from 1 to 150.
        ListStoragePool::Storage s = pointers.Allocate(1 + (i * 7 + t) % 150);
        if (s.data == nullptr) {
          ++failures[t];
          continue;
        }
        // Blocks are held until the loop ends, so storage shared with another thread would lose
        // this fill.
        std::memset(s.data, t, s.capacity * sizeof(void*));
        held.push_back(s);
      }
      for (const ListStoragePool::Storage& s : held) {
        const uint8_t* bytes = static_cast<const uint8_t*>(s.data);
        for (uint32_t b = 0; b < s.capacity * sizeof(void*); ++b) {
          if (bytes[b] != t) {
            ++failures[t];
            break;
          }
        }
        pointers.Free(s);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
