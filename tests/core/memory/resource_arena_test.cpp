// Resource arena and 32-bit slots: start count, offset 0 as null, offsets and
// pointers, full arenas, outside-object cells, slots assigned from outside
// the arena, checks that keep reads off pages not committed, and
// (address-sanitizer builds) poisoned free and red-zone bytes.
#include "src/core/memory/resource_arena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "src/core/memory/address_poisoning.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/arena_block_check.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_commit_map.h"
#include "src/core/memory/heap_registry.h"

namespace {

// Holds one start of the arena for a test.
class ArenaStart {
 public:
  explicit ArenaStart(uint32_t megabytes = 64) : result_(ResourceArena::Start(megabytes)) {}
  ~ArenaStart() {
    if (result_ == ResourceArena::StartResult::kStarted) ResourceArena::Stop();
  }
  ResourceArena::StartResult Result() const { return result_; }

 private:
  ResourceArena::StartResult result_;
};

TEST(ResourceArenaTest, SizesOutsideTheRangeAreRefusedAndNothingIsCounted) {
  struct Case {
    uint32_t megabytes;
    ResourceArena::StartResult expected;
  } cases[] = {{0, ResourceArena::StartResult::kBadSize},
               {4096, ResourceArena::StartResult::kBadSize},
               {1, ResourceArena::StartResult::kStarted},
               {4095, ResourceArena::StartResult::kStarted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    {
      ArenaStart start(c.megabytes);
      ASSERT_EQ(start.Result(), c.expected);
      ResourceArena* arena = ResourceArena::Get();
      if (c.expected != ResourceArena::StartResult::kStarted) {
        EXPECT_EQ(arena, nullptr);
        continue;
      }
      ASSERT_NE(arena, nullptr);
      EXPECT_EQ(arena->CapacityBytes(), static_cast<size_t>(c.megabytes) << 20);
      // The last byte of the span has an offset that fits the slot.
      void* last = arena->PointerAt(static_cast<uint32_t>(arena->CapacityBytes() - 1));
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(arena->OffsetOf(last), arena->CapacityBytes() - 1);
      EXPECT_EQ(arena->PointerAt(static_cast<uint32_t>(arena->CapacityBytes())), nullptr);
    }
    EXPECT_EQ(ResourceArena::Get(), nullptr);
  }
  EXPECT_STRNE(ResourceArena::ResultText(ResourceArena::StartResult::kBadSize), "");
}

TEST(ResourceArenaTest, TheLastStopReleasesTheArena) {
  ASSERT_EQ(ResourceArena::Start(8), ResourceArena::StartResult::kStarted);
  // A later start keeps the running arena and its size.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->CapacityBytes(), 8u << 20);
  int* value = static_cast<int*>(arena->Allocate(sizeof(int)));
  ASSERT_NE(value, nullptr);
  *value = 7;
  Ptr32<int> slot(value);

  ResourceArena::Stop();
  EXPECT_EQ(ResourceArena::Get(), arena);
  EXPECT_EQ(*slot.Get(), 7);

  ResourceArena::Stop();
  EXPECT_EQ(ResourceArena::Get(), nullptr);
  // A slot outliving the arena reads null, never the released memory.
  EXPECT_EQ(slot.Get(), nullptr);
  EXPECT_EQ(GetHeapRegistry()->FindHeap(value), nullptr);
  // A stop too many does nothing.
  ResourceArena::Stop();
  EXPECT_EQ(ResourceArena::Get(), nullptr);
}

TEST(ResourceArenaTest, OffsetZeroIsNullAndBlocksRoundTrip) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->PointerAt(0), nullptr);
  for (uint32_t offset = 1; offset < ResourceArena::kReservedBytes; ++offset) {
    EXPECT_EQ(arena->PointerAt(offset), nullptr) << offset;
  }
  EXPECT_EQ(arena->OffsetOf(nullptr), 0u);
  EXPECT_EQ(arena->OffsetOf(reinterpret_cast<void*>(arena->Base())), 0u);

