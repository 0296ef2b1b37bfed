/*
 * Checks a heap whose blocks are named by 16-bit handles. Blocks are carved upwards from the
 * bottom of one region while the descriptor table grows downwards from its top, so the two compete
 * for the free space between them. The fixture places the heap in an ordinary buffer, and Make
 * must run before the other helpers, which use the heap it builds. Most checks then follow a
 * handle from allocation to free and compare the free list, the spare descriptor chain and the
 * byte counts around it. The closing tests build their own heaps over virtual memory or over a
 * region that is too small.
 */
#include "src/core/memory/handle_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "src/core/platform/virtual_memory.h"

namespace handle_heap_test {

// Descriptors hold a native block address and two 16-bit links: 16 bytes on
// x86-64 (8 on the 32-bit layout), 24 with a tag word (12), 40 with the tag
// and four further words (28).
TEST(HandleHeapLayoutTest, DescriptorStridesFollowTheNativeLayout) {
  EXPECT_EQ(HandleHeap::StrideFor(0), sizeof(HandleHeapDescriptor));
  // The 8-byte address and two 2-byte links make 12 bytes, which the alignment of the address pads
  // to 16.
  EXPECT_EQ(HandleHeap::StrideFor(0), 16u);
  EXPECT_EQ(HandleHeap::StrideFor(HandleHeap::kFlagTaggedDescriptors), 24u);
  EXPECT_EQ(HandleHeap::StrideFor(HandleHeap::kFlagExtendedDescriptors), 40u);
}

// A heap over a caller buffer (C run-time memory, nothing to commit).
class HandleHeapTest : public ::testing::Test {
 protected:
  // The old heap is destroyed before assign touches the buffer, because that heap still lives in
  // it. The 64 extra bytes leave room for the aligned start, which moves up by at most 63.
  void Make(size_t bytes, uint32_t alignment = 16, uint32_t flags = 0) {
    heap_.reset();
    buffer_.assign(bytes + 64, 0);
    // Rounds up to a 64-byte boundary: data at 0x1010 gives 0x104F after the addition and 0x1040
    // after the mask.
    void* memory = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(buffer_.data()) + 63) & ~uintptr_t{63});
    heap_ = std::make_unique<HandleHeap>(bytes, alignment, memory, flags, nullptr);
    ASSERT_TRUE(heap_->IsReady());
  }
  // A failed allocation comes back as kNoHandle, since HandleOf maps a null descriptor to it.
  uint16_t Alloc(size_t size, uint32_t tag = 0) { return heap_->HandleOf(heap_->Alloc(size, tag)); }
  void Free(uint16_t handle) { heap_->Free(heap_->Descriptor(handle)); }
  char* Block(uint16_t handle) { return static_cast<char*>(heap_->BlockAddress(handle)); }
  std::vector<uint16_t> FreeList() {
    std::vector<uint16_t> list;
    // Sentinel 1 ends the list. A 16-bit handle has 65536 values, so the cap of 70000 is reached
    // only if the links form a cycle, and the test then fails instead of hanging.
    for (uint16_t h = heap_->FirstFreeHandle(); h != 1 && list.size() < 70000; h = heap_->NextFreeHandle(h))
      list.push_back(h);
    return list;
  }
  // Spare descriptors are chained through their next link, the same field that names the following
  // block while a descriptor is in use.
  size_t SpareCount() {
    size_t n = 0;
    for (uint16_t h = heap_->SpareDescriptorHead(); h != HandleHeap::kNoHandle; h = heap_->Descriptor(h)->next) ++n;
    return n;
  }

  // Declared before heap_ so that it is destroyed after it: the heap's destructor still finds its
  // memory.
  std::vector<char> buffer_;
  std::unique_ptr<HandleHeap> heap_;
};

