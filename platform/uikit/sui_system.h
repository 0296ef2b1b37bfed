// The UI kit stand-in's memory system: the program hands it a system
// allocator (SysAllocator) and the root heap's description when it starts
// the kit; every block the kit allocates for itself (movie heaps' objects,
// strings, records) comes from that allocator. The kit counts its live
// objects so that a program can check that nothing is left at shutdown.
//
// Threads: Init and Shutdown on one thread while no other kit call runs;
// allocation from any thread (the allocator's own rules apply).
// Bad input: a second Init is refused; kit calls after Shutdown are reported
// (Rule::CallAfterShutdown) and still served from the C library so that a
// late release never crashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sui {

// The program's allocator for the kit (the system allocator interface).
class SysAllocator {
 public:
  virtual ~SysAllocator() = default;
  // Null when no memory can be had. `align` is a power of two.
  virtual void* Alloc(size_t size, size_t align) = 0;
  virtual void Free(void* block, size_t size, size_t align) = 0;
  virtual void* Realloc(void* block, size_t oldSize, size_t newSize, size_t align) = 0;
};

// The root heap: its granule, page size and minimum alignment.
struct RootHeapDesc {
  size_t granularity = 0x4000;
  size_t pageSize = 0x40000;
  size_t minAlign = 16;
};

// Memory parameters of one movie's heap (the movie-creating call passes
// them; the stand-in keeps them and enforces the limit loosely: only the
// numbers are recorded).
struct MemoryParams {
  size_t minAlign = 16;
  size_t granularity = 16 * 1024;
  size_t reserve = 0;
  float limitMultiplier = 0.25f;
  uint32_t initialDynamicLimit = ~0u;  // collection settings (kit defaults)
  uint32_t framesBetweenCollections = ~0u;
  uint32_t maxCollectionRoots = ~0u;
  uint32_t collectionSetting = ~0u;
};

class System {
 public:
  // False when the kit is already up or the allocator is null.
  static bool Init(SysAllocator* allocator, const RootHeapDesc& desc);
  static void Shutdown();
  static bool IsUp();
  static SysAllocator* Allocator();
  static RootHeapDesc RootHeap();

  // The kit's blocks (16-byte aligned). Null when the allocator has none or
  // a scripted allocation fault is due.
  static void* Alloc(size_t size);
  static void Free(void* block, size_t size);

  // The kit-wide object the program hands the kit at start (kept, not used).
  static void SetUserObject(void* object);
  static void* UserObject();

  // Live counted kit objects (movies, definitions, heap objects, states,
  // textures ...) and bytes of kit blocks in use.
  static int64_t LiveObjects();
  static int64_t BytesInUse();
  static void CountObject(int delta);

  // Entry check of a kit call: false (and a CallAfterShutdown report naming
  // the call) when the kit was shut down.
  static bool Enter(const char* call);
};

}  // namespace sui
