#include "src/core/memory/linear_block_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(LinearBlockAllocatorTest, CarvesHeaderedBlocksAndCountsThem) {
  alignas(16) static char block[256];
  LinearBlockAllocator a(block, sizeof(block));
  char* first = static_cast<char*>(a.Allocate(20, 7));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, block + 16);
  EXPECT_EQ(LinearBlockAllocator::TagOf(first), 7u);
  EXPECT_EQ(LinearBlockAllocator::SizeOf(first), 20u);
  char* second = static_cast<char*>(a.Allocate(1, 8));
  EXPECT_EQ(second, first + 32 + 16);  // 20 rounds to 32, then the next header
  EXPECT_EQ(a.BlockCount(), 2u);
  EXPECT_EQ(a.BytesInUse(), 48u + 32u);
  // The rest does not hold 200 bytes.
  EXPECT_EQ(a.Allocate(200, 9), nullptr);
  EXPECT_EQ(a.Allocate(SIZE_MAX - 8, 9), nullptr);
  EXPECT_EQ(a.BlockCount(), 2u);

  // Freeing an older block keeps the cursor; freeing the newest gives its
  // space back; the last free empties the block.
  a.Free(first);
  EXPECT_EQ(a.Used(), 80u);
  a.Free(second);
  EXPECT_EQ(a.Used(), 0u);
  EXPECT_EQ(a.BlockCount(), 0u);
  EXPECT_EQ(a.BytesInUse(), 0u);
  EXPECT_NE(a.Allocate(200, 9), nullptr);
  a.Free(nullptr);
}
