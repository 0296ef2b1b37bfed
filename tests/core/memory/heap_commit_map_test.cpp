// The map of committed pages: marks and queries across word boundaries, and
// a heap keeping it in step with the pages it commits and decommits.
#include "src/core/memory/heap_commit_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "src/core/memory/heap.h"
#include "src/core/platform/virtual_memory.h"

namespace {

// The map works on address arithmetic alone, so the first test can use made-up addresses with no
// memory behind them.
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kStart = 0x10000000;
// With 64 pages to a word, three words cover 192 pages and the fourth holds the last 8.
constexpr uintptr_t kPages = 200;  // four words, the last one partly used

// Create hands out the map and Destroy takes it back, so the holder must not use plain delete.
struct MapDeleter {
  void operator()(HeapCommitMap* map) const { HeapCommitMap::Destroy(map); }
};
using MapHolder = std::unique_ptr<HeapCommitMap, MapDeleter>;

uintptr_t PageAt(uintptr_t page) { return kStart + page * kPage; }

TEST(HeapCommitMapTest, RunsAcrossWordBoundariesAnswerRangeAndEndQueries) {
  MapHolder map(HeapCommitMap::Create(kStart, PageAt(kPages), kPage));
  ASSERT_NE(map, nullptr);
  // Committed: pages 10-69 (across the first word boundary), 127-192
  // (across two), 199 (the last page); then 30-31 decommitted again.
  map->Mark(PageAt(10), PageAt(70), true);
  // The end is exclusive. This run sets the last bit of word 1, all of word 2 and the first bit of
  // word 3.
  map->Mark(PageAt(127), PageAt(193), true);
  map->Mark(PageAt(199), PageAt(200), true);
  // Clearing pages 30 and 31 splits the first run into pages 10-29 and 32-69.
  map->Mark(PageAt(30), PageAt(32), false);

  // A range counts as committed only if every page it touches is marked: two bytes from the last
  // byte of page 69 also touch page 70 and fail. Zero bytes are treated as one, and a count that
  // would wrap past the top of the address space must answer false.
  struct RangeCase {
    const char* name;
    uintptr_t address;
    size_t bytes;
    bool committed;
  } ranges[] = {
      {"before the region", kStart - 1, 1, false},
      {"first page", kStart, 1, false},
      {"first byte of a run", PageAt(10), 1, true},
      {"last byte before a run", PageAt(10) - 1, 1, false},
      {"a run's whole first part", PageAt(10), 20 * kPage, true},
      {"one byte into the gap", PageAt(10), 20 * kPage + 1, false},
      {"across word 0 to 1", PageAt(60), 8 * kPage, true},
      {"last byte of a run", PageAt(70) - 1, 1, true},
      {"one past a run", PageAt(70) - 1, 2, false},
      {"across words 1 to 3", PageAt(127), 66 * kPage, true},
      {"past the long run", PageAt(127), 66 * kPage + 1, false},
      {"zero bytes ask about the byte", PageAt(127), 0, true},
      {"zero bytes on a gap", PageAt(126), 0, false},
      {"last page", PageAt(199), kPage, true},
      {"past the region", PageAt(199), kPage + 1, false},
      {"a huge count", PageAt(199), SIZE_MAX, false},
      {"at the region's end", PageAt(200), 1, false},
  };
  for (const RangeCase& c : ranges) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map->IsCommitted(c.address, c.bytes), c.committed);
  }

  // The answer is the end of the run holding the address, cut off at the limit or the region's
  // end. The limit is not rounded to a page, hence page 50 plus 3 bytes. When the address is
  // uncommitted, outside the region or above the limit, it comes back unchanged, so a result equal
  // to the address means an empty run.
  struct EndCase {
    const char* name;
    uintptr_t address;
    uintptr_t limit;
    uintptr_t end;
  } ends[] = {
      {"not committed", PageAt(5), PageAt(200), PageAt(5)},
      {"mid-page in a run", PageAt(10) + 7, PageAt(200), PageAt(30)},
      {"after the gap", PageAt(32) + 1, PageAt(200), PageAt(70)},
      {"capped by the limit", PageAt(40), PageAt(50) + 3, PageAt(50) + 3},
      {"the long run", PageAt(128) + 9, PageAt(200), PageAt(193)},
      {"the last page", PageAt(199) + 100, PageAt(200), PageAt(200)},
      {"a limit past the region", PageAt(199), PageAt(900), PageAt(200)},
      {"a limit below the address", PageAt(50), PageAt(40), PageAt(50)},
      {"outside the region", kStart - 8, PageAt(200), kStart - 8},
  };
  for (const EndCase& c : ends) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map->CommittedEnd(c.address, c.limit), c.end);
  }

  // Marks keep to whole pages inside the region.
  map->Mark(PageAt(80) + 1, PageAt(82) - 1, true);
  EXPECT_FALSE(map->IsCommitted(PageAt(80), 2 * kPage));
  // The part below the region is cut off, so just pages 0 and 1 are set.
  map->Mark(kStart - 4 * kPage, PageAt(2), true);
  EXPECT_TRUE(map->IsCommitted(kStart, 2 * kPage));
  EXPECT_FALSE(map->IsCommitted(PageAt(2), 1));

  // An empty region and a page size that is not a power of two are both refused with null.
  EXPECT_EQ(HeapCommitMap::Create(kStart, kStart, kPage), nullptr);
  EXPECT_EQ(HeapCommitMap::Create(kStart, PageAt(4), 3000), nullptr);
}

