#include "src/core/memory/fixed_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/core/memory/pool_test_source.h"

namespace fixed_pool_test {

using pool_test::CountingSource;

// The block header keeps the 32-bit layout's fields with native pointers and
// a 16-byte tagged head: 64 bytes on x86-64 instead of 48.
TEST(FixedPoolSizesTest, HeaderSizeComesFromTheHeaderRecord) {
  EXPECT_EQ(FixedPool::BlockHeaderSize(), sizeof(FixedPoolBlock));
  EXPECT_EQ(FixedPool::BlockHeaderSize(), 64u);
}

TEST(FixedPoolSizesTest, BlockAlignmentAndMemoryFollowTheHeaderSize) {
  const uint32_t h = FixedPool::BlockHeaderSize();
  struct Case {
    uint32_t elementSize;
    uint32_t elements;
    uint32_t alignment;  // next power of two not below stored size x n + h
    uint32_t memory;     // stored size x n + h
  };
  const Case cases[] = {
      // 136 x 4 + 64 = 608: still 1024, as with the 48-byte header (592).
      {136, 4, 1024, 608},
      // 4-byte elements are stored in 8 bytes (the link): 8 + 64 = 72 -> 128
      // (the 48-byte header gave 52 -> 64).
      {4, 1, 128, 72},
      // No elements: the header alone, 64 (48 rounded up to 64 before).
      {4, 0, 64, 64},
      {136, 0, 64, 64},
      // Element size 10 counts as 12: 12 x 128 + 64 = 1600 -> 2048.
      {10, 128, 2048, 1600},
      // The file system's record pools: 128 elements of 104, 12, 216, 56.
      {104, 128, 16384, 13376},
      {12, 128, 2048, 1600},
      {216, 128, 32768, 27712},
      {56, 128, 8192, 7232},
  };
  for (const Case& c : cases) {
    const uint32_t stored = std::max<uint32_t>((c.elementSize + 3) / 4 * 4, sizeof(void*));
    EXPECT_EQ(FixedPool::MemoryFor(c.elementSize, c.elements), stored * c.elements + h);
    EXPECT_EQ(FixedPool::MemoryFor(c.elementSize, c.elements), c.memory) << c.elementSize << " x " << c.elements;
    EXPECT_EQ(FixedPool::BlockAlignment(c.elementSize, c.elements), c.alignment)
        << c.elementSize << " x " << c.elements;
  }
}

// A small pool: `perBlock` elements of `elementSize` per single-chunk block.
struct PoolFixture : ::testing::Test {
  CountingSource source;

  FixedPool* Make(uint32_t elementSize, uint32_t perBlock, uint32_t maxBlocks = FixedPool::kUnlimitedBlocks) {
    pool_ = std::make_unique<FixedPool>(&source, elementSize, FixedPool::MemoryFor(elementSize, perBlock), maxBlocks);
    pool_->SetBlockAlignment(FixedPool::BlockAlignment(elementSize, perBlock));
    return pool_.get();
  }
  std::unique_ptr<FixedPool> pool_;
};

using FixedPoolTest = PoolFixture;

TEST_F(FixedPoolTest, ElementSizeTenStoresTwelveByteElements) {
  FixedPool* pool = Make(10, 8);
  EXPECT_EQ(pool->ElementSize(), 12u);
  char* a = static_cast<char*>(pool->Alloc());
  char* b = static_cast<char*>(pool->Alloc());
  EXPECT_EQ(b - a, 12);
  EXPECT_EQ(a - reinterpret_cast<char*>(pool->CurrentBlock()), static_cast<ptrdiff_t>(FixedPool::BlockHeaderSize()));
  EXPECT_EQ(pool->CurrentBlock()->capacity, 8u);
}

TEST_F(FixedPoolTest, NewBlockIsAllocatedAlignedAndFilledIn) {
  FixedPool* pool = Make(24, 10);
  void* e = pool->Alloc();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(source.allocs, 1);
  EXPECT_EQ(source.lastAlignment, FixedPool::BlockAlignment(24, 10));
  EXPECT_EQ(source.lastSize, FixedPool::MemoryFor(24, 10));
  FixedPoolBlock* block = pool->CurrentBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->self, block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % pool->Alignment(), 0u);
  EXPECT_EQ(block->chunkCount, 1u);
  EXPECT_EQ(block->capacity, 10u);
  EXPECT_EQ(block->freeCount, 9u);
  EXPECT_EQ(block->reserved, 0);
  EXPECT_EQ(pool->TotalCapacity(), 10u);
  EXPECT_EQ(pool->LiveCount(), 1u);
  EXPECT_EQ(pool->BlockCount(), 1u);
  EXPECT_EQ(FixedPool::BlockOf(e, pool->Alignment()), block);
  EXPECT_TRUE(pool->Contains(e));
  EXPECT_TRUE(pool->Contains(block));
  EXPECT_FALSE(pool->Contains(reinterpret_cast<char*>(block) + block->blockBytes));
}

