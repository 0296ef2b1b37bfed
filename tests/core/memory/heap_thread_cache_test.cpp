// The threads' block caches behind the heap entry points: figures and
// small-page release stay exact with blocks cached, medium blocks are kept
// whole and merged only when their cache flushes them, caches are given back
// at thread exit and heap destruction, and many threads allocating and
// freeing across threads never get one block twice.
#include "src/core/memory/heap_thread_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/thread_context.h"

namespace {

constexpr uint32_t kCachedHeap = kHeapFlagVirtualMemory | kHeapFlagSmallPages;
// With C run-time regions every free block merges back into the one it was
// cut from: once all blocks are back, the heap has as many free blocks as
// before.
constexpr uint32_t kCachedMallocHeap = kHeapFlagSmallPages;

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

// The bytes a live block of blocks holds as the figures count them: its
// element for a small page element, else its whole block (header and any
// alignment gap in front of the payload).
int64_t CountedBytes(HeapBlockManager& blocks, const void* p) {
  if (blocks.IsSmallPageElement(p)) return static_cast<int64_t>(blocks.BlockSize(p));
  size_t usable = 0;
  return static_cast<int64_t>(HeapBlockManager::UnlockedBlockBytes(p, &usable));
}

// What a heap's bytes in use and peak should be, followed in the order of
// its thread's allocations and frees.
class ExpectedFigures {
 public:
  explicit ExpectedFigures(HeapBlockManager& blocks) : blocks_(blocks) {}
  void Allocated(const void* p) {
    bytes_ += CountedBytes(blocks_, p);
    peak_ = std::max(peak_, bytes_);
  }
  // Before the free.
  void Freeing(const void* p) { bytes_ -= CountedBytes(blocks_, p); }
  void Check(const char* step) const {
    EXPECT_EQ(blocks_.BytesInUse(), bytes_) << step;
    EXPECT_EQ(blocks_.PeakBytesInUse(), static_cast<uint64_t>(peak_)) << step;
  }

