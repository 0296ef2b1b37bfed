// The kit's memory manager: a table of pools, each one span of memory from
// the caller (an address given at creation) or from the kit's memory hooks,
// handing out blocks of any size (first fit) or, with kFixedSizeBlocks,
// blocks of one size. Any thread; one lock guards the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/ssnd_types.h"

namespace ssnd {

// The hooks a program supplies: allocation and release of ordinary memory,
// and reservation and release of virtual memory. Unset hooks use the C
// library.
struct MemoryHooks {
  void* (*allocate)(size_t size) = nullptr;
  void (*free)(void* address) = nullptr;
  void* (*virtualAllocate)(void* address, size_t size, uint32_t type, uint32_t protection) = nullptr;
  void (*virtualFree)(void* address, size_t size, uint32_t type) = nullptr;
};

struct PoolStats {
  uint64_t reserved = 0;  // bytes of the pool
  uint64_t used = 0;      // bytes handed out
  uint32_t allocations = 0;
  uint32_t frees = 0;
};

namespace memory {

void SetHooks(const MemoryHooks& hooks);
// Refuses (kFail) while initialised, kInvalidParameter for 0 pools.
Result Init(uint32_t maxPools);
bool IsInitialised();
// Destroys every pool still present.
void Term();

// kInvalidPoolId when not initialised, the table is full, an attribute or
// size is invalid, or the hooks give no memory.
PoolId CreatePool(void* address, uint32_t poolSize, uint32_t blockSize, uint32_t attributes, uint32_t alignment);
Result DestroyPool(PoolId pool);
uint32_t GetPoolAttributes(PoolId pool);  // 0 for an unknown pool
Result GetPoolStats(PoolId pool, PoolStats* out);
uint32_t GetBlockSize(PoolId pool);
uint32_t PoolCount();

void* Malloc(PoolId pool, size_t size);
Result Free(PoolId pool, void* address);
void* GetBlock(PoolId pool);
Result ReleaseBlock(PoolId pool, void* address);

}  // namespace memory
}  // namespace ssnd
