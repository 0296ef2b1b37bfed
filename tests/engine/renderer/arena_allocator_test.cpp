#include "engine/renderer/arena_allocator.h"

#include <gtest/gtest.h>

namespace {

TEST(ArenaAllocatorTest, AMarkIsFiveWordsAndEveryBlockKeepsRoomForOne) {
  EXPECT_EQ(sizeof(oArenaAllocator::Mark), 40u);
  EXPECT_EQ(oArenaAllocator::kSpare, 40u);
  oArenaAllocator arena;
  ASSERT_TRUE(arena.Init(1024, 0x10000));
  // Header 16, base mark 40: 1024 - 16 (end) - 16 - 40 - 40 spare = 912 fit.
  uint8_t* first = static_cast<uint8_t*>(arena.Allocate(912, 8));
  EXPECT_EQ(arena.Block(), first - 56);
  arena.Push();  // the mark goes into the spare room
  EXPECT_EQ(arena.BlockCount(), 1u);
  void* next = arena.Allocate(8, 8);
  EXPECT_EQ(arena.BlockCount(), 2u);
  EXPECT_NE(next, nullptr);
}

TEST(ArenaAllocatorTest, NewBlocksDoubleUntilTheRequestFitsAndTheNextSizeStays) {
  struct Case {
    size_t bytes;
    size_t expectedBlock;
  };
  // A block of s holds s - 16 header - 16 end - 40 spare bytes.
  const Case cases[] = {{0x10000 - 72, 0x10000}, {0x10000 - 71, 0x20000}, {0x30000, 0x40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    oArenaAllocator arena;
    ASSERT_TRUE(arena.Init(1024, 0x10000));
    ASSERT_NE(arena.Allocate(c.bytes, 8), nullptr);
    EXPECT_EQ(arena.BlockSize(1), c.expectedBlock);
    EXPECT_EQ(arena.NextBlockSize(), 0x10000u);
  }
  oArenaAllocator none;
  ASSERT_TRUE(none.Init(1024, 0));
  EXPECT_EQ(none.Allocate(2000, 8), nullptr);
}

TEST(ArenaAllocatorTest, TwoPushesWithoutAllocationShareOneMarkRecord) {
  oArenaAllocator arena;
  ASSERT_TRUE(arena.Init(4096, 0x10000));
  arena.Allocate(24, 8);
  uint8_t* before = arena.Cursor();
  arena.Push();
  oArenaAllocator::Mark* mark = arena.CurrentMark();
  arena.Push();
  EXPECT_EQ(arena.CurrentMark(), mark);
  EXPECT_EQ(mark->count, 2u);
  arena.Allocate(100, 8);
  arena.Pop();
  EXPECT_EQ(arena.CurrentMark(), mark);
  EXPECT_EQ(arena.Cursor(), before + sizeof(oArenaAllocator::Mark));
  arena.Pop();
  EXPECT_NE(arena.CurrentMark(), mark);
  EXPECT_EQ(arena.Cursor(), before);
}

TEST(ArenaAllocatorTest, AfterAPopTheChainedBlocksAreReusedInOrderSkippingSmallOnes) {
  oArenaAllocator arena;
  ASSERT_TRUE(arena.Init(1024, 0x10000));
  arena.Push();
  void* big = arena.Allocate(0x18000, 8);   // a 0x20000 block
  void* small = arena.Allocate(0x8000, 8);  // does not fit behind it: a 0x10000 block
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(arena.BlockCount(), 3u);
  arena.Pop();
  // 0x12000 bytes: the 0x20000 block serves, the chain stays in its order.
  EXPECT_EQ(arena.Allocate(0x12000, 8), big);
  // The next one does not fit behind it: the 0x10000 block after it serves.
  EXPECT_EQ(arena.Allocate(0xF000, 8), small);
  EXPECT_EQ(arena.BlockCount(), 3u);
  arena.Pop();
  // Back at the first block again: the 0x20000 block is the first that fits.
  EXPECT_EQ(arena.Allocate(0x1F000, 8), big);
  // Too large for both spare blocks: a new one.
  EXPECT_NE(arena.Allocate(0x1F000, 8), nullptr);
  EXPECT_EQ(arena.BlockCount(), 4u);
}

}  // namespace