 private:
  HeapBlockManager& blocks_;
  int64_t bytes_ = 0;
  int64_t peak_ = 0;
};

// The figures of a heap served through the entry points (blocks cached)
// are those of a twin heap served under its lock alone, step by step: the
// same counts, and bytes in use and peak that follow the blocks in the
// thread's order. (Bytes are not compared with the twin's: a refill takes
// more blocks than the twin's one, and where the next block lands, with or
// without an alignment gap, depends on where the system placed each heap's
// region within its 64 KB chunk.)
TEST(HeapThreadCacheTest, FiguresAreExactWithBlocksCached) {
  PushedHeap heap;
  PushedHeap twin;
  ASSERT_TRUE(heap.Pushed());
  ExpectedFigures expected(heap.Blocks());
  ExpectedFigures twinExpected(twin.Blocks());
  auto alloc = [&](size_t size) {
    void* p = heap.Alloc(size);
    if (p != nullptr) expected.Allocated(p);
    return p;
  };
  auto free = [&](void* p) {
    expected.Freeing(p);
    EXPECT_EQ(EngineHeapFree(p), &heap.Heap());
  };
  auto twinAlloc = [&](size_t size) {
    twin.Heap().Lock();
    void* p = twin.Heap().AllocateBlock(16, size, 0);
    twin.Heap().Unlock();
    if (p != nullptr) twinExpected.Allocated(p);
    return p;
  };
  auto twinFree = [&](void* p) {
    twinExpected.Freeing(p);
    twin.Heap().Free(p);
  };
  auto same = [&](const char* step) {
    HeapBlockManager& a = heap.Blocks();
    HeapBlockManager& b = twin.Blocks();
    expected.Check(step);
    twinExpected.Check(step);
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
    void* p = alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.Blocks().IsSmallPageElement(p), c.element != 0) << c.size;
    if (c.element != 0) {
      EXPECT_EQ(EngineHeapBlockSize(p), c.element) << c.size;
    }
    live.push_back(p);
    twinLive.push_back(twinAlloc(c.size));
    ASSERT_NE(twinLive.back(), nullptr);
    same("allocating");
  }
  for (size_t i = 0; i < live.size(); i += 2) {
    free(live[i]);
    twinFree(twinLive[i]);
    same("freeing every other block");
  }
  // The peak follows the thread's order: cached blocks that came and went
  // before a large block do not add to the large block's peak.
  for (size_t size : {64, 64, 100000}) {
    void* p = alloc(size);
    void* q = twinAlloc(size);
    if (size != 100000) {
      free(p);
      twinFree(q);
    } else {
      live[0] = p;
      twinLive[0] = q;
    }
  }
  same("after the large block");
  free(live[0]);
  twinFree(twinLive[0]);
  for (size_t i = 1; i < live.size(); i += 2) {
    free(live[i]);
    twinFree(twinLive[i]);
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

// A thread whose first heap use is in its own exit callback, after its
// thread-local destructors have run, still gives its cache back: a cache
// left behind would name the ended thread's storage, which the next thread
// reuses.
PushedHeap* gExitCallbackHeap = nullptr;

void AllocateAtThreadExit(void*) {
  void* blocks[64];
  for (void*& p : blocks) p = gExitCallbackHeap->Alloc(32);
  for (void* p : blocks) EngineHeapFree(p);
}

TEST(HeapThreadCacheTest, ACacheTakenFirstAtThreadExitIsGivenBack) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  gExitCallbackHeap = &heap;
  const uint32_t before = heap.CacheCount();
  for (int round = 0; round < 8; ++round) {
    bool added = false;
    std::thread([&added] { added = AddThreadExitCallback(&AllocateAtThreadExit, nullptr); }).join();
    ASSERT_TRUE(added);
    EXPECT_EQ(heap.CacheCount(), before) << round;
  }
  gExitCallbackHeap = nullptr;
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

// Medium blocks (129 bytes to 4 KB) through the entry points: at every step
// of a mixed run of sizes, reuse and frees in another order than the
// allocations, bytes in use and their peak follow the live blocks, and the
// allocation counts and the release countdown (every medium free counts)
// equal a locked twin's.
TEST(HeapThreadCacheTest, MediumFiguresAreExactWithBlocksCached) {
  PushedHeap heap;
  PushedHeap twin;
  ASSERT_TRUE(heap.Pushed());
  auto twinAlloc = [&twin](size_t size) {
    twin.Heap().Lock();
    void* p = twin.Heap().AllocateBlock(16, size, 0);
    twin.Heap().Unlock();
    return p;
  };
  // Blocks may lie elsewhere than the twin's (a header 8 bytes further on
  // makes a block 8 bytes longer), so bytes in use are checked against the
  // sum of the live blocks' own sizes and its running peak.
  int64_t liveBytes = 0;
  uint64_t peak = static_cast<uint64_t>(heap.Blocks().PeakBytesInUse());
  auto blockBytes = [](const void* p) {
    const uintptr_t before = reinterpret_cast<const uintptr_t*>(p)[-1];
    const size_t front = (before & 1) ? before & ~uintptr_t(1) : 2 * sizeof(uintptr_t);
    return static_cast<int64_t>(EngineHeapBlockSize(p) + front);
  };
  auto same = [&](const char* step, size_t i) {
    HeapBlockManager& a = heap.Blocks();
    HeapBlockManager& b = twin.Blocks();
    if (liveBytes > 0 && static_cast<uint64_t>(liveBytes) > peak) peak = static_cast<uint64_t>(liveBytes);
    EXPECT_EQ(a.BytesInUse(), liveBytes) << step << " " << i;
    EXPECT_EQ(a.PeakBytesInUse(), peak) << step << " " << i;
    EXPECT_EQ(a.AllocationCount(), b.AllocationCount()) << step << " " << i;
    EXPECT_EQ(a.SmallPageAllocationCount(), b.SmallPageAllocationCount()) << step << " " << i;
    EXPECT_EQ(a.ReleaseCountdown(), b.ReleaseCountdown()) << step << " " << i;
  };
  const size_t sizes[] = {129,  136,  200,  240, 255, 256,  257,  500,  777,  1000,
                          1023, 1024, 1025, 130, 640, 1440, 2048, 2049, 4096, 4097};
  std::vector<void*> live, twinLive;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(sizes); ++i) {
      void* p = heap.Alloc(sizes[i]);
      ASSERT_NE(p, nullptr);
      EXPECT_FALSE(heap.Blocks().IsSmallPageElement(p));
      EXPECT_GE(EngineHeapBlockSize(p), sizes[i]);
      std::memset(p, 0x33, sizes[i]);
      liveBytes += blockBytes(p);
      live.push_back(p);
      twinLive.push_back(twinAlloc(sizes[i]));
      same("allocating", i);
    }
    // Every third block goes, from the back: later rounds reuse them.
    for (size_t i = live.size(); i-- > 0;) {
      if (i % 3 != 0 || live[i] == nullptr) continue;
      liveBytes -= blockBytes(live[i]);
      EXPECT_EQ(EngineHeapFree(live[i]), &heap.Heap());
      twin.Heap().Free(twinLive[i]);
      live[i] = twinLive[i] = nullptr;
      same("freeing", i);
    }
  }
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == nullptr) continue;
    liveBytes -= blockBytes(live[i]);
    EngineHeapFree(live[i]);
    twin.Heap().Free(twinLive[i]);
    same("all freed", i);
  }
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  EXPECT_EQ(heap.Blocks().InternalDepth(), 0u);
}

// A freed medium block stays whole in its thread's cache and serves the
// next request it fits; merging waits for the flush. When the thread
// exits, its blocks are freed into the heap and merge with their
// neighbours: the heap has as many free blocks as before they were made,
// and one request for all of them is served at the first one's address.
TEST(HeapThreadCacheTest, MediumBlocksMergeWhenTheirCacheIsFlushed) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  HeapBlockManager& blocks = heap.Blocks();
  uint32_t freeBefore = 0;
  uint32_t freeWhileCached = 0;
  uintptr_t first = 0, last = 0;
  void* reused = nullptr;
  void* again = nullptr;
  std::thread worker([&] {
    if (!PushHeap(&heap.Heap())) return;
    heap.Heap().Lock();
    freeBefore = blocks.FreeBlockCount();
    heap.Heap().Unlock();
    void* run[16];
    for (void*& p : run) p = EngineHeapAlloc(16, 300, 0);
    // Freed in an order that would merge neighbours at once in the heap.
    for (int i = 0; i < 16; i += 2) EngineHeapFree(run[i]);
    for (int i = 1; i < 16; i += 2) EngineHeapFree(run[i]);
    heap.Heap().Lock();
    freeWhileCached = blocks.FreeBlockCount();
    heap.Heap().Unlock();
    first = reinterpret_cast<uintptr_t>(run[0]);
    last = reinterpret_cast<uintptr_t>(run[15]);
    reused = run[15];
    again = EngineHeapAlloc(16, 300, 0);  // the last freed, first out
    EngineHeapFree(again);
    PopHeap();
  });
  worker.join();
  EXPECT_EQ(again, reused);
  // The cached blocks were not filed (a refill's spares may sit in the
  // cache too, none in the lists).
  EXPECT_EQ(freeWhileCached, freeBefore);
  EXPECT_EQ(heap.CacheCount(), 0u);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  heap.Heap().Lock();
  EXPECT_EQ(blocks.FreeBlockCount(), freeBefore);
  heap.Heap().Unlock();
  const size_t span = last - first + 300;
  void* whole = heap.Alloc(span);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(whole), first);
  EngineHeapFree(whole);
}