TEST_F(HandleHeapTest, StartsWithTwoSentinelsAndOneFreeBlock) {
  Make(16384);
  EXPECT_EQ(heap_->DescriptorCount(), 3u);
  EXPECT_EQ(heap_->FirstFreeHandle(), 2);
  EXPECT_EQ(heap_->NextFreeHandle(2), 1);
  EXPECT_EQ(heap_->Descriptor(0)->next, 2);
  EXPECT_EQ(heap_->Descriptor(2)->previous, 0);
  EXPECT_EQ(heap_->Descriptor(2)->next, 1);
  EXPECT_EQ(heap_->Descriptor(1)->previous, 2);
  // Sentinel 0 names the free-list head inside the heap object; sentinel 1
  // the end of the block area, right below the table.
  const char* self = reinterpret_cast<const char*>(heap_.get());
  EXPECT_GE(Block(0), self);
  EXPECT_LT(Block(0), self + sizeof(HandleHeap));
  // With three descriptors in the table, descriptor 2 is the lowest one, so its address is also
  // where the block area stops.
  EXPECT_EQ(heap_->BlockAreaEnd(), reinterpret_cast<uintptr_t>(heap_->Descriptor(2)));
  EXPECT_EQ(heap_->Extent(2), heap_->BlockAreaEnd() - heap_->BlockAreaStart());
  EXPECT_EQ(heap_->BlockAreaStart() % 16, 0u);
  // Descriptors lie one stride apart, downward from the table top.
  EXPECT_EQ(reinterpret_cast<char*>(heap_->Descriptor(0)) - reinterpret_cast<char*>(heap_->Descriptor(1)), 16);
}

TEST_F(HandleHeapTest, RequestsRoundUpToTheAlignmentAndCarveUpwards) {
  Make(16384);
  struct Case {
    size_t size;
    size_t extent;
  };
  const uintptr_t start = heap_->BlockAreaStart();
  uintptr_t expected = start;
  size_t inUse = 0;
  // The extents add up to 16 + 16 + 16 + 32 + 112 = 192, so the free block ends up 192 bytes above
  // the start. A request for 0 bytes still takes one full unit, which gives it an address of its
  // own.
  for (Case c : {Case{1, 16}, Case{0, 16}, Case{16, 16}, Case{17, 32}, Case{100, 112}}) {
    const uint16_t h = Alloc(c.size);
    ASSERT_NE(h, HandleHeap::kNoHandle);
    EXPECT_GE(h, 3) << "the new descriptor names the front part";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block(h)), expected) << "size " << c.size;
    EXPECT_EQ(heap_->Extent(h), c.extent) << "size " << c.size;
    expected += c.extent;
    inUse += c.extent;
  }
  EXPECT_EQ(heap_->LiveBlockCount(), 5u);
  EXPECT_EQ(heap_->BytesInUse(), inUse);
  EXPECT_EQ(FreeList(), std::vector<uint16_t>{2}) << "the free block keeps its handle";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Block(2)), expected);
}

// One byte rounds to 4 and five bytes to 8: the alignment alone sets the smallest block, with no
// larger minimum on top.
TEST_F(HandleHeapTest, AlignmentFourStillLeavesRoomForTheFreeLinks) {
  Make(16384, 4);
  const uint16_t a = Alloc(1);
  const uint16_t b = Alloc(5);
  EXPECT_EQ(heap_->Extent(a), 4u);
  EXPECT_EQ(heap_->Extent(b), 8u);
}

TEST_F(HandleHeapTest, TheTableGrowsSixteenDescriptorsAtATimeFromTheLastFreeBlock) {
  Make(16384);
  const uintptr_t end = heap_->BlockAreaEnd();
  std::vector<uint16_t> handles;
  handles.push_back(Alloc(16));
  EXPECT_EQ(heap_->DescriptorCount(), 3u + 16u);
  // Sixteen descriptors of 16 bytes take 256 bytes off the top of the free block, which must
  // border the table for this to work.
  EXPECT_EQ(heap_->BlockAreaEnd(), end - 16 * heap_->Stride());
  EXPECT_EQ(handles[0], 3) << "the lowest new descriptor is taken first";
  // Fifteen more blocks use up the first batch, handles 3 to 18. The next allocation finds the
  // chain empty and has to grow the table again.
  for (int i = 1; i < 16; ++i) handles.push_back(Alloc(16));
  EXPECT_EQ(heap_->DescriptorCount(), 19u);
  EXPECT_EQ(SpareCount(), 0u);
  handles.push_back(Alloc(16));
  EXPECT_EQ(heap_->DescriptorCount(), 35u);
  EXPECT_EQ(heap_->BlockAreaEnd(), end - 32 * heap_->Stride());
  EXPECT_EQ(heap_->DescriptorsInUse(), 3u + 17u);
  std::set<uint16_t> distinct(handles.begin(), handles.end());
  EXPECT_EQ(distinct.size(), handles.size());
  EXPECT_EQ(distinct.count(0), 0u);
  EXPECT_EQ(distinct.count(1), 0u);
}

