#include "src/core/memory/heap_registry.h"

#include <mutex>
#include <new>

#include "src/core/memory/heap.h"
#include "src/core/platform/platform_setup.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread_context.h"

namespace engine_heap_registry_detail {

alignas(HeapRegistry) unsigned char gRegistryStorage[sizeof(HeapRegistry)];
std::atomic<HeapRegistry*> gRegistry{nullptr};

alignas(EngineHeap) unsigned char gDefaultHeapStorage[sizeof(EngineHeap)];
bool gDefaultHeapCreated = false;

std::mutex gStartLock;
int gStartCount = 0;

// Ranges of the heaps released with the registry. Frees of pointers in them
// after the final shutdown are ignored. When the record is full its last
// entry widens (a block freed there later is leaked, never handed to free).
constexpr int kReleasedRangeCapacity = 64;
HeapRegion gReleased[kReleasedRangeCapacity];
std::atomic<int> gReleasedCount{0};

void RecordReleasedRange(uintptr_t start, uintptr_t end) {
  int n = gReleasedCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    if (gReleased[i].start == start && gReleased[i].end == end) return;
  }
  if (n < kReleasedRangeCapacity) {
    gReleased[n] = {start, end};
    gReleasedCount.store(n + 1, std::memory_order_release);
    return;
  }
  HeapRegion& last = gReleased[kReleasedRangeCapacity - 1];
  if (start < last.start) last.start = start;
  if (end > last.end) last.end = end;
}

}  // namespace engine_heap_registry_detail

namespace ehrd = engine_heap_registry_detail;

HeapRegistry* GetHeapRegistry() { return ehrd::gRegistry.load(std::memory_order_acquire); }

bool HeapAddressWasReleased(const void* pointer) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
  int n = ehrd::gReleasedCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    if (a >= ehrd::gReleased[i].start && a < ehrd::gReleased[i].end) return true;
  }
  return false;
}

HeapRegistry::HeapRegistry() {}

HeapRegistry::~HeapRegistry() {
  // Remember every range (listed heaps or not): their memory goes away, and
  // late frees of it must never reach the C library.
  rangeLock_.Enter();
  for (int i = 0; i < rangeCount_; ++i) ehrd::RecordReleasedRange(ranges_[i].start, ranges_[i].end);
  PublishDefaultRangeLocked(0, 0);
  rangeLock_.Leave();
  // Newest first; each heap removes itself from the list as it goes.
  for (;;) {
    heapListLock_.Enter();
    HeapRegionSet* heap = heapCount_ > 0 ? heaps_[heapCount_ - 1] : nullptr;
    heapListLock_.Leave();
    if (heap == nullptr) break;
    heap->~HeapRegionSet();
    RemoveHeap(heap);  // in case the heap did not remove itself
  }
  defaultHeap_ = nullptr;
  ehrd::gDefaultHeapCreated = false;
}

EngineHeap* HeapRegistry::FindHeap(const void* pointer) {
  uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
  // The default heap's main range first, without the lock: its two ends are
  // taken as one pair (the version is even and the same before and after),
  // else the table below answers.
  const uint32_t version = defaultVersion_.load(std::memory_order_acquire);
  if ((version & 1u) == 0) {
    const uintptr_t start = defaultStart_.load(std::memory_order_relaxed);
    const uintptr_t end = defaultEnd_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (defaultVersion_.load(std::memory_order_relaxed) == version && a >= start && a < end) return defaultHeap_;
  }
  return FindHeapInTable(a);
}

[[gnu::noinline]] EngineHeap* HeapRegistry::FindHeapInTable(uintptr_t a) {
  rangeLock_.Enter();
  // Entries are sorted by start and do not overlap: the owner is that of the
  // last entry starting at or below the pointer, if it ends above it.
  int lo = 0, hi = rangeCount_;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (ranges_[mid].start <= a) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  EngineHeap* owner = nullptr;
  if (lo > 0 && ranges_[lo - 1].end > a) owner = ranges_[lo - 1].owner;
  rangeLock_.Leave();
  return owner;
}

EngineHeap* HeapRegistry::CurrentHeap() {
  ThreadContext& context = ThreadContext::Current();
  if (context.heapStackDepth > 0) return context.heapStack[context.heapStackDepth - 1];
  return defaultHeap_;
}

EngineHeap* CurrentEngineHeap() {
  HeapRegistry* registry = ehrd::gRegistry.load(std::memory_order_acquire);
  if (registry == nullptr) return nullptr;
  ThreadContext& context = ThreadContext::Current();
  if (context.heapStackDepth > 0) return context.heapStack[context.heapStackDepth - 1];
  return registry->DefaultHeap();
}

void HeapRegistry::SetDefaultHeap(EngineHeap* heap) {
  rangeLock_.Enter();
  defaultHeap_ = heap;
  RefreshDefaultRangeLocked();
  rangeLock_.Leave();
}

void HeapRegistry::RefreshDefaultRangeLocked() {
  uintptr_t bestStart = 0, bestEnd = 0;
  if (defaultHeap_ != nullptr) {
    for (int i = 0; i < rangeCount_; ++i) {
      if (ranges_[i].owner != defaultHeap_) continue;
      if (ranges_[i].end - ranges_[i].start > bestEnd - bestStart) {
        bestStart = ranges_[i].start;
        bestEnd = ranges_[i].end;
      }
    }
  }
  // Readers take the pair without the lock: an odd version says it is being
  // changed, a changed version that it was, so that no reader ever pairs the
  // start of one range with the end of another (whose span could hold memory
  // of the C library or of another heap).
  PublishDefaultRangeLocked(bestStart, bestEnd);
}

