#include "src/core/memory/heap_thread_cache.h"

#include <mutex>

#include "src/core/memory/heap.h"
#include "src/core/platform/thread_context.h"

namespace {

// Taken by thread exit, cache eviction and heap destruction: while it is
// held, a heap that a cache names is alive.
std::mutex gCacheListLock;

// The cache's thread's counting (single writer: no read-modify-write).
inline void CountAllocation(HeapThreadCache* cache, int64_t elementSize) {
  cache->allocations.store(cache->allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const int64_t bytes = cache->bytes.load(std::memory_order_relaxed) + elementSize;
  cache->bytes.store(bytes, std::memory_order_relaxed);
  if (bytes > cache->peakBytes.load(std::memory_order_relaxed)) {
    cache->peakBytes.store(bytes, std::memory_order_relaxed);
  }
}

inline void CountFree(HeapThreadCache* cache, int64_t elementSize) {
  cache->bytes.store(cache->bytes.load(std::memory_order_relaxed) - elementSize, std::memory_order_relaxed);
}

// Under the heap's lock: the cache's counts since the last fold go into the
// heap's figures. ownThread: the caller is the cache's thread, which then
// starts its peak again from the present bytes.
void Fold(EngineHeap* heap, HeapThreadCache* cache, bool ownThread) {
  const uint64_t allocations = cache->allocations.load(std::memory_order_relaxed);
  const int64_t bytes = cache->bytes.load(std::memory_order_relaxed);
  const int64_t peak = cache->peakBytes.load(std::memory_order_relaxed);
  const uint32_t newAllocations = static_cast<uint32_t>(allocations - cache->foldedAllocations);
  const int64_t newBytes = bytes - cache->foldedBytes;
  const int64_t peakAbove = peak > cache->foldedBytes ? peak - cache->foldedBytes : 0;
  if (newAllocations != 0 || newBytes != 0 || peakAbove != 0) {
    heap->Blocks().FoldCacheCounts(newAllocations, newBytes, peakAbove);
  }
  cache->foldedAllocations = allocations;
  cache->foldedBytes = bytes;
  if (ownThread) cache->peakBytes.store(bytes, std::memory_order_relaxed);
}

void Link(EngineHeap* heap, HeapThreadCache* cache) {
  HeapThreadCache*& head = heap->ThreadCaches();
  cache->prev = nullptr;
  cache->next = head;
  if (head != nullptr) head->prev = cache;
  head = cache;
  heap->Blocks().cacheCount.fetch_add(1, std::memory_order_relaxed);
}

void Unlink(EngineHeap* heap, HeapThreadCache* cache) {
  HeapThreadCache*& head = heap->ThreadCaches();
  if (cache->prev != nullptr) {
    cache->prev->next = cache->next;
  } else {
    head = cache->next;
  }
  if (cache->next != nullptr) cache->next->prev = cache->prev;
  cache->next = cache->prev = nullptr;
  heap->Blocks().cacheCount.fetch_sub(1, std::memory_order_relaxed);
}

// Under the heap's lock: the cache's blocks back to their pages and its
// counts folded; the blocks count as frees that reach the heap unless a
// release pass gives them back; with detach the cache leaves the heap. The
// cache's own thread, or heap destruction.
void GiveBack(EngineHeap* heap, HeapThreadCache* cache, bool detach, bool countFrees = true) {
  uint32_t returned = 0;
  for (int k = 0; k < HeapThreadCache::kClassCount; ++k) {
    void* block = cache->heads[k];
    while (block != nullptr) {
      void* next = *static_cast<void**>(block);
      heap->Blocks().ReturnSmallElement(block);
      block = next;
    }
    returned += cache->counts[k];
    cache->heads[k] = nullptr;
    cache->counts[k] = 0;
  }
  Fold(heap, cache, true);
  if (detach) {
    Unlink(heap, cache);
    cache->allocations.store(0, std::memory_order_relaxed);
    cache->bytes.store(0, std::memory_order_relaxed);
    cache->peakBytes.store(0, std::memory_order_relaxed);
    cache->foldedAllocations = 0;
    cache->foldedBytes = 0;
    cache->heap.store(nullptr, std::memory_order_release);
  }
  if (countFrees) heap->Blocks().CountReturnedFrees(returned);
}

}  // namespace

// The calling thread's caches. Zero-initialised; the destructor flushes
// them at thread exit, after which the thread uses no cache. A thread whose
// first heap use comes after its thread-local destructors have run (in a
// thread exit callback) gets no destructor call: the exit callback added
// with its first cache flushes them in that case.
struct ThreadCacheSet {
  HeapThreadCache caches[HeapThreadCache::kPerThread] = {};
  int nextVictim = 0;
  bool dead = false;
  bool exitCallbackAdded = false;
  ~ThreadCacheSet() {
    HeapThreadCache::FlushCallingThread();
    dead = true;
  }
  HeapThreadCache* Find(EngineHeap* heap) {
    for (HeapThreadCache& cache : caches) {
      if (cache.heap.load(std::memory_order_acquire) == heap) return &cache;
    }
    return nullptr;
  }
};

namespace {

thread_local ThreadCacheSet tCaches;

void FlushAtThreadExit(void*) {
  ThreadCacheSet& set = tCaches;
  HeapThreadCache::FlushCallingThread();
  set.dead = true;
}

// A cache of the calling thread for heap, attached to it: a free one, or
// the next in turn emptied for it. Null when the one in turn cannot be
// emptied at once (its heap is busy).
HeapThreadCache* Attach(ThreadCacheSet& set, EngineHeap* heap) {
  // No cache without a flush at thread exit that is sure to run.
  if (!set.exitCallbackAdded) {
    if (!AddThreadExitCallback(&FlushAtThreadExit, nullptr)) return nullptr;
    set.exitCallbackAdded = true;
  }
  HeapThreadCache* cache = set.Find(nullptr);
  if (cache == nullptr) {
    cache = &set.caches[set.nextVictim];
    set.nextVictim = (set.nextVictim + 1) % HeapThreadCache::kPerThread;
    std::unique_lock<std::mutex> list(gCacheListLock, std::try_to_lock);
    if (!list.owns_lock()) return nullptr;
    EngineHeap* old = cache->heap.load(std::memory_order_acquire);
    if (old != nullptr) {
      if (!old->TryLock()) return nullptr;
      GiveBack(old, cache, true);
      old->Unlock();
    }
  }
  heap->Lock();
  Link(heap, cache);
  cache->heap.store(heap, std::memory_order_release);
  heap->Unlock();
  return cache;
}

}  // namespace

void* HeapThreadCache::Allocate(EngineHeap* heap, size_t size) {
  if (!heap->Blocks().CachesAllowed()) return nullptr;
  ThreadCacheSet& set = tCaches;
  if (set.dead) return nullptr;
  const int k = size == 0 ? 0 : static_cast<int>((size - 1) / 16);
  const int64_t elementSize = 16 * (k + 1);
  HeapThreadCache* cache = set.Find(heap);
  if (cache != nullptr) {
    void* block = cache->heads[k];
    if (block != nullptr) {
      cache->heads[k] = *static_cast<void**>(block);
      --cache->counts[k];
      CountAllocation(cache, elementSize);
      return block;
    }
  } else {
    cache = Attach(set, heap);
    if (cache == nullptr) return nullptr;
  }
  // Refill under the heap's lock.
  void* taken[kRefill];
  heap->Lock();
  const uint32_t n = heap->Blocks().TakeSmallElements(k, taken, kRefill);
  if (n == 0) {
    heap->Unlock();
    return nullptr;
  }
  for (uint32_t i = 1; i < n; ++i) {
    *static_cast<void**>(taken[i]) = cache->heads[k];
    cache->heads[k] = taken[i];
  }
  cache->counts[k] += n - 1;
  CountAllocation(cache, elementSize);
  heap->Unlock();
  return taken[0];
}

bool HeapThreadCache::Free(EngineHeap* heap, void* pointer) {
  HeapBlockManager& blocks = heap->Blocks();
  if (!blocks.CachesAllowed()) return false;
  ThreadCacheSet& set = tCaches;
  if (set.dead) return false;
  const uint32_t elementSize = blocks.SmallElementSizeUnlocked(pointer);
  if (elementSize == 0) return false;
  const int k = static_cast<int>(elementSize / 16) - 1;
  HeapThreadCache* cache = set.Find(heap);
  if (cache == nullptr) {
    cache = Attach(set, heap);
    if (cache == nullptr) return false;
  }
  *static_cast<void**>(pointer) = cache->heads[k];
  cache->heads[k] = pointer;
  CountFree(cache, elementSize);
  if (++cache->counts[k] <= kLimit) return true;
  // Too many cached: half the class goes back, and the counts are folded.
  heap->Lock();
  uint32_t n = 0;
  while (cache->counts[k] > kLimit / 2) {
    void* block = cache->heads[k];
    cache->heads[k] = *static_cast<void**>(block);
    --cache->counts[k];
    blocks.ReturnSmallElement(block);
    ++n;
  }
  Fold(heap, cache, true);
  blocks.CountReturnedFrees(n);
  heap->Unlock();
  return true;
}

void HeapThreadCache::FoldCallingThread(EngineHeap* heap) {
  if (heap->Blocks().cacheCount.load(std::memory_order_relaxed) == 0) return;
  ThreadCacheSet& set = tCaches;
  if (set.dead) return;
  if (HeapThreadCache* cache = set.Find(heap)) Fold(heap, cache, true);
}

void HeapThreadCache::FoldAll(EngineHeap* heap) {
  heap->Lock();
  ThreadCacheSet& set = tCaches;
  HeapThreadCache* own = set.dead ? nullptr : set.Find(heap);
  for (HeapThreadCache* cache = heap->ThreadCaches(); cache != nullptr; cache = cache->next) {
    Fold(heap, cache, cache == own);
  }
  heap->Unlock();
}

void HeapThreadCache::DrainCallingThread(EngineHeap* heap) {
  ThreadCacheSet& set = tCaches;
  if (set.dead) return;
  if (HeapThreadCache* cache = set.Find(heap)) GiveBack(heap, cache, false, false);
}

void HeapThreadCache::DetachHeap(EngineHeap* heap) {
  std::lock_guard<std::mutex> list(gCacheListLock);
  heap->Lock();
  while (heap->ThreadCaches() != nullptr) GiveBack(heap, heap->ThreadCaches(), true);
  heap->Unlock();
}

void HeapThreadCache::FlushCallingThread() {
  ThreadCacheSet& set = tCaches;
  std::lock_guard<std::mutex> list(gCacheListLock);
  for (HeapThreadCache& cache : set.caches) {
    EngineHeap* heap = cache.heap.load(std::memory_order_acquire);
    if (heap == nullptr) continue;
    heap->Lock();
    GiveBack(heap, &cache, true);
    heap->Unlock();
  }
}

// --- the block manager's side ------------------------------------------------

void HeapBlockManager::FoldThreadCaches() const {
  if (cacheCount.load(std::memory_order_relaxed) == 0 || owner_ == nullptr) return;
  HeapThreadCache::FoldAll(owner_);
}

void HeapBlockManager::ReleasePass() {
  if (cacheCount.load(std::memory_order_relaxed) != 0 && owner_ != nullptr) {
    HeapThreadCache::DrainCallingThread(owner_);
  }
  ReleaseEmptySmallPages();
}
