#include "src/core/memory/allocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/heap_thread_cache.h"
#include "src/core/platform/thread_context.h"

namespace engine_allocator_detail {

// Allocation scopes: one {depth, value} pair per registered thread slot.
constexpr int kScopeSlots = 32;
struct ScopeSlot {
  uint32_t depth;
  uint32_t value;
};
ScopeSlot gScopes[kScopeSlots];

oAllocator gDefaultAllocator;

inline EngineHeap* OwnerOf(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  HeapRegistry* registry = GetHeapRegistry();
  return registry != nullptr ? registry->FindHeap(pointer) : nullptr;
}

#if defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR
// Sanitizer builds: blocks asked of the default heap come from the C
// library, one block each, so that the sanitizer sees every overflow and
// every use after free of arrays, strings and buffers. Heaps made and
// pushed by their owners (tests, arenas) keep their real regions. The live
// blocks are known by address, with the size asked for.
constexpr bool kSystemDefaultHeap = true;

struct SystemBlocks {
  std::mutex lock;
  std::unordered_map<const void*, size_t> sizes;
};

SystemBlocks& Blocks() {
  // Never destroyed: blocks may be freed during process exit.
  static SystemBlocks* blocks = new SystemBlocks();
  return *blocks;
}

void* SystemAllocate(uint32_t alignment, size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  const size_t asked = size == 0 ? 1 : size;
  void* p = nullptr;
  if (alignment <= 16) {
    p = std::malloc(asked);
  } else {
    const size_t rounded = (asked + alignment - 1) & ~static_cast<size_t>(alignment - 1);
    if (rounded < asked) return nullptr;
    p = std::aligned_alloc(alignment, rounded);
  }
  if (p == nullptr) return nullptr;
  SystemBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.sizes[p] = asked;
  return p;
}

// The block's size when the C library gave it through the default heap,
// else false.
bool SystemBlockSize(const void* pointer, size_t* size) {
  if (pointer == nullptr) return false;
  SystemBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  const auto found = blocks.sizes.find(pointer);
  if (found == blocks.sizes.end()) return false;
  if (size != nullptr) *size = found->second;
  return true;
}

bool SystemFree(void* pointer) {
  {
    SystemBlocks& blocks = Blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (blocks.sizes.erase(pointer) == 0) return false;
  }
  std::free(pointer);
  return true;
}
#else
constexpr bool kSystemDefaultHeap = false;
inline void* SystemAllocate(uint32_t, size_t) { return nullptr; }
inline bool SystemBlockSize(const void*, size_t*) { return false; }
inline bool SystemFree(void*) { return false; }
#endif

}  // namespace engine_allocator_detail

namespace ead = engine_allocator_detail;

void* EngineHeapAlloc(uint32_t alignment, size_t size, uint32_t flags) {
  EngineHeap* heap = CurrentEngineHeap();
  if (heap == nullptr) return nullptr;
  if (ead::kSystemDefaultHeap && GetHeapRegistry() != nullptr && heap == GetHeapRegistry()->DefaultHeap()) {
    return ead::SystemAllocate(alignment, size);
  }
  if (flags == 0 && alignment <= 16 && size <= HeapThreadCache::kMediumLargest) {
    if (void* cached = HeapThreadCache::Allocate(heap, size)) return cached;
  }
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  void* p = heap->AllocateBlock(alignment, size, flags);
  heap->Unlock();
  return p;
}

namespace engine_allocator_detail {

// A free that no cache takes: under the heap's lock (out of line, so that
// the cached path stays short).
[[gnu::noinline]] void FreeLocked(EngineHeap* heap, void* pointer) {
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  heap->FreeBlock(pointer);
  heap->Unlock();
}

}  // namespace engine_allocator_detail

[[gnu::flatten]] EngineHeap* EngineHeapFree(void* pointer) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) {
    if (ead::SystemFree(pointer)) return GetHeapRegistry() != nullptr ? GetHeapRegistry()->DefaultHeap() : nullptr;
    return nullptr;
  }
  if ((heap->Flags() & kHeapFlagIgnoreFrees) != 0) return heap;
  if (!HeapThreadCache::Free(heap, pointer)) ead::FreeLocked(heap, pointer);
  return heap;
}

