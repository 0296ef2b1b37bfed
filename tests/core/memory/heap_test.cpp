// Engine heap: block layout, free lists, small pages, resizing, regions and
// page release, on heaps of the test's own (not the default heap).
#include "src/core/memory/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/virtual_memory.h"

namespace {

constexpr size_t kWordBytes = sizeof(uintptr_t);
constexpr size_t kHeaderBytes = 2 * kWordBytes;  // 16 on a 64-bit build (8 with 32-bit words)

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uintptr_t WordBefore(const void* p) { return reinterpret_cast<const uintptr_t*>(p)[-1]; }

// A heap of the test's own; its operations run under its lock as the entry
// points do.
class TestHeap {
 public:
  TestHeap(size_t size, uint32_t flags) : heap_(std::make_unique<EngineHeap>(size, nullptr, flags)) {}
  void* Alloc(size_t size, uint32_t alignment = 16, uint32_t flags = 0) {
    heap_->Lock();
    void* p = heap_->AllocateBlock(alignment, size, flags);
    heap_->Unlock();
    return p;
  }
  void Free(void* p) { heap_->Free(p); }
  HeapBlockManager& Blocks() { return heap_->Blocks(); }
  EngineHeap& Heap() { return *heap_; }
  size_t Size(const void* p) { return heap_->BlockSize(p); }

 private:
  std::unique_ptr<EngineHeap> heap_;
};

constexpr uint32_t kMallocHeap = 0;
constexpr uint32_t kVirtualHeap = kHeapFlagVirtualMemory;
constexpr uint32_t kSmallPageHeap = kHeapFlagVirtualMemory | kHeapFlagSmallPages;
constexpr uint32_t kDecommitHeap = kHeapFlagVirtualMemory | kHeapFlagDecommitOnFree;

TEST(HeapSizeClassTest, ThresholdsAndClasses) {
  const uint32_t expected[28] = {16,    32,    48,    64,    96,    128,    192,    256,   384,   512,
                                 768,   1024,  1536,  2048,  3072,  4096,   6144,   8192,  12288, 16384,
                                 24576, 32768, 49152, 65536, 98304, 131072, 196608, 262144};
  for (int i = 0; i < 28; ++i) EXPECT_EQ(HeapBlockManager::ClassThreshold(i), expected[i]) << i;
  struct Case {
    size_t size;
    int cls;
  } cases[] = {{0, 0},   {15, 0},  {16, 1},  {31, 1},  {32, 2},      {47, 2},      {48, 3},      {100, 5},
               {128, 6}, {129, 6}, {191, 6}, {192, 7}, {262143, 27}, {262144, 28}, {1 << 30, 28}};
  for (const Case& c : cases) EXPECT_EQ(HeapBlockManager::SizeClassOf(c.size), c.cls) << c.size;
}

// The band of a free block must be exactly floor(offset / width), capped at
// the last band: the reciprocal may undershoot, and a band off by one files a
// block on a list the fit search and the unlink do not agree on.
TEST(HeapBandDividerTest, MatchesDivisionAtEveryBandEdge) {
  constexpr int kBands = HeapBlockManager::kBandCount;
  const uintptr_t widths[] = {1,
                              3,
                              7,
                              4096,
                              65535,
                              65537,
                              (static_cast<uintptr_t>(1) << 20) / kBands,
                              (static_cast<uintptr_t>(1) << 32) + 1,
                              (static_cast<uintptr_t>(1) << 46) / kBands - 1,
                              (static_cast<uintptr_t>(1) << 59) + 12345};
  for (uintptr_t width : widths) {
    HeapBandDivider divider;
    divider.SetWidth(width, kBands);
    for (uintptr_t band = 0; band <= kBands + 1; ++band) {
      const uintptr_t edge = band * width;
      for (uintptr_t offset : {edge - 1, edge, edge + 1, edge + width / 2}) {
        if (band == 0 && offset > edge + width) continue;  // edge - 1 wrapped below zero
        const uintptr_t quotient = offset / width;
        const int expected = quotient > kBands - 1 ? kBands - 1 : static_cast<int>(quotient);
        EXPECT_EQ(divider.Band(offset), expected) << "width " << width << " offset " << offset;
      }
    }
  }
  HeapBandDivider none;
  none.SetWidth(0, kBands);
  EXPECT_EQ(none.Band(0), 0);
  EXPECT_EQ(none.Band(~static_cast<uintptr_t>(0)), 0);
}

TEST(HeapTest, ZeroSizeRequestsGiveDistinctBlocks) {
  for (uint32_t flags : {kMallocHeap, kSmallPageHeap}) {
    TestHeap heap(1 << 20, flags);
    void* a = heap.Alloc(0);
    void* b = heap.Alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Addr(a) % 16, 0u);
    // A small-page element of 16 bytes, or the smallest payload a block can
    // hold: two words (16 bytes on a 64-bit build).
    EXPECT_EQ(heap.Size(a), 16u) << flags;
    heap.Free(a);
    heap.Free(b);
  }
}

