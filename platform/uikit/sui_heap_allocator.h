// A kit system allocator over the C library's aligned heap, for programs
// that run the kit without the game's allocator (tools, tests, benchmarks).
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/uikit/sui_system.h"

namespace sui {

class HeapSysAllocator final : public SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void* block, size_t oldSize, size_t newSize, size_t align) override {
    void* fresh = Alloc(newSize, align);
    if (fresh != nullptr && block != nullptr) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    Free(block, oldSize, align);
    return fresh;
  }
};

}  // namespace sui
