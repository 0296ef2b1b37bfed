// The process-wide heap registry: maps every address to the engine heap that
// owns it, lists the heaps, holds the default heap; the per-thread heap stack;
// the core run-time's start-up count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "src/core/platform/critical_section.h"

class EngineHeap;
class HeapRegionSet;
struct HeapRegion;

// Optional observer of resource loads: told at the start and end of every
// allocate pass of the resource loader (on the loader's thread).
class HeapLoadObserver {
 public:
  virtual ~HeapLoadObserver() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

// One registered address range [start, end) of a heap's regions.
struct HeapRange {
  HeapRegionSet* heap;  // the region set that registered it
  EngineHeap* owner;    // the heap lookups answer (null when not an EngineHeap's)
  uintptr_t start;
  uintptr_t end;
};

class HeapRegistry {
 public:
  static constexpr int kMaxRanges = 1280;
  static constexpr int kMaxHeaps = 128;

  HeapRegistry();
  // Destroys every listed heap, newest first, without freeing the heap
  // objects' own memory.
  ~HeapRegistry();

  HeapRegistry(const HeapRegistry&) = delete;
  HeapRegistry& operator=(const HeapRegistry&) = delete;

  // The heap owning pointer, null when it lies in no registered range.
  EngineHeap* FindHeap(const void* pointer);
  // The heap EngineHeapAlloc uses on the calling thread: the top of its heap
  // stack, else the default heap.
  EngineHeap* CurrentHeap();
  EngineHeap* DefaultHeap() const { return defaultHeap_; }
  void SetDefaultHeap(EngineHeap* heap);

  // Heap list: append / delete. Adding fails (false) when the list is full.
  bool AddHeap(HeapRegionSet* heap);
  void RemoveHeap(HeapRegionSet* heap);
  int HeapCount();

  // Range table. ReplaceRanges removes the given ranges of heap (those that
  // touch the new one) and inserts added in start order, as one step under
  // the range lock; it fails (false, nothing changed) when the table would
  // overflow. RemoveRange deletes the entry with the same heap, start and end.
  bool ReplaceRanges(HeapRegionSet* heap, EngineHeap* owner, const HeapRegion* removed, int removedCount,
                     HeapRegion added);
  void RemoveRange(HeapRegionSet* heap, uintptr_t start, uintptr_t end);
  int RangeCount();

  HeapLoadObserver* LoadObserver() const { return loadObserver_; }
  // Installs the load observer (null: none); not owned.
  void SetLoadObserver(HeapLoadObserver* observer) { loadObserver_ = observer; }

 private:
  // FindHeap's search of the range table under the range lock.
  EngineHeap* FindHeapInTable(uintptr_t address);

  struct Lock {
    Lock() : section(2048) {}
    PlatformCriticalSection section;
    int32_t depth = 0;
    void Enter() {
      section.Enter();
      ++depth;
    }
    void Leave() {
      --depth;
      section.Leave();
    }
  };
  void RefreshDefaultRangeLocked();
  // Writes the default heap's main range under its version (range lock held).
  void PublishDefaultRangeLocked(uintptr_t start, uintptr_t end);

  HeapRange ranges_[kMaxRanges];
  int rangeCount_ = 0;
  HeapRegionSet* heaps_[kMaxHeaps];
  int heapCount_ = 0;
  EngineHeap* defaultHeap_ = nullptr;
  HeapLoadObserver* loadObserver_ = nullptr;
  Lock heapListLock_;
  Lock rangeLock_;
  // The default heap's largest registered range, read without the lock by
  // FindHeap before it scans the table; written under the range lock, its
  // version odd while the pair changes.
  std::atomic<uint32_t> defaultVersion_{0};
  std::atomic<uintptr_t> defaultStart_{0};
  std::atomic<uintptr_t> defaultEnd_{0};
};

// The registry: null before the core run-time's first start-up and after its
// last shutdown.
HeapRegistry* GetHeapRegistry();

// The calling thread's current heap as HeapRegistry::CurrentHeap gives it,
// null when there is no registry: one call for the allocation paths.
EngineHeap* CurrentEngineHeap();

// Creates the default heap once (later calls do nothing and return it): in
// static storage, flags OR 0x6000000 (mode 1: small pages off), and makes it
// the registry's default heap. Null when there is no registry.
EngineHeap* CreateDefaultHeap(size_t initialSize, void* regionMemory, uint32_t flags, uint8_t mode);

// The calling thread's heap stack (up to 64 heaps; a push beyond 64 is
// ignored and answers false, a pop of an empty stack does nothing).
bool PushHeap(EngineHeap* heap);
void PopHeap();

// Core run-time start-up count: the first start-up runs the platform's
// one-time set-up and constructs the registry; the last shutdown destroys the
// registry (and every heap in it) and tears the platform down. Nests.
void PlatformStartUp();
void PlatformShutDown();

// True when pointer lay in a heap that was released with the registry (frees
// of such pointers after the final shutdown are ignored).
bool HeapAddressWasReleased(const void* pointer);