TEST(HeapTest, SmallPagesServeUpTo128Bytes) {
  TestHeap heap(1 << 22, kSmallPageHeap);
  void* p128 = heap.Alloc(128);
  void* p129 = heap.Alloc(129);
  void* p40 = heap.Alloc(40);
  void* aligned = heap.Alloc(64, 32);  // alignment above 16: ordinary block
  EXPECT_TRUE(heap.Blocks().IsSmallPageElement(p128));
  EXPECT_FALSE(heap.Blocks().IsSmallPageElement(p129));
  EXPECT_TRUE(heap.Blocks().IsSmallPageElement(p40));
  EXPECT_FALSE(heap.Blocks().IsSmallPageElement(aligned));
  EXPECT_EQ(heap.Size(p128), 128u);
  EXPECT_EQ(heap.Size(p40), 48u);
  EXPECT_GE(heap.Size(p129), 129u);
  EXPECT_EQ(heap.Blocks().SmallPageCount(7), 1u);
  EXPECT_EQ(heap.Blocks().SmallPageCount(2), 1u);
  EXPECT_EQ(heap.Blocks().SmallPageAllocationCount(), 2u);
  // The page of an element is found by clearing the low 16 bits: its page
  // header (64 bytes on a 64-bit build) sits at that address and the
  // elements follow it, so the first element of a fresh page is 64 bytes in.
  const uintptr_t page = Addr(p40) & ~uintptr_t(0xFFFF);
  EXPECT_EQ(Addr(p40) - page, 64u);
  void* next40 = heap.Alloc(33);  // same class: the next element of the page
  EXPECT_EQ(Addr(next40), Addr(p40) + 48);
  heap.Free(next40);
  for (void* p : {p128, p129, p40, aligned}) heap.Free(p);
}

TEST(HeapTest, SmallPageElementsFillAPageInAddressOrder) {
  TestHeap heap(1 << 22, kSmallPageHeap);
  // Page header and usable bytes: 65,536 - 16 (block header) = 65,520-byte
  // page block, 48-byte page header on a 64-bit build, 65,472 usable bytes.
  const uint32_t capacity16 = 65472 / 16;
  const uint32_t capacity128 = 65472 / 128;
  EXPECT_EQ(capacity16, 4092u);
  EXPECT_EQ(capacity128, 511u);
  std::vector<void*> blocks;
  for (uint32_t i = 0; i < capacity128; ++i) blocks.push_back(heap.Alloc(128));
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(Addr(blocks[i]), Addr(blocks[i - 1]) + 128);
  EXPECT_EQ(heap.Blocks().SmallPageCount(7), 1u);
  EXPECT_EQ(Addr(blocks[0]) & ~uintptr_t(0xFFFF), Addr(blocks.back()) & ~uintptr_t(0xFFFF));
  void* next = heap.Alloc(128);
  EXPECT_EQ(heap.Blocks().SmallPageCount(7), 2u);
  heap.Free(next);
  for (void* p : blocks) heap.Free(p);
}

