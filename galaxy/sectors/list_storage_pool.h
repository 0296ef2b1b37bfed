// ListStoragePool: size-class storage for the lists inside sector cells. A
// request for n elements takes the smallest class of at least n elements from
// that class's fixed allocator (blocks of 64 arrays); a request beyond the
// largest class, or one the class allocator cannot satisfy, goes to the
// general heap. The classes are built on first use.
//
// Any thread may allocate and free; a recursive lock guards the pool. Storage
// is given back with the record Allocate returned.
#pragma once

#include <cstdint>

#include "src/core/platform/locks.h"

class FixedAllocator;

class ListStoragePool {
 public:
  struct Storage {
    void* data = nullptr;
    uint32_t capacity = 0;  // elements
    bool heap = false;
  };

  // The cell cache's three pools: pointer lists (star lists, large nebulae),
  // generated 80-byte star records, catalogue id lists.
  static const uint32_t kPointerClasses[];
  static const uint32_t kStarRecordClasses[];
  static const uint32_t kIdClasses[];

  // `classes` is zero-terminated and rising, and outlives the pool.
  ListStoragePool(uint32_t elementBytes, const uint32_t* classes);
  ~ListStoragePool();
  ListStoragePool(const ListStoragePool&) = delete;
  ListStoragePool& operator=(const ListStoragePool&) = delete;

  // Storage of at least `count` elements; data null only when memory ran out
  // (or count is 0).
  Storage Allocate(uint32_t count);
  void Free(const Storage& storage);

 private:
  static constexpr uint32_t kMaxClasses = 16;
  bool BuildClasses();

  oCriticalSection lock_;
  const uint32_t* classes_;
  uint32_t classCount_ = 0;
  uint32_t elementBytes_;
  FixedAllocator* allocators_[kMaxClasses] = {};
  uint8_t* classOfCount_ = nullptr;  // count -> class index, up to the largest class
  bool built_ = false;
};
