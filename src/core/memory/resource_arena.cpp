#include "src/core/memory/resource_arena.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "src/core/memory/address_poisoning.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_commit_map.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/console.h"
#include "src/core/platform/engine_assert.h"

namespace resource_arena_detail {

std::atomic<uintptr_t> gBase{0};
std::atomic<uint64_t> gLimit{0};
// The running arena's committed pages, null while none is up.
std::atomic<const HeapCommitMap*> gCommits{nullptr};

// The end of the bytes from address that a reader may touch, at most limit:
// the committed run, and in address-sanitizer builds the bytes before the
// first poisoned one (free bytes and block headers are poisoned there, and
// a checked read of them would be reported). The poison is looked for in
// growing steps, so the cost follows the readable bytes, not the run.
uintptr_t ReadableEnd(const HeapCommitMap& commits, uintptr_t address, uintptr_t limit) {
  const uintptr_t end = commits.CommittedEnd(address, limit);
#if defined(ENGINE_ADDRESS_SANITIZER)
  for (uintptr_t at = address, step = 256; at < end; at += step, step *= 2) {
    const uintptr_t bytes = step < end - at ? step : end - at;
    if (const char* poisoned = ENGINE_FIRST_POISONED(reinterpret_cast<const void*>(at), bytes)) {
      return reinterpret_cast<uintptr_t>(poisoned);
    }
  }
#endif
  return end;
}

uint32_t OffsetForSlot(const void* pointer) {
  if (pointer == nullptr) return 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t base = gBase.load(std::memory_order_relaxed);
  const uint64_t limit = gLimit.load(std::memory_order_relaxed);
  if (base != 0 && address >= base + ResourceArena::kReservedBytes && address - base < limit) {
    return static_cast<uint32_t>(address - base);
  }
  char text[160];
  std::snprintf(text, sizeof(text),
                "Ptr32: address 0x%016" PRIxPTR " lies outside the resource arena; the slot holds null\n", address);
  WriteStderr(text);
  return 0;
}

size_t ReadableBytesAt(uint32_t offset, size_t bound) {
  const HeapCommitMap* commits = gCommits.load(std::memory_order_acquire);
  const uintptr_t base = gBase.load(std::memory_order_relaxed);
  const uint64_t limit = gLimit.load(std::memory_order_relaxed);
  if (commits == nullptr || base == 0 || offset == 0 || offset >= limit) return 0;
  const uintptr_t address = base + offset;
  const uintptr_t left = static_cast<uintptr_t>(limit - offset);
  const uintptr_t cap = bound < left ? address + bound : address + left;
  return static_cast<size_t>(ReadableEnd(*commits, address, cap) - address);
}

// The start count and the running arena.
std::mutex gStartLock;
uint32_t gStarts = 0;
std::atomic<ResourceArena*> gArena{nullptr};

// Cells are handed out from chunks of the arena, 8 bytes each.
constexpr size_t kCellChunkBytes = 4096;
constexpr uint32_t kCellBytes = sizeof(OutsideCell<void>);

}  // namespace resource_arena_detail

namespace rad = resource_arena_detail;

struct ResourceArena::CellSet {
  struct Chunk {
    uint32_t start;  // offset of the chunk
    uint32_t used;   // cells handed out
  };
  std::mutex lock;
  std::vector<Chunk> chunks;  // ordered by start
  uint32_t newest = 0;        // start of the chunk made last
};

ResourceArena::ResourceArena(EngineHeap* heap, const HeapCommitMap* commits, uintptr_t base, uintptr_t end)
    : heap_(heap), commits_(commits), base_(base), end_(end), cells_(new CellSet) {}

ResourceArena::~ResourceArena() {
  delete cells_;
  delete heap_;
}

ResourceArena::StartResult ResourceArena::Start(uint32_t megabytes) {
  std::lock_guard<std::mutex> guard(rad::gStartLock);
  if (rad::gStarts > 0) {
    ++rad::gStarts;
    return StartResult::kStarted;
  }
  if (megabytes < 1 || megabytes > kMaxMegabytes) return StartResult::kBadSize;
  const size_t bytes = static_cast<size_t>(megabytes) << 20;
  EngineHeap* heap = new (std::nothrow) EngineHeap(
      bytes, nullptr,
      kHeapFlagVirtualMemory | kHeapFlagSingleRegion | kHeapFlagNoGrowth | kHeapFlagPoisonFree | kHeapFlagCommitMap);
  if (heap == nullptr) return StartResult::kReserveFailed;
  const HeapBlockManager& blocks = heap->Blocks();
  // The span must be whole: a smaller reservation (the heap halves its
  // request when the system refuses) would be an arena of another size.
  // Without its map of committed pages the arena could not check a read.
  if (!heap->IsListed() || blocks.RegionCount() != 1 || blocks.Regions()[0].end - blocks.Regions()[0].start < bytes ||
      blocks.CommitMap() == nullptr) {
    delete heap;
    return StartResult::kReserveFailed;
  }
  const uintptr_t base = blocks.Regions()[0].start;
  const uintptr_t end = blocks.Regions()[0].end;
  ENGINE_ASSERT(end - base <= UINT32_MAX);
  ResourceArena* arena = new ResourceArena(heap, blocks.CommitMap(), base, end);
  rad::gCommits.store(blocks.CommitMap(), std::memory_order_release);
  rad::gLimit.store(end - base, std::memory_order_relaxed);
  rad::gBase.store(base, std::memory_order_relaxed);
  rad::gArena.store(arena, std::memory_order_release);
  rad::gStarts = 1;
  return StartResult::kStarted;
}