TEST_F(HandleHeapTest, FreeingBetweenTwoFreeBlocksKeepsTheLowestHandle) {
  Make(16384);
  const uint16_t a = Alloc(32);
  const uint16_t b = Alloc(32);
  const uint16_t c = Alloc(32);
  const uint16_t d = Alloc(32);  // keeps c away from the big free block
  const size_t spareBefore = SpareCount();
  Free(a);
  Free(c);
  // The list is in address order, not in order of freeing or of handle number: 2 comes last
  // because its block lies highest.
  EXPECT_EQ(FreeList(), (std::vector<uint16_t>{a, c, 2}));
  Free(b);
  EXPECT_EQ(FreeList(), (std::vector<uint16_t>{a, 2}));
  EXPECT_EQ(heap_->Extent(a), 96u);
  EXPECT_EQ(heap_->Descriptor(a)->next, d);
  // Four of the sixteen new descriptors were in use, so the chain goes from 12 to 14.
  EXPECT_EQ(SpareCount(), spareBefore + 2) << "b and c went back to the chain";
  // A zero block address and a previous link of kNoHandle mark a descriptor as spare; its next
  // link now belongs to the chain.
  EXPECT_EQ(heap_->Descriptor(b)->block, 0u);
  EXPECT_EQ(heap_->Descriptor(b)->previous, HandleHeap::kNoHandle);
  EXPECT_EQ(heap_->LiveBlockCount(), 1u);
  EXPECT_EQ(heap_->BytesInUse(), 32u);

  // Freeing d joins everything into one free block under the lowest handle.
  Free(d);
  // The survivor is the descriptor of the block at the lowest address. Here that is a, although
  // the top block's handle 2 is the smaller number.
  EXPECT_EQ(FreeList(), std::vector<uint16_t>{a});
  EXPECT_EQ(heap_->Extent(a), heap_->BlockAreaEnd() - heap_->BlockAreaStart());
  EXPECT_EQ(heap_->LiveBlockCount(), 0u);
  EXPECT_EQ(heap_->BytesInUse(), 0u);
  EXPECT_EQ(heap_->DescriptorsInUse(), 3u);
}

TEST_F(HandleHeapTest, FreedSpaceIsReusedFirstFitInAddressOrder) {
  Make(16384);
  const uint16_t a = Alloc(64);
  const uint16_t b = Alloc(16);
  const uint16_t c = Alloc(64);
  Alloc(16);
  Free(a);
  Free(c);
  // 48 bytes fit the first hole: it is split, the rest stays free with a's handle.
  const uint16_t e = Alloc(48);
  EXPECT_EQ(Block(e), Block(b) - 64);
  EXPECT_EQ(FreeList().front(), a);
  // Of the 64 bytes, e takes the front 48 under a new descriptor, and a's descriptor moves up to
  // the remaining 16.
  EXPECT_EQ(heap_->Extent(a), 16u);
  // An exact fit takes the whole free block and its handle.
  EXPECT_EQ(Alloc(16), a);
  EXPECT_EQ(FreeList().front(), c);
}

TEST_F(HandleHeapTest, DoubleFreeAndForeignDescriptorsAreIgnored) {
  Make(16384);
  const uint16_t a = Alloc(16);
  Alloc(16);
  Free(a);
  const auto list = FreeList();
  const size_t inUse = heap_->BytesInUse();
  Free(a);
  heap_->Free(heap_->Descriptor(0));
  heap_->Free(heap_->Descriptor(1));
  heap_->Free(nullptr);
  EXPECT_EQ(FreeList(), list);
  EXPECT_EQ(heap_->BytesInUse(), inUse);
  EXPECT_EQ(heap_->LiveBlockCount(), 1u);
}