  struct Case {
    size_t size;
    uint32_t alignment;
  } cases[] = {{1, 1}, {8, 8}, {24, 16}, {100, 64}, {4096, 4096}, {70000, 32768}, {3 << 20, 16}};
  std::vector<void*> blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes aligned " << c.alignment);
    void* block = arena->Allocate(c.size, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
    uint32_t offset = arena->OffsetOf(block);
    EXPECT_GE(offset, ResourceArena::kReservedBytes);
    EXPECT_EQ(arena->PointerAt(offset), block);
    EXPECT_TRUE(arena->Contains(block, c.size));
    std::memset(block, 0x5A, c.size);
    // The heap registry names the arena's heap for its blocks.
    EXPECT_EQ(GetHeapRegistry()->FindHeap(block), arena->Heap());
    blocks.push_back(block);
  }
  for (void* block : blocks) arena->Free(block);

  const uint32_t badAlignments[] = {0, 3, 48, 65536};
  for (uint32_t alignment : badAlignments) EXPECT_EQ(arena->Allocate(16, alignment), nullptr) << alignment;

  int onStack = 0;
  EXPECT_FALSE(arena->Contains(&onStack));
  EXPECT_EQ(arena->OffsetOf(&onStack), 0u);
  // A range running past the end of the span is not contained.
  void* last = arena->PointerAt(static_cast<uint32_t>(arena->CapacityBytes() - 8));
  // (In sanitizer builds bytes that no block holds, the span's last ones
  // among them, are poisoned and so not contained.)
  EXPECT_EQ(arena->Contains(last, 8), ENGINE_FIRST_POISONED(last, 8) == nullptr);
  EXPECT_FALSE(arena->Contains(last, 9));
  EXPECT_FALSE(arena->Contains(last, SIZE_MAX));
}

TEST(ResourceArenaTest, AFullArenaAnswersNullAndRecoversAfterFrees) {
  ArenaStart start(1);
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->Allocate(2u << 20), nullptr);
  EXPECT_EQ(arena->Allocate(SIZE_MAX), nullptr);
  const size_t freeBefore = arena->FreeBytes();
  std::vector<void*> blocks;
  for (;;) {
    void* block = arena->Allocate(64 * 1024);
    if (block == nullptr) break;
    blocks.push_back(block);
    ASSERT_LT(blocks.size(), 64u) << "a 1 MB arena holds fewer than 64 blocks of 64 KB";
  }
  EXPECT_GE(blocks.size(), 14u);
  EXPECT_LT(arena->FreeBytes(), freeBefore - blocks.size() * 64 * 1024 + 1);
  for (void* block : blocks) arena->Free(block);
  EXPECT_EQ(arena->FreeBytes(), freeBefore);
  EXPECT_NE(arena->Allocate(512 * 1024), nullptr);
}

TEST(Ptr32Test, SlotsHoldOffsetsAndNeverAWildValue) {
  static_assert(sizeof(Ptr32<double>) == 4);
  static_assert(std::is_trivially_copyable_v<Ptr32<double>>);
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  double* value = static_cast<double*>(arena->Allocate(sizeof(double)));
  ASSERT_NE(value, nullptr);
  *value = 2.5;

  Ptr32<double> slot;
  EXPECT_TRUE(slot.IsNull());
  EXPECT_EQ(slot.Get(), nullptr);
  slot = value;
  EXPECT_EQ(slot.Offset(), arena->OffsetOf(value));
  EXPECT_EQ(slot.Get(), value);
  EXPECT_EQ(*slot, 2.5);
  EXPECT_TRUE(static_cast<bool>(slot));
  slot = nullptr;
  EXPECT_EQ(slot.Offset(), 0u);

  // Addresses outside the arena: a stack variable, a block of the default
  // heap, the reserved first bytes, the byte past the end.
  double onStack = 1.0;
  double* onHeap = static_cast<double*>(EngineAlloc(sizeof(double)));
  struct Case {
    const char* name;
    double* pointer;
  } cases[] = {{"stack", &onStack},
               {"default heap", onHeap},
               {"reserved bytes", reinterpret_cast<double*>(arena->Base() + 8)},
               {"past the end", reinterpret_cast<double*>(arena->Base() + arena->CapacityBytes())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slot = value;
    testing::internal::CaptureStderr();
    slot = c.pointer;
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot.Offset(), 0u);
    EXPECT_EQ(slot.Get(), nullptr);
    EXPECT_NE(report.find("outside the resource arena"), std::string::npos) << report;
  }
  EngineFree(onHeap, sizeof(double));

  // Offsets read from elsewhere: beyond the span they read null.
  EXPECT_EQ(Ptr32<double>::FromOffset(static_cast<uint32_t>(arena->CapacityBytes())).Get(), nullptr);
  EXPECT_EQ(Ptr32<double>::FromOffset(UINT32_MAX).Get(), nullptr);
  arena->Free(value);
}

