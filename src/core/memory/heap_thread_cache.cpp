#include "src/core/memory/heap_thread_cache.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/thread_context.h"

namespace {

// Taken by thread exit, cache eviction and heap destruction: while it is
// held, a heap that a cache names is alive.
std::mutex gCacheListLock;

// The cache's thread's counting (single writer: no read-modify-write).
inline void Bump(std::atomic<uint64_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

inline void CountAllocation(HeapThreadCache* cache, int64_t blockBytes, bool small) {
  Bump(cache->allocations);
  if (small) Bump(cache->smallAllocations);
  const int64_t bytes = cache->bytes.load(std::memory_order_relaxed) + blockBytes;
  cache->bytes.store(bytes, std::memory_order_relaxed);
  if (bytes > cache->peakBytes.load(std::memory_order_relaxed)) {
    cache->peakBytes.store(bytes, std::memory_order_relaxed);
  }
}

inline void CountFree(HeapThreadCache* cache, int64_t blockBytes) {
  cache->bytes.store(cache->bytes.load(std::memory_order_relaxed) - blockBytes, std::memory_order_relaxed);
}

// A medium block keeps its link in its first word and its block bytes in
// its second while it is cached.
struct CachedMedium {
  void* next;
  size_t blockBytes;
};

// A medium block on its owner's remote list also keeps its usable bytes.
struct RemoteMedium {
  void* next;
  size_t blockBytes;
  size_t usable;
};

inline int MediumBin(size_t usable) { return static_cast<int>((usable - HeapThreadCache::kMediumSmallest) / 8); }

// The most blocks each small class holds (a table: every free checks it).
struct SmallClassLimits {
  uint32_t of[HeapThreadCache::kClassCount];
  constexpr SmallClassLimits() : of() {
    for (int k = 0; k < HeapThreadCache::kClassCount; ++k) {
      const uint32_t limit = HeapThreadCache::kSmallLimitBytes / (16u * static_cast<uint32_t>(k + 1));
      of[k] = limit > HeapThreadCache::kLimit ? limit : HeapThreadCache::kLimit;
    }
  }
};
constexpr SmallClassLimits kSmallClassLimits;

inline uint32_t SmallClassLimit(int k) { return kSmallClassLimits.of[k]; }

// The most blocks each medium bin holds: kMediumBinBytes of them, between
// 16 and kLimit blocks (a table, like the small classes': every medium free
// checks it).
struct MediumBinLimits {
  uint16_t of[HeapThreadCache::kMediumBinCount];
  constexpr MediumBinLimits() : of() {
    for (int bin = 0; bin < HeapThreadCache::kMediumBinCount; ++bin) {
      const size_t usable = HeapThreadCache::kMediumSmallest + 8 * static_cast<size_t>(bin);
      const size_t limit = HeapThreadCache::kMediumBinBytes / usable;
      of[bin] =
          static_cast<uint16_t>(limit < 16 ? 16 : (limit > HeapThreadCache::kLimit ? HeapThreadCache::kLimit : limit));
    }
  }
};
constexpr MediumBinLimits kMediumBinLimits;

inline uint32_t MediumBinLimit(int bin) { return kMediumBinLimits.of[bin]; }

// Under the heap's lock: the cache's counts since the last fold go into the
// heap's figures, then its kept medium frees into the release countdown
// (which may run a release pass). ownThread: the caller is the cache's
// thread, which then starts its peak again from the present bytes.
void Fold(EngineHeap* heap, HeapThreadCache* cache, bool ownThread) {
  const uint64_t allocations = cache->allocations.load(std::memory_order_relaxed);
  const uint64_t small = cache->smallAllocations.load(std::memory_order_relaxed);
  const int64_t bytes = cache->bytes.load(std::memory_order_relaxed);
  const int64_t peak = cache->peakBytes.load(std::memory_order_relaxed);
  const uint64_t kept = cache->keptFrees.load(std::memory_order_relaxed);
  const uint32_t newAllocations = static_cast<uint32_t>(allocations - cache->foldedAllocations);
  const uint32_t newSmall = static_cast<uint32_t>(small - cache->foldedSmallAllocations);
  const int64_t newBytes = bytes - cache->foldedBytes;
  const int64_t peakAbove = peak > cache->foldedBytes ? peak - cache->foldedBytes : 0;
  const uint32_t newKept = static_cast<uint32_t>(kept - cache->foldedKeptFrees);
  cache->foldedAllocations = allocations;
  cache->foldedSmallAllocations = small;
  cache->foldedBytes = bytes;
  cache->foldedKeptFrees = kept;
  if (ownThread) cache->peakBytes.store(bytes, std::memory_order_relaxed);
  if (newAllocations != 0 || newBytes != 0 || peakAbove != 0) {
    heap->Blocks().FoldCacheCounts(newAllocations, newSmall, newBytes, peakAbove);
  }
  if (newKept != 0) heap->Blocks().CountReturnedFrees(newKept);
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

// The cache's thread (or heap destruction): the elements other threads
// freed onto the cache's remote list join its classes; true when any came.
bool TakeRemoteFrees(EngineHeap* heap, HeapThreadCache* cache) {
  if (cache->owner == 0) return false;
  void* list = heap->Blocks().TakeRemoteFrees(cache->owner);
  if (list == nullptr) return false;
  while (list != nullptr) {
    void* next = *static_cast<void**>(list);
    const int k = static_cast<int>(HeapBlockManager::PageElementSize(list) / 16) - 1;
    *static_cast<void**>(list) = cache->heads[k];
    cache->heads[k] = list;
    ++cache->counts[k];
    list = next;
  }
  return true;
}

// The cache's thread (or heap destruction), without the lock: the medium
// blocks other threads freed onto the cache's remote list join its bins,
// still whole (they counted as free when they were pushed). True when any
// came; in overfull, whether a bin or the cache now holds too many.
bool TakeRemoteMedium(EngineHeap* heap, HeapThreadCache* cache, bool* overfull) {
  if (cache->owner == 0) return false;
  void* list = heap->Blocks().TakeRemoteMedium(cache->owner);
  if (list == nullptr) return false;
  bool full = false;
  while (list != nullptr) {
    auto* remote = static_cast<RemoteMedium*>(list);
    void* next = remote->next;
    const size_t blockBytes = remote->blockBytes;
    const int bin = MediumBin(remote->usable);
    auto* block = static_cast<CachedMedium*>(list);
    block->next = cache->mediumHeads[bin];
    block->blockBytes = blockBytes;
    cache->mediumHeads[bin] = block;
    cache->mediumBytes += blockBytes;
    if (++cache->mediumCounts[bin] > MediumBinLimit(bin)) full = true;
    list = next;
  }
  *overfull = full || cache->mediumBytes > HeapThreadCache::kMediumCacheBytes;
  return true;
}

// Under the heap's lock: the medium bin's blocks above keep go back to the
// heap, freed for real and merged there (they counted as free when they
// were cached).
void FlushMediumBin(EngineHeap* heap, HeapThreadCache* cache, int bin, uint32_t keep) {
  while (cache->mediumCounts[bin] > keep) {
    auto* block = static_cast<CachedMedium*>(cache->mediumHeads[bin]);
    cache->mediumHeads[bin] = block->next;
    --cache->mediumCounts[bin];
    cache->mediumBytes -= block->blockBytes;
    heap->Blocks().ReturnCachedBlock(block);
  }
}

// Under the heap's lock: the cache's blocks (the small ones only, without
// medium) back to the heap and its counts folded; the small blocks count as
// frees that reach the heap unless a release pass gives them back (the
// medium ones counted when they were cached); with detach the cache leaves
// the heap. The cache's own thread, or heap destruction.
void GiveBack(EngineHeap* heap, HeapThreadCache* cache, bool detach, bool countFrees = true, bool medium = true) {
  TakeRemoteFrees(heap, cache);
  bool overfull = false;
  if (medium) TakeRemoteMedium(heap, cache, &overfull);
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
  for (int bin = 0; medium && bin < HeapThreadCache::kMediumBinCount; ++bin) {
    if (cache->mediumCounts[bin] != 0) FlushMediumBin(heap, cache, bin, 0);
  }
  if (detach) {
    // The cache's last counts are folded before it leaves; a release pass
    // the fold starts finds it empty.
    Fold(heap, cache, true);
    Unlink(heap, cache);
    returned += heap->Blocks().ReleaseOwner(cache->owner);
    cache->owner = 0;
    cache->allocations.store(0, std::memory_order_relaxed);
    cache->smallAllocations.store(0, std::memory_order_relaxed);
    cache->bytes.store(0, std::memory_order_relaxed);
    cache->peakBytes.store(0, std::memory_order_relaxed);
    cache->keptFrees.store(0, std::memory_order_relaxed);
    cache->foldedAllocations = 0;
    cache->foldedSmallAllocations = 0;
    cache->foldedBytes = 0;
    cache->foldedKeptFrees = 0;
    cache->heap.store(nullptr, std::memory_order_release);
  } else {
    Fold(heap, cache, true);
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
[[gnu::noinline]] HeapThreadCache* Attach(ThreadCacheSet& set, EngineHeap* heap) {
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
  cache->owner = heap->Blocks().ClaimOwner();
  cache->heap.store(heap, std::memory_order_release);
  heap->Unlock();
  return cache;
}

}  // namespace

namespace {

// An empty medium bin: size-exact blocks taken under the heap's lock, the
// first handed out and the rest cached. Kept out of line, away from the
// paths that find a block in the cache.
[[gnu::noinline]] void* RefillMedium(EngineHeap* heap, HeapThreadCache* cache, size_t normal, int bin) {
  // A power of two: whole refills then fill a bin to its limit without a
  // spare left over. No more than the cache has room for: a thread taking
  // many sizes would otherwise go over its bytes by refills alone, and
  // every medium free after would trim its bins under the lock.
  const size_t room = cache->mediumBytes < HeapThreadCache::kMediumCacheBytes
                          ? HeapThreadCache::kMediumCacheBytes - cache->mediumBytes
                          : 0;
  size_t want = std::bit_floor(std::min(HeapThreadCache::kMediumRefillBytes, room) / normal);
  if (want == 0) want = 1;
  if (want > HeapThreadCache::kMediumRefill) want = HeapThreadCache::kMediumRefill;
  void* taken[HeapThreadCache::kMediumRefill];
  size_t takenBytes[HeapThreadCache::kMediumRefill];
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  const uint32_t n = heap->Blocks().TakeBlocks(normal, taken, takenBytes, static_cast<uint32_t>(want), cache->owner);
  // The first block is handed out; the others wait in the bin whose size
  // they were cut to.
  for (uint32_t i = n; i-- > 1;) {
    auto* spare = static_cast<CachedMedium*>(taken[i]);
    spare->next = cache->mediumHeads[bin];
    spare->blockBytes = takenBytes[i];
    cache->mediumHeads[bin] = spare;
    cache->mediumBytes += takenBytes[i];
  }
  if (n != 0) {
    cache->mediumCounts[bin] += n - 1;
    CountAllocation(cache, static_cast<int64_t>(takenBytes[0]), false);
  }
  heap->Unlock();
  return n != 0 ? taken[0] : nullptr;
}

void TrimOverfullMedium(EngineHeap* heap, HeapThreadCache* cache);

// An empty medium bin: the blocks other threads handed back first, else a
// refill.
[[gnu::noinline]] void* TakeRemoteOrRefillMedium(EngineHeap* heap, HeapThreadCache* cache, size_t normal, int bin) {
  bool overfull = false;
  if (TakeRemoteMedium(heap, cache, &overfull)) {
    if (overfull) TrimOverfullMedium(heap, cache);
    if (auto* block = static_cast<CachedMedium*>(cache->mediumHeads[bin])) {
      cache->mediumHeads[bin] = block->next;
      --cache->mediumCounts[bin];
      cache->mediumBytes -= block->blockBytes;
      CountAllocation(cache, static_cast<int64_t>(block->blockBytes), false);
      return block;
    }
  }
  return RefillMedium(heap, cache, normal, bin);
}

// A medium block of size bytes (above 128) for the calling thread: from its
// bin, else by a refill.
inline void* AllocateMedium(EngineHeap* heap, HeapThreadCache* cache, size_t size) {
  const size_t normal = (size + 7) & ~static_cast<size_t>(7);
  const int bin = MediumBin(normal);
  auto* block = static_cast<CachedMedium*>(cache->mediumHeads[bin]);
  if (block == nullptr) return TakeRemoteOrRefillMedium(heap, cache, normal, bin);
  cache->mediumHeads[bin] = block->next;
  --cache->mediumCounts[bin];
  cache->mediumBytes -= block->blockBytes;
  CountAllocation(cache, static_cast<int64_t>(block->blockBytes), false);
  return block;
}

// Too many medium blocks cached: half the bin (or, over the cache's bytes,
// half of every bin) goes back, and the counts are folded.
[[gnu::noinline]] void TrimMedium(EngineHeap* heap, HeapThreadCache* cache, int bin, bool binFull) {
  heap->Lock();
  if (binFull) {
    FlushMediumBin(heap, cache, bin, cache->mediumCounts[bin] / 2);
  } else {
    for (int b = 0; b < HeapThreadCache::kMediumBinCount; ++b) {
      if (cache->mediumCounts[b] != 0) FlushMediumBin(heap, cache, b, cache->mediumCounts[b] / 2);
    }
  }
  Fold(heap, cache, true);
  heap->Unlock();
}

// Medium blocks handed back by other threads overfilled the cache: every
// bin over its limit gives half back, and half of every bin when the cache
// holds too many bytes.
[[gnu::noinline]] void TrimOverfullMedium(EngineHeap* heap, HeapThreadCache* cache) {
  heap->Lock();
  for (int b = 0; b < HeapThreadCache::kMediumBinCount; ++b) {
    if (cache->mediumCounts[b] > MediumBinLimit(b)) FlushMediumBin(heap, cache, b, cache->mediumCounts[b] / 2);
  }
  if (cache->mediumBytes > HeapThreadCache::kMediumCacheBytes) {
    for (int b = 0; b < HeapThreadCache::kMediumBinCount; ++b) {
      if (cache->mediumCounts[b] != 0) FlushMediumBin(heap, cache, b, cache->mediumCounts[b] / 2);
    }
  }
  Fold(heap, cache, true);
  heap->Unlock();
}

// Small blocks: an empty class is refilled under the heap's lock, an
// overfull one gives half back.
void TrimSmall(EngineHeap* heap, HeapThreadCache* cache, int k);

// An empty class: the elements other threads gave back first, else a
// refill from the cache's pages.
[[gnu::noinline]] void* RefillSmall(EngineHeap* heap, HeapThreadCache* cache, int k, int64_t elementSize) {
  if (TakeRemoteFrees(heap, cache)) {
    for (int c = 0; c < HeapThreadCache::kClassCount; ++c) {
      if (cache->counts[c] > SmallClassLimit(c)) TrimSmall(heap, cache, c);
    }
    if (void* block = cache->heads[k]) {
      cache->heads[k] = *static_cast<void**>(block);
      --cache->counts[k];
      CountAllocation(cache, elementSize, true);
      return block;
    }
  }
  void* taken[HeapThreadCache::kRefill];
  heap->Lock();
  const uint32_t n = heap->Blocks().TakeSmallElements(k, taken, HeapThreadCache::kRefill, cache->owner);
  if (n != 0) {
    for (uint32_t i = 1; i < n; ++i) {
      *static_cast<void**>(taken[i]) = cache->heads[k];
      cache->heads[k] = taken[i];
    }
    cache->counts[k] += n - 1;
    CountAllocation(cache, elementSize, true);
  }
  heap->Unlock();
  return n != 0 ? taken[0] : nullptr;
}

[[gnu::noinline]] void TrimSmall(EngineHeap* heap, HeapThreadCache* cache, int k) {
  HeapBlockManager& blocks = heap->Blocks();
  heap->Lock();
  uint32_t n = 0;
  const uint32_t keep = SmallClassLimit(k) / 2;
  while (cache->counts[k] > keep) {
    void* block = cache->heads[k];
    cache->heads[k] = *static_cast<void**>(block);
    --cache->counts[k];
    blocks.ReturnSmallElement(block);
    ++n;
  }
  Fold(heap, cache, true);
  blocks.CountReturnedFrees(n);
  heap->Unlock();
}

// Takes a medium block (its usable bytes within the bins) into the cache.
bool FreeMedium(EngineHeap* heap, HeapThreadCache* cache, void* pointer, size_t blockBytes, size_t usable) {
  const int bin = MediumBin(usable);
  auto* block = static_cast<CachedMedium*>(pointer);
  block->next = cache->mediumHeads[bin];
  block->blockBytes = blockBytes;
  cache->mediumHeads[bin] = block;
  cache->mediumBytes += blockBytes;
  CountFree(cache, static_cast<int64_t>(blockBytes));
  Bump(cache->keptFrees);
  const bool binFull = ++cache->mediumCounts[bin] > MediumBinLimit(bin);
  if (!binFull && cache->mediumBytes <= HeapThreadCache::kMediumCacheBytes) return true;
  TrimMedium(heap, cache, bin, binFull);
  return true;
}

}  // namespace

[[gnu::flatten]] void* HeapThreadCache::Allocate(EngineHeap* heap, size_t size) {
  if (!heap->Blocks().CachesAllowed() || size > kMediumLargest) return nullptr;
  ThreadCacheSet& set = tCaches;
  if (set.dead) return nullptr;
  HeapThreadCache* cache = set.Find(heap);
  if (cache == nullptr) {
    cache = Attach(set, heap);
    if (cache == nullptr) return nullptr;
  }
  if (size > 128) return AllocateMedium(heap, cache, size);
  const int k = size == 0 ? 0 : static_cast<int>((size - 1) / 16);
  const int64_t elementSize = 16 * (k + 1);
  void* block = cache->heads[k];
  if (block != nullptr) {
    cache->heads[k] = *static_cast<void**>(block);
    --cache->counts[k];
    CountAllocation(cache, elementSize, true);
    return block;
  }
  return RefillSmall(heap, cache, k, elementSize);
}

[[gnu::flatten]] void* HeapThreadCache::AllocateCurrent(size_t size, bool* noHeap) {
  EngineHeap* heap = CurrentEngineHeap();
  *noHeap = heap == nullptr;
  return heap != nullptr ? Allocate(heap, size) : nullptr;
}

[[gnu::flatten]] bool HeapThreadCache::Free(EngineHeap* heap, void* pointer) {
  HeapBlockManager& blocks = heap->Blocks();
  if (!blocks.CachesAllowed()) return false;
  ThreadCacheSet& set = tCaches;
  if (set.dead) return false;
  uint32_t owner = 0;
  const uint32_t elementSize = blocks.SmallElementSizeUnlocked(pointer, &owner);
  size_t blockBytes = 0;
  size_t usable = 0;
  if (elementSize == 0) {
    blockBytes = HeapBlockManager::UnlockedBlockBytes(pointer, &usable, &owner);
    if (blockBytes == 0 || usable < kMediumSmallest || usable > kMediumLargest) return false;
  }
  HeapThreadCache* cache = set.Find(heap);
  if (cache == nullptr) {
    cache = Attach(set, heap);
    if (cache == nullptr) return false;
  }
  if (elementSize == 0) {
    // Kept while its bin (and the cache) has room: a thread that frees
    // what others took and then allocates the same sizes reuses them
    // without a lock. A full bin hands a block another live cache took
    // back to that cache, so a thread that only frees never flushes them.
    const int bin = MediumBin(usable);
    const bool room = cache->mediumCounts[bin] < MediumBinLimit(bin) &&
                      cache->mediumBytes + blockBytes <= HeapThreadCache::kMediumCacheBytes;
    if (!room && owner != 0 && owner != cache->owner && blocks.OwnerClaimed(owner)) {
      // Back to the thread that took it, whole; it counts as free now.
      auto* remote = static_cast<RemoteMedium*>(pointer);
      remote->blockBytes = blockBytes;
      remote->usable = usable;
      blocks.PushRemoteMedium(owner, pointer);
      CountFree(cache, static_cast<int64_t>(blockBytes));
      Bump(cache->keptFrees);
      return true;
    }
    return FreeMedium(heap, cache, pointer, blockBytes, usable);
  }
  if (owner != 0 && owner != cache->owner) {
    // Back to the thread whose page it is.
    blocks.PushRemoteFree(owner, pointer);
    CountFree(cache, elementSize);
    return true;
  }
  const int k = static_cast<int>(elementSize / 16) - 1;
  *static_cast<void**>(pointer) = cache->heads[k];
  cache->heads[k] = pointer;
  CountFree(cache, elementSize);
  if (++cache->counts[k] > SmallClassLimit(k)) TrimSmall(heap, cache, k);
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

void HeapThreadCache::DrainCallingThread(EngineHeap* heap, bool medium) {
  ThreadCacheSet& set = tCaches;
  if (set.dead) return;
  if (HeapThreadCache* cache = set.Find(heap)) GiveBack(heap, cache, false, false, medium);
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

void HeapBlockManager::ReleasePass(bool fitFailed) {
  if (cacheCount.load(std::memory_order_relaxed) != 0 && owner_ != nullptr) {
    HeapThreadCache::DrainCallingThread(owner_, fitFailed);
  }
  // The owners' lists only at the passes that the countdown starts: a
  // failed fit (frequent while a heap commits its spans) leaves them to
  // their owners.
  ReturnRemoteFrees(!fitFailed);
  ReleaseEmptySmallPages();
}
