// The kit's memory manager: pool kinds, fixed-size blocks, the table limit.
#include <gtest/gtest.h>

#include "platform/sound/ssnd_memory.h"

namespace {

using namespace ssnd;

// Gives each test a memory manager with room for three pools and takes it down afterwards. The
// tests create pools in it and check which requests are refused, how blocks and spans are handed
// out and taken back, and what the counters say.
class SoundMemory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(memory::Init(3), kSuccess); }
  void TearDown() override { memory::Term(); }
};

TEST_F(SoundMemory, InitIsRefusedTwiceAndForNoPools) {
  EXPECT_EQ(memory::Init(3), kFail);
  memory::Term();
  EXPECT_EQ(memory::Init(0), kInvalidParameter);
  // Leaves a manager running for TearDown to end.
  EXPECT_EQ(memory::Init(3), kSuccess);
}

TEST_F(SoundMemory, PoolsOfBadKindsOrBeyondTheTableAreRefused) {
  EXPECT_EQ(memory::CreatePool(nullptr, 4096, 0, 3, 16), kInvalidPoolId);
  EXPECT_EQ(memory::CreatePool(nullptr, 0, 0, kPoolMalloc, 16), kInvalidPoolId);
  EXPECT_EQ(memory::CreatePool(nullptr, 4096, 8192, kPoolMalloc | kFixedSizeBlocks, 16), kInvalidPoolId);
  // All three fit, which shows that the refused requests above took no place in the table.
  for (int i = 0; i < 3; ++i) EXPECT_NE(memory::CreatePool(nullptr, 4096, 0, kPoolVirtual, 16), kInvalidPoolId);
  EXPECT_EQ(memory::CreatePool(nullptr, 4096, 0, kPoolMalloc, 16), kInvalidPoolId);
  EXPECT_EQ(memory::PoolCount(), 3u);
  EXPECT_EQ(memory::DestroyPool(1), kSuccess);
  EXPECT_EQ(memory::DestroyPool(1), kFail);
  // Ids are places in the table: the one just freed is given out again.
  EXPECT_EQ(memory::CreatePool(nullptr, 4096, 0, kPoolMalloc, 16), 1);
}

TEST_F(SoundMemory, FixedBlocksRunOutAndComeBack) {
  const PoolId pool = memory::CreatePool(nullptr, 4096, 1000, kPoolMalloc | kFixedSizeBlocks, 16);
  ASSERT_NE(pool, kInvalidPoolId);
  EXPECT_EQ(memory::GetBlockSize(pool), 1000u);
  EXPECT_EQ(memory::GetPoolAttributes(pool), static_cast<uint32_t>(kPoolMalloc | kFixedSizeBlocks));
  std::vector<void*> blocks;
  while (void* b = memory::GetBlock(pool)) blocks.push_back(b);
  EXPECT_EQ(blocks.size(), 4u);  // 1008-byte steps in 4096
  EXPECT_EQ(memory::Malloc(pool, 10), nullptr);
  PoolStats stats;
  ASSERT_EQ(memory::GetPoolStats(pool, &stats), kSuccess);
  // Counts the block size asked for, 4 * 1000, not the 1008-byte steps that the alignment of 16
  // makes of it.
  EXPECT_EQ(stats.used, 4000u);
  EXPECT_EQ(memory::ReleaseBlock(pool, blocks[1]), kSuccess);
  EXPECT_EQ(memory::ReleaseBlock(pool, blocks[1]), kInvalidParameter);  // twice
  EXPECT_EQ(memory::ReleaseBlock(pool, static_cast<char*>(blocks[0]) + 8), kInvalidParameter);
  // The released block is the only free one, so it must come back.
  EXPECT_EQ(memory::GetBlock(pool), blocks[1]);
}

TEST_F(SoundMemory, SpansAreAlignedFreedAndJoined) {
  alignas(64) static uint8_t span[1024];
  const PoolId pool = memory::CreatePool(span, sizeof span, 0, kPoolMalloc, 64);
  ASSERT_NE(pool, kInvalidPoolId);
  void* a = memory::Malloc(pool, 100);
  void* b = memory::Malloc(pool, 100);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // a takes 100 bytes, so b cannot start before byte 128.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  EXPECT_EQ(memory::Malloc(pool, 1024), nullptr);
  EXPECT_EQ(memory::Free(pool, a), kSuccess);
  EXPECT_EQ(memory::Free(pool, a), kInvalidParameter);
  EXPECT_EQ(memory::Free(pool, b), kSuccess);
  // The whole span can be handed out from its first byte, so the pool keeps no bookkeeping of its
  // own inside it.
  EXPECT_EQ(memory::Malloc(pool, 1024), static_cast<void*>(span));  // joined again
}

}  // namespace
