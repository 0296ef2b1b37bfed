/*
 * Serves small requests from three fixed-size pools and the rest from one engine heap that
 * Configure chooses; until Configure has succeeded Alloc gives null. Where a new block goes
 * depends on its size and alignment, but where an old block came from is found by its address, so
 * Free does not rely on the sizes it is told. Realloc compares the two answers to decide whether
 * the block can stay, be resized by the heap or must be copied.
 */
#include "engine/ui/ui_kit_allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/memory/heap.h"

namespace {

// An engine heap of the allocator's own behind the allocator interface.
class OwnHeap final : public oAllocator {
 public:
  explicit OwnHeap(size_t bytes) : heap_(bytes, nullptr, 0) {}
  bool Owns(const void* pointer) override { return heap_.ContainsAddress(pointer); }
  void* Alloc(size_t size) override { return AllocAligned(16, size); }
  void* AllocAligned(uint32_t alignment, size_t size) override {
    heap_.Lock();
    void* block = heap_.AllocateBlock(alignment, size, 0);
    heap_.Unlock();
    return block;
  }
  void* Realloc(void* pointer, size_t size) override {
    heap_.Lock();
    void* block = heap_.Resize(pointer, 16, size, true, 0);
    heap_.Unlock();
    return block;
  }
  void* TryResize(void* pointer, size_t size) override {
    heap_.Lock();
    void* block = heap_.Resize(pointer, 16, size, false, 0);
    heap_.Unlock();
    return block;
  }
  void Free(void* pointer) override { heap_.Free(pointer); }

 private:
  EngineHeap heap_;
};

}  // namespace

UIKitAllocator::UIKitAllocator() = default;

UIKitAllocator::~UIKitAllocator() {
  // Members are destroyed in reverse order, which would take ownHeap_ before pools_. The pools
  // were made on top of that heap, so they have to go first.
  for (Pool& pool : pools_) pool.elements.reset();
}

bool UIKitAllocator::Configure(const UIKitAllocatorConfig& config) {
  if (configured_) return false;
  if (config.createOwnHeap) {
    if (config.ownHeapSize == 0) return false;
    ownHeap_.reset(new (std::nothrow) OwnHeap(config.ownHeapSize));
    if (!ownHeap_) return false;
    heap_ = ownHeap_.get();
  } else {
    heap_ = config.externalHeap != nullptr ? config.externalHeap : DefaultAllocator();
  }
  if (config.hasPageSize && config.pageSize != 0) pageSize_ = config.pageSize;
  if (config.hasGranularity && config.granularity != 0) granularity_ = config.granularity;
  // Can only raise the alignment: 8 leaves the default of 16, while 64 replaces it.
  if (config.minimumAlignment > minAlignment_) minAlignment_ = config.minimumAlignment;
  for (uint32_t i = 0; i < kPoolCount; ++i) {
    pools_[i].elements.reset(new (std::nothrow) FixedAllocator(heap_, kPoolSizes[i], kChunkBytes));
    if (!pools_[i].elements) return false;
  }
  configured_ = true;
  return true;
}

// 40 bytes at alignment 16 go to pool 1, the 48-byte one; 65 bytes, or 40 bytes at alignment 8, go
// to the heap. A size of 0 takes pool 0.
int32_t UIKitAllocator::PoolFor(size_t size, size_t align) {
  if (align != 16) return -1;
  for (uint32_t i = 0; i < kPoolCount; ++i) {
    if (size <= kPoolSizes[i]) return static_cast<int32_t>(i);
  }
  return -1;
}

// Takes and drops each pool's lock in turn. Those locks are not recursive, so callers must ask
// before they lock a pool themselves, as Free does.
int32_t UIKitAllocator::OwnerOf(const void* block) const {
  for (uint32_t i = 0; i < kPoolCount; ++i) {
    const Pool& pool = pools_[i];
    if (!pool.elements) continue;
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.elements->Contains(block)) return static_cast<int32_t>(i);
  }
  return -1;
}

void* UIKitAllocator::HeapAlloc(size_t size, size_t align) {
  if (heap_ == nullptr) return nullptr;
  const size_t alignment = std::max<size_t>(align, minAlignment_);
  // Alignments above 0x10000 or not a power of two give null. A request for 0 bytes is raised to 1
  // below.
  if (alignment > 0x10000 || (alignment & (alignment - 1)) != 0) return nullptr;
  return heap_->AllocAligned(static_cast<uint32_t>(alignment), size != 0 ? size : 1);
}

void UIKitAllocator::HeapFree(void* block) {
  if (heap_ != nullptr) heap_->Free(block);
}

void* UIKitAllocator::Alloc(size_t size, size_t align) {
  if (!configured_) return nullptr;
  const int32_t index = PoolFor(size, align);
  if (index < 0) return HeapAlloc(size, align);
  Pool& pool = pools_[index];
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.elements->Alloc();
}

void UIKitAllocator::Free(void* block, size_t, size_t) {
  if (block == nullptr) return;
  const int32_t index = OwnerOf(block);
  if (index < 0) {
    HeapFree(block);
    return;
  }
  Pool& pool = pools_[index];
  std::lock_guard<std::mutex> guard(pool.lock);
  pool.elements->Free(block);
}

void* UIKitAllocator::Realloc(void* block, size_t oldSize, size_t newSize, size_t align) {
  if (block == nullptr) return Alloc(newSize, align);
  const int32_t from = OwnerOf(block);
  const int32_t to = PoolFor(newSize, align);
  if (from >= 0 && from == to) return block;  // the same size class
  // The heap's Realloc is given no alignment, so stricter ones take the copying path below.
  if (from < 0 && to < 0 && heap_ != nullptr && align <= 16) return heap_->Realloc(block, newSize);
  void* fresh = Alloc(newSize, align);
  // On failure the old block is neither freed nor changed, and the caller still owns it.
  if (fresh == nullptr) return nullptr;
  // The bytes the old block holds, at most the new size.
  const size_t oldClass = from >= 0 ? kPoolSizes[from] : oldSize;
  // A 40-byte request in the 48-byte pool that grows to 100 copies min(48, 40, 100) = 40 bytes.
  std::memcpy(fresh, block, std::min({oldClass, oldSize, newSize}));
  Free(block, oldSize, align);
  return fresh;
}
