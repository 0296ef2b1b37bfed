#include "src/core/memory/size_class_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "src/core/memory/tagged_ptr.h"

namespace {

std::vector<uint16_t> gReleased;
void RecordRelease(uint16_t value) { gReleased.push_back(value); }

uint16_t ValueAt(void* array, uint32_t i) {
  uint16_t v;
  std::memcpy(&v, static_cast<uint8_t*>(array) + i * 8 + 6, 2);
  return v;
}

TEST(SizeClassPool, LengthsMapToClassesOfTwoFourSixEight) {
  SizeClassPool pool(8, 2);
  ASSERT_EQ(pool.ClassCount(), 4u);
  const int32_t expected[][2] = {{0, -1}, {1, 0}, {2, 0}, {3, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, -1}, {100, -1}};
  for (const auto& e : expected) EXPECT_EQ(pool.ClassOf(static_cast<uint32_t>(e[0])), e[1]) << e[0];
  EXPECT_EQ(pool.ClassLength(3), 8u);
  EXPECT_EQ(pool.Alloc(0), nullptr);
}

TEST(SizeClassPool, AllocClearsValuesAndFreeReleasesThem) {
  gReleased.clear();
  SizeClassPool pool(8, 2, RecordRelease);
  for (uint32_t n : {3u, 8u, 12u}) {
    SCOPED_TRACE(n);
    void* array = pool.Alloc(n);
    ASSERT_NE(array, nullptr);
    // Dirty the whole array, free it and take it again: values come back 0.
    std::memset(array, 0xAB, n * 8);
    std::memset(static_cast<uint8_t*>(array) + 6, 0, 2);  // element 0 holds no value
    gReleased.clear();
    pool.Free(array, n);
    EXPECT_EQ(gReleased.size(), n - 1);  // zero values are not released
    EXPECT_EQ(gReleased.back(), 0xABAB);
    void* again = pool.Alloc(n);
    ASSERT_NE(again, nullptr);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(ValueAt(again, i), 0) << i;
    pool.Free(again, n);
  }
}

TEST(SizeClassPool, ThreadsShareThePool) {
  SizeClassPool pool(8, 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < 2000; ++i) {
        const uint32_t n = static_cast<uint32_t>((i + t) % 10 + 1);
        void* a = pool.Alloc(n);
        ASSERT_NE(a, nullptr);
        std::memset(a, t, n * 8);  // any overlap between threads would be caught by the sanitizers
        pool.Free(a, n);
      }
    });
  }
  for (auto& th : threads) th.join();
}

struct Item {
  Item* next = nullptr;
};

TEST(TaggedPtr, PopAllDetachesTheWholeListAndRaisesTheTag) {
  TaggedPtr head;
  EXPECT_EQ(head.PopAll(), nullptr);
  Item items[3];
  for (Item& item : items) head.Push(&item);
  const uint64_t tag = head.Tag();
  Item* first = static_cast<Item*>(head.PopAll());
  EXPECT_EQ(head.Pointer(), nullptr);
  EXPECT_EQ(head.Tag(), tag + 1);
  // Newest first, links kept.
  ASSERT_EQ(first, &items[2]);
  EXPECT_EQ(first->next, &items[1]);
  EXPECT_EQ(first->next->next, &items[0]);
  EXPECT_EQ(items[0].next, nullptr);
}

}  // namespace