// Bytes the map holds committed over its region, one run at a time.
size_t MappedBytes(const HeapCommitMap& map) {
  const uintptr_t page = SystemPageSize();
  size_t total = 0;
  for (uintptr_t at = map.Start(); at < map.End();) {
    const uintptr_t end = map.CommittedEnd(at, map.End());
    // An unchanged address means this page is not committed. Stepping one page on keeps the loop
    // moving, since CommittedEnd would return the same address again.
    if (end == at) {
      at += page;
      continue;
    }
    total += end - at;
    at = end;
  }
  return total;
}

TEST(HeapCommitMapTest, AHeapKeepsItsMapInStepWithItsPages) {
  // A map needs both the commit map flag and virtual memory: the last two cases each lack one of
  // them and must get none.
  struct Case {
    const char* name;
    uint32_t flags;
    bool mapped;
  } cases[] = {
      {"virtual memory, decommit on free",
       kHeapFlagVirtualMemory | kHeapFlagDecommitOnFree | kHeapFlagSingleRegion | kHeapFlagCommitMap, true},
      {"virtual memory, small pages",
       kHeapFlagVirtualMemory | kHeapFlagSmallPages | kHeapFlagSingleRegion | kHeapFlagCommitMap, true},
      {"no map asked for", kHeapFlagVirtualMemory | kHeapFlagDecommitOnFree, false},
      {"malloc regions", kHeapFlagCommitMap, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHeap heap(64 << 20, nullptr, c.flags);
    HeapBlockManager& blocks = heap.Blocks();
    const HeapCommitMap* map = blocks.CommitMap();
    ASSERT_EQ(map != nullptr, c.mapped);
    if (map == nullptr) continue;
    // The heap has a single region, so the map's start can be compared with that region alone.
    EXPECT_EQ(map->Start(), blocks.Regions()[0].start);
    EXPECT_EQ(MappedBytes(*map), blocks.CommittedBytes());

    struct Block {
      void* pointer;
      size_t size;
    };
    std::vector<Block> live;
    // The positions matter below: index 2 is the 4 MiB block and index 5 the 2 MiB one.
    const size_t sizes[] = {64, 5000, 4 << 20, 100, 300000, 2 << 20, 24};
    // AllocateBlock is called with the heap locked, while Free is called without the lock.
    heap.Lock();
    for (size_t size : sizes) {
      void* p = heap.AllocateBlock(16, size, 0);
      ASSERT_NE(p, nullptr);
      std::memset(p, 0x33, size);
      live.push_back({p, size});
    }
    heap.Unlock();
    EXPECT_EQ(MappedBytes(*map), blocks.CommittedBytes());
    for (const Block& b : live) EXPECT_TRUE(map->IsCommitted(reinterpret_cast<uintptr_t>(b.pointer), b.size));

    // Free the two big blocks: with decommit on free their inner pages go.
    heap.Free(live[2].pointer);
    heap.Free(live[5].pointer);
    EXPECT_EQ(MappedBytes(*map), blocks.CommittedBytes());
    // One MiB into a 4 MiB block is far from both edges, whose pages may be shared with neighbours
    // and stay committed.
    const uintptr_t inner = reinterpret_cast<uintptr_t>(live[2].pointer) + (1 << 20);
    EXPECT_EQ(map->IsCommitted(inner, 1), (c.flags & kHeapFlagDecommitOnFree) == 0);

    // Taken again, the pages are committed and marked.
    heap.Lock();
    void* again = heap.AllocateBlock(16, 4 << 20, 0);
    heap.Unlock();
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x44, 4 << 20);
    EXPECT_TRUE(map->IsCommitted(reinterpret_cast<uintptr_t>(again), 4 << 20));
    EXPECT_EQ(MappedBytes(*map), blocks.CommittedBytes());
    heap.Free(again);
    // Indices 2 and 5 are left out because those blocks were freed above.
    for (size_t i : {0, 1, 3, 4, 6}) heap.Free(live[i].pointer);
    EXPECT_EQ(MappedBytes(*map), blocks.CommittedBytes());
  }
}

}  // namespace
