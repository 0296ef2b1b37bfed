// Allocation entry points, the default oAllocator, per-thread tags and
// scopes, the global operators, and a multi-threaded stress.
#include "src/core/memory/allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/thread_context.h"

namespace {

EngineHeap* DefaultHeap() { return GetHeapRegistry()->DefaultHeap(); }

#if defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR
// Being a constant, it lets both heap tests compile in either build, and the one that does not
// apply skips itself at run time.
constexpr bool kDefaultHeapFromCLibrary = true;
#else
constexpr bool kDefaultHeapFromCLibrary = false;
#endif

// Arguments are alignment, then size. A request for 0 bytes still gets a block of its own, 16
// bytes long, so two of them differ in address.
TEST(AllocatorTest, EntryPointsOnTheDefaultHeap) {
  if (kDefaultHeapFromCLibrary) GTEST_SKIP() << "the default heap's blocks come from the C library in this build";
  void* zero = EngineHeapAlloc(16, 0, 0);
  void* zero2 = EngineHeapAlloc(16, 0, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_NE(zero, zero2);
  EXPECT_EQ(EngineHeapBlockSize(zero), 16u);
  // 128 and 129 straddle the limit for small pages; 40 is rounded up to the next multiple of 16,
  // which is 48.
  void* p128 = EngineHeapAlloc(16, 128, 0);
  void* p129 = EngineHeapAlloc(16, 129, 0);
  void* p40 = EngineHeapAlloc(16, 40, 0);
  EXPECT_TRUE(DefaultHeap()->Blocks().IsSmallPageElement(p128));
  EXPECT_FALSE(DefaultHeap()->Blocks().IsSmallPageElement(p129));
  EXPECT_EQ(EngineHeapBlockSize(p40), 48u);
  EXPECT_EQ(EngineHeapBlockSize(p128), 128u);
  EXPECT_GE(EngineHeapBlockSize(p129), 129u);
  for (void* p : {zero, zero2, p128, p129, p40}) EXPECT_EQ(EngineHeapFree(p), DefaultHeap());
}

// Sanitizer builds: the default heap's entry points hand out C-library
// blocks of exactly the size asked, which the sanitizer checks.
TEST(AllocatorTest, DefaultHeapBlocksAreExactCLibraryBlocksInSanitizerBuilds) {
  if (!kDefaultHeapFromCLibrary) GTEST_SKIP() << "the default heap keeps its own regions in this build";
  char* p = static_cast<char*>(EngineHeapAlloc(16, 40, 0));
  ASSERT_NE(p, nullptr);
  // The registry does not know a C-library block, yet EngineHeapFree below still reports the
  // default heap for it.
  EXPECT_EQ(GetHeapRegistry()->FindHeap(p), nullptr);
  EXPECT_EQ(EngineHeapBlockSize(p), 40u);
  for (int i = 0; i < 40; ++i) p[i] = static_cast<char>(i);
  EXPECT_EQ(EngineHeapTryResize(p, 16, 41, 0), nullptr);  // never grows in place
  // Shrinking keeps the address, and the bytes past 8 must survive: the loop after the realloc
  // still expects the first 40 to be intact.
  EXPECT_EQ(EngineHeapTryResize(p, 16, 8, 0), p);
  char* q = static_cast<char*>(EngineHeapRealloc(p, 16, 100, 0));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(EngineHeapBlockSize(q), 100u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], static_cast<char>(i));
  void* aligned = EngineHeapAlloc(256, 10, 0);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  EXPECT_EQ(EngineHeapFree(q), DefaultHeap());
  EXPECT_EQ(EngineHeapFree(aligned), DefaultHeap());
  EXPECT_EQ(EngineHeapFree(q), nullptr);  // a second free is not the heap's
#if defined(__SANITIZE_ADDRESS__)
  // Index 24 is one past the end of a 24-byte block; were the size rounded up to 32, the write
  // would go unnoticed. The death test runs it in a child process, so the abort does not end this
  // one.
  EXPECT_DEATH(
      {
        char* block = static_cast<char*>(EngineHeapAlloc(16, 24, 0));
        block[24] = 1;
      },
      "heap-buffer-overflow");
#endif
}

// Addresses the heap never handed out are answered with null or 0, and the last check shows the
// variable was not written to.
TEST(AllocatorTest, NullAndForeignPointers) {
  int onStack = 0;
  EXPECT_EQ(EngineHeapFree(nullptr), nullptr);
  EXPECT_EQ(EngineHeapFree(&onStack), nullptr);
  EXPECT_EQ(EngineHeapBlockSize(nullptr), 0u);
  EXPECT_EQ(EngineHeapBlockSize(&onStack), 0u);
  EXPECT_EQ(EngineHeapRealloc(&onStack, 16, 100, 0), nullptr);
  EXPECT_EQ(EngineHeapTryResize(&onStack, 16, 100, 0), nullptr);
  EXPECT_EQ(onStack, 0);
}

TEST(AllocatorTest, EngineReallocKeepsTheFirstBytes) {
  auto* p = static_cast<unsigned char*>(EngineAlloc(40));
  for (int i = 0; i < 40; ++i) p[i] = static_cast<unsigned char>(i);
  auto* q = static_cast<unsigned char*>(EngineRealloc(p, 40, 20));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q[i], i);
  // The caller supplies the old size, which is 20 after the cut, so only those bytes are expected
  // to carry over.
  auto* r = static_cast<unsigned char*>(EngineRealloc(q, 20, 5000));
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r[i], i);
  EngineFree(r, 5000);
  void* fresh = EngineRealloc(nullptr, 0, 64);
  EXPECT_GE(EngineHeapBlockSize(fresh), 64u);
  EngineFree(fresh, 64);
}