TEST_F(FixedPoolTest, ChunkedBlocksFreeIntoTheRightBlock) {
  // 4096-byte blocks cut at 1024: the first chunk holds (1024 - 64) / 100 = 9
  // elements, each later chunk (1024 - 8) / 100 = 10 after its back pointer.
  pool_ = std::make_unique<FixedPool>(&source, 100, 4096, FixedPool::kUnlimitedBlocks);
  pool_->SetBlockAlignment(1024);
  FixedPool* pool = pool_.get();
  std::vector<void*> first, second;
  for (int i = 0; i < 39; ++i) first.push_back(pool->Alloc());
  FixedPoolBlock* a = pool->CurrentBlock();
  EXPECT_EQ(a->chunkCount, 4u);
  EXPECT_EQ(a->capacity, 9u + 3u * 10u);
  EXPECT_EQ(pool->BlockCount(), 1u);
  for (int i = 0; i < 39; ++i) second.push_back(pool->Alloc());
  FixedPoolBlock* b = pool->CurrentBlock();
  ASSERT_NE(a, b);
  EXPECT_EQ(pool->BlockCount(), 2u);

  // Every later chunk starts with a pointer to the header.
  for (uint32_t chunk = 1; chunk < 4; ++chunk)
    EXPECT_EQ(*reinterpret_cast<FixedPoolBlock**>(reinterpret_cast<char*>(a) + chunk * 1024), a);
  // Elements of later chunks lie past the first chunk and still name their block.
  EXPECT_GE(static_cast<char*>(first[20]), reinterpret_cast<char*>(a) + 1024);
  for (void* e : first) EXPECT_EQ(FixedPool::BlockOf(e, 1024), a);
  for (void* e : second) EXPECT_EQ(FixedPool::BlockOf(e, 1024), b);

  for (int i = 9; i < 39; ++i) EXPECT_EQ(pool->Free(first[i]), a);
  EXPECT_EQ(a->freeCount, 30u);
  EXPECT_EQ(b->freeCount, 0u);
  EXPECT_EQ(pool->LiveCount(), 48u);
}

TEST_F(FixedPoolTest, AlignmentThatCannotHoldTheHeaderFailsInsteadOfOverlapping) {
  pool_ = std::make_unique<FixedPool>(&source, 16, 1024, FixedPool::kUnlimitedBlocks);
  pool_->SetBlockAlignment(64);  // the header alone fills a 64-byte chunk
  EXPECT_EQ(pool_->Alloc(), nullptr);
  pool_->SetBlockAlignment(96);  // not a power of two
  EXPECT_EQ(pool_->Alloc(), nullptr);
  EXPECT_EQ(source.allocs, 0);
}

TEST_F(FixedPoolTest, AllocationPrefersTheFullestBlock) {
  FixedPool* pool = Make(16, 4);
  std::vector<void*> e;
  for (int i = 0; i < 12; ++i) e.push_back(pool->Alloc());
  FixedPoolBlock* b1 = FixedPool::BlockOf(e[0], pool->Alignment());
  FixedPoolBlock* b2 = FixedPool::BlockOf(e[4], pool->Alignment());
  FixedPoolBlock* b3 = FixedPool::BlockOf(e[8], pool->Alignment());
  ASSERT_EQ(pool->CurrentBlock(), b3);

  // b1 has two free, b2 one, the current block b3 none: b2 is taken first.
  pool->Free(e[0]);
  pool->Free(e[1]);
  pool->Free(e[4]);
  EXPECT_EQ(pool->Alloc(), e[4]);
  EXPECT_EQ(pool->CurrentBlock(), b2);
  EXPECT_EQ(pool->Alloc(), e[1]);
  EXPECT_EQ(pool->CurrentBlock(), b1);
  // The current block is used while it has room.
  pool->Free(e[5]);
  EXPECT_EQ(pool->Alloc(), e[0]);
  EXPECT_EQ(pool->CurrentBlock(), b1);

  // Equal counts (b2 and b3 one free each, the current b1 none): the first
  // block met, newest first, wins.
  pool->Free(e[9]);
  EXPECT_EQ(pool->Alloc(), e[9]);
  EXPECT_EQ(pool->CurrentBlock(), b3);
  EXPECT_EQ(pool->Alloc(), e[5]);
  EXPECT_EQ(pool->CurrentBlock(), b2);
  EXPECT_EQ(pool->BlockCount(), 3u);
  EXPECT_EQ(source.allocs, 3);
}

