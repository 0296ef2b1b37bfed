// HeapThreadCache: a thread's cache of small blocks (up to 128 bytes) of one
// engine heap, so that most small allocations and frees through the entry
// points (EngineHeapAlloc/EngineHeapFree, the global operators) take no
// lock and no atomic read-modify-write. A thread has a few caches, one per
// heap it used last. Blocks move between a cache and the heap's small pages
// in batches under the heap's lock; a cached block stays taken from its
// page but is not counted in the heap's figures: the cache counts its own
// allocations and bytes, which are folded into the heap's figures by every
// statistics read and by every locked operation of the cache's thread.
//
// Only the cache's thread touches its blocks while the cache is attached:
// they go back to their pages when the cache overflows, when its thread
// runs a small-page release pass, at thread exit and at heap destruction
// (which must not race with any use of the heap). Blocks in other threads'
// caches keep their pages until then. The release countdown counts frees
// that reach the heap: blocks a cache gives back count when they are given
// back; frees kept in a cache do not.
//
// Lock order: the process-wide cache list lock, then a heap's lock. Heaps
// whose caches are not allowed (no small pages, frees ignored, poisoning
// builds) never reach a cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class EngineHeap;

struct HeapThreadCache {
  static constexpr int kClassCount = 8;
  // Blocks a refill brings; the most a class holds before half of them go
  // back.
  static constexpr uint32_t kRefill = 64;
  static constexpr uint32_t kLimit = 256;
  // Caches per thread (one heap each).
  static constexpr int kPerThread = 4;

  // An allocation of size (at most 128) with 16-byte alignment from the
  // calling thread's cache of heap, refilled when empty; null when the heap
  // has no caches or the refill failed (the caller then asks the heap).
  static void* Allocate(EngineHeap* heap, size_t size);
  // Takes pointer (a live block of heap) into the calling thread's cache
  // when it is a small page element; false when it is not (the caller then
  // frees it under the heap's lock).
  static bool Free(EngineHeap* heap, void* pointer);
  // Under the heap's lock, before a locked operation: folds the counts of
  // the calling thread's cache of heap, so that the heap's figures (the
  // peak among them) see this thread's operations in their order.
  static void FoldCallingThread(EngineHeap* heap);
  // Under the heap's lock: folds the counts of every cache of heap.
  static void FoldAll(EngineHeap* heap);
  // Under the heap's lock: gives the calling thread's cached blocks of heap
  // back to their pages (a release pass: they do not count as frees).
  static void DrainCallingThread(EngineHeap* heap);
  // Gives back every cache's blocks and detaches the caches before heap is
  // destroyed.
  static void DetachHeap(EngineHeap* heap);
  // Gives back and detaches the calling thread's caches (also done at
  // thread exit).
  static void FlushCallingThread();

  // Blocks per class, each linking to the next through its first word
  // (the cache's thread only).
  void* heads[kClassCount];
  uint32_t counts[kClassCount];
  // Written by the cache's thread only (plain loads and stores), read by
  // folds: allocations and the bytes in use since the cache was attached,
  // and the highest bytes since its thread last folded.
  std::atomic<uint64_t> allocations;
  std::atomic<int64_t> bytes;
  std::atomic<int64_t> peakBytes;
  // What of allocations and bytes the heap's figures already hold (under
  // the heap's lock).
  uint64_t foldedAllocations;
  int64_t foldedBytes;
  std::atomic<EngineHeap*> heap;
  // Links in the heap's list of caches (under the heap's lock).
  HeapThreadCache* next;
  HeapThreadCache* prev;
};
