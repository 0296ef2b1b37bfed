// Heap registry: lookups by address, the per-thread heap stack, the default
// heap, full tables, the start-up count and the global operators around it.
#include "src/core/memory/heap_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/memory/heap.h"
#include "src/core/platform/thread_context.h"
#include "src/core/platform/virtual_memory.h"

namespace {

#if defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR
constexpr bool kSystemAllocator = true;
#else
constexpr bool kSystemAllocator = false;
#endif

// What FindHeap answers for a block of the default heap: sanitizer builds
// give those blocks from the C library, which no heap owns.
EngineHeap* DefaultBlockOwner() { return kSystemAllocator ? nullptr : GetHeapRegistry()->DefaultHeap(); }

TEST(HeapRegistryTest, DefaultHeapExistsWithItsFlags) {
  HeapRegistry* registry = GetHeapRegistry();
  ASSERT_NE(registry, nullptr);
  EngineHeap* heap = registry->DefaultHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->Flags(), kHeapFlagVirtualMemory | kHeapFlagEngineHeap | kHeapFlagDefault | kHeapFlagSmallPages);
  EXPECT_EQ(heap->Blocks().Flags(), heap->Flags() | kHeapFlagInner);
  EXPECT_GE(heap->TotalBytes(), size_t(0x40000000));
  // Later calls change nothing.
  EXPECT_EQ(CreateDefaultHeap(4096, nullptr, 0, 1), heap);
  EXPECT_EQ(registry->DefaultHeap(), heap);
}