// A bin holds a bounded number of blocks: past it, half of them are freed
// into the heap at once, so a thread that frees many medium blocks keeps
// only so many of them from the heap's lists.
TEST(HeapThreadCacheTest, AnOverfullMediumBinGivesHalfBack) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  HeapBlockManager& blocks = heap.Blocks();
  constexpr int kBlocks = 600;  // more than any bin holds
  constexpr int kBin = static_cast<int>((1024 - HeapThreadCache::kMediumSmallest) / 8);
  constexpr uint32_t kBinLimit = HeapThreadCache::kMediumBinBytes / 1024;
  std::vector<void*> run(kBlocks);
  for (void*& p : run) p = heap.Alloc(1024);
  const uintptr_t low = reinterpret_cast<uintptr_t>(*std::min_element(run.begin(), run.end()));
  const uintptr_t high = reinterpret_cast<uintptr_t>(*std::max_element(run.begin(), run.end())) + 1024;
  for (void* p : run) EngineHeapFree(p);
  heap.Heap().Lock();
  HeapThreadCache* cache = heap.Heap().ThreadCaches();
  ASSERT_NE(cache, nullptr);
  const uint32_t kept = cache->mediumCounts[kBin];
  heap.Heap().Unlock();
  EXPECT_LE(kept, kBinLimit);
  EXPECT_GE(kept, kBinLimit / 2);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  // The others are in the heap's lists: requests made under the lock,
  // past the caches, find every one of them where the run lay.
  std::vector<void*> filed;
  for (uint32_t i = 0; i < kBlocks - kept; ++i) {
    heap.Heap().Lock();
    void* p = heap.Heap().AllocateBlock(16, 1024, 0);
    heap.Heap().Unlock();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(reinterpret_cast<uintptr_t>(p), low) << i;
    EXPECT_LT(reinterpret_cast<uintptr_t>(p), high) << i;
    filed.push_back(p);
  }
  for (void* p : filed) heap.Heap().Free(p);
  // All of them are served again, none twice.
  std::vector<void*> back(kBlocks);
  for (void*& p : back) {
    p = heap.Alloc(1024);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x77, 1024);
  }
  std::vector<void*> sorted = back;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void* p : back) EngineHeapFree(p);
  EXPECT_EQ(blocks.BytesInUse(), 0);
}

// Blocks freed on other threads than the one that took them: the figures
// read from a third thread while both hold cached blocks are exact, and
// once every thread has ended all of the blocks are back in the heap.
TEST(HeapThreadCacheTest, FreesOnAnotherThreadKeepTheFiguresExact) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  HeapBlockManager& blocks = heap.Blocks();
  heap.Heap().Lock();
  const uint32_t freeBefore = blocks.FreeBlockCount();
  heap.Heap().Unlock();
  struct Handoff {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<void*> blocks;
    int stage = 0;  // 1 allocated, 2 freed, 3 checked
  } handoff;
  const size_t sizes[] = {16, 48, 128, 129, 256, 512, 1000, 1024, 2000, 3000, 5000};
  const uint32_t smallBefore = blocks.SmallPageAllocationCount();
  std::thread producer([&] {
    // The lists' own arrays come from the default heap.
    std::vector<void*> made;
    std::vector<void*> passed;
    made.reserve(20 * std::size(sizes));
    passed.reserve(made.capacity());
    if (!PushHeap(&heap.Heap())) return;
    for (int i = 0; i < 20; ++i) {
      for (size_t size : sizes) made.push_back(EngineHeapAlloc(16, size, 0));
    }
    // Half are freed here, the rest on the consumer.
    for (size_t i = 0; i < made.size(); ++i) {
      if (i % 2 == 0) {
        EngineHeapFree(made[i]);
      } else {
        passed.push_back(made[i]);
      }
    }
    PopHeap();
    std::unique_lock<std::mutex> guard(handoff.lock);
    handoff.blocks = passed;
    handoff.stage = 1;
    handoff.changed.notify_all();
    // Stays alive (its cache attached) until the check is done.
    handoff.changed.wait(guard, [&] { return handoff.stage == 3; });
  });
  std::thread consumer([&] {
    std::unique_lock<std::mutex> guard(handoff.lock);
    handoff.changed.wait(guard, [&] { return handoff.stage == 1; });
    std::vector<void*> passed = handoff.blocks;
    guard.unlock();
    for (void* p : passed) EXPECT_EQ(EngineHeapFree(p), &heap.Heap());
    guard.lock();
    handoff.stage = 2;
    handoff.changed.notify_all();
    handoff.changed.wait(guard, [&] { return handoff.stage == 3; });
  });
  {
    std::unique_lock<std::mutex> guard(handoff.lock);
    handoff.changed.wait(guard, [&] { return handoff.stage == 2; });
    // Both threads hold cached blocks now; this thread reads the figures.
    EXPECT_EQ(blocks.BytesInUse(), 0);
    EXPECT_EQ(blocks.SmallPageAllocationCount() - smallBefore, 20u * 3u);
    handoff.stage = 3;
    handoff.changed.notify_all();
  }
  producer.join();
  consumer.join();
  EXPECT_EQ(heap.CacheCount(), 0u);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  heap.Heap().Lock();
  blocks.ReleaseEmptySmallPages();
  EXPECT_EQ(blocks.FreeBlockCount(), freeBefore);
  heap.Heap().Unlock();
  EXPECT_EQ(heap.SmallPages(), 0u);
}