TEST(HeapTest, EmptySmallPageStaysUntilReleasePass) {
  TestHeap heap(1 << 22, kSmallPageHeap);
  HeapBlockManager& blocks = heap.Blocks();
  void* element = heap.Alloc(40);
  ASSERT_EQ(blocks.SmallPageCount(2), 1u);
  EXPECT_EQ(blocks.ReleaseCountdown(), 1000u);
  heap.Free(element);
  EXPECT_EQ(blocks.SmallPageCount(2), 1u);
  EXPECT_EQ(blocks.ReleaseCountdown(), 999u);
  // 998 more frees leave the countdown at 1 and the page in place.
  for (int i = 0; i < 998; ++i) heap.Free(heap.Alloc(300));
  EXPECT_EQ(blocks.ReleaseCountdown(), 1u);
  EXPECT_EQ(blocks.SmallPageCount(2), 1u);
  heap.Free(heap.Alloc(300));
  EXPECT_EQ(blocks.SmallPageCount(2), 0u);
  EXPECT_EQ(blocks.ReleaseCountdown(), 1000u);
  // The page's 64 KB block went back to the free lists: a 60 KB request fits
  // without the heap growing.
  size_t total = heap.Heap().TotalBytes();
  void* big = heap.Alloc(60000);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(heap.Heap().TotalBytes(), total);
  heap.Free(big);
}

TEST(HeapTest, AlignedRequestSplitsLargeFrontGap) {
  // For every start offset of the free block, a 64-aligned payload either
  // keeps a gap of up to 56 bytes inside its block (the distance stored before
  // the payload) or splits the front off as a free block and starts its
  // block one header (16 bytes on a 64-bit build) before the payload.
  for (size_t filler = 16; filler <= 112; filler += 8) {
    TestHeap heap(1 << 20, kMallocHeap);
    void* first = heap.Alloc(filler);
    uintptr_t freeStart = Addr(first) + heap.Size(first);  // header of the next block
    uint32_t freeBefore = heap.Blocks().FreeBlockCount();
    void* p = heap.Alloc(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % 64, 0u);
    uintptr_t gap = Addr(p) - freeStart;
    if (gap > 56) {
      EXPECT_EQ(heap.Blocks().FreeBlockCount(), freeBefore + 1) << filler;
      EXPECT_EQ(WordBefore(p) & 1, 0u) << filler;  // header right before the payload
    } else if (gap == kHeaderBytes) {
      EXPECT_EQ(WordBefore(p) & 1, 0u) << filler;
    } else {
      EXPECT_EQ(WordBefore(p), gap | 1) << filler;
      EXPECT_EQ(heap.Blocks().FreeBlockCount(), freeBefore) << filler;
    }
    heap.Free(p);
    heap.Free(first);
    EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
  }
}

// A block is split only when at least 40 bytes would be left over behind
// the payload (enough for a free block's four words and some room): with
// exactly 40 spare bytes the tail becomes a free block, with exactly 32 it
// stays inside the allocated block. Placement and in-place shrinking follow
// the same rule.
TEST(HeapTest, ASpareTailIsSplitOffFromFortyBytes) {
  struct Case {
    size_t spare;
    bool split;
  };
  const Case cases[] = {{32, false}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spare);
    {
      // Placement: a free block of known size between two blocks in use.
      TestHeap heap(1 << 20, kMallocHeap);
      void* before = heap.Alloc(64);
      void* hole = heap.Alloc(200);
      void* after = heap.Alloc(64);
      const size_t usable = heap.Size(hole);
      heap.Free(hole);
      const uint32_t freeBefore = heap.Blocks().FreeBlockCount();
      void* p = heap.Alloc(usable - c.spare);
      ASSERT_EQ(p, hole) << "the freed block is the first fit";
      EXPECT_EQ(heap.Size(p), c.split ? usable - c.spare : usable);
      EXPECT_EQ(heap.Blocks().FreeBlockCount(), c.split ? freeBefore : freeBefore - 1);
      for (void* q : {before, p, after}) heap.Free(q);
    }
    {
      // Shrinking in place, with a block in use behind it.
      TestHeap heap(1 << 20, kMallocHeap);
      void* block = heap.Alloc(200);
      void* after = heap.Alloc(64);
      const size_t usable = heap.Size(block);
      const uint32_t freeBefore = heap.Blocks().FreeBlockCount();
      heap.Heap().Lock();
      EXPECT_EQ(heap.Heap().Resize(block, 16, usable - c.spare, false, 0), block);
      heap.Heap().Unlock();
      EXPECT_EQ(heap.Size(block), c.split ? usable - c.spare : usable);
      EXPECT_EQ(heap.Blocks().FreeBlockCount(), c.split ? freeBefore + 1 : freeBefore);
      heap.Free(block);
      heap.Free(after);
    }
  }
}