// The span is reserved whole but committed page by page: a slot or a range
// that reaches a page not committed fails the checks instead of faulting
// the reader.
TEST(ResourceArenaTest, ChecksRefuseSlotsAndRangesOnPagesNotCommitted) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  const HeapCommitMap* map = arena->Heap()->Blocks().CommitMap();
  ASSERT_NE(map, nullptr);
  char* block = static_cast<char*>(arena->Allocate(1000));
  ASSERT_NE(block, nullptr);
  std::memset(block, 'a', 1000);
  block[999] = '\0';

  // The middle of a fresh 64 MB arena lies in its decommitted free span.
  const uint32_t middle = static_cast<uint32_t>(arena->CapacityBytes() / 2);
  char* far = static_cast<char*>(arena->PointerAt(middle));
  ASSERT_NE(far, nullptr);
  ASSERT_FALSE(map->IsCommitted(reinterpret_cast<uintptr_t>(far), 1));
  // Offsets stay a matter of place alone.
  EXPECT_EQ(arena->OffsetOf(far), middle);
  const size_t toFar = static_cast<size_t>(far - block);

  struct Case {
    const char* name;
    const void* pointer;
    size_t bytes;
    bool contained;
  } cases[] = {{"a live block", block, 1000, true},
               {"no bytes on a page not committed", far, 0, true},
               {"a slot in the free span", far, 1, false},
               {"a record in the free span", far, 64, false},
               {"a range from a block into the span", block, toFar + 1, false}};
  // A reader that knows no block size checks against the whole arena.
  const ArenaBlockCheck whole(ResourceArena::kReservedBytes,
                              static_cast<uint32_t>(arena->CapacityBytes() - ResourceArena::kReservedBytes), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arena->Contains(c.pointer, c.bytes), c.contained);
    if (c.bytes != 0) {
      EXPECT_EQ(whole.Inside(arena->OffsetOf(c.pointer), c.bytes), c.contained);
    }
  }
  const uint32_t blockOffset = arena->OffsetOf(block);
  EXPECT_EQ(arena->TextAt(blockOffset), block);
  EXPECT_EQ(SlotText(Ptr32<const char>::FromOffset(blockOffset)), block);
  EXPECT_EQ(arena->TextAt(middle), nullptr);
  EXPECT_EQ(SlotText(Ptr32<const char>::FromOffset(middle)), nullptr);
  arena->Free(block);
}

