// Allocation entry points of the engine heaps and the allocator interface
// that pools and containers take their blocks from.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineHeap;

// General heap entry points. Allocation uses the calling thread's current
// heap (the top of its heap stack, else the default heap); freeing and
// resizing find the owning heap by address.
void* EngineHeapAlloc(uint32_t alignment, size_t size, uint32_t flags);
EngineHeap* EngineHeapFree(void* pointer);
void* EngineHeapRealloc(void* pointer, uint32_t alignment, size_t size, uint32_t flags);
void* EngineHeapTryResize(void* pointer, uint32_t alignment, size_t size, uint32_t flags);
size_t EngineHeapBlockSize(const void* pointer);

// For callers that know their block sizes (counted strings, arrays).
void* EngineAlloc(size_t size);
void EngineFree(void* pointer, size_t size);
void* EngineRealloc(void* pointer, size_t oldSize, size_t newSize);

// Per-thread allocation tags (labels for diagnostics) and allocation scopes.
void PushAllocationTag(int32_t tag);
void PopAllocationTag();
uint32_t AllocationScopeBegin();
uint32_t AllocationScopeEnd(uint32_t value);

// The allocator interface: every pool and container holds one as the source
// of its blocks. The default instance forwards to the engine heap.
class oAllocator {
 public:
  virtual ~oAllocator() = default;
  virtual bool Owns(const void* pointer);
  virtual void* Alloc(size_t size);
  virtual void* AllocAligned(uint32_t alignment, size_t size);
  virtual void* Realloc(void* pointer, size_t size);
  virtual void* TryResize(void* pointer, size_t size);
  virtual void Free(void* pointer);
};

// The process-wide default instance.
oAllocator* DefaultAllocator();
