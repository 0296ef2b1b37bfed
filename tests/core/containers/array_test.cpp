#include "src/core/containers/array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An element that counts the references it holds on a shared counter, the
// way counted strings and handles do: copying adds one, destruction drops
// one, relocation leaves the count alone.
struct CountedRef {
  explicit CountedRef(int* sharedCounter, int initialValue) : counter(sharedCounter), value(initialValue) {
    ++*counter;
  }
  CountedRef(const CountedRef& other) : counter(other.counter), value(other.value) { ++*counter; }
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() { --*counter; }
  bool operator==(const CountedRef& other) const { return value == other.value; }

  int* counter;
  int value;
};

std::vector<int> Values(const oArray<int>& array) { return std::vector<int>(array.begin(), array.end()); }

TEST(ArrayTest, StartsEmptyAndGrowsThroughTheCapacitySeries) {
  oArray<uint32_t> array;
  EXPECT_EQ(array.Capacity(), 0u);
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Data(), nullptr);

  // max(need, capacity + capacity / 2) for one element at a time.
  const uint32_t expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 19};
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    ASSERT_NE(array.Append(i), nullptr);
    EXPECT_EQ(array.Capacity(), expected[i]) << "after element " << i + 1;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Data()) % 16, 0u);
  }
  for (uint32_t i = 0; i < array.Count(); ++i) EXPECT_EQ(array[i], i);
}

TEST(ArrayTest, GrowthTakesTheNeedWhenItIsLargerThanHalfAgain) {
  oArray<int> array;
  ASSERT_NE(array.InsertN(0, 4, 7), nullptr);
  EXPECT_EQ(array.Capacity(), 4u);
  ASSERT_NE(array.InsertN(0, 10, 8), nullptr);  // need 14 > 6
  EXPECT_EQ(array.Capacity(), 14u);
  ASSERT_NE(array.InsertN(14, 1, 9), nullptr);  // need 15 < 21
  EXPECT_EQ(array.Capacity(), 21u);
}

TEST(ArrayTest, InsertGapKeepsThePointerOnTheSameElementAcrossReallocation) {
  int counter = 0;
  {
    oArray<CountedRef> array;
    for (int i = 0; i < 4; ++i) array.Append(CountedRef(&counter, i * 10));
    ASSERT_EQ(array.Count(), array.Capacity());
    struct Case {
      uint32_t index;
      uint32_t source;
    };
    // The source lies after the gap (storage grows), before it, and at it
    // (storage grows).
    for (const Case& c : {Case{0, 3}, Case{4, 1}, Case{2, 2}}) {
      const int expectedValue = array[c.source].value;
      CountedRef* moved = array.InsertGap(c.index, 1, &array[c.source]);
      ASSERT_NE(moved, nullptr);
      EXPECT_EQ(moved->value, expectedValue);
      ::new (static_cast<void*>(array.Data() + c.index)) CountedRef(*moved);
      array.AddCount(1);
      EXPECT_EQ(array[c.index].value, expectedValue);
    }
    // Relocation never changed a count: one reference per live element.
    EXPECT_EQ(counter, static_cast<int>(array.Count()));
    std::vector<int> values;
    for (const CountedRef& r : array) values.push_back(r.value);
    EXPECT_EQ(values, (std::vector<int>{30, 0, 10, 10, 20, 0, 30}));
  }
  EXPECT_EQ(counter, 0);
}

TEST(ArrayTest, InsertOfOwnElementIsSafe) {
  oArray<int> array;
  for (int i = 0; i < 3; ++i) array.Append(i);
  ASSERT_EQ(array.Capacity(), 3u);
  array.Insert(0, array[2]);
  array.Insert(array.Count(), array[0]);
  EXPECT_EQ(Values(array), (std::vector<int>{2, 0, 1, 2, 2}));
}