// Eight threads pass blocks of 8 bytes to 8 KB round a ring, each freeing
// blocks another thread took; stamps show a block handed out twice, and at
// the end every byte and every block is back.
TEST(HeapThreadCacheTest, MediumBlocksFreedAcrossThreadsAreNeverShared) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  HeapBlockManager& blocks = heap.Blocks();
  heap.Heap().Lock();
  const uint32_t freeBefore = blocks.FreeBlockCount();
  heap.Heap().Unlock();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  struct alignas(64) RingSlot {
    std::atomic<uint64_t*> block{nullptr};
  };
  RingSlot ring[kThreads];
  std::atomic<int> badStamps{0};
  auto check = [&badStamps](uint64_t* block) {
    const uint64_t stamp = block[0];
    const size_t words = static_cast<size_t>(stamp & 0xFFF);
    for (size_t i = 1; i < words; ++i) {
      if (block[i] != stamp) badStamps.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!PushHeap(&heap.Heap())) return;
      uint32_t seed = 991u + static_cast<uint32_t>(t);
      for (int i = 0; i < kRounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const size_t words = 1 + (seed >> 22);  // 1..1024 words: 8 bytes..8 KB
        auto* block = static_cast<uint64_t*>(EngineHeapAlloc(16, words * 8, 0));
        if (block == nullptr) continue;
        const uint64_t stamp = (uint64_t(t) << 56) | (uint64_t(i) << 12) | words;
        for (size_t w = 0; w < words; ++w) block[w] = stamp;
        if (uint64_t* old = ring[(t + 1) % kThreads].block.exchange(block, std::memory_order_acq_rel)) {
          check(old);
          EngineHeapFree(old);
        }
      }
      PopHeap();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::thread([&] {
    for (RingSlot& slot : ring) {
      if (uint64_t* left = slot.block.exchange(nullptr)) {
        check(left);
        EngineHeapFree(left);
      }
    }
  }).join();
  EXPECT_EQ(badStamps.load(), 0);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  EXPECT_EQ(heap.CacheCount(), 0u);
  heap.Heap().Lock();
  blocks.ReleaseEmptySmallPages();
  EXPECT_EQ(blocks.FreeBlockCount(), freeBefore);
  heap.Heap().Unlock();
}

// A heap that cannot grow: a request that does not fit while freed medium
// blocks wait in the thread's cache gets them back merged (the failed fit's
// release pass flushes the cache), and a request larger than the heap still
// fails with null.
TEST(HeapThreadCacheTest, AFullHeapFindsTheBlocksItsThreadCached) {
  PushedHeap heap(kCachedMallocHeap | kHeapFlagNoGrowth);
  ASSERT_TRUE(heap.Pushed());
  std::vector<void*> run;
  while (void* p = heap.Alloc(1000)) run.push_back(p);
  ASSERT_GT(run.size(), 100u);
  for (void* p : run) EngineHeapFree(p);
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  // All but ten of the blocks' room (a block of 1000 bytes takes 1016): it
  // fits only with the cached blocks merged in.
  const size_t most = (run.size() - 10) * 1016;
  void* large = heap.Alloc(most);
  EXPECT_NE(large, nullptr);
  EXPECT_EQ(heap.Alloc(size_t(1) << 25), nullptr);
  EngineHeapFree(large);
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
}

// Steps of a test shared by its threads: each waits until a step is reached.
class Steps {
 public:
  void Reach(int step) {
    std::lock_guard<std::mutex> guard(lock_);
    if (step > step_) step_ = step;
    changed_.notify_all();
  }
  void WaitFor(int step) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return step_ >= step; });
  }
  // The same with a guard against a hang: false when it ran out.
  bool WaitFor(int step, std::chrono::seconds guardTime) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, guardTime, [&] { return step_ >= step; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int step_ = 0;
};

constexpr size_t kSmallSizes[] = {16, 32, 48, 64, 100, 128};