TEST(AllocatorTest, DefaultAllocatorForwardsToTheHeap) {
  oAllocator* allocator = DefaultAllocator();
  ASSERT_NE(allocator, nullptr);
  EXPECT_EQ(DefaultAllocator(), allocator);
  int onStack = 0;
  void* a = allocator->Alloc(300);
  void* b = allocator->AllocAligned(128, 300);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
  EXPECT_TRUE(allocator->Owns(a));
  EXPECT_FALSE(allocator->Owns(&onStack));
  EXPECT_FALSE(allocator->Owns(nullptr));
  // Null cannot be resized in place, but Realloc treats it as a plain allocation.
  EXPECT_EQ(allocator->TryResize(nullptr, 100), nullptr);
  void* c = allocator->Realloc(nullptr, 100);
  EXPECT_GE(EngineHeapBlockSize(c), 100u);
  std::memset(a, 0x33, 300);
  void* grown = allocator->Realloc(a, 10000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(grown)[299], 0x33);
  allocator->Free(grown);
  allocator->Free(b);
  allocator->Free(c);
}

TEST(AllocatorTest, AllocationTagStack) {
  ThreadContext& context = ThreadContext::Current();
  PopAllocationTag();  // empty: nothing happens
  EXPECT_EQ(context.tagStackDepth, 0);
  // The stack holds 64 tags and drops pushes beyond that: of 0 to 69, the last six are lost and 63
  // stays on top.
  for (int i = 0; i < 70; ++i) PushAllocationTag(i);
  EXPECT_EQ(context.tagStackDepth, 64);
  EXPECT_EQ(context.tagStack[63], 63);
  // Six pops more than there are entries; the depth must stop at 0, since the context belongs to
  // the thread and outlives this test.
  for (int i = 0; i < 70; ++i) PopAllocationTag();
  EXPECT_EQ(context.tagStackDepth, 0);
}

TEST(AllocatorTest, AllocationScopes) {
  // Nothing advances the scope value: begin answers 0, end the negated
  // argument; threads without a registry slot get 0.
  if (ThreadContext::CurrentIndex() >= 0 && ThreadContext::CurrentIndex() < 32) {
    EXPECT_EQ(AllocationScopeBegin(), 0u);
    EXPECT_EQ(AllocationScopeBegin(), 0u);
    EXPECT_EQ(AllocationScopeEnd(5), uint32_t(-5));
    EXPECT_EQ(AllocationScopeEnd(0), 0u);
  }
  // A fresh std::thread has no slot, which the index -1 confirms before the zero answers are
  // checked.
  std::thread([] {
    ASSERT_EQ(ThreadContext::CurrentIndex(), -1);
    EXPECT_EQ(AllocationScopeBegin(), 0u);
    EXPECT_EQ(AllocationScopeEnd(5), 0u);
  }).join();
}

