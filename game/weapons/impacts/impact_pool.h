// ImpactPool: the pool of one impact class, 64 elements per block and no
// block limit. An element is constructed in place by Create and goes back
// through Free (its class's Release), after which a block that became empty
// is given back by the pool's release rule. Game thread.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_pool.h"

template <class T>
class ImpactPool final : public FixedPool {
 public:
  static constexpr uint32_t kElementsPerBlock = 64;
  // Stored sizes are kept multiples of 16 for the impacts' alignment.
  static constexpr uint32_t kElementSize = static_cast<uint32_t>((sizeof(T) + 15) & ~size_t{15});

  ImpactPool()
      : FixedPool(&source_, kElementSize, FixedPool::MemoryFor(kElementSize, kElementsPerBlock),
                  FixedPool::kUnlimitedBlocks) {
    SetBlockAlignment(FixedPool::BlockAlignment(kElementSize, BlockBytes() / ElementSize()));
  }
  ~ImpactPool() override { FixedPool::Clear(); }

  // Null when the pool cannot grow.
  template <class... Args>
  T* Create(Args&&... args) {
    void* storage = Alloc();
    return storage != nullptr ? new (storage) T(std::forward<Args>(args)...) : nullptr;
  }
  void Free(T* element) {
    element->~T();
    FreeAndRelease(element);
  }

 private:
  oAllocator source_;
};