// Small blocks freed on another thread go back to the thread whose page
// they are on, without the heap's lock (the heap is held locked meanwhile):
// the freeing thread never hands them out, and their owner gets every one
// of them back once its classes run empty.
TEST(HeapThreadCacheTest, SmallBlocksFreedOnAnotherThreadGoBackToTheirPagesThread) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  constexpr size_t kEach = 200;
  // Beyond its freed blocks the owner holds at most one refill of each
  // class.
  constexpr size_t kAgain = kEach + HeapThreadCache::kRefill;
  std::vector<void*> owned, ownerAgain, otherTook;
  owned.reserve(kEach * std::size(kSmallSizes));
  ownerAgain.reserve(kAgain * std::size(kSmallSizes));
  otherTook.reserve(kEach * std::size(kSmallSizes));
  Steps steps;  // 1 owned, 2 other attached, 3 heap locked, 4 freed, 5 other took, 6 owner took
  std::thread owner([&] {
    for (size_t size : kSmallSizes) {
      for (size_t i = 0; i < kEach; ++i) owned.push_back(heap.Alloc(size));
    }
    steps.Reach(1);
    steps.WaitFor(5);
    for (size_t size : kSmallSizes) {
      for (size_t i = 0; i < kAgain; ++i) ownerAgain.push_back(heap.Alloc(size));
    }
    steps.Reach(6);
    for (void* p : ownerAgain) EngineHeapFree(p);
  });
  std::thread other([&] {
    steps.WaitFor(1);
    for (size_t size : kSmallSizes) EngineHeapFree(heap.Alloc(size));
    steps.Reach(2);
    steps.WaitFor(3);
    for (void* p : owned) EngineHeapFree(p);
    steps.Reach(4);
    for (size_t size : kSmallSizes) {
      for (size_t i = 0; i < kEach; ++i) otherTook.push_back(heap.Alloc(size));
    }
    steps.Reach(5);
    steps.WaitFor(6);
    for (void* p : otherTook) EngineHeapFree(p);
  });
  steps.WaitFor(2);
  heap.Heap().Lock();
  steps.Reach(3);
  EXPECT_TRUE(steps.WaitFor(4, std::chrono::seconds(30))) << "the frees waited for the heap's lock";
  heap.Heap().Unlock();
  steps.WaitFor(6);
  std::vector<void*> sortedOwned = owned;
  std::sort(sortedOwned.begin(), sortedOwned.end());
  for (void* p : otherTook) EXPECT_FALSE(std::binary_search(sortedOwned.begin(), sortedOwned.end(), p));
  std::vector<void*> sortedAgain = ownerAgain;
  std::sort(sortedAgain.begin(), sortedAgain.end());
  size_t back = 0;
  for (void* p : owned) back += std::binary_search(sortedAgain.begin(), sortedAgain.end(), p) ? 1 : 0;
  EXPECT_EQ(back, owned.size());
  owner.join();
  other.join();
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  EXPECT_EQ(heap.CacheCount(), 0u);
  heap.Heap().Lock();
  heap.Blocks().ReleaseEmptySmallPages();
  heap.Heap().Unlock();
  EXPECT_EQ(heap.SmallPages(), 0u);
}

// An owner that takes no more small blocks does not keep the ones other
// threads freed for it: the next release pass puts them back on their
// page, which then goes, while the owner still lives.
TEST(HeapThreadCacheTest, BlocksFreedForAnIdleOwnerGoBackAtTheNextReleasePass) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  // Whole refills: the owner's class is empty afterwards, and its page
  // holds only the blocks passed on.
  constexpr size_t kPassed = 5 * HeapThreadCache::kRefill;
  std::vector<void*> passed;
  passed.reserve(kPassed);
  Steps steps;  // 1 allocated, 2 freed elsewhere, 3 checked
  std::thread owner([&] {
    for (size_t i = 0; i < kPassed; ++i) passed.push_back(heap.Alloc(48));
    steps.Reach(1);
    steps.WaitFor(3);
  });
  steps.WaitFor(1);
  ASSERT_EQ(heap.Blocks().SmallPageCount(2), 1u);
  std::thread([&] {
    for (void* p : passed) EngineHeapFree(p);
  }).join();
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  EXPECT_EQ(heap.Blocks().SmallPageCount(2), 1u);
  // Frees reaching the heap (folded by the figures' read) run the pass.
  const uint32_t left = heap.Blocks().ReleaseCountdown();
  for (uint32_t i = 0; i < left; ++i) EngineHeapFree(heap.Alloc(300));
  EXPECT_EQ(heap.Blocks().ReleaseCountdown(), HeapBlockManager::kSmallPageReleaseInterval);
  EXPECT_EQ(heap.Blocks().SmallPageCount(2), 0u);
  steps.Reach(3);
  owner.join();
}

// Eight threads pass blocks round a ring and end, leaving their pages'
// free lists mixed; then eight threads hold blocks of every small class at
// once: no page has blocks of two of them.
TEST(HeapThreadCacheTest, NoTwoThreadsTakeSmallBlocksFromOnePage) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  constexpr int kThreads = 8;
  struct alignas(64) RingSlot {
    std::atomic<void*> block{nullptr};
  };
  RingSlot ring[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        void* p = heap.Alloc(kSmallSizes[(i + t) % std::size(kSmallSizes)]);
        if (void* old = ring[(t + 1) % kThreads].block.exchange(p)) EngineHeapFree(old);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  for (RingSlot& slot : ring) EngineHeapFree(slot.block.exchange(nullptr));

  constexpr size_t kHeld = 1500;
  std::vector<void*> held[kThreads];
  for (std::vector<void*>& list : held) list.reserve(kHeld);
  Steps steps;  // kThreads all holding, kThreads + 1 checked
  std::atomic<int> holding{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < kHeld; ++i) held[t].push_back(heap.Alloc(kSmallSizes[(i + t) % std::size(kSmallSizes)]));
      steps.Reach(holding.fetch_add(1) + 1);
      steps.WaitFor(kThreads + 1);
      for (void* p : held[t]) EngineHeapFree(p);
    });
  }
  steps.WaitFor(kThreads);
  std::vector<std::pair<uintptr_t, int>> pages;
  for (int t = 0; t < kThreads; ++t) {
    for (void* p : held[t]) {
      ASSERT_TRUE(heap.Blocks().IsSmallPageElement(p));
      pages.emplace_back(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(0xFFFF), t);
    }
  }
  std::sort(pages.begin(), pages.end());
  int shared = 0;
  for (size_t i = 1; i < pages.size(); ++i) {
    if (pages[i].first == pages[i - 1].first && pages[i].second != pages[i - 1].second) ++shared;
  }
  EXPECT_EQ(shared, 0) << "blocks of different threads on one page";
  steps.Reach(kThreads + 1);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
}

