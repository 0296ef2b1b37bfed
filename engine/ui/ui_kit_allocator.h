// The UI kit's system allocator: what the kit's memory system allocates from.
// Blocks of up to 32, 48 and 64 bytes at alignment 16 come from three
// fixed-size pools growing by chunks of 0x20000 bytes; larger or otherwise
// aligned blocks come from an engine heap (an external one, the allocator's
// own, or the global heap).
//
// Threads: any; each pool has its own lock, heap blocks go through the
// heap's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/uikit/sui_system.h"

class EngineHeap;
class FixedAllocator;
class oAllocator;

// The kit allocator's configuration (all defaults unless the application
// changes them).
struct UIKitAllocatorConfig {
  oAllocator* externalHeap = nullptr;
  uint32_t minimumAlignment = 16;
  uint32_t ownHeapSize = 0;
  bool hasPageSize = false;
  uint32_t pageSize = 0;
  bool hasGranularity = false;
  uint32_t granularity = 0;
  bool hasAlignment = false;
  uint32_t alignment = 0;
  bool hasFourthSize = false;
  uint32_t fourthSize = 0;
  bool createOwnHeap = false;
  bool largePages = false;
};

class UIKitAllocator final : public sui::SysAllocator {
 public:
  static constexpr uint32_t kPoolCount = 3;
  static constexpr uint32_t kPoolSizes[kPoolCount] = {32, 48, 64};
  static constexpr uint32_t kChunkBytes = 0x20000;
  static constexpr uint32_t kPageSize = 0x40000;
  static constexpr uint32_t kGranularity = 0x4000;
  static constexpr uint32_t kMinAlignment = 16;

  UIKitAllocator();
  ~UIKitAllocator() override;
  UIKitAllocator(const UIKitAllocator&) = delete;
  UIKitAllocator& operator=(const UIKitAllocator&) = delete;

  // Chooses the heap: an own engine heap when asked (of the own heap size),
  // else the external heap, else the global engine heap. False when an own
  // heap cannot be made or the allocator is configured already.
  bool Configure(const UIKitAllocatorConfig& config);
  bool IsConfigured() const { return configured_; }
  uint32_t PageSize() const { return pageSize_; }
  uint32_t Granularity() const { return granularity_; }
  uint32_t MinAlignment() const { return minAlignment_; }

  void* Alloc(size_t size, size_t align) override;
  void Free(void* block, size_t size, size_t align) override;
  void* Realloc(void* block, size_t oldSize, size_t newSize, size_t align) override;

  // The pool that serves a request (-1: the heap).
  static int32_t PoolFor(size_t size, size_t align);
  // The pool that owns a block (-1: none).
  int32_t OwnerOf(const void* block) const;

 private:
  void* HeapAlloc(size_t size, size_t align);
  void HeapFree(void* block);

  struct Pool {
    std::unique_ptr<FixedAllocator> elements;
    mutable std::mutex lock;
  };
  Pool pools_[kPoolCount];
  oAllocator* heap_ = nullptr;
  std::unique_ptr<oAllocator> ownHeap_;
  uint32_t pageSize_ = kPageSize, granularity_ = kGranularity, minAlignment_ = kMinAlignment;
  bool configured_ = false;
};
