// The resource arena: one engine heap over a single reserved span of at most
// 4 GiB (committed page by page), from which everything a 32-bit pointer slot
// (Ptr32) may name is allocated, so that every such slot holds an offset from
// the arena's base. The first 16 bytes are never handed out: offset 0 is null.
//
// The arena has a start count of its own: each user calls Start and, when
// done, Stop; the first Start reserves the span, the last Stop frees it with
// every block still in it. Start, Stop and Get may be called from any thread;
// Allocate and Free lock the arena's heap and may be called from any thread
// while the caller holds a start.
//
// Objects that live outside the arena are named by outside-object cells: an
// arena cell holding the object's 64-bit address. Cells live until the arena
// stops; the object's owner clears its cell when the object goes, and a
// cleared cell reads as absent.
//
// Bad input: a size outside 1 to 4095 MB or a reservation the system refuses
// makes Start fail with a result (the caller logs it); requests that do not
// fit answer null; offsets and pointers outside the arena answer 0 / null.
// Only pages the heap has committed are readable: the checks below (and
// SlotText) refuse bytes on pages of the span that are not committed.
// In address-sanitizer builds free bytes and the bytes around every block are
// poisoned, so an overflow from one block into the next is reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"

class EngineHeap;
class HeapCommitMap;

// An arena cell naming an object outside the arena.
template <class T>
struct OutsideCell {
  T* object;
};
static_assert(sizeof(OutsideCell<int>) == 8);

class ResourceArena {
 public:
  static constexpr uint32_t kDefaultMegabytes = 1024;
  static constexpr uint32_t kMaxMegabytes = 4095;
  // Bytes at the base that are never handed out.
  static constexpr uint32_t kReservedBytes = 16;

  enum class StartResult {
    kStarted,        // the arena is up (this start may have created it)
    kBadSize,        // megabytes outside 1 to kMaxMegabytes
    kReserveFailed,  // the system refused the reservation
  };

  // Takes a start; the first reserves megabytes MB (later starts keep the
  // running arena's size). Nothing is counted when the result is a failure.
  // The core run-time (the heap registry) must be up: a heap it does not
  // list counts as a refused reservation.
  static StartResult Start(uint32_t megabytes = kDefaultMegabytes);
  // Gives a start back; the last one releases the arena and all its blocks.
  static void Stop();
  // The running arena, null while none is up.
  static ResourceArena* Get();
  // Text of a start result (for the caller's log line).
  static const char* ResultText(StartResult result);

  // A block of size bytes aligned to alignment (a power of two up to 32768);
  // null when it does not fit or the alignment is not valid.
  void* Allocate(size_t size, uint32_t alignment = 16);
  // Gives back a block from Allocate (null is ignored).
  void Free(void* pointer);
  // A copy of the text and its terminator in a block of its own (given back
  // with Free); null for null text or when it does not fit.
  char* CopyText(const char* text);

  // Offset of pointer from the base: 0 for null or an address outside the
  // arena.
  uint32_t OffsetOf(const void* pointer) const;
  // Address of an offset: null for 0 or an offset beyond the arena.
  void* PointerAt(uint32_t offset) const;
  // True when [pointer, pointer + bytes) lies in the arena's usable span, on
  // committed pages.
  bool Contains(const void* pointer, size_t bytes = 1) const;
  // The text at an offset when its terminator lies within the arena's
  // committed pages (and within `bound` characters); null for 0 or a text
  // that runs out.
  const char* TextAt(uint32_t offset, size_t bound = SIZE_MAX) const;

  // A new cell naming object (which may be null); 0 when the arena is full.
  uint32_t NewCellOffset(void* object);
  template <class T>
  Ptr32<OutsideCell<T>> NewCell(T* object) {
    return Ptr32<OutsideCell<T>>::FromOffset(NewCellOffset(object));
  }
  // True when offset is the start of a cell made by NewCell.
  bool IsCell(uint32_t offset) const;

  // Bytes of the span that requests may use, and those not in use now.
  size_t CapacityBytes() const { return static_cast<size_t>(end_ - base_); }
  size_t FreeBytes() const;
  uintptr_t Base() const { return base_; }
  // The arena's heap (for callers that make it the current heap).
  EngineHeap* Heap() const { return heap_; }

 private:
  struct CellSet;

  ResourceArena(EngineHeap* heap, const HeapCommitMap* commits, uintptr_t base, uintptr_t end);
  ~ResourceArena();

  EngineHeap* heap_;
  // The heap's committed pages: what readers may touch.
  const HeapCommitMap* commits_;
  uintptr_t base_;
  uintptr_t end_;
  CellSet* cells_;
};