// Generations of threads allocate, stamp and pass small blocks through a
// shared pool and end while blocks they took are still live elsewhere:
// their pages pass to no one and then to later threads, and frees of them
// go back to whichever thread owns them then. No block is handed out twice
// while live (a stamp overwritten shows it), the figures stay exact, and
// once all is freed a release pass leaves no page.
TEST(HeapThreadCacheTest, ThreadsEndingWhileTheirBlocksLiveOnAreNeverHandedABlockTwice) {
  PushedHeap heap;
  ASSERT_TRUE(heap.Pushed());
  HeapBlockManager& blocks = heap.Blocks();
  const uint32_t startCount = blocks.SmallPageAllocationCount();
  constexpr int kGenerations = 6;
  constexpr int kThreads = 4;
  constexpr int kRounds = 6000;
  constexpr int kPool = 512;
  std::atomic<uint64_t*> pool[kPool] = {};
  std::atomic<int> badStamps{0};
  std::atomic<uint64_t> allocations{0};
  auto check = [&badStamps](uint64_t* block) {
    const uint64_t stamp = block[0];
    const size_t words = static_cast<size_t>(stamp & 0xF);
    for (size_t i = 1; i < words; ++i) {
      if (block[i] != stamp) badStamps.fetch_add(1);
    }
  };
  for (int g = 0; g < kGenerations; ++g) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, g, t] {
        uint32_t seed = 4099u * static_cast<uint32_t>(g * kThreads + t + 1);
        uint64_t mine = 0;
        for (int i = 0; i < kRounds; ++i) {
          seed = seed * 1664525u + 1013904223u;
          const size_t words = 1 + (seed >> 28);  // 8..128 bytes
          auto* block = static_cast<uint64_t*>(heap.Alloc(words * 8));
          if (block == nullptr) continue;
          ++mine;
          const uint64_t stamp = (uint64_t(g * kThreads + t) << 48) | (uint64_t(i) << 8) | words;
          for (size_t w = 0; w < words; ++w) block[w] = stamp;
          if (uint64_t* old = pool[(seed >> 8) % kPool].exchange(block, std::memory_order_acq_rel)) {
            check(old);
            EngineHeapFree(old);
          }
        }
        allocations.fetch_add(mine);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (std::atomic<uint64_t*>& slot : pool) {
    if (uint64_t* left = slot.exchange(nullptr)) {
      check(left);
      EngineHeapFree(left);
    }
  }
  EXPECT_EQ(badStamps.load(), 0);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  EXPECT_EQ(blocks.SmallPageAllocationCount(), startCount + uint32_t(allocations.load()));
  // Frees that reach the heap (folded by the figures' read) run a release
  // pass, which takes this thread's cached blocks back and releases the
  // empty pages.
  const uint32_t left = blocks.ReleaseCountdown();
  for (uint32_t i = 0; i < left; ++i) EngineHeapFree(heap.Alloc(300));
  EXPECT_EQ(blocks.ReleaseCountdown(), HeapBlockManager::kSmallPageReleaseInterval);
  EXPECT_EQ(heap.SmallPages(), 0u);
}

// The most blocks a medium bin of blocks of usable bytes holds.
uint32_t MediumBinLimit(size_t usable) {
  const size_t limit = HeapThreadCache::kMediumBinBytes / usable;
  return static_cast<uint32_t>(std::clamp<size_t>(limit, 16, HeapThreadCache::kLimit));
}

// Under the heap's lock: the most blocks any cache of heap holds in the
// medium bin of blocks of usable bytes.
uint32_t FullestMediumBin(PushedHeap& heap, size_t usable) {
  const int bin = static_cast<int>((usable - HeapThreadCache::kMediumSmallest) / 8);
  uint32_t most = 0;
  for (HeapThreadCache* c = heap.Heap().ThreadCaches(); c != nullptr; c = c->next) {
    most = std::max(most, c->mediumCounts[bin]);
  }
  return most;
}

// A thread that takes one block of each of many medium sizes refills a bin
// for each: the refills stop at the cache's bytes, so its frees do not
// trim every bin under the lock from then on.
TEST(HeapThreadCacheTest, MediumRefillsOfManySizesStayWithinTheCachesBytes) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  std::vector<void*> live;
  // 96 sizes a bin apart from 1 KB: a whole refill of each would hold 3 MB.
  for (size_t size = 1024; size < 1024 + 96 * 16; size += 16) live.push_back(heap.Alloc(size));
  heap.Heap().Lock();
  size_t most = 0;
  for (HeapThreadCache* c = heap.Heap().ThreadCaches(); c != nullptr; c = c->next) {
    most = std::max(most, c->mediumBytes);
  }
  heap.Heap().Unlock();
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, HeapThreadCache::kMediumCacheBytes);
  for (void* p : live) EngineHeapFree(p);
}