TEST_F(FixedPoolTest, GrowthStopsAtTheMaximumBlockCount) {
  FixedPool* pool = Make(32, 2, 2);
  for (int i = 0; i < 4; ++i) ASSERT_NE(pool->Alloc(), nullptr);
  EXPECT_EQ(pool->Alloc(), nullptr);
  EXPECT_EQ(source.allocs, 2);
  EXPECT_EQ(pool->LiveCount(), 4u);
}

TEST_F(FixedPoolTest, PoolWithoutBlockBytesNeverAllocates) {
  FixedPool pool(&source, 32, 0, FixedPool::kUnlimitedBlocks);
  EXPECT_EQ(pool.Alloc(), nullptr);
  EXPECT_FALSE(pool.Reserve(1));
  EXPECT_EQ(source.allocs, 0);
  EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST_F(FixedPoolTest, FailedBlockAllocationReturnsNull) {
  FixedPool* pool = Make(32, 2);
  source.FailAfter(0);
  EXPECT_EQ(pool->Alloc(), nullptr);
  EXPECT_EQ(pool->BlockCount(), 0u);
  EXPECT_EQ(pool->LiveCount(), 0u);
}

TEST_F(FixedPoolTest, ReservedElementsComeFromThePoolWideListAndNeverRelease) {
  FixedPool* pool = Make(16, 4);
  ASSERT_TRUE(pool->Reserve(10));
  EXPECT_EQ(source.allocs, 3);
  EXPECT_EQ(pool->BlockCount(), 3u);
  EXPECT_EQ(pool->TotalCapacity(), 12u);
  EXPECT_EQ(pool->GrowableBlocks(), nullptr);
  for (FixedPoolBlock* b = pool->ReservedBlocks(); b != nullptr; b = b->next) {
    EXPECT_EQ(b->reserved, 1);
    EXPECT_EQ(b->freeCount, 0u);
  }
  EXPECT_TRUE(pool->Reserve(12)) << "twelve are free already";
  EXPECT_EQ(source.allocs, 3);

  std::vector<void*> e;
  for (int i = 0; i < 12; ++i) e.push_back(pool->Alloc());
  EXPECT_EQ(std::count(e.begin(), e.end(), nullptr), 0);
  EXPECT_EQ(pool->GrowableBlocks(), nullptr);
  EXPECT_EQ(pool->CurrentBlock(), nullptr);
  EXPECT_EQ(source.allocs, 3);
  for (void* p : e) {
    EXPECT_TRUE(pool->Contains(p));
    pool->FreeAndRelease(p);
  }
  EXPECT_EQ(pool->LiveCount(), 0u);
  EXPECT_EQ(pool->ReleaseEmptyBlocks(), 0u);
  EXPECT_EQ(source.frees, 0);
  EXPECT_EQ(pool->BlockCount(), 3u);
  // The next allocation comes from the pool-wide list again.
  EXPECT_EQ(pool->Alloc(), e.back());
}

TEST_F(FixedPoolTest, ReserveCountsWhatChunkedBlocksReallyHold) {
  // 3072-byte blocks cut at 1024 hold 9 + 10 + 10 = 29 elements of 100 bytes
  // (each later chunk loses its back pointer), while (3072 - 64) / 100 = 30.
  // Counting 30 per block would leave a reservation of 30 one element short.
  pool_ = std::make_unique<FixedPool>(&source, 100, 3072, FixedPool::kUnlimitedBlocks);
  pool_->SetBlockAlignment(1024);
  ASSERT_TRUE(pool_->Reserve(30));
  EXPECT_EQ(source.allocs, 2);
  EXPECT_EQ(pool_->TotalCapacity(), 58u);
  for (int i = 0; i < 30; ++i) ASSERT_NE(pool_->Alloc(), nullptr);
  EXPECT_EQ(pool_->GrowableBlocks(), nullptr);
}

TEST_F(FixedPoolTest, ReserveKeepsBlocksAddedBeforeAFailure) {
  FixedPool* pool = Make(16, 4);
  source.FailAfter(2);
  EXPECT_FALSE(pool->Reserve(10));
  EXPECT_EQ(pool->BlockCount(), 2u);
  EXPECT_EQ(pool->TotalCapacity(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_NE(pool->Alloc(), nullptr);
}

// Free the elements of whole blocks with the release rule, and see whether
// the empty blocks go back: they do while live < total x 4 / 5.
TEST_F(FixedPoolTest, EmptyBlocksAreReleasedOnlyBelowFourFifths) {
  struct Case {
    int blocks;  // blocks of 4, all filled
    int blocksToEmpty;
    uint32_t released;
  };
  const Case cases[] = {
      {2, 1, 1},  // live 4 < 8 x 4 / 5 = 6
      {5, 1, 0},  // live 16, not below 20 x 4 / 5 = 16
      {5, 2, 2},  // at live 12 both empty blocks go
      {4, 1, 0},  // live 12, not below 16 x 4 / 5 = 12
  };
  for (const Case& c : cases) {
    CountingSource counting;
    FixedPool pool(&counting, 16, FixedPool::MemoryFor(16, 4), FixedPool::kUnlimitedBlocks);
    pool.SetBlockAlignment(FixedPool::BlockAlignment(16, 4));
    std::vector<void*> e;
    for (int i = 0; i < c.blocks * 4; ++i) e.push_back(pool.Alloc());
    for (int i = 0; i < c.blocksToEmpty * 4; ++i) pool.FreeAndRelease(e[i]);
    EXPECT_EQ(static_cast<uint32_t>(counting.frees), c.released)
        << c.blocks << " blocks, " << c.blocksToEmpty << " emptied";
    EXPECT_EQ(pool.BlockCount(), c.blocks - c.released);
    EXPECT_EQ(pool.TotalCapacity(), (c.blocks - c.released) * 4);
    EXPECT_EQ(pool.LiveCount(), static_cast<uint32_t>((c.blocks - c.blocksToEmpty) * 4));
    // The live elements are still served by their blocks.
    for (size_t i = c.blocksToEmpty * 4; i < e.size(); ++i) EXPECT_TRUE(pool.Contains(e[i]));
  }
}

TEST_F(FixedPoolTest, ReleaseEmptyBlocksUnlinksHeadAndLaterBlocksAndResetsTheCurrentBlock) {
  FixedPool* pool = Make(16, 2);
  std::vector<void*> e;
  for (int i = 0; i < 8; ++i) e.push_back(pool->Alloc());  // blocks 0..3, block 3 newest
  // Empty the newest (list head) and block 1 (in the middle); keep 0 and 2.
  for (int i : {6, 7, 2, 3}) pool->Free(e[i]);
  ASSERT_EQ(pool->CurrentBlock(), FixedPool::BlockOf(e[7], pool->Alignment()));
  EXPECT_EQ(pool->ReleaseEmptyBlocks(), 2u);
  EXPECT_EQ(pool->CurrentBlock(), nullptr);
  EXPECT_EQ(pool->BlockCount(), 2u);
  EXPECT_EQ(pool->TotalCapacity(), 4u);
  std::vector<FixedPoolBlock*> left;
  for (FixedPoolBlock* b = pool->GrowableBlocks(); b != nullptr; b = b->next) left.push_back(b);
  EXPECT_EQ(left, (std::vector<FixedPoolBlock*>{FixedPool::BlockOf(e[4], pool->Alignment()),
                                                FixedPool::BlockOf(e[0], pool->Alignment())}));
  EXPECT_EQ(source.frees, 2);
  EXPECT_EQ(pool->ReleaseEmptyBlocks(), 0u);
}

TEST_F(FixedPoolTest, ClearGivesEveryBlockBackAndTheNextAllocStartsANewBlock) {
  FixedPool* pool = Make(16, 4);
  ASSERT_TRUE(pool->Reserve(4));
  for (int i = 0; i < 10; ++i) pool->Alloc();
  EXPECT_EQ(source.allocs, 3);
  pool->Clear();
  EXPECT_EQ(source.frees, 3);
  EXPECT_EQ(source.Live(), 0);
  EXPECT_EQ(pool->BlockCount(), 0u);
  EXPECT_EQ(pool->TotalCapacity(), 0u);
  EXPECT_EQ(pool->LiveCount(), 0u);
  EXPECT_EQ(pool->CurrentBlock(), nullptr);
  EXPECT_EQ(pool->ReservedBlocks(), nullptr);
  EXPECT_EQ(pool->GrowableBlocks(), nullptr);

  void* e = pool->Alloc();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(source.allocs, 4);
  EXPECT_EQ(pool->BlockCount(), 1u);
  EXPECT_EQ(pool->CurrentBlock()->freeCount, 3u);
  pool_.reset();
  EXPECT_EQ(source.frees, 4) << "the destructor clears too";
}

TEST_F(FixedPoolTest, FreeAtomicFromManyThreadsKeepsTheCounts) {
  FixedPool* pool = Make(32, 64);
  const int kThreads = 8;
  const int kPerThread = 500;
  std::vector<void*> e;
  for (int i = 0; i < kThreads * kPerThread; ++i) e.push_back(pool->Alloc());
  const uint32_t blocks = pool->BlockCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < kThreads * kPerThread; i += kThreads) pool->FreeAtomic(e[i]);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(pool->LiveCount(), 0u);
  for (FixedPoolBlock* b = pool->GrowableBlocks(); b != nullptr; b = b->next) EXPECT_EQ(b->freeCount, b->capacity);
  EXPECT_EQ(pool->ReleaseEmptyBlocks(), blocks);
}

TEST(LockedFixedPoolTest, StartsWithOneReservedBlockAndAlignsToItsBlockSize) {
  const uint32_t bytes = FixedPool::MemoryFor(104, 128);
  LockedFixedPool pool(104, bytes, bytes, 128);
  EXPECT_EQ(pool.Alignment(), FixedPool::BlockAlignment(104, bytes / 104));
  EXPECT_EQ(pool.Alignment(), 16384u);
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.TotalCapacity(), 128u);
  ASSERT_NE(pool.ReservedBlocks(), nullptr);
  EXPECT_EQ(pool.GrowableBlocks(), nullptr);
  EXPECT_EQ(pool.MaxBlockCount(), 128u);

  std::vector<void*> e;
  for (int i = 0; i < 129; ++i) e.push_back(pool.Alloc());
  EXPECT_EQ(std::count(e.begin(), e.end(), nullptr), 0);
  EXPECT_NE(pool.GrowableBlocks(), nullptr) << "the 129th element starts a growable block";
  EXPECT_EQ(pool.BlockCount(), 2u);
  // Freeing the growable block's only element releases it (live 128 < 256 x 4 / 5).
  pool.Free(e.back());
  EXPECT_EQ(pool.GrowableBlocks(), nullptr);
  EXPECT_EQ(pool.BlockCount(), 1u);
  for (size_t i = 0; i + 1 < e.size(); ++i) pool.Free(e[i]);
  EXPECT_EQ(pool.LiveCount(), 0u);
  EXPECT_EQ(pool.BlockCount(), 1u) << "the reserved block stays";
}

TEST(LockedFixedPoolTest, WithoutBlockBytesAlignsForSixtyFourElements) {
  LockedFixedPool pool(12, 0, FixedPool::MemoryFor(12, 16), 1);
  EXPECT_EQ(pool.Alignment(), FixedPool::BlockAlignment(12, 64));
  EXPECT_EQ(pool.TotalCapacity(), 16u);
  std::vector<void*> e;
  for (int i = 0; i < 16; ++i) e.push_back(pool.Alloc());
  EXPECT_EQ(pool.Alloc(), nullptr) << "no block bytes: the pool cannot grow";
  for (void* p : e) pool.Free(p);
}

TEST(LockedFixedPoolTest, ThreadsShareThePoolUnderItsLock) {
  LockedFixedPool pool(56, FixedPool::MemoryFor(56, 128), FixedPool::MemoryFor(56, 128), 128);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint64_t*> held;
      for (int round = 0; round < 2000; ++round) {
        auto* e = static_cast<uint64_t*>(pool.Alloc());
        if (e == nullptr) {
          bad.fetch_add(1);
          continue;
        }
        for (int w = 0; w < 7; ++w) e[w] = static_cast<uint64_t>(t);
        held.push_back(e);
        if (held.size() > 20 || round % 5 == 0) {
          for (uint64_t* p : held) {
            for (int w = 0; w < 7; ++w)
              if (p[w] != static_cast<uint64_t>(t)) bad.fetch_add(1);
            pool.Free(p);
          }
          held.clear();
        }
      }
      for (uint64_t* p : held) pool.Free(p);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(pool.LiveCount(), 0u);
}

}  // namespace fixed_pool_test