void ResourceArena::Stop() {
  std::lock_guard<std::mutex> guard(rad::gStartLock);
  if (rad::gStarts == 0) return;
  if (--rad::gStarts > 0) return;
  ResourceArena* arena = rad::gArena.exchange(nullptr, std::memory_order_acq_rel);
  rad::gBase.store(0, std::memory_order_relaxed);
  rad::gLimit.store(0, std::memory_order_relaxed);
  rad::gCommits.store(nullptr, std::memory_order_release);
  delete arena;
}

ResourceArena* ResourceArena::Get() { return rad::gArena.load(std::memory_order_acquire); }

const char* ResourceArena::ResultText(StartResult result) {
  switch (result) {
    case StartResult::kStarted:
      return "resource arena started";
    case StartResult::kBadSize:
      return "resource arena size must be 1 to 4095 MB";
    case StartResult::kReserveFailed:
      return "resource arena: the address space could not be reserved";
  }
  return "resource arena: unknown result";
}

char* ResourceArena::CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  char* copy = static_cast<char*>(Allocate(bytes, 1));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

void* ResourceArena::Allocate(size_t size, uint32_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 32768) return nullptr;
  if (size > CapacityBytes()) return nullptr;
  heap_->Lock();
  void* block = heap_->AllocateBlock(alignment, size, 0);
  heap_->Unlock();
  ENGINE_ASSERT(block == nullptr || reinterpret_cast<uintptr_t>(block) >= base_ + kReservedBytes);
  return block;
}

void ResourceArena::Free(void* pointer) {
  if (pointer == nullptr) return;
  ENGINE_ASSERT(OffsetOf(pointer) != 0);
  heap_->Free(pointer);
}

uint32_t ResourceArena::OffsetOf(const void* pointer) const {
  // Only the place: whether the bytes may be read is Contains' question.
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  return address >= base_ + kReservedBytes && address < end_ ? static_cast<uint32_t>(address - base_) : 0;
}

void* ResourceArena::PointerAt(uint32_t offset) const {
  if (offset < kReservedBytes || offset >= end_ - base_) return nullptr;
  return reinterpret_cast<void*>(base_ + offset);
}

bool ResourceArena::Contains(const void* pointer, size_t bytes) const {
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  if (address < base_ + kReservedBytes || address >= end_) return false;
  if (bytes > end_ - address) return false;
  return bytes == 0 || (commits_->IsCommitted(address, bytes) && ENGINE_FIRST_POISONED(pointer, bytes) == nullptr);
}

const char* ResourceArena::TextAt(uint32_t offset, size_t bound) const {
  if (offset == 0) return nullptr;
  const char* text = static_cast<const char*>(PointerAt(offset));
  if (text == nullptr) return nullptr;
  // The terminator must come before the first page that is not committed.
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  const uintptr_t limit = bound < end_ - address ? address + bound : end_;
  const size_t readable = static_cast<size_t>(rad::ReadableEnd(*commits_, address, limit) - address);
  return std::memchr(text, '\0', readable) != nullptr ? text : nullptr;
}

uint32_t ResourceArena::NewCellOffset(void* object) {
  std::lock_guard<std::mutex> guard(cells_->lock);
  std::vector<CellSet::Chunk>& chunks = cells_->chunks;
  // Cells are never given back, so only the newest chunk can have room.
  CellSet::Chunk* chunk = nullptr;
  auto newest = std::lower_bound(chunks.begin(), chunks.end(), cells_->newest,
                                 [](const CellSet::Chunk& c, uint32_t start) { return c.start < start; });
  if (newest != chunks.end() && newest->start == cells_->newest &&
      newest->used < rad::kCellChunkBytes / rad::kCellBytes) {
    chunk = &*newest;
  }
  if (chunk == nullptr) {
    void* memory = Allocate(rad::kCellChunkBytes, rad::kCellBytes);
    if (memory == nullptr) return 0;
    const CellSet::Chunk fresh = {OffsetOf(memory), 0};
    auto at = std::lower_bound(chunks.begin(), chunks.end(), fresh.start,
                               [](const CellSet::Chunk& c, uint32_t start) { return c.start < start; });
    chunk = &*chunks.insert(at, fresh);
    cells_->newest = fresh.start;
  }
  const uint32_t offset = chunk->start + chunk->used * rad::kCellBytes;
  ++chunk->used;
  static_cast<OutsideCell<void>*>(PointerAt(offset))->object = object;
  return offset;
}

bool ResourceArena::IsCell(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(cells_->lock);
  const std::vector<CellSet::Chunk>& chunks = cells_->chunks;
  auto after = std::upper_bound(chunks.begin(), chunks.end(), offset,
                                [](uint32_t value, const CellSet::Chunk& c) { return value < c.start; });
  if (after == chunks.begin()) return false;
  const CellSet::Chunk& chunk = *(after - 1);
  const uint32_t within = offset - chunk.start;
  return within % rad::kCellBytes == 0 && within / rad::kCellBytes < chunk.used;
}

size_t ResourceArena::FreeBytes() const {
  heap_->Lock();
  const int64_t used = heap_->Blocks().BytesInUse();
  heap_->Unlock();
  const size_t capacity = CapacityBytes();
  return used <= 0 ? capacity : (static_cast<size_t>(used) >= capacity ? 0 : capacity - static_cast<size_t>(used));
}
