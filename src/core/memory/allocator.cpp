#include "src/core/memory/allocator.h"

#include <cstring>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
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

}  // namespace engine_allocator_detail

namespace ead = engine_allocator_detail;

void* EngineHeapAlloc(uint32_t alignment, size_t size, uint32_t flags) {
  HeapRegistry* registry = GetHeapRegistry();
  if (registry == nullptr) return nullptr;
  EngineHeap* heap = registry->CurrentHeap();
  if (heap == nullptr) return nullptr;
  heap->Lock();
  void* p = heap->AllocateBlock(alignment, size, flags);
  heap->Unlock();
  return p;
}

EngineHeap* EngineHeapFree(void* pointer) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) return nullptr;
  heap->Lock();
  if ((heap->Flags() & kHeapFlagIgnoreFrees) == 0) heap->FreeBlock(pointer);
  heap->Unlock();
  return heap;
}

void* EngineHeapRealloc(void* pointer, uint32_t alignment, size_t size, uint32_t flags) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) return nullptr;
  heap->Lock();
  void* p = heap->Resize(pointer, alignment, size, true, flags);
  heap->Unlock();
  return p;
}

void* EngineHeapTryResize(void* pointer, uint32_t alignment, size_t size, uint32_t flags) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) return nullptr;
  heap->Lock();
  void* p = heap->Resize(pointer, alignment, size, false, flags);
  heap->Unlock();
  return p;
}

size_t EngineHeapBlockSize(const void* pointer) {
  EngineHeap* heap = ead::OwnerOf(pointer);
  if (heap == nullptr) return 0;
  heap->Lock();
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

void* oAllocator::AllocAligned(uint32_t alignment, size_t size) {
  return EngineHeapAlloc(alignment, size, 0);
}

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