TEST_F(HandleHeapTest, AFullRegionFailsWithoutDisturbingBlocks) {
  Make(8192);
  std::vector<uint16_t> handles;
  for (;;) {
    HandleHeapDescriptor* d = heap_->Alloc(48, 0);
    if (d == nullptr) break;
    const uint16_t h = heap_->HandleOf(d);
    // Each block is filled to its full extent with a byte from its handle, so an overlap with a
    // neighbour or with the growing table shows up in the check further down.
    std::memset(Block(h), static_cast<int>(h & 0xFF), heap_->Extent(h));
    handles.push_back(h);
  }
  ASSERT_GT(handles.size(), 10u);
  EXPECT_EQ(heap_->HandleOf(nullptr), HandleHeap::kNoHandle);
  const size_t inUse = heap_->BytesInUse();
  const auto list = FreeList();
  const uint32_t count = heap_->DescriptorCount();
  EXPECT_EQ(heap_->Alloc(48, 0), nullptr);
  EXPECT_EQ(heap_->Alloc(1u << 30, 0), nullptr);
  // Rounding the largest size up to 16 would wrap around to 0 and look like a tiny request, so it
  // has to be refused before that result is used.
  EXPECT_EQ(heap_->Alloc(~size_t{0}, 0), nullptr);
  EXPECT_EQ(heap_->BytesInUse(), inUse);
  EXPECT_EQ(FreeList(), list);
  EXPECT_EQ(heap_->DescriptorCount(), count);
  for (uint16_t h : handles) {
    const char* p = Block(h);
    for (size_t i = 0; i < heap_->Extent(h); ++i)
      ASSERT_EQ(static_cast<unsigned char>(p[i]), h & 0xFF) << "handle " << h;
  }
  // Space freed anywhere can be used again.
  Free(handles[3]);
  // The hole is an exact fit, so it needs neither a split nor a new descriptor and returns under
  // the same handle.
  EXPECT_EQ(Alloc(48), handles[3]);
}

TEST_F(HandleHeapTest, TheHandleSpaceEndsAt0xFFFEDescriptors) {
  // 4-byte blocks: 0xFFFB blocks fit in 256 KB, the table takes 1 MB.
  Make(0x180000, 4);
  std::vector<uint16_t> handles;
  for (;;) {
    HandleHeapDescriptor* d = heap_->Alloc(4, 0);
    if (d == nullptr) break;
    const uint16_t h = heap_->HandleOf(d);
    std::memcpy(Block(h), &h, sizeof(h));
    handles.push_back(h);
  }
  // Growth by 16 from 3 reaches 65523 after 4095 batches. The last batch can add only 11
  // descriptors, and the count must still end exactly at the maximum.
  EXPECT_EQ(heap_->DescriptorCount(), HandleHeap::kMaxDescriptors);
  EXPECT_EQ(*std::max_element(handles.begin(), handles.end()), 0xFFFD);
  EXPECT_EQ(std::count(handles.begin(), handles.end(), 0), 0);
  EXPECT_EQ(handles.size(), 0xFFFEu - 3u) << "every descriptor but the sentinels and the free block";
  // Space is left over, but carving a piece from this block needs a descriptor for the front part,
  // and none remains.
  EXPECT_EQ(FreeList(), std::vector<uint16_t>{2}) << "the free block is still there, undisturbed";
  for (uint16_t h : handles) {
    uint16_t stored;
    std::memcpy(&stored, Block(h), sizeof(stored));
    ASSERT_EQ(stored, h);
  }
  // A freed block is handed out again whole.
  Free(handles[100]);
  EXPECT_EQ(Alloc(4), handles[100]);
}