TEST(ArrayTest, EraseShrinksBelowHalfOccupancyAndNeverBelowTheReserve) {
  struct Case {
    uint32_t reserve;
    uint32_t countAfter;
    uint32_t expectedCapacity;
  };
  const Case cases[] = {
      {0, 40, 50},   // min(100 / 2, 40 + 20)
      {80, 40, 80},  // raised to the reserve
      {0, 20, 30},   // min(50, 30)
      {0, 50, 100},  // not below half: no shrink
      {0, 0, 0},     // everything erased: storage freed
      {120, 40, 100},
  };
  for (const Case& c : cases) {
    oArray<uint32_t*> array;
    ASSERT_TRUE(array.SetCapacity(100));
    for (uint32_t i = 0; i < 100; ++i) array.Append(reinterpret_cast<uint32_t*>(uintptr_t{i} * 16));
    ASSERT_EQ(array.Capacity(), 100u);
    if (c.reserve != 0) {
      ASSERT_TRUE(array.Reserve(c.reserve));
      if (c.reserve > 100) {
        ASSERT_TRUE(array.SetCapacity(100));
      }
    }
    uint32_t** at =
        array.EraseRange(array.Data() + c.countAfter / 2, array.Data() + c.countAfter / 2 + (100 - c.countAfter));
    EXPECT_EQ(array.Count(), c.countAfter);
    EXPECT_EQ(array.Capacity(), c.expectedCapacity) << "reserve " << c.reserve << " count " << c.countAfter;
    // The returned pointer addresses the element now at first's index.
    EXPECT_EQ(at, array.Data() + c.countAfter / 2);
    for (uint32_t i = 0; i < array.Count(); ++i) {
      const uint32_t original = i < c.countAfter / 2 ? i : i + (100 - c.countAfter);
      EXPECT_EQ(array[i], reinterpret_cast<uint32_t*>(uintptr_t{original} * 16));
    }
    if (c.countAfter == 0) {
      EXPECT_EQ(array.Data(), nullptr);
    }
  }
}

TEST(ArrayTest, EraseOfAnEmptyRangeChangesNothing) {
  oArray<int> array;
  for (int i = 0; i < 8; ++i) array.Append(i);
  int* data = array.Data();
  EXPECT_EQ(array.EraseRange(data + 3, data + 3), data + 3);
  EXPECT_EQ(array.EraseRange(data + 5, data + 4), data + 5);
  EXPECT_EQ(array.Count(), 8u);
  EXPECT_EQ(array.Capacity(), 9u);
}

TEST(ArrayTest, CopyAssignmentAllocatesExactlyTheCountAndAddsReferences) {
  int counter = 0;
  {
    oArray<CountedRef> source;
    for (int i = 0; i < 5; ++i) source.Append(CountedRef(&counter, i));
    ASSERT_EQ(source.Capacity(), 6u);
    oArray<CountedRef> target;
    target.Append(CountedRef(&counter, 99));
    ASSERT_TRUE(target.Reserve(40));
    EXPECT_EQ(counter, 6);

    target = source;
    EXPECT_EQ(target.Count(), 5u);
    EXPECT_EQ(target.Capacity(), 5u);
    EXPECT_EQ(target.ReserveFloor(), 0u);
    EXPECT_EQ(counter, 10);  // the old element released, five copies added
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(target[i].value, static_cast<int>(i));

    target = target;  // self-assignment keeps everything
    EXPECT_EQ(counter, 10);

    oArray<CountedRef> empty;
    target = empty;
    EXPECT_EQ(target.Capacity(), 0u);
    EXPECT_EQ(target.Data(), nullptr);
    EXPECT_EQ(counter, 5);
  }
  EXPECT_EQ(counter, 0);
}

TEST(ArrayTest, CopyBytesTakesExactlyTheCount) {
  oArray<uint8_t> bytes;
  bytes.InsertN(0, 30, 1);
  const uint8_t source[] = {1, 2, 3};
  ASSERT_TRUE(bytes.CopyBytes(source, 3));
  EXPECT_EQ(bytes.Capacity(), 3u);
  EXPECT_EQ(bytes.Count(), 3u);
  EXPECT_EQ(bytes[2], 3);
}

TEST(ArrayTest, ByteInsertNAndResize) {
  oArray<uint8_t> bytes;
  bytes.InsertN(0, 3, 'a');
  bytes.InsertN(1, 2, 'b');
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abbaa");
  ASSERT_TRUE(bytes.Resize(8, 'z'));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abbaazzz");
  ASSERT_TRUE(bytes.Resize(2, 'q'));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
  ASSERT_TRUE(bytes.Resize(2, 'q')) << "resizing to the present count succeeds";

  // An array without storage can be resized to its own (zero) count.
  oArray<uint8_t> empty;
  EXPECT_TRUE(empty.Resize(0, 'x'));
  EXPECT_EQ(empty.Count(), 0u);
}