// Medium blocks one thread (the owner) took and another freed. While the
// freeing thread's bin has room they stay there, like its own: it hands
// them out again, keeps them when the owner ends first, and gives them
// back merged when it flushes or ends. Once that bin is full, those of a
// live owner go back to it without the heap's lock (the heap is held
// locked while they are freed) and the freeing thread never hands them
// out; an owner that ends files them and gives them back merged. Freed,
// they count as free at once either way: bytes in use and the release
// countdown see them.
TEST(HeapThreadCacheTest, MediumBlocksFreedOnAnotherThreadGoBackToTheirOwner) {
  enum class Owner { kTakesAgain, kEnds, kGoneBeforeTheFree };
  enum class Freer { kTakesAgain, kFlushes, kEnds };
  const struct {
    const char* name;
    bool binFull;  // the freeing thread's bin is full before the frees
    Owner owner;
    Freer freer;
  } cases[] = {
      {"room: both take again", false, Owner::kTakesAgain, Freer::kTakesAgain},
      {"room: freer ends, owner takes again", false, Owner::kTakesAgain, Freer::kEnds},
      {"room: owner ends first, freer takes again", false, Owner::kEnds, Freer::kTakesAgain},
      {"room: owner ends first, freer flushes", false, Owner::kEnds, Freer::kFlushes},
      {"room: owner ends first, freer ends", false, Owner::kEnds, Freer::kEnds},
      {"room: owner gone before the frees", false, Owner::kGoneBeforeTheFree, Freer::kTakesAgain},
      {"full: both take again", true, Owner::kTakesAgain, Freer::kTakesAgain},
      {"full: owner ends after the frees", true, Owner::kEnds, Freer::kTakesAgain},
      {"full: owner ends, freer flushes", true, Owner::kEnds, Freer::kFlushes},
  };
  constexpr size_t kSizes[] = {129, 256, 1000, 1024, 4096};
  constexpr size_t kEach = 40;
  for (const auto& c : cases) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << size << " bytes");
      PushedHeap heap(kCachedMallocHeap);
      ASSERT_TRUE(heap.Pushed());
      if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
      HeapBlockManager& blocks = heap.Blocks();
      heap.Heap().Lock();
      const uint32_t freeBefore = blocks.FreeBlockCount();
      heap.Heap().Unlock();
      std::vector<void*> owned, again, otherTook, filler;
      std::vector<size_t> usable;
      owned.reserve(kEach);
      usable.reserve(kEach);
      again.reserve(2 * kEach);
      otherTook.reserve(kEach);
      // 1 owned, 2 other attached (its bin filled), 3 heap locked, 4 freed,
      // 5 checked, 6 owner took again (or ended), 7 other took (flushed,
      // ended), 8 done
      Steps steps;
      std::thread owner([&] {
        for (size_t i = 0; i < kEach; ++i) {
          owned.push_back(heap.Alloc(size));
          usable.push_back(heap.Heap().BlockSize(owned.back()));
        }
        steps.Reach(1);
        if (c.owner == Owner::kGoneBeforeTheFree) return;
        steps.WaitFor(5);
        if (c.owner == Owner::kEnds) return;
        // One request of each block's usable size finds it in the bin it
        // was filed in; beyond them the owner holds at most one refill.
        for (size_t u : usable) again.push_back(heap.Alloc(u));
        for (uint32_t i = 0; i < HeapThreadCache::kMediumRefill; ++i) again.push_back(heap.Alloc(size));
        steps.Reach(6);
        steps.WaitFor(8);
        for (void* p : again) EngineHeapFree(p);
      });
      steps.WaitFor(1);
      if (c.owner == Owner::kGoneBeforeTheFree) owner.join();
      std::thread other([&] {
        if (c.binFull) {
          // Its own blocks of the size fill its bin (whole refills: no
          // spare is left over to overfill it).
          for (uint32_t i = 0; i < MediumBinLimit(usable[0]); ++i) filler.push_back(heap.Alloc(size));
          for (void* p : filler) EngineHeapFree(p);
        }
        // The first free gives the thread its cache (under the lock).
        EngineHeapFree(owned[0]);
        steps.Reach(2);
        steps.WaitFor(3);
        for (size_t i = 1; i < kEach; ++i) EngineHeapFree(owned[i]);
        steps.Reach(4);
        steps.WaitFor(6);
        if (c.freer == Freer::kEnds) return;
        if (c.freer == Freer::kFlushes) {
          HeapThreadCache::FlushCallingThread();
        } else {
          for (size_t i = 0; i < kEach; ++i) otherTook.push_back(heap.Alloc(usable[i]));
        }
        steps.Reach(7);
        steps.WaitFor(8);
        for (void* p : otherTook) EngineHeapFree(p);
      });
      steps.WaitFor(2);
      ASSERT_TRUE(std::all_of(usable.begin(), usable.end(), [&](size_t u) { return u == usable[0]; }));
      const uint32_t countdown = blocks.ReleaseCountdown();
      heap.Heap().Lock();
      if (c.binFull) {
        EXPECT_EQ(FullestMediumBin(heap, usable[0]), MediumBinLimit(usable[0])) << "the bin was not filled";
      }
      steps.Reach(3);
      EXPECT_TRUE(steps.WaitFor(4, std::chrono::seconds(30))) << "the frees waited for the heap's lock";
      heap.Heap().Unlock();
      EXPECT_EQ(blocks.BytesInUse(), 0);
      const uint32_t freed = kEach - 1;
      EXPECT_EQ(blocks.ReleaseCountdown(), countdown > freed
                                               ? countdown - freed
                                               : countdown - freed + HeapBlockManager::kSmallPageReleaseInterval);
      steps.Reach(5);
      if (c.owner != Owner::kTakesAgain) {
        if (owner.joinable()) owner.join();
        if (c.binFull) {
          // The other thread still lives, its bin full of its own blocks
          // alone: none of the owner's came to it.
          heap.Heap().Lock();
          EXPECT_EQ(FullestMediumBin(heap, usable[0]), MediumBinLimit(usable[0]));
          heap.Heap().Unlock();
        }
        steps.Reach(6);
      }
      if (c.freer == Freer::kEnds) {
        other.join();
        steps.Reach(7);
      }
      steps.WaitFor(7);
      if (c.owner != Owner::kTakesAgain && c.freer != Freer::kTakesAgain) {
        // No cache holds any block: everything merged back.
        EXPECT_EQ(heap.CacheCount(), 0u);
        heap.Heap().Lock();
        EXPECT_EQ(blocks.FreeBlockCount(), freeBefore);
        heap.Heap().Unlock();
      }
      std::vector<void*> sortedOwned(owned.begin() + 1, owned.end());
      std::sort(sortedOwned.begin(), sortedOwned.end());
      std::sort(again.begin(), again.end());
      std::sort(otherTook.begin(), otherTook.end());
      size_t withOwner = 0, withOther = 0;
      for (void* p : sortedOwned) {
        withOwner += std::binary_search(again.begin(), again.end(), p) ? 1 : 0;
        withOther += std::binary_search(otherTook.begin(), otherTook.end(), p) ? 1 : 0;
      }
      const bool handedBack = c.binFull && c.owner != Owner::kGoneBeforeTheFree;
      EXPECT_EQ(withOwner, handedBack && c.owner == Owner::kTakesAgain ? sortedOwned.size() : 0u);
      // (Merged back, an ended owner's blocks may be cut again for anyone.)
      if (c.freer == Freer::kTakesAgain && !(handedBack && c.owner == Owner::kEnds)) {
        EXPECT_EQ(withOther, handedBack ? 0u : sortedOwned.size());
      }
      steps.Reach(8);
      if (owner.joinable()) owner.join();
      if (other.joinable()) other.join();
      EXPECT_EQ(blocks.BytesInUse(), 0);
      EXPECT_EQ(heap.CacheCount(), 0u);
      heap.Heap().Lock();
      EXPECT_EQ(blocks.FreeBlockCount(), freeBefore);
      heap.Heap().Unlock();
    }
  }
}