TEST(AllocatorTest, GlobalOperatorsUseTheDefaultHeap) {
#if defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR
  GTEST_SKIP() << "global operators go to the C library in this build";
#endif
  // An alignment of 64 exceeds what plain operator new usually promises, so new and delete then
  // pick their align_val_t overloads for this type.
  struct alignas(64) Wide {
    char bytes[200];
  };
  int* single = new int(3);
  Wide* wide = new Wide();
  char* array = new char[5000];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(single) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  for (void* p : {static_cast<void*>(single), static_cast<void*>(wide), static_cast<void*>(array)}) {
    EXPECT_EQ(GetHeapRegistry()->FindHeap(p), DefaultHeap());
  }
  void* nothrow = ::operator new(100, std::nothrow);
  EXPECT_EQ(GetHeapRegistry()->FindHeap(nothrow), DefaultHeap());
  ::operator delete(nothrow, std::nothrow);
  delete single;
  delete wide;
  delete[] array;
}

// Workers allocate, fill, verify and free blocks from two entry points at once; a changed pattern
// byte means a block's memory was disturbed while in use. Failures go to an atomic counter, read
// after the join.
TEST(AllocatorTest, ThreadsAllocateAndFreeConcurrently) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> failures{0};
  // Blocks handed from each thread to the next, freed there. The low bit of
  // a handed pointer tells which allocator it came from.
  std::vector<std::atomic<uintptr_t>> handoff(kThreads);
  for (auto& slot : handoff) slot.store(0);
  // The tag bit has to come off before the address is freed; it can be borrowed because block
  // addresses are even.
  auto release = [](uintptr_t tagged) {
    void* p = reinterpret_cast<void*>(tagged & ~uintptr_t(1));
    if (tagged & 1) {
      EngineHeapFree(p);
    } else {
      ::operator delete(p);
    }
  };
  auto worker = [&](int id) {
    uint32_t seed = 77u + static_cast<uint32_t>(id);
    std::vector<std::pair<uintptr_t, size_t>> live;
    for (int i = 0; i < kRounds; ++i) {
      seed = seed * 1664525u + 1013904223u;
      if (live.size() < 64 && (seed & 1)) {
        // The size comes from the upper bits, at most 199 or 19999 depending on bit 4, and may be
        // 0; such a block is still tracked and freed.
        size_t size = (seed >> 8) % ((seed & 0x10) ? 20000 : 200);
        bool engine = (seed & 2) != 0;
        void* p = engine ? EngineHeapAlloc(16, size, 0) : ::operator new(size);
        if (p == nullptr) {
          failures.fetch_add(1);
          continue;
        }
        // The fill is 1 to 8 by thread, never 0, so another worker's bytes or cleared memory show
        // as a mismatch.
        std::memset(p, id + 1, size);
        live.push_back({reinterpret_cast<uintptr_t>(p) | (engine ? 1 : 0), size});
      } else if (!live.empty()) {
        auto [tagged, size] = live.back();
        live.pop_back();
        auto* p = reinterpret_cast<unsigned char*>(tagged & ~uintptr_t(1));
        // A step of 17 samples large blocks cheaply and shifts by one byte within successive
        // 16-byte units.
        for (size_t k = 0; k < size; k += 17) {
          if (p[k] != id + 1) failures.fetch_add(1);
        }
        if (seed & 4) {
          release(tagged);
        } else {
          // Give it to the next thread, free whatever it left us.
          uintptr_t old = handoff[(id + 1) % kThreads].exchange(tagged);
          if (old != 0) release(old);
        }
      }
    }
    for (auto& [tagged, size] : live) release(tagged);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();
  // This has to wait for the join: the slots then hold the last parked blocks, and this thread
  // frees memory the workers allocated.
  for (auto& slot : handoff) {
    uintptr_t left = slot.exchange(0);
    if (left != 0) release(left);
  }
  EXPECT_EQ(failures.load(), 0);
  // Depth 1 after one Lock shows the workers left no lock count behind.
  EngineHeap* heap = DefaultHeap();
  heap->Lock();
  EXPECT_EQ(heap->LockDepth(), 1);
  heap->Unlock();
}

}  // namespace