void HeapRegistry::PublishDefaultRangeLocked(uintptr_t start, uintptr_t end) {
  const uint32_t version = defaultVersion_.load(std::memory_order_relaxed);
  defaultVersion_.store(version + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  defaultStart_.store(start, std::memory_order_relaxed);
  defaultEnd_.store(end, std::memory_order_relaxed);
  defaultVersion_.store(version + 2, std::memory_order_release);
}

bool HeapRegistry::AddHeap(HeapRegionSet* heap) {
  heapListLock_.Enter();
  bool added = heapCount_ < kMaxHeaps;
  if (added) heaps_[heapCount_++] = heap;
  heapListLock_.Leave();
  return added;
}

void HeapRegistry::RemoveHeap(HeapRegionSet* heap) {
  heapListLock_.Enter();
  for (int i = 0; i < heapCount_; ++i) {
    if (heaps_[i] != heap) continue;
    for (int j = i; j + 1 < heapCount_; ++j) heaps_[j] = heaps_[j + 1];
    --heapCount_;
    break;
  }
  heapListLock_.Leave();
}

int HeapRegistry::HeapCount() {
  heapListLock_.Enter();
  int n = heapCount_;
  heapListLock_.Leave();
  return n;
}

bool HeapRegistry::ReplaceRanges(HeapRegionSet* heap, EngineHeap* owner, const HeapRegion* removed, int removedCount,
                                 HeapRegion added) {
  oScopedSection guard(rangeLock_);
  int found = 0;
  for (int r = 0; r < removedCount; ++r) {
    for (int i = 0; i < rangeCount_; ++i) {
      if (ranges_[i].heap == heap && ranges_[i].start == removed[r].start && ranges_[i].end == removed[r].end) {
        ++found;
        break;
      }
    }
  }
  if (rangeCount_ - found + 1 > kMaxRanges) return false;
  for (int r = 0; r < removedCount; ++r) {
    for (int i = 0; i < rangeCount_; ++i) {
      if (ranges_[i].heap == heap && ranges_[i].start == removed[r].start && ranges_[i].end == removed[r].end) {
        for (int j = i; j + 1 < rangeCount_; ++j) ranges_[j] = ranges_[j + 1];
        --rangeCount_;
        break;
      }
    }
  }
  int index = rangeCount_;
  while (index > 0 && ranges_[index - 1].start > added.start) {
    ranges_[index] = ranges_[index - 1];
    --index;
  }
  ranges_[index] = {heap, owner, added.start, added.end};
  ++rangeCount_;
  if (owner != nullptr && owner == defaultHeap_) RefreshDefaultRangeLocked();
  return true;
}

void HeapRegistry::RemoveRange(HeapRegionSet* heap, uintptr_t start, uintptr_t end) {
  rangeLock_.Enter();
  for (int i = 0; i < rangeCount_; ++i) {
    if (ranges_[i].heap == heap && ranges_[i].start == start && ranges_[i].end == end) {
      bool wasDefault = ranges_[i].owner != nullptr && ranges_[i].owner == defaultHeap_;
      for (int j = i; j + 1 < rangeCount_; ++j) ranges_[j] = ranges_[j + 1];
      --rangeCount_;
      if (wasDefault) RefreshDefaultRangeLocked();
      break;
    }
  }
  rangeLock_.Leave();
}

int HeapRegistry::RangeCount() {
  rangeLock_.Enter();
  int n = rangeCount_;
  rangeLock_.Leave();
  return n;
}

EngineHeap* CreateDefaultHeap(size_t initialSize, void* regionMemory, uint32_t flags, uint8_t mode) {
  HeapRegistry* registry = GetHeapRegistry();
  if (registry == nullptr) return nullptr;
  if (ehrd::gDefaultHeapCreated) return registry->DefaultHeap();
  ehrd::gDefaultHeapCreated = true;
  uint32_t heapFlags = flags | kHeapFlagDefault | kHeapFlagSmallPages;
  if (mode == 1) heapFlags &= ~kHeapFlagSmallPages;
  EngineHeap* heap = new (ehrd::gDefaultHeapStorage) EngineHeap(initialSize, regionMemory, heapFlags, 0, mode);
  registry->SetDefaultHeap(heap);
  return heap;
}

bool PushHeap(EngineHeap* heap) {
  ThreadContext& context = ThreadContext::Current();
  if (context.heapStackDepth >= kThreadContextStackDepth) return false;
  context.heapStack[context.heapStackDepth++] = heap;
  return true;
}

void PopHeap() {
  ThreadContext& context = ThreadContext::Current();
  if (context.heapStackDepth > 0) context.heapStack[--context.heapStackDepth] = nullptr;
}

void PlatformStartUp() {
  std::lock_guard<std::mutex> guard(ehrd::gStartLock);
  if (ehrd::gStartCount++ > 0) return;
  PlatformOneTimeSetUp();
  ehrd::gRegistry.store(new (ehrd::gRegistryStorage) HeapRegistry(), std::memory_order_release);
}

void PlatformShutDown() {
  std::lock_guard<std::mutex> guard(ehrd::gStartLock);
  if (ehrd::gStartCount == 0) return;
  if (--ehrd::gStartCount > 0) return;
  HeapRegistry* registry = ehrd::gRegistry.load(std::memory_order_acquire);
  if (registry != nullptr) {
    registry->~HeapRegistry();
    ehrd::gRegistry.store(nullptr, std::memory_order_release);
  }
  PlatformOneTimeTearDown();
}
