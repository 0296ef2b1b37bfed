// The threads' small-block caches behind the heap entry points: figures and
// small-page release stay exact with blocks cached, caches are given back at
// thread exit and heap destruction, and many threads allocating and freeing
// across threads never get one block twice.
#include "src/core/memory/heap_thread_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"

namespace {

constexpr uint32_t kCachedHeap = kHeapFlagVirtualMemory | kHeapFlagSmallPages;

// A heap of the test's own. Alloc pushes it for the one request, so the
// entry point serves from it (and nothing else the test allocates does);
// frees find it by address.
class PushedHeap {
 public:
  explicit PushedHeap(uint32_t flags = kCachedHeap) : heap_(std::make_unique<EngineHeap>(1 << 24, nullptr, flags)) {}
  bool Pushed() const { return heap_->IsListed(); }
  void* Alloc(size_t size) {
    if (!PushHeap(heap_.get())) return nullptr;
    void* p = EngineHeapAlloc(16, size, 0);
    PopHeap();
    return p;
  }
  EngineHeap& Heap() { return *heap_; }
  HeapBlockManager& Blocks() { return heap_->Blocks(); }
  uint32_t CacheCount() {
    heap_->Lock();
    uint32_t n = 0;
    for (HeapThreadCache* c = heap_->ThreadCaches(); c != nullptr; c = c->next) ++n;
    heap_->Unlock();
    return n;
  }
  uint32_t SmallPages() {
    uint32_t n = 0;
    for (int k = 0; k < HeapBlockManager::kSmallClassCount; ++k) n += heap_->Blocks().SmallPageCount(k);
    return n;
  }

 private:
  std::unique_ptr<EngineHeap> heap_;
};

bool CachesOn(PushedHeap& heap) { return heap.Blocks().CachesAllowed(); }

// The figures of a heap served through the entry points (blocks cached)
// equal those of a twin heap served under its lock alone, step by step.
TEST(HeapThreadCacheTest, FiguresAreExactWithBlocksCached) {
  PushedHeap heap;
  PushedHeap twin;
  ASSERT_TRUE(heap.Pushed());
  auto twinAlloc = [&twin](size_t size) {
    twin.Heap().Lock();
    void* p = twin.Heap().AllocateBlock(16, size, 0);
    twin.Heap().Unlock();
    return p;
  };
  auto same = [&](const char* step) {
    HeapBlockManager& a = heap.Blocks();
    HeapBlockManager& b = twin.Blocks();
    EXPECT_EQ(a.BytesInUse(), b.BytesInUse()) << step;
    EXPECT_EQ(a.PeakBytesInUse(), b.PeakBytesInUse()) << step;
    EXPECT_EQ(a.AllocationCount(), b.AllocationCount()) << step;
    EXPECT_EQ(a.SmallPageAllocationCount(), b.SmallPageAllocationCount()) << step;
    EXPECT_EQ(heap.Heap().AllocationCount(), twin.Heap().AllocationCount()) << step;
  };
  struct Case {
    size_t size;
    size_t element;
  } cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {40, 48}, {100, 112}, {128, 128}, {129, 0}, {4000, 0}};
  std::vector<void*> live, twinLive;
  for (const Case& c : cases) {
    void* p = heap.Alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.Blocks().IsSmallPageElement(p), c.element != 0) << c.size;
    if (c.element != 0) {
      EXPECT_EQ(EngineHeapBlockSize(p), c.element) << c.size;
    }
    live.push_back(p);
    twinLive.push_back(twinAlloc(c.size));
    same("allocating");
  }
  for (size_t i = 0; i < live.size(); i += 2) {
    EXPECT_EQ(EngineHeapFree(live[i]), &heap.Heap());
    twin.Heap().Free(twinLive[i]);
    same("freeing every other block");
  }
  // The peak follows the thread's order: cached blocks that came and went
  // before a large block do not add to the large block's peak.
  for (size_t size : {64, 64, 100000}) {
    void* p = heap.Alloc(size);
    void* q = twinAlloc(size);
    if (size != 100000) {
      EngineHeapFree(p);
      twin.Heap().Free(q);
    } else {
      live[0] = p;
      twinLive[0] = q;
    }
  }
  same("after the large block");
  EngineHeapFree(live[0]);
  twin.Heap().Free(twinLive[0]);
  for (size_t i = 1; i < live.size(); i += 2) {
    EngineHeapFree(live[i]);
    twin.Heap().Free(twinLive[i]);
  }
  same("all freed");
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  EXPECT_EQ(heap.Blocks().InternalDepth(), 0u);
}

// Frees kept in a cache have not reached the heap. The page stays until
// the pass that the thousandth free reaching the heap starts; the pass
// takes the thread's cached blocks back first, and the page goes.
TEST(HeapThreadCacheTest, EmptySmallPageStaysUntilTheReleasePass) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  HeapBlockManager& blocks = heap.Blocks();
  void* element = heap.Alloc(40);
  ASSERT_EQ(blocks.SmallPageCount(2), 1u);
  const uint32_t before = blocks.ReleaseCountdown();
  EngineHeapFree(element);
  EXPECT_EQ(blocks.ReleaseCountdown(), CachesOn(heap) ? before : before - 1);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  EXPECT_EQ(blocks.SmallPageCount(2), 1u);
  const uint32_t left = blocks.ReleaseCountdown();
  ASSERT_GT(left, 1u);
  for (uint32_t i = 0; i + 1 < left; ++i) EngineHeapFree(heap.Alloc(300));
  EXPECT_EQ(blocks.ReleaseCountdown(), 1u);
  EXPECT_EQ(blocks.SmallPageCount(2), 1u);
  EngineHeapFree(heap.Alloc(300));
  EXPECT_EQ(blocks.ReleaseCountdown(), 1000u);
  EXPECT_EQ(blocks.SmallPageCount(2), 0u);
}