TEST(HeapRegistryTest, FindHeapByAddress) {
  HeapRegistry* registry = GetHeapRegistry();
  EngineHeap own(1 << 20, nullptr, 0);
  own.Lock();
  void* ownBlock = own.AllocateBlock(16, 100, 0);
  own.Unlock();
  void* defaultBlock = EngineHeapAlloc(16, 100, 0);
  int onStack = 0;
  struct Case {
    const char* name;
    const void* pointer;
    EngineHeap* owner;
  } cases[] = {
      {"null", nullptr, nullptr},
      {"stack", &onStack, nullptr},
      {"default heap block", defaultBlock, DefaultBlockOwner()},
      {"own heap block", ownBlock, &own},
      {"static data", &registry, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(registry->FindHeap(c.pointer), c.owner) << c.name;
  EXPECT_EQ(EngineHeapFree(defaultBlock), registry->DefaultHeap());
  EXPECT_EQ(EngineHeapFree(ownBlock), &own);
}

TEST(HeapRegistryTest, HeapsAreListedAndUnlisted) {
  HeapRegistry* registry = GetHeapRegistry();
  int before = registry->HeapCount();
  int rangesBefore = registry->RangeCount();
  {
    EngineHeap heap(1 << 16, nullptr, 0);
    EXPECT_TRUE(heap.IsListed());
    EXPECT_EQ(registry->HeapCount(), before + 1);
    EXPECT_EQ(registry->RangeCount(), rangesBefore + 1);
    // An inner heap (0x10000) is not listed.
    EngineHeap inner(1 << 16, nullptr, kHeapFlagInner);
    EXPECT_FALSE(inner.IsListed());
    EXPECT_EQ(registry->HeapCount(), before + 1);
  }
  EXPECT_EQ(registry->HeapCount(), before);
  EXPECT_EQ(registry->RangeCount(), rangesBefore);
}

TEST(HeapRegistryTest, HeapStackServesOnlyItsThread) {
  HeapRegistry* registry = GetHeapRegistry();
  EngineHeap pushed(1024, nullptr, 0);  // the platform start-up's kind of heap
  ASSERT_TRUE(PushHeap(&pushed));
  EXPECT_EQ(registry->CurrentHeap(), &pushed);
  void* mine = EngineHeapAlloc(16, 64, 0);
  EXPECT_EQ(registry->FindHeap(mine), &pushed);
  EngineHeap* otherThreadHeap = nullptr;
  void* other = nullptr;
  std::thread([&] {
    otherThreadHeap = GetHeapRegistry()->CurrentHeap();
    other = EngineHeapAlloc(16, 64, 0);
  }).join();
  EXPECT_EQ(otherThreadHeap, registry->DefaultHeap());
  EXPECT_EQ(registry->FindHeap(other), DefaultBlockOwner());
  PopHeap();
  EXPECT_EQ(registry->CurrentHeap(), registry->DefaultHeap());
  void* after = EngineHeapAlloc(16, 64, 0);
  EXPECT_EQ(registry->FindHeap(after), DefaultBlockOwner());
  for (void* p : {mine, other, after}) EXPECT_NE(EngineHeapFree(p), nullptr);
}

TEST(HeapRegistryTest, HeapStackLimits) {
  ThreadContext& context = ThreadContext::Current();
  ASSERT_EQ(context.heapStackDepth, 0);
  PopHeap();  // empty: nothing happens
  EXPECT_EQ(context.heapStackDepth, 0);
  EngineHeap* heap = GetHeapRegistry()->DefaultHeap();
  EngineHeap other(1024, nullptr, 0);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(PushHeap(heap));
  EXPECT_FALSE(PushHeap(&other));  // the 65th is ignored
  EXPECT_EQ(context.heapStackDepth, 64);
  EXPECT_EQ(GetHeapRegistry()->CurrentHeap(), heap);
  for (int i = 0; i < 64; ++i) PopHeap();
  EXPECT_EQ(context.heapStackDepth, 0);
}

TEST(HeapRegistryTest, FullHeapListRefusesTheHeap) {
  HeapRegistry* registry = GetHeapRegistry();
  std::vector<std::unique_ptr<EngineHeap>> heaps;
  while (registry->HeapCount() < HeapRegistry::kMaxHeaps) {
    heaps.push_back(std::make_unique<EngineHeap>(4096, nullptr, 0));
    ASSERT_TRUE(heaps.back()->IsListed());
  }
  int ranges = registry->RangeCount();
  EngineHeap refused(4096, nullptr, 0);
  EXPECT_FALSE(refused.IsListed());
  EXPECT_EQ(registry->HeapCount(), HeapRegistry::kMaxHeaps);
  EXPECT_EQ(registry->RangeCount(), ranges);  // its regions were given back
  EXPECT_EQ(refused.Blocks().RegionCount(), 0u);
  refused.Lock();
  EXPECT_EQ(refused.AllocateBlock(16, 100, 0), nullptr);
  refused.Unlock();
  heaps.clear();
  EngineHeap accepted(4096, nullptr, 0);
  EXPECT_TRUE(accepted.IsListed());
}

TEST(HeapRegistryTest, FullRangeTableRefusesTheRegion) {
  HeapRegistry* registry = GetHeapRegistry();
  const size_t page = SystemPageSize();
  std::vector<std::unique_ptr<EngineHeap>> heaps;
  // A reservation between two regions keeps them from touching (touching
  // regions share one range).
  std::vector<void*> guards;
  bool refused = false;
  while (!refused) {
    heaps.push_back(std::make_unique<EngineHeap>(page, nullptr, kHeapFlagVirtualMemory | kHeapFlagNoGrowth));
    HeapBlockManager& blocks = heaps.back()->Blocks();
    while (blocks.RegionCount() < blocks.MaxRegionCount()) {
      guards.push_back(VirtualReserve(page));
      uint32_t count = blocks.RegionCount();
      if (!blocks.AddRegion(page, page)) {
        refused = true;
        EXPECT_EQ(blocks.RegionCount(), count);
        break;
      }
    }
    ASSERT_LT(heaps.size(), 100u);
  }
  EXPECT_EQ(registry->RangeCount(), HeapRegistry::kMaxRanges);
  // Lookups still work on a full table.
  heaps.front()->Lock();
  void* p = heaps.front()->AllocateBlock(16, 64, 0);
  heaps.front()->Unlock();
  EXPECT_EQ(registry->FindHeap(p), heaps.front().get());
  heaps.front()->Free(p);
  heaps.clear();
  for (void* guard : guards) VirtualRelease(guard, page);
  EXPECT_LT(registry->RangeCount(), 16);
}

// FindHeap reads the default heap's main range without the lock while the
// range moves between two places far apart (a larger region is added, then
// taken away). A reader must never pair the start of one with the end of the
// other: addresses between or beyond the two belong to nobody, addresses of
// the range that stays belong to the default heap, on every read.
TEST(HeapRegistryTest, TheDefaultHeapsMainRangeIsReadWholeWhileItMoves) {
  HeapRegistry registry;
  // Neither is dereferenced: the registry only hands them back.
  alignas(16) static unsigned char heapTag[16], setTag[16];
  auto* owner = reinterpret_cast<EngineHeap*>(heapTag);
  auto* set = reinterpret_cast<HeapRegionSet*>(setTag);
  registry.SetDefaultHeap(owner);
  constexpr uintptr_t kLowStart = 0x10000000, kLowEnd = 0x10100000;    // 1 MiB, stays
  constexpr uintptr_t kHighStart = 0x40000000, kHighEnd = 0x40400000;  // 4 MiB, comes and goes
  ASSERT_TRUE(registry.ReplaceRanges(set, owner, nullptr, 0, {kLowStart, kLowEnd}));
  struct Probe {
    uintptr_t address;
    bool owned;
  };
  const Probe probes[] = {{kLowStart + 0x800, true},
                          {kLowEnd + 0x100000, false},
                          {kHighEnd + 0x100000, false},
                          {kLowStart - 0x1000, false}};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> started{0};
  std::atomic<uint64_t> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      started.fetch_add(1);
      while (!stop.load(std::memory_order_relaxed)) {
        for (const Probe& probe : probes) {
          const bool owned = registry.FindHeap(reinterpret_cast<const void*>(probe.address)) == owner;
          if (owned != probe.owned) wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  while (started.load() < readers.size()) std::this_thread::yield();
  for (int i = 0; i < 200000; ++i) {
    ASSERT_TRUE(registry.ReplaceRanges(set, owner, nullptr, 0, {kHighStart, kHighEnd}));
    registry.RemoveRange(set, kHighStart, kHighEnd);
  }
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0u);
  registry.RemoveRange(set, kLowStart, kLowEnd);
  registry.SetDefaultHeap(nullptr);
}

TEST(HeapRegistryTest, IgnoredFreesLeaveBlocksAllocated) {
  EngineHeap heap(1 << 16, nullptr, kHeapFlagIgnoreFrees);
  heap.Lock();
  void* p = heap.AllocateBlock(16, 100, 0);
  heap.Unlock();
  int64_t inUse = heap.Blocks().BytesInUse();
  EXPECT_EQ(EngineHeapFree(p), &heap);
  EXPECT_EQ(heap.Blocks().BytesInUse(), inUse);
  EXPECT_GE(EngineHeapBlockSize(p), 100u);
}

TEST(HeapRegistryTest, StartUpNests) {
  HeapRegistry* registry = GetHeapRegistry();
  PlatformStartUp();
  EXPECT_EQ(GetHeapRegistry(), registry);
  PlatformShutDown();
  EXPECT_EQ(GetHeapRegistry(), registry);
  EXPECT_NE(registry->DefaultHeap(), nullptr);
}

// The checks below take the whole run-time down (or abort), so they run in a
// child process.

TEST(HeapRegistryDeathTest, FinalShutdownReleasesHeapsAndIgnoresLateFrees) {
  if (kSystemAllocator) GTEST_SKIP() << "global operators go to the C library in this build";
  EXPECT_EXIT(
      {
        int* fromHeap = new int(5);
        std::vector<int>* vector = new std::vector<int>(1000, 1);
        if (GetHeapRegistry()->FindHeap(fromHeap) == nullptr) std::_Exit(2);
        // The test framework's own objects die with the heaps: the child
        // leaves with _Exit, without running destructors.
        PlatformShutDown();
        if (GetHeapRegistry() != nullptr) std::_Exit(3);
        // Blocks of the released heaps: their frees are ignored.
        delete fromHeap;
        delete vector;
        // Without a registry the operators use the C library.
        int* late = new int(7);
        if (*late != 7) std::_Exit(4);
        delete late;
        // A new start-up without a default heap: still the C library.
        PlatformStartUp();
        int* early = new int(8);
        if (GetHeapRegistry()->FindHeap(early) != nullptr) std::_Exit(5);
        if (EngineHeapAlloc(16, 8, 0) != nullptr) std::_Exit(6);
        CreateDefaultHeap(1 << 24, nullptr, kHeapFlagVirtualMemory, 0);
        int* onHeap = new int(9);
        if (GetHeapRegistry()->FindHeap(onHeap) == nullptr) std::_Exit(7);
        delete early;  // in no heap: back to the C library
        delete onHeap;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HeapRegistryDeathTest, OperatorNewAbortsWhenTheHeapCannotServe) {
  if (kSystemAllocator) GTEST_SKIP() << "global operators go to the C library in this build";
  EXPECT_DEATH(
      {
        EngineHeap* small = new EngineHeap(8192, nullptr, kHeapFlagNoGrowth);
        PushHeap(small);
        char* block = new char[1 << 20];
        block[0] = 1;
      },
      "operator new: out of memory: 1048576 bytes");
}

}  // namespace