// Texts must end before the first page that is not committed: the bytes up
// to the end of the committed run are filled for the test (and given back
// to the heap as they were).
TEST(ResourceArenaTest, ATextMustEndInCommittedMemory) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  const HeapCommitMap* map = arena->Heap()->Blocks().CommitMap();
  ASSERT_NE(map, nullptr);
  constexpr size_t kBlockBytes = 100;
  char* block = static_cast<char*>(arena->Allocate(kBlockBytes));
  ASSERT_NE(block, nullptr);
  const uintptr_t text = reinterpret_cast<uintptr_t>(block);
  const uintptr_t committedEnd = map->CommittedEnd(text, arena->Base() + arena->CapacityBytes());
  ASSERT_GT(committedEnd, text + kBlockBytes);
  ASSERT_LT(committedEnd, arena->Base() + arena->CapacityBytes());
  const size_t run = static_cast<size_t>(committedEnd - text);
  // The bytes past the block are poisoned in sanitizer builds: opened
  // before they are saved.
  ENGINE_UNPOISON(block, run);
  std::vector<char> saved(block, block + run);
  const ArenaBlockCheck whole(ResourceArena::kReservedBytes,
                              static_cast<uint32_t>(arena->CapacityBytes() - ResourceArena::kReservedBytes), nullptr);

  struct Case {
    const char* name;
    size_t start;     // of the text, from the block
    ptrdiff_t nulAt;  // terminator, from the block; -1: none
    size_t bound;
    bool found;
  } cases[] = {
      {"terminated on the last committed byte", 0, static_cast<ptrdiff_t>(run - 1), SIZE_MAX, true},
      {"running to the committed end", 0, -1, SIZE_MAX, false},
      {"an empty text on the last committed byte", run - 1, static_cast<ptrdiff_t>(run - 1), SIZE_MAX, true},
      {"a last committed byte that is no terminator", run - 1, -1, SIZE_MAX, false},
      {"terminator just inside the bound", 0, 10, 11, true},
      {"terminator just past the bound", 0, 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(block, 'x', run);
    if (c.nulAt >= 0) block[c.nulAt] = '\0';
    const uint32_t offset = arena->OffsetOf(block + c.start);
    const char* expected = c.found ? block + c.start : nullptr;
    EXPECT_EQ(arena->TextAt(offset, c.bound), expected);
    EXPECT_EQ(SlotText(Ptr32<const char>::FromOffset(offset), c.bound), expected);
    if (c.bound == SIZE_MAX) {
      EXPECT_EQ(whole.Text(offset), c.found);
    }
  }
  std::memcpy(block, saved.data(), run);
  ENGINE_POISON(block + kBlockBytes, run - kBlockBytes);
  arena->Free(block);
}

// The map's committed end is where the readable memory ends.
TEST(ResourceArenaDeathTest, TheByteAtTheCommittedEndFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ResourceArena::Start(64);
        ResourceArena* arena = ResourceArena::Get();
        const uintptr_t block = reinterpret_cast<uintptr_t>(arena->Allocate(100));
        const uintptr_t end =
            arena->Heap()->Blocks().CommitMap()->CommittedEnd(block, arena->Base() + arena->CapacityBytes());
        std::fprintf(stderr, "%d\n", *reinterpret_cast<volatile const char*>(end));
      },
      "");
}

TEST(ResourceArenaTest, CellsNameOutsideObjectsAndValidatorsKnowThem) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  struct Thing {
    int value;
  };
  // More cells than one chunk holds.
  std::vector<Thing> things(1200);
  std::vector<Ptr32<OutsideCell<Thing>>> cells;
  std::set<uint32_t> offsets;
  for (Thing& thing : things) {
    Ptr32<OutsideCell<Thing>> cell = arena->NewCell(&thing);
    ASSERT_FALSE(cell.IsNull());
    EXPECT_EQ(cell->object, &thing);
    EXPECT_TRUE(offsets.insert(cell.Offset()).second) << "cells are distinct";
    cells.push_back(cell);
  }
  // A block allocated between cell chunks is not a cell.
  void* block = arena->Allocate(64);
  Ptr32<OutsideCell<Thing>> late = arena->NewCell<Thing>(nullptr);
  EXPECT_EQ(late->object, nullptr);
  for (const auto& cell : cells) EXPECT_TRUE(arena->IsCell(cell.Offset())) << cell.Offset();
  EXPECT_TRUE(arena->IsCell(late.Offset()));
  const uint32_t notCells[] = {
      0, cells[0].Offset() + 4, cells[0].Offset() - 8, late.Offset() + 8, arena->OffsetOf(block), UINT32_MAX};
  for (uint32_t offset : notCells) EXPECT_FALSE(arena->IsCell(offset)) << offset;

  // The object's owner clears its cell when the object goes: read as absent.
  cells[5]->object = nullptr;
  EXPECT_EQ(cells[5]->object, nullptr);
  EXPECT_EQ(cells[6]->object, &things[6]);
  arena->Free(block);
}

