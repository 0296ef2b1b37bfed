// The global allocation operators. They take their memory from the calling
// thread's current engine heap with 16-byte (or the requested) alignment.
// Before the default heap exists (static initialisation, the C++ run-time)
// they use the C library and give such blocks back to it; after the final
// shutdown, frees of blocks of the released heaps are ignored.
//
// With the system allocator (sanitizer builds) the program defines no
// global operators at all: the C++ run-time's, or the sanitizer's own
// (ThreadSanitizer links its definitions into the program and would clash
// with ours), take every block from the C library.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "src/core/memory/allocator.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/heap_thread_cache.h"

#if !(defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR)

namespace engine_global_new_detail {

constexpr size_t kDefaultAlignment = 16;

[[noreturn]] void OutOfMemory(size_t size, size_t alignment) {
  std::fprintf(stderr, "operator new: out of memory: %zu bytes (alignment %zu) cannot be allocated\n", size, alignment);
  std::fflush(stderr);
  std::abort();
}

void* SystemAllocate(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= kDefaultAlignment) return std::malloc(size);
  size_t rounded = (size + alignment - 1) & ~(alignment - 1);
  if (rounded < size) return nullptr;
  return std::aligned_alloc(alignment, rounded);
}

void* Allocate(size_t size, size_t alignment) {
  if (alignment <= 16 && size <= HeapThreadCache::kMediumLargest) {
    bool noHeap = false;
    if (void* cached = HeapThreadCache::AllocateCurrent(size, &noHeap)) return cached;
    if (noHeap) return SystemAllocate(size, alignment);
  }
  EngineHeap* heap = CurrentEngineHeap();
  if (heap == nullptr) return SystemAllocate(size, alignment);
  if (alignment > 0x80000000u) return nullptr;
  heap->Lock();
  HeapThreadCache::FoldCallingThread(heap);
  void* p = heap->AllocateBlock(static_cast<uint32_t>(alignment), size, 0);
  heap->Unlock();
  return p;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  if (EngineHeapFree(pointer) != nullptr) return;
  // Not in a living heap: a block of a heap released at the final shutdown
  // (ignored), or one the C library gave before the default heap existed.
  if (HeapAddressWasReleased(pointer)) return;
  std::free(pointer);
}

inline void* MustAllocate(size_t size, size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) OutOfMemory(size, alignment);
  return p;
}

}  // namespace engine_global_new_detail

namespace egnd = engine_global_new_detail;

void* operator new(size_t size) { return egnd::MustAllocate(size, egnd::kDefaultAlignment); }
void* operator new[](size_t size) { return egnd::MustAllocate(size, egnd::kDefaultAlignment); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return egnd::Allocate(size, egnd::kDefaultAlignment);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return egnd::Allocate(size, egnd::kDefaultAlignment);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return egnd::MustAllocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return egnd::MustAllocate(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return egnd::Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return egnd::Allocate(size, static_cast<size_t>(alignment));
}

void operator delete(void* pointer) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer) noexcept { egnd::Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { egnd::Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { egnd::Release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { egnd::Release(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { egnd::Release(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { egnd::Release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { egnd::Release(pointer); }

#endif  // !ENGINE_SYSTEM_ALLOCATOR