void* EngineHeapRealloc(void* pointer, uint32_t alignment, size_t size, uint32_t flags) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) {
    size_t oldSize = 0;
    if (!ead::SystemBlockSize(pointer, &oldSize)) return nullptr;
    void* moved = ead::SystemAllocate(alignment, size);
    if (moved == nullptr) return nullptr;  // the old block stays, as with the heap
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    ead::SystemFree(pointer);
    return moved;
  }
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  void* p = heap->Resize(pointer, alignment, size, true, flags);
  heap->Unlock();
  return p;
}

void* EngineHeapTryResize(void* pointer, uint32_t alignment, size_t size, uint32_t flags) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) {
    // A C-library block never grows in place; a shrink keeps the block.
    size_t oldSize = 0;
    if (!ead::SystemBlockSize(pointer, &oldSize)) return nullptr;
    const uintptr_t mask = alignment > 1 ? alignment - 1 : 0;
    return size <= oldSize && (reinterpret_cast<uintptr_t>(pointer) & mask) == 0 ? pointer : nullptr;
  }
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  void* p = heap->Resize(pointer, alignment, size, false, flags);
  heap->Unlock();
  return p;
}

size_t EngineHeapBlockSize(const void* pointer) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) {
    size_t size = 0;
    return ead::SystemBlockSize(pointer, &size) ? size : 0;
  }
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  size_t n = heap->BlockSize(pointer);
  heap->Unlock();
  return n;
}

// The small-block class table maps no size to a class, so every request of
// the general allocator reaches the heap; its class allocators are not built.
void* EngineAlloc(size_t size) { return EngineHeapAlloc(16, size, 0); }

void EngineFree(void* pointer, size_t size) {
  (void)size;
  EngineHeapFree(pointer);
}

void* EngineRealloc(void* pointer, size_t oldSize, size_t newSize) {
  (void)oldSize;
  if (pointer == nullptr) return EngineHeapAlloc(16, newSize, 0);
  return EngineHeapRealloc(pointer, 16, newSize, 0);
}

void PushAllocationTag(int32_t tag) {
  ThreadContext& context = ThreadContext::Current();
  if (context.tagStackDepth >= kThreadContextStackDepth) return;
  context.tagStack[context.tagStackDepth++] = tag;
}

void PopAllocationTag() {
  ThreadContext& context = ThreadContext::Current();
  if (context.tagStackDepth > 0) --context.tagStackDepth;
}

uint32_t AllocationScopeBegin() {
  int32_t slot = ThreadContext::CurrentIndex();
  if (slot < 0 || slot >= ead::kScopeSlots) return 0;
  ead::ScopeSlot& scope = ead::gScopes[slot];
  if (scope.depth == 0) scope.value = 0;
  ++scope.depth;
  return scope.value;
}

uint32_t AllocationScopeEnd(uint32_t value) {
  int32_t slot = ThreadContext::CurrentIndex();
  if (slot < 0 || slot >= ead::kScopeSlots) return 0;
  ead::ScopeSlot& scope = ead::gScopes[slot];
  if (scope.depth > 0) --scope.depth;
  return scope.value - value;
}

bool oAllocator::Owns(const void* pointer) { return EngineHeapBlockSize(pointer) != 0; }

void* oAllocator::Alloc(size_t size) { return EngineHeapAlloc(16, size, 0); }

void* oAllocator::AllocAligned(uint32_t alignment, size_t size) { return EngineHeapAlloc(alignment, size, 0); }

void* oAllocator::Realloc(void* pointer, size_t size) {
  if (pointer == nullptr) return EngineHeapAlloc(16, size, 0);
  return EngineHeapRealloc(pointer, 16, size, 0);
}

void* oAllocator::TryResize(void* pointer, size_t size) {
  if (pointer == nullptr) return nullptr;
  return EngineHeapTryResize(pointer, 16, size, 0);
}

void oAllocator::Free(void* pointer) { EngineHeapFree(pointer); }

oAllocator* DefaultAllocator() { return &ead::gDefaultAllocator; }
