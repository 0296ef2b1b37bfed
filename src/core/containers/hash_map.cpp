/*
 * Manages the bucket array and detaches nodes from it without knowing their key or value types. A
 * rehash first empties the chains through UnlinkAll or GatherAll, then calls ResizeBuckets, and
 * the typed table links the nodes back in.
 */
#include "src/core/containers/hash_map.h"

#include "src/core/memory/allocator.h"

oHashTable::~oHashTable() {
  // Only the array goes here; the derived destructor has already freed the nodes.
  if (buckets_ != nullptr) EngineHeapFree(buckets_);
}

bool oHashTable::InitBuckets() {
  void* memory = EngineHeapAlloc(16, kInitialBucketCount * sizeof(oHashLink), 0);
  if (memory == nullptr) return false;
  if (buckets_ != nullptr) EngineHeapFree(buckets_);
  buckets_ = static_cast<oHashLink*>(memory);
  bucketCount_ = kInitialBucketCount;
  for (uint32_t i = 0; i < bucketCount_; ++i) buckets_[i].next = &buckets_[i];
  count_ = 0;
  return true;
}

bool oHashTable::IsPrime(uint32_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  // Dividing instead of computing d * d keeps the test from overflowing near the 32-bit limit.
  for (uint32_t d = 3; d <= n / d; d += 2) {
    if (n % d == 0) return false;
  }
  return true;
}

uint32_t oHashTable::GrownBucketCount(uint32_t bucketCount) {
  const uint64_t grown = uint64_t{bucketCount} + bucketCount / 2;
  if (grown < 16) return kInitialBucketCount;
  // From 17 buckets: 17 + 8 = 25, the search starts at 26 and stops at 29.
  uint64_t candidate = grown + 1;
  while (candidate < UINT32_MAX && !IsPrime(static_cast<uint32_t>(candidate))) ++candidate;
  return candidate < UINT32_MAX ? static_cast<uint32_t>(candidate) : bucketCount;
}

oHashLink* oHashTable::UnlinkAll() {
  oHashLink* list = nullptr;
  for (uint32_t i = 0; i < bucketCount_; ++i) {
    oHashLink* slot = &buckets_[i];
    for (oHashLink* link = slot->next; link != slot;) {
      // Saved first, because the next line redirects the link into the list.
      oHashLink* next = link->next;
      link->next = list;
      list = link;
      link = next;
    }
    slot->next = slot;
  }
  return list;
}

oHashLink** oHashTable::GatherAll() {
  auto** nodes = static_cast<oHashLink**>(EngineHeapAlloc(16, size_t{count_} * sizeof(oHashLink*), 0));
  if (nodes == nullptr) return nullptr;
  constexpr uint32_t kAhead = 8;
  uint32_t n = 0;
  for (uint32_t i = 0; i < bucketCount_; ++i) {
    if (i + kAhead < bucketCount_) {
      const oHashLink* ahead = &buckets_[i + kAhead];
      if (ahead->next != ahead) __builtin_prefetch(ahead->next);
    }
    oHashLink* slot = &buckets_[i];
    for (oHashLink* link = slot->next; link != slot; link = link->next) nodes[n++] = link;
    // The nodes keep their old links, which relinking overwrites; the slot must read as empty even
    // if the resize then fails, since the nodes go back into this array.
    slot->next = slot;
  }
  return nodes;
}

void oHashTable::FreeGathered(oHashLink** nodes) { EngineHeapFree(nodes); }

bool oHashTable::ResizeBuckets(uint32_t newCount) {
  const size_t bytes = size_t{newCount} * sizeof(oHashLink);
  void* memory = buckets_ != nullptr ? EngineHeapRealloc(buckets_, 16, bytes, 0) : EngineHeapAlloc(16, bytes, 0);
  if (memory == nullptr) {
    return false;
  }
  buckets_ = static_cast<oHashLink*>(memory);
  bucketCount_ = newCount;
  // Empty slots hold their own address, so links carried over by a reallocation that moved the
  // array would point into the old block.
  for (uint32_t i = 0; i < bucketCount_; ++i) buckets_[i].next = &buckets_[i];
  return true;
}

void* oHashHeapNodes::Alloc(size_t size) { return EngineHeapAlloc(16, size, 0); }

void oHashHeapNodes::Free(void* node) { EngineHeapFree(node); }