TEST(HeapTest, FreeingMergesNeighbours) {
  struct Case {
    const char* name;
    int order[3];
    int count;
  } cases[] = {
      {"a then b", {0, 1, -1}, 2},
      {"b then a", {1, 0, -1}, 2},
      {"a, c, then b between them", {0, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    TestHeap heap(1 << 20, kMallocHeap);
    void* blocks[3] = {heap.Alloc(200), heap.Alloc(200), heap.Alloc(200)};
    void* guard = heap.Alloc(200);
    uint32_t freeBefore = heap.Blocks().FreeBlockCount();
    for (int i = 0; i < c.count; ++i) heap.Free(blocks[c.order[i]]);
    // One merged block: the count of free blocks rises by one...
    EXPECT_EQ(heap.Blocks().FreeBlockCount(), freeBefore + 1) << c.name;
    // ... and a request for the merged size is served at the first address.
    size_t merged = (Addr(blocks[c.count - 1 == 1 ? 1 : 2]) - Addr(blocks[0])) + 200;
    void* again = heap.Alloc(merged);
    EXPECT_EQ(again, blocks[0]) << c.name;
    heap.Free(again);
    heap.Free(guard);
    if (c.count == 2) heap.Free(blocks[2]);
  }
}

TEST(HeapTest, ResizeInPlaceAndMoving) {
  TestHeap heap(1 << 20, kMallocHeap);
  char* p = static_cast<char*>(EngineHeapAlloc(16, 8, 0));  // default heap is not this one
  EngineHeapFree(p);
  heap.Heap().Lock();
  char* a = static_cast<char*>(heap.Heap().AllocateBlock(16, 100, 0));
  heap.Heap().Unlock();
  std::memset(a, 0x5A, 100);
  // Last block before free space: grows in place.
  EXPECT_EQ(EngineHeapTryResize(a, 16, 5000, 0), a);
  EXPECT_GE(EngineHeapBlockSize(a), 5000u);
  EXPECT_EQ(a[99], 0x5A);
  // Shrinks in place, the tail going back to the free space.
  EXPECT_EQ(EngineHeapTryResize(a, 16, 64, 0), a);
  EXPECT_LT(EngineHeapBlockSize(a), 64u + 40u);
  // With an allocated successor it cannot grow: null, block unchanged.
  heap.Heap().Lock();
  char* b = static_cast<char*>(heap.Heap().AllocateBlock(16, 100, 0));
  heap.Heap().Unlock();
  size_t before = EngineHeapBlockSize(a);
  EXPECT_EQ(EngineHeapTryResize(a, 16, 5000, 0), nullptr);
  EXPECT_EQ(EngineHeapBlockSize(a), before);
  // Realloc moves the data and frees the old block.
  uint32_t freeBefore = heap.Blocks().FreeBlockCount();
  char* moved = static_cast<char*>(EngineHeapRealloc(a, 16, 5000, 0));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(moved[i], 0x5A);
  EXPECT_EQ(heap.Blocks().FreeBlockCount(), freeBefore + 1);  // the old block
  EXPECT_EQ(EngineHeapFree(moved), &heap.Heap());
  EXPECT_EQ(EngineHeapFree(b), &heap.Heap());
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
}

TEST(HeapTest, ResizeOfSmallPageElement) {
  TestHeap heap(1 << 22, kSmallPageHeap);
  char* p = static_cast<char*>(heap.Alloc(40));
  std::memset(p, 7, 40);
  uint32_t count = heap.Blocks().AllocationCount();
  heap.Heap().Lock();
  EXPECT_EQ(heap.Heap().Resize(p, 16, 48, false, 0), p);  // fits the 48-byte element
  EXPECT_EQ(heap.Blocks().AllocationCount(), count + 1);
  EXPECT_EQ(heap.Heap().Resize(p, 16, 49, false, 0), nullptr);
  char* moved = static_cast<char*>(heap.Heap().Resize(p, 16, 300, true, 0));
  heap.Heap().Unlock();
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(heap.Blocks().IsSmallPageElement(moved));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(moved[i], 7);
  heap.Free(moved);
}

TEST(HeapTest, StatisticsCountBytesAndAllocations) {
  TestHeap heap(1 << 22, kSmallPageHeap);
  HeapBlockManager& blocks = heap.Blocks();
  heap.Free(heap.Alloc(20));  // makes the 32-byte page (a bookkeeping block)
  EXPECT_EQ(blocks.BytesInUse(), 0);
  uint32_t count = blocks.AllocationCount();
  uint32_t smallCount = blocks.SmallPageAllocationCount();
  void* small = heap.Alloc(20);  // 32-byte element
  EXPECT_EQ(blocks.BytesInUse(), 32);
  void* big = heap.Alloc(1000);
  int64_t withBig = blocks.BytesInUse();
  EXPECT_GE(withBig, 32 + 1000 + int64_t(kHeaderBytes));
  EXPECT_EQ(blocks.AllocationCount(), count + 2);
  EXPECT_EQ(heap.Heap().AllocationCount(), count + 2);
  EXPECT_EQ(heap.Heap().SmallPageAllocationCount(), smallCount + 1);
  heap.Free(big);
  heap.Free(small);
  EXPECT_EQ(blocks.BytesInUse(), 0);
  EXPECT_EQ(blocks.PeakBytesInUse(), uint64_t(withBig));
  EXPECT_EQ(blocks.InternalDepth(), 0u);
}

TEST(HeapTest, MallocHeapGrowsByRegions) {
  TestHeap heap(4096, kMallocHeap);
  EXPECT_EQ(heap.Blocks().RegionCount(), 1u);
  size_t first = heap.Heap().TotalBytes();
  void* big = heap.Alloc(100000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(heap.Blocks().RegionCount(), 2u);
  EXPECT_GE(heap.Heap().TotalBytes(), first + 0x1000000);
  EXPECT_TRUE(heap.Heap().ContainsAddress(big));
  EXPECT_EQ(GetHeapRegistry()->FindHeap(big), &heap.Heap());
  heap.Free(big);
}

// A request beyond the 16 MiB growth size gets a region of its own, which
// holds it even when adding the region widens the small-page map (whose
// new block the heap takes from that region): after the heap has grown by
// several regions, as a long run's heap has, every such request fits in the
// one region it adds.
TEST(HeapTest, ARequestBeyondTheGrowthSizeFitsInTheOneRegionItAdds) {
  for (uint32_t flags : {kMallocHeap, kVirtualHeap, kMallocHeap | kHeapFlagSmallPages,
                         kVirtualHeap | kHeapFlagSmallPages | kHeapFlagDefault}) {
    SCOPED_TRACE(flags);
    TestHeap heap(64 << 20, flags);
    std::vector<void*> blocks;
    uint32_t seed = 7;
    while (heap.Blocks().RegionCount() < 12) {
      seed = seed * 1103515245u + 12345u;
      const size_t size = (seed >> 8) % 4 == 0 ? 4096 + (seed >> 4) % 600000 : 16 + (seed >> 12) % 2000;
      void* p = heap.Alloc(size);
      ASSERT_NE(p, nullptr);
      blocks.push_back(p);
    }
    for (size_t size : {size_t{0x1000001}, size_t{27787264}, size_t{0x2345678}, size_t{0x3FFFFFF}}) {
      const uint32_t regions = heap.Blocks().RegionCount();
      void* big = heap.Alloc(size);
      ASSERT_NE(big, nullptr) << size << " bytes with " << regions << " regions";
      EXPECT_LE(heap.Blocks().RegionCount(), regions + 1);
      static_cast<char*>(big)[0] = 1;
      static_cast<char*>(big)[size - 1] = 1;
      blocks.push_back(big);
    }
    for (void* p : blocks) heap.Free(p);
  }
}

TEST(HeapTest, RegionTableLivesAtTheEndOfTheFirstRegion) {
  // 64 entries of {start, end} (1,024 bytes on a 64-bit build); a
  // virtual-memory heap rounds the table up to a committed page, which holds
  // page / 16 entries (256 with 4 KB pages on a 64-bit build).
  struct Case {
    uint32_t flags;
    uint32_t maxRegions;
  } cases[] = {{kMallocHeap, 64}, {kVirtualHeap, static_cast<uint32_t>(SystemPageSize() / sizeof(HeapRegion))}};
  for (const Case& c : cases) {
    TestHeap heap(1 << 20, c.flags);
    HeapBlockManager& blocks = heap.Blocks();
    ASSERT_EQ(blocks.RegionCount(), 1u);
    EXPECT_EQ(blocks.MaxRegionCount(), c.maxRegions) << c.flags;
    EXPECT_EQ(Addr(blocks.Regions()), blocks.Regions()[0].end) << c.flags;
    EXPECT_GE(blocks.TotalBytes(), size_t(1) << 20);
    EXPECT_EQ(blocks.TopAddress(), blocks.Regions()[0].end);
  }
}

TEST(HeapTest, NoGrowthHeapFailsWhenFull) {
  for (uint32_t flags : {kHeapFlagNoGrowth, kHeapFlagSingleRegion}) {
    TestHeap heap(8192, flags);
    EXPECT_EQ(heap.Alloc(100000), nullptr);
    EXPECT_EQ(heap.Blocks().RegionCount(), 1u);
    void* p = heap.Alloc(1000);
    EXPECT_NE(p, nullptr);
    heap.Free(p);
  }
}

TEST(HeapTest, GivenRegionMemoryIsUsedAndNotReleased) {
  alignas(16) static unsigned char memory[32768];
  {
    EngineHeap heap(sizeof(memory), memory, kHeapFlagNoGrowth);
    heap.Lock();
    void* p = heap.AllocateBlock(16, 1000, 0);
    heap.Unlock();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(Addr(p), Addr(memory));
    EXPECT_LT(Addr(p), Addr(memory) + sizeof(memory));
    EXPECT_EQ(GetHeapRegistry()->FindHeap(p), &heap);
    heap.Free(p);
  }
  memory[0] = 1;  // still ours
  EXPECT_EQ(GetHeapRegistry()->FindHeap(memory), nullptr);
}

TEST(HeapTest, VirtualMemoryHeapCommitsOnlyWhatIsUsed) {
  TestHeap heap(64 << 20, kVirtualHeap);
  size_t committed = heap.Blocks().CommittedBytes();
  EXPECT_LT(committed, size_t(1) << 20);  // 64 MiB reserved, little committed
  void* p = heap.Alloc(8 << 20);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 8 << 20);
  EXPECT_GE(heap.Blocks().CommittedBytes(), committed + (8 << 20));
  heap.Free(p);
}

TEST(HeapTest, DecommitOnFreeReleasesAndRecommitsPages) {
  TestHeap heap(64 << 20, kDecommitHeap);
  HeapBlockManager& blocks = heap.Blocks();
  void* guardLow = heap.Alloc(100);
  void* big = heap.Alloc(4 << 20);
  void* guardHigh = heap.Alloc(100);
  ASSERT_NE(big, nullptr);
  std::memset(big, 3, 4 << 20);
  size_t withBig = blocks.CommittedBytes();
  heap.Free(big);
  size_t afterFree = blocks.CommittedBytes();
  EXPECT_LE(afterFree + (4 << 20) - 2 * SystemPageSize(), withBig);
  EXPECT_GE(blocks.DecommittedSpanCount(), 1u);
  void* again = heap.Alloc(4 << 20);
  ASSERT_NE(again, nullptr);
  std::memset(again, 4, 4 << 20);  // the pages are usable again
  EXPECT_GE(blocks.CommittedBytes(), afterFree + (4 << 20) - 2 * SystemPageSize());
  heap.Free(again);
  heap.Free(guardLow);
  heap.Free(guardHigh);
  EXPECT_EQ(blocks.BytesInUse(), 0);
}

TEST(HeapTest, ResizeGrowsAcrossDecommittedSpan) {
  TestHeap heap(64 << 20, kDecommitHeap);
  char* a = static_cast<char*>(heap.Alloc(100000));
  void* b = heap.Alloc(1 << 20);
  void* guard = heap.Alloc(100);
  std::memset(a, 9, 100000);
  heap.Free(b);
  size_t committed = heap.Blocks().CommittedBytes();
  heap.Heap().Lock();
  void* grown = heap.Heap().Resize(a, 16, 600000, false, 0);
  heap.Heap().Unlock();
  EXPECT_EQ(grown, a);
  EXPECT_GT(heap.Blocks().CommittedBytes(), committed);
  std::memset(a, 8, 600000);
  heap.Free(a);
  heap.Free(guard);
  EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
}

// Walks every block of the heap's regions by the documented block format and
// checks the links: each block's previous link names the block before it, no
// two free blocks touch, and the free blocks and decommitted spans found are
// the ones the heap counts.
void ExpectConsistentBlocks(HeapBlockManager& blocks) {
  const HeapRegion* regions = blocks.Regions();
  uint32_t freeBlocks = 0, spans = 0;
  for (uint32_t i = 0; i < blocks.RegionCount(); ++i) {
    if (i > 0 && regions[i - 1].end == regions[i].start) continue;  // walked from below
    uintptr_t h = regions[i].start;
    uintptr_t prev = ~uintptr_t(7);
    uintptr_t prevKind = 2;
    for (;;) {
      uintptr_t w0 = reinterpret_cast<uintptr_t*>(h)[0];
      uintptr_t w1 = reinterpret_cast<uintptr_t*>(h)[1];
      ASSERT_EQ(w1 & ~uintptr_t(7), prev) << "block " << h;
      uintptr_t kind = w0 & 7;
      if (kind == 1) break;  // region-end sentinel
      if (kind == 0) {
        ++freeBlocks;
        ASSERT_NE(prevKind, 0u) << "two free blocks touch at " << h;
      }
      if (kind == 4) ++spans;
      uintptr_t next = w0 & ~uintptr_t(7);
      ASSERT_GT(next, h);
      prev = h;
      prevKind = kind;
      h = next;
    }
  }
  EXPECT_EQ(freeBlocks, blocks.FreeBlockCount());
  EXPECT_EQ(spans, blocks.DecommittedSpanCount());
}

TEST(HeapTest, ChurnKeepsBlocksIntactAndReturnsAllMemory) {
  for (uint32_t flags : {kMallocHeap, kSmallPageHeap, kDecommitHeap}) {
    SCOPED_TRACE(flags);
    TestHeap heap(1 << 20, flags);
    EngineHeap& engineHeap = heap.Heap();
    std::vector<std::pair<unsigned char*, size_t>> live;
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    auto check = [](unsigned char* p, size_t size) {
      for (size_t k = 0; k < size; k += 61) ASSERT_EQ(p[k], static_cast<unsigned char>(size & 0xFF));
    };
    for (int i = 0; i < 30000; ++i) {
      uint32_t r = next();
      uint32_t op = r & 7;
      if (live.size() < 300 && op < 4) {
        size_t size = (r >> 8) % ((r & 0x10) ? 200000 : 300);
        uint32_t alignment = (r & 0x20) ? 64 : 16;
        auto* p = static_cast<unsigned char*>(heap.Alloc(size, alignment));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(Addr(p) % alignment, 0u);
        std::memset(p, static_cast<int>(size & 0xFF), size);
        live.push_back({p, size});
      } else if (!live.empty() && op == 4) {
        // Resize in place or by moving.
        size_t index = (r >> 4) % live.size();
        auto [p, size] = live[index];
        check(p, size);
        size_t newSize = (r >> 9) % ((r & 0x100) ? 100000 : 400);
        engineHeap.Lock();
        auto* q = static_cast<unsigned char*>(engineHeap.Resize(p, 16, newSize, (r & 0x200) != 0, 0));
        engineHeap.Unlock();
        if (q == nullptr) {
          ASSERT_EQ(r & 0x200, 0u);
          check(p, size);
          continue;
        }
        for (size_t k = 0; k < std::min(size, newSize); k += 61) {
          ASSERT_EQ(q[k], static_cast<unsigned char>(size & 0xFF));
        }
        std::memset(q, static_cast<int>(newSize & 0xFF), newSize);
        live[index] = {q, newSize};
      } else if (!live.empty()) {
        size_t index = (r >> 4) % live.size();
        auto [p, size] = live[index];
        check(p, size);
        heap.Free(p);
        live[index] = live.back();
        live.pop_back();
      }
      if (i % 2000 == 0) ExpectConsistentBlocks(heap.Blocks());
    }
    for (auto& [p, size] : live) heap.Free(p);
    EXPECT_EQ(heap.Blocks().BytesInUse(), 0);
    heap.Blocks().ReleaseEmptySmallPages();
    ExpectConsistentBlocks(heap.Blocks());
  }
}

}  // namespace
