// HeapThreadCache: a thread's cache of the small and medium blocks of one
// engine heap, so that most allocations and frees of up to 4 KB through the
// entry points (EngineHeapAlloc/EngineHeapFree, the global operators) take
// no lock and no atomic read-modify-write. A thread has a few caches, one
// per heap it used last.
//
// Small blocks (up to 128 bytes) are small-page elements: they move between
// a cache and the heap's small pages in batches under the heap's lock, and a
// cached element stays taken from its page. Medium blocks (129 bytes to
// kMediumLargest) are ordinary blocks: a freed one is kept in the freeing
// thread's cache still marked in use, binned by its usable bytes, and given
// to the next request that it fits; it is freed into the heap for real (and
// merged with its neighbours) only when the cache flushes it. A request that
// finds its bin empty takes a few blocks of its size under one lock.
//
// A cached block counts as free: each cache counts its own allocations,
// bytes and medium frees, which are folded into the heap's figures (and the
// medium frees into the release countdown) by every statistics read and by
// every locked operation of the cache's thread.
//
// Only the cache's thread touches its blocks while the cache is attached:
// they go back when a bin overflows, when its thread runs a small-page
// release pass, at thread exit and at heap destruction (which must not race
// with any use of the heap). Blocks in other threads' caches keep their
// pages until then.
//
// A cache owns the small pages it takes elements from (while it is
// attached), so no two threads' small blocks share a page, nor a cache
// line. An element of an owned page freed on another thread goes onto its
// owner's remote list without the heap's lock (one compare-and-swap); the
// owner takes the list whole when a class runs empty. Medium blocks a
// cache took carry its owner number. One freed on another thread stays in
// the freeing thread's bin while that bin (and its cache) has room, like
// any medium free; once the bin is full it goes onto the owner's medium
// remote list the same way as an element (counted free by the freeing
// thread), and the owner files the list into its bins, unmerged, when a bin
// runs empty or the cache is flushed; what an owner that has left still
// has on its list is freed into the heap by the next owner to leave or
// claim the number, or by the next release pass. Other blocks freed on
// another thread than the one that took them (medium blocks no live cache
// took, elements of pages no one owns) go into the freeing thread's cache.
//
// Lock order: the process-wide cache list lock, then a heap's lock. Heaps
// whose caches are not allowed (no small pages, frees ignored, poisoning
// builds) never reach a cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class EngineHeap;

// Aligned to a cache line: no two caches (nor a cache and other data) share
// a line.
struct alignas(64) HeapThreadCache {
  static constexpr int kClassCount = 8;
  // Blocks a refill brings; the most a class holds before half of them go
  // back: kLimit blocks, or kSmallLimitBytes of them for the smaller
  // classes (a thread freeing a few hundred 16-byte blocks at a time would
  // otherwise give back and refill on every round, and the blocks given
  // back, mixed with other threads' on their pages, come back sharing cache
  // lines with blocks of other threads).
  static constexpr uint32_t kRefill = 64;
  static constexpr uint32_t kLimit = 256;
  static constexpr uint32_t kSmallLimitBytes = 16 * 1024;
  // Medium blocks: one bin per 8 bytes of usable size from 136 bytes (the
  // smallest ordinary block a request above 128 bytes gets) to
  // kMediumLargest. A bin holds at most kMediumBinBytes (between 16 and
  // kLimit blocks), a cache at most kMediumCacheBytes of medium blocks;
  // beyond either half of them go back. An empty bin takes up to
  // kMediumRefillBytes of blocks at once (a power of two of them, at most
  // kMediumRefill), cut one after the other: a thread's medium blocks then
  // lie in runs of tens of kilobytes rather than a few blocks between other
  // threads' (blocks of several threads mixed that finely run two to three
  // times slower on eight cores, though no two of them share a line).
  static constexpr size_t kMediumSmallest = 136;
  static constexpr size_t kMediumLargest = 4096;
  static constexpr int kMediumBinCount = static_cast<int>((kMediumLargest - kMediumSmallest) / 8 + 1);
  static constexpr size_t kMediumBinBytes = 256 * 1024;
  static constexpr size_t kMediumCacheBytes = 1024 * 1024;
  static constexpr size_t kMediumRefillBytes = 32 * 1024;
  static constexpr uint32_t kMediumRefill = 256;
  // Caches per thread (one heap each).
  static constexpr int kPerThread = 4;

  // An allocation of size (at most kMediumLargest) with 16-byte alignment
  // from the calling thread's cache of heap, refilled when empty; null when
  // the heap has no caches or the refill failed (the caller then asks the
  // heap).
  static void* Allocate(EngineHeap* heap, size_t size);
  // The same from the calling thread's current heap (the global operators'
  // path): null also when there is no current heap, which *noHeap then
  // tells.
  static void* AllocateCurrent(size_t size, bool* noHeap);
  // Takes pointer (a live block of heap) into the calling thread's cache
  // when it is a small page element or a medium block; false when it is
  // not (the caller then frees it under the heap's lock).
  static bool Free(EngineHeap* heap, void* pointer);
  // Under the heap's lock, before a locked operation: folds the counts of
  // the calling thread's cache of heap, so that the heap's figures (the
  // peak among them) see this thread's operations in their order.
  static void FoldCallingThread(EngineHeap* heap);
  // Under the heap's lock: folds the counts of every cache of heap.
  static void FoldAll(EngineHeap* heap);
  // Under the heap's lock: gives the calling thread's cached small blocks
  // of heap back, with medium also its medium ones (a release pass: the
  // small ones do not count as frees).
  static void DrainCallingThread(EngineHeap* heap, bool medium);
  // Gives back every cache's blocks and detaches the caches before heap is
  // destroyed.
  static void DetachHeap(EngineHeap* heap);
  // Gives back and detaches the calling thread's caches (also done at
  // thread exit).
  static void FlushCallingThread();

  // Blocks per class and per medium bin, each linking to the next through
  // its first word (a medium block keeps its block bytes in its second
  // word); the cache's thread only.
  void* heads[kClassCount];
  uint32_t counts[kClassCount];
  void* mediumHeads[kMediumBinCount];
  uint32_t mediumCounts[kMediumBinCount];
  size_t mediumBytes;
  // The number this cache owns small pages under (0 for none): only it
  // takes elements from them, and their elements freed on other threads
  // come back to it through its remote list.
  uint32_t owner;
  // Written by the cache's thread only (plain loads and stores), read by
  // folds: allocations (all, and those of small elements), the bytes in use
  // and the medium frees kept since the cache was attached, and the highest
  // bytes since its thread last folded.
  std::atomic<uint64_t> allocations;
  std::atomic<uint64_t> smallAllocations;
  std::atomic<int64_t> bytes;
  std::atomic<int64_t> peakBytes;
  std::atomic<uint64_t> keptFrees;
  // What of the counts above the heap's figures already hold (under the
  // heap's lock).
  uint64_t foldedAllocations;
  uint64_t foldedSmallAllocations;
  int64_t foldedBytes;
  uint64_t foldedKeptFrees;
  std::atomic<EngineHeap*> heap;
  // Links in the heap's list of caches (under the heap's lock).
  HeapThreadCache* next;
  HeapThreadCache* prev;
};