TEST(ResourceArenaTest, TheArenaHeapServesTheGeneralEntryPoints) {
  // Loaders make the arena's heap the current heap: containers that grow
  // through the general entry points keep their bytes.
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  ASSERT_TRUE(PushHeap(arena->Heap()));
  char* text = static_cast<char*>(EngineHeapAlloc(16, 24, 0));
  PopHeap();
  ASSERT_TRUE(arena->Contains(text, 24));
  std::memcpy(text, "twenty-three characters", 24);
  // Shrink in place, grow in place or by moving: the bytes stay.
  const size_t sizes[] = {10, 200, 100000, 50};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    text = static_cast<char*>(EngineHeapRealloc(text, 16, size, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(arena->Contains(text, size));
    EXPECT_EQ(std::memcmp(text, "twenty-th", 9), 0);
    std::memset(text + 9, 'x', size - 9);
  }
  EXPECT_EQ(EngineHeapFree(text), arena->Heap());
}

TEST(ResourceArenaTest, ThreadsAllocateAndReadSlotsTogether) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Ptr32<uint32_t>> slots;
      for (uint32_t i = 0; i < 2000; ++i) {
        auto* word = static_cast<uint32_t*>(arena->Allocate(sizeof(uint32_t) * (1 + i % 7)));
        if (word == nullptr) {
          failures.fetch_add(1);
          continue;
        }
        *word = static_cast<uint32_t>(t) << 16 | i;
        slots.emplace_back(word);
        if (i % 3 == 0) arena->NewCell(word);
      }
      for (uint32_t i = 0; i < slots.size(); ++i) {
        if (*slots[i] != (static_cast<uint32_t>(t) << 16 | i)) failures.fetch_add(1);
        arena->Free(slots[i].Get());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

#if defined(ENGINE_ADDRESS_SANITIZER)
// Free bytes are poisoned here, so the checks refuse them as well: a checked
// read never trips the sanitizer.
TEST(ResourceArenaTest, ChecksRefusePoisonedBytes) {
  ArenaStart start;
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  char* kept = static_cast<char*>(arena->Allocate(64));
  char* freed = static_cast<char*>(arena->Allocate(64));
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(freed, nullptr);
  std::memset(kept, 'k', 64);
  std::memset(freed, 'f', 63);
  freed[63] = '\0';
  const uint32_t keptOffset = arena->OffsetOf(kept);
  const uint32_t freedOffset = arena->OffsetOf(freed);
  arena->Free(freed);
  EXPECT_TRUE(arena->Contains(kept, 64));
  EXPECT_FALSE(arena->Contains(kept, 65));
  EXPECT_FALSE(arena->Contains(freed, 1));
  // A text running off its block, and one in a freed block.
  EXPECT_EQ(arena->TextAt(keptOffset), nullptr);
  EXPECT_EQ(SlotText(Ptr32<const char>::FromOffset(keptOffset)), nullptr);
  EXPECT_EQ(arena->TextAt(freedOffset), nullptr);
  EXPECT_EQ(SlotText(Ptr32<const char>::FromOffset(freedOffset)), nullptr);
  kept[63] = '\0';
  EXPECT_EQ(arena->TextAt(keptOffset), kept);
  arena->Free(kept);
}

using ResourceArenaDeathTest = testing::Test;

TEST(ResourceArenaDeathTest, OverflowsAndFreedBlocksAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    size_t size;
    ptrdiff_t at;  // byte written, from the block's start
    bool freed;
  } cases[] = {{"one byte past a block", 40, 40, false},
               {"into the next block's header", 64, 72, false},
               {"before the block", 32, -1, false},
               {"a freed block", 32, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          ResourceArena::Start(8);
          ResourceArena* arena = ResourceArena::Get();
          char* block = static_cast<char*>(arena->Allocate(c.size));
          arena->Allocate(c.size);
          if (c.freed) arena->Free(block);
          block[c.at] = 1;
        },
        "use-after-poison");
  }
}
#endif

}  // namespace