TEST_F(HandleHeapTest, TaggedDescriptorsKeepTheTag) {
  Make(16384, 16, HandleHeap::kFlagTaggedDescriptors);
  EXPECT_EQ(heap_->Stride(), 24u);
  const uint16_t a = Alloc(10, 0x1234);
  const uint16_t b = Alloc(10, 0x77);
  const uint16_t c = Alloc(10, 0);
  EXPECT_EQ(heap_->TagOf(a), 0x1234u);
  EXPECT_EQ(heap_->TagOf(b), 0x77u);
  EXPECT_EQ(heap_->TagOf(c), 0u);
  Free(a);
  Free(b);  // absorbed by a: its descriptor goes back to the chain
  EXPECT_EQ(heap_->Descriptor(b)->block, 0u);
  EXPECT_EQ(heap_->TagOf(b), 0u) << "a spare descriptor keeps no tag";
}

// A virtual-memory heap commits only the two ends of its region and the gap
// between the blocks and the table as it narrows; with decommit-on-free the
// gap is given back as it widens.
TEST(HandleHeapVirtualMemoryTest, CommitsTheEndsAndFollowsTheGap) {
  const size_t page = SystemPageSize();
  HandleHeap heap(64 * page, 16, nullptr, kHeapFlagVirtualMemory | kHeapFlagDecommitOnFree, nullptr);
  ASSERT_TRUE(heap.IsReady());
  ASSERT_EQ(heap.RegionCount(), 1u);
  // This flag was not passed in; the heap adds it itself.
  EXPECT_TRUE(heap.Flags() & kHeapFlagSingleRegion);
  const size_t initial = heap.CommittedBytes();
  // The first block's page, the table's page and the region table's page.
  EXPECT_LE(initial, 3 * page);
  // CommittedLow and CommittedHigh bound the uncommitted gap, which covers most of the 64 pages at
  // first.
  EXPECT_GT(heap.CommittedHigh() - heap.CommittedLow(), 50 * page);

  std::vector<HandleHeapDescriptor*> blocks;
  for (int i = 0; i < 40; ++i) {
    HandleHeapDescriptor* d = heap.Alloc(page, 0);
    ASSERT_NE(d, nullptr);
    std::memset(reinterpret_cast<void*>(d->block), 0x5A, page);  // must be writable
    blocks.push_back(d);
  }
  EXPECT_GE(heap.CommittedBytes(), initial + 40 * page);
  EXPECT_LE(heap.CommittedLow(), heap.CommittedHigh());

  // Freeing from the highest block down lets each one join the free block above it, so the gap
  // widens step by step.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) heap.Free(*it);
  EXPECT_EQ(heap.LiveBlockCount(), 0u);
  EXPECT_LE(heap.CommittedBytes(), initial + page);

  // Growing again commits again.
  HandleHeapDescriptor* d = heap.Alloc(10 * page, 0);
  ASSERT_NE(d, nullptr);
  std::memset(reinterpret_cast<void*>(d->block), 0x6B, 10 * page);
  // The initial count already holds the first block's page, so ten pages of data may need only
  // nine more.
  EXPECT_GE(heap.CommittedBytes(), initial + 9 * page);
}

TEST(HandleHeapVirtualMemoryTest, WithoutDecommitOnFreeTheGapOnlyNarrows) {
  const size_t page = SystemPageSize();
  HandleHeap heap(16 * page, 16, nullptr, kHeapFlagVirtualMemory, nullptr);
  ASSERT_TRUE(heap.IsReady());
  HandleHeapDescriptor* d = heap.Alloc(4 * page, 0);
  ASSERT_NE(d, nullptr);
  std::memset(reinterpret_cast<void*>(d->block), 1, 4 * page);
  const size_t committed = heap.CommittedBytes();
  heap.Free(d);
  EXPECT_EQ(heap.CommittedBytes(), committed);
}

TEST(HandleHeapRegionTest, ATooSmallRegionAnswersNull) {
  // Three descriptors of 16 bytes need 48 bytes. The alignment keeps the heap from losing any of
  // the 40 to rounding, so the size alone decides.
  alignas(64) char tiny[40];  // not even the two sentinels and one descriptor
  HandleHeap heap(sizeof(tiny), 16, tiny, 0, nullptr);
  EXPECT_FALSE(heap.IsReady());
  EXPECT_EQ(heap.Alloc(1, 0), nullptr);
}

}  // namespace handle_heap_test