TEST(ArrayTest, RemoveDropsEveryEqualElementInOrderAndReleasesIt) {
  int counter = 0;
  {
    oArray<CountedRef> array;
    for (int v : {1, 2, 1, 3, 1, 4}) array.Append(CountedRef(&counter, v));
    EXPECT_EQ(array.Remove(CountedRef(&counter, 1)), 3u);
    EXPECT_EQ(counter, 3);
    ASSERT_EQ(array.Count(), 3u);
    EXPECT_EQ(array[0].value, 2);
    EXPECT_EQ(array[1].value, 3);
    EXPECT_EQ(array[2].value, 4);
    EXPECT_EQ(array.Remove(CountedRef(&counter, 7)), 0u);
    EXPECT_EQ(array.Count(), 3u);
  }
  EXPECT_EQ(counter, 0);
}

TEST(ArrayTest, RemoveIfWorksOnASubrangeOnly) {
  oArray<int> array;
  for (int i = 0; i < 10; ++i) array.Append(i);
  const uint32_t removed = array.RemoveIf(array.begin() + 2, array.begin() + 8, [](int v) { return v % 2 == 0; });
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 3, 5, 7, 8, 9}));
}

TEST(ArrayTest, SetCapacityExactlyAndZeroFrees) {
  int counter = 0;
  {
    oArray<CountedRef> array;
    for (int i = 0; i < 6; ++i) array.Append(CountedRef(&counter, i));
    ASSERT_TRUE(array.SetCapacity(20));
    EXPECT_EQ(array.Capacity(), 20u);
    EXPECT_EQ(array[5].value, 5);
    // Below the count the tail is destroyed rather than overrun.
    ASSERT_TRUE(array.SetCapacity(4));
    EXPECT_EQ(array.Count(), 4u);
    EXPECT_EQ(counter, 4);
    ASSERT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(counter, 0);
  }
}

TEST(ArrayTest, ResetZeroesAllFourWords) {
  oArray<int> array;
  array.Reserve(10);
  array.Append(1);
  array.Reset();
  EXPECT_EQ(array.Capacity(), 0u);
  EXPECT_EQ(array.ReserveFloor(), 0u);
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Data(), nullptr);
}

TEST(ArrayTest, FailedGrowthLeavesTheArrayUnchanged) {
  struct Big {
    uint8_t bytes[1u << 24];
  };
  oArray<Big> array;
  // 2^24 elements of 16 MiB: more address space than the process has.
  EXPECT_FALSE(array.OpenGap(0, 1u << 24));
  EXPECT_EQ(array.Data(), nullptr);
  EXPECT_EQ(array.Capacity(), 0u);
  ASSERT_TRUE(array.OpenGap(0, 1));
  array.AddCount(1);
  Big* data = array.Data();
  EXPECT_EQ(array.InsertGap(0, 1u << 24, data), nullptr);
  EXPECT_EQ(array.Data(), data);
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array.Capacity(), 1u);
  // A count that would wrap 32 bits is refused as well.
  EXPECT_FALSE(array.OpenGap(0, UINT32_MAX));
}

// Indexing past the count and Front/Back of an empty array stop the process
// instead of reading beyond the elements; the last valid index still works.
TEST(ArrayDeathTest, IndexAndEndsOutsideTheElementsStopTheProcess) {
  oArray<int> array;
  EXPECT_DEATH(array.Front(), "assertion failed: count_ != 0");
  EXPECT_DEATH(array.Back(), "assertion failed: count_ != 0");
  EXPECT_DEATH(array[0], "assertion failed: index < count_");
  ASSERT_TRUE(array.OpenGap(0, 3));  // room, not yet elements
  array.Data()[0] = 4;
  EXPECT_DEATH(array[0], "assertion failed: index < count_");
  array.AddCount(1);
  array.Data()[1] = 5;
  array.AddCount(1);
  EXPECT_EQ(array[1], 5);
  EXPECT_EQ(array.Front(), 4);
  EXPECT_EQ(array.Back(), 5);
  EXPECT_DEATH(array[2], "assertion failed: index < count_");
  const oArray<int>& view = array;
  EXPECT_DEATH(view[2], "assertion failed: index < count_");
  EXPECT_DEATH(view[UINT32_MAX], "assertion failed: index < count_");
}

}  // namespace