TEST(HeapThreadCacheTest, ThreadExitGivesEveryCachedBlockBack) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  const uint32_t before = heap.CacheCount();
  uint32_t during = 0;
  std::thread worker([&heap, &during] {
    void* blocks[500];
    if (!PushHeap(&heap.Heap())) return;
    for (int i = 0; i < 500; ++i) blocks[i] = EngineHeapAlloc(16, 16 + (i % 8) * 16, 0);
    PopHeap();
    for (void* p : blocks) EngineHeapFree(p);
    during = heap.CacheCount();
  });
  worker.join();
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(heap.CacheCount(), before);
  heap.Heap().Lock();
  heap.Blocks().ReleaseEmptySmallPages();
  heap.Heap().Unlock();
  EXPECT_EQ(heap.SmallPages(), 0u);
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
}

TEST(HeapThreadCacheTest, DestroyedHeapsLeaveNoCacheBehind) {
  // Heaps made and destroyed in turn, more than a thread has caches, each
  // with blocks cached when it goes; a later heap may take an earlier one's
  // address.
  for (int round = 0; round < 2 * HeapThreadCache::kPerThread + 1; ++round) {
    SCOPED_TRACE(round);
    PushedHeap heap;
    ASSERT_TRUE(heap.Pushed());
    void* blocks[40];
    for (void*& p : blocks) p = heap.Alloc(24);
    for (void* p : blocks) EngineHeapFree(p);
    void* kept = heap.Alloc(24);
    EXPECT_EQ(heap.Blocks().BytesInUse(), 32);
    EXPECT_LE(heap.CacheCount(), 1u);
    EngineHeapFree(kept);
    EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  }
  // The default heap's blocks still come and go.
  void* p = ::operator new(48);
  ::operator delete(p);
}

TEST(HeapThreadCacheTest, HeapsThatIgnoreFreesCacheNothing) {
  PushedHeap heap(kCachedHeap | kHeapFlagIgnoreFrees);
  ASSERT_TRUE(heap.Pushed());
  void* p = heap.Alloc(32);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 32);
  EXPECT_EQ(EngineHeapFree(p), &heap.Heap());
  void* q = heap.Alloc(32);
  EXPECT_NE(q, p);                                     // the freed block was not reused
  EXPECT_EQ(static_cast<unsigned char*>(p)[0], 0x5A);  // no cache link written into it
  EXPECT_EQ(heap.CacheCount(), 0u);
}

// Eight threads allocate, stamp, pass on and free blocks of 8..128 bytes;
// every free is of a block another thread allocated. A block handed out
// twice while live shows as a stamp overwritten by its second owner.
TEST(HeapThreadCacheTest, ThreadsAllocatingAndFreeingAcrossThreadsNeverShareABlock) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  HeapBlockManager& blocks = heap.Blocks();
  const uint32_t startCount = blocks.SmallPageAllocationCount();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  struct Mailbox {
    alignas(64) std::atomic<uint64_t*> block{nullptr};
  };
  Mailbox boxes[kThreads];
  std::atomic<int> badStamps{0};
  std::atomic<uint64_t> allocations{0};
  auto check = [&badStamps](uint64_t* block) {
    const uint64_t stamp = block[0];
    const size_t words = static_cast<size_t>(stamp & 0xF);
    for (size_t i = 1; i < words; ++i) {
      if (block[i] != stamp) badStamps.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!PushHeap(&heap.Heap())) return;
      uint32_t seed = 77u + static_cast<uint32_t>(t);
      uint64_t mine = 0;
      for (int i = 0; i < kRounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const size_t words = 1 + (seed >> 28);  // 1..16 words: 8..128 bytes
        auto* block = static_cast<uint64_t*>(EngineHeapAlloc(16, words * 8, 0));
        if (block == nullptr) continue;
        ++mine;
        const uint64_t stamp = (uint64_t(t) << 56) | (uint64_t(i) << 8) | (words & 0xF);
        for (size_t w = 0; w < words; ++w) block[w] = stamp;
        uint64_t* old = boxes[(t + 1) % kThreads].block.exchange(block, std::memory_order_acq_rel);
        if (old != nullptr) {
          check(old);
          EngineHeapFree(old);
        }
      }
      allocations.fetch_add(mine);
      PopHeap();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The last blocks go on a thread of their own, which exits too.
  std::thread([&] {
    for (Mailbox& box : boxes) {
      if (uint64_t* left = box.block.exchange(nullptr)) {
        check(left);
        EngineHeapFree(left);
      }
    }
  }).join();
  EXPECT_EQ(badStamps.load(), 0);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  EXPECT_EQ(blocks.SmallPageAllocationCount(), startCount + uint32_t(allocations.load()));
  heap.Heap().Lock();
  blocks.ReleaseEmptySmallPages();
  heap.Heap().Unlock();
  EXPECT_EQ(heap.SmallPages(), 0u);
  EXPECT_EQ(heap.CacheCount(), 0u);
}

}  // namespace
