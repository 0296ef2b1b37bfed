// The storage behind a pooled factory: a fixed pool of the factory's objects
// and the factory's registration under its class key. Made and destroyed
// with the factory (a module's start-up and shutdown); Alloc and Free follow
// the pool's rules. A pool that could not be made leaves Alloc answering null.
#pragma once

#include <cstdint>
#include <new>

#include "src/core/app/factory_registry.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_pool.h"

class PooledFactoryStorage {
 public:
  PooledFactoryStorage(FactoryRegistryCell& registry, uint32_t classKey, void* factory, uint32_t elementSize,
                       uint32_t elementsPerBlock, uint32_t maxBlocks) {
    const uint32_t stored = FixedPool::StoredElementSize(elementSize);
    pool_ = new (std::nothrow)
        FixedPool(DefaultAllocator(), stored, FixedPool::MemoryFor(stored, elementsPerBlock), maxBlocks);
    if (pool_ != nullptr) pool_->Reserve(elementsPerBlock);
    registration_ = new (std::nothrow) FactoryRegistration(registry, classKey, factory);
  }
  ~PooledFactoryStorage() {
    delete registration_;
    if (pool_ != nullptr) pool_->Clear();
    delete pool_;
  }
  PooledFactoryStorage(const PooledFactoryStorage&) = delete;
  PooledFactoryStorage& operator=(const PooledFactoryStorage&) = delete;

  void* Alloc() { return pool_ != nullptr ? pool_->Alloc() : nullptr; }
  void Free(void* object) { pool_->FreeAndRelease(object); }

  FixedPool* Pool() const { return pool_; }
  bool IsRegistered() const { return registration_ != nullptr && registration_->IsRegistered(); }
  uint32_t ClassKey() const { return registration_ != nullptr ? registration_->ClassKey() : 0; }

 private:
  FixedPool* pool_ = nullptr;
  FactoryRegistration* registration_ = nullptr;
};