// A live owner that takes no more medium blocks does not keep those handed
// back to it past the countdown's next pass: they go back to the heap, so
// a thread that stops taking a size cannot hold memory nobody reuses.
TEST(HeapThreadCacheTest, TheCountdownsPassReturnsMediumBlocksHandedBackToAnOwnerThatTakesNoMore) {
  PushedHeap heap(kCachedMallocHeap);
  ASSERT_TRUE(heap.Pushed());
  if (!CachesOn(heap)) GTEST_SKIP() << "this build keeps no caches";
  HeapBlockManager& blocks = heap.Blocks();
  constexpr size_t kSize = 1024;
  constexpr size_t kEach = 40;
  std::vector<void*> owned, filler;
  // 1 owned, 2 freed on the other thread, 3 checked
  Steps steps;
  std::thread owner([&] {
    for (size_t i = 0; i < kEach; ++i) owned.push_back(heap.Alloc(kSize));
    steps.Reach(1);
    steps.WaitFor(3);
  });
  steps.WaitFor(1);
  std::thread other([&] {
    // Its bin full of its own blocks: the owner's go back to their owner.
    const size_t usable = heap.Heap().BlockSize(owned[0]);
    for (uint32_t i = 0; i < MediumBinLimit(usable); ++i) filler.push_back(heap.Alloc(kSize));
    for (void* p : filler) EngineHeapFree(p);
    for (void* p : owned) EngineHeapFree(p);
    steps.Reach(2);
    steps.WaitFor(3);
  });
  steps.WaitFor(2);
  // Frees reaching the heap run the countdown down to its pass.
  const uint32_t left = blocks.ReleaseCountdown();
  for (uint32_t i = 0; i < left; ++i) EngineHeapFree(heap.Alloc(300));
  EXPECT_EQ(blocks.ReleaseCountdown(), HeapBlockManager::kSmallPageReleaseInterval);
  for (uint32_t i = 1; i <= HeapBlockManager::kOwnerCount; ++i) {
    EXPECT_EQ(blocks.TakeRemoteMedium(i), nullptr) << "owner " << i << " still holds blocks handed back to it";
  }
  steps.Reach(3);
  owner.join();
  other.join();
  EXPECT_EQ(blocks.BytesInUse(), 0);
}

}  // namespace
