#include "platform/sound/ssnd_memory.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/sound/ssnd_log.h"

namespace ssnd::memory {
namespace {

struct Pool {
  bool inUse = false;
  bool ownsMemory = false;
  uint8_t* base = nullptr;
  uint32_t size = 0;
  uint32_t blockSize = 0;
  uint32_t attributes = 0;
  uint32_t alignment = 16;
  PoolStats stats;
  std::map<uint32_t, uint32_t> freeSpans;  // offset -> size
  std::map<uint32_t, uint32_t> usedSpans;  // offset -> size
  std::vector<uint32_t> freeBlocks;        // fixed-size pools
};

std::mutex lock;
MemoryHooks hooks;
bool initialised = false;
// Made on first use and never destroyed: the program's heaps may be gone
// when the process's exit handlers run.
std::vector<Pool>& Pools() {
  static auto* pools = new std::vector<Pool>;
  return *pools;
}

Pool* Find(PoolId id) {
  if (id < 0 || static_cast<size_t>(id) >= Pools().size() || !Pools()[id].inUse) return nullptr;
  return &Pools()[id];
}

void ReleaseMemory(Pool& pool) {
  if (pool.ownsMemory) {
    if (pool.attributes & kPoolVirtual) {
      if (hooks.virtualFree)
        hooks.virtualFree(pool.base, pool.size, 0x8000);
      else
        std::free(pool.base);
    } else {
      if (hooks.free)
        hooks.free(pool.base);
      else
        std::free(pool.base);
    }
  }
  pool = Pool{};
}

}  // namespace

void SetHooks(const MemoryHooks& h) {
  std::lock_guard guard(lock);
  hooks = h;
}

Result Init(uint32_t maxPools) {
  std::lock_guard guard(lock);
  log::Call("memory.Init", maxPools);
  if (initialised) return kFail;
  if (maxPools == 0) return kInvalidParameter;
  Pools().assign(maxPools, Pool{});
  initialised = true;
  return kSuccess;
}

bool IsInitialised() {
  std::lock_guard guard(lock);
  return initialised;
}

void Term() {
  std::lock_guard guard(lock);
  log::Call("memory.Term");
  for (Pool& pool : Pools()) {
    if (pool.inUse) ReleaseMemory(pool);
  }
  Pools().clear();
  initialised = false;
}

PoolId CreatePool(void* address, uint32_t poolSize, uint32_t blockSize, uint32_t attributes, uint32_t alignment) {
  std::lock_guard guard(lock);
  log::Call("memory.CreatePool", poolSize, blockSize, attributes, alignment);
  if (!initialised || log::Fails("CreatePool")) return kInvalidPoolId;
  const uint32_t kind = attributes & ~static_cast<uint32_t>(kFixedSizeBlocks);
  if (kind != kPoolMalloc && kind != kPoolVirtual) return kInvalidPoolId;
  if (poolSize == 0 || (attributes & kFixedSizeBlocks && (blockSize == 0 || blockSize > poolSize)))
    return kInvalidPoolId;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 16;
  auto slot = std::find_if(Pools().begin(), Pools().end(), [](const Pool& p) { return !p.inUse; });
  if (slot == Pools().end()) return kInvalidPoolId;
  Pool pool;
  if (address) {
    pool.base = static_cast<uint8_t*>(address);
  } else {
    const size_t rounded = (static_cast<size_t>(poolSize) + 4095) & ~static_cast<size_t>(4095);
    if (kind == kPoolVirtual && hooks.virtualAllocate) {
      pool.base = static_cast<uint8_t*>(hooks.virtualAllocate(nullptr, poolSize, 0x3000, 0x04));
    } else if (kind == kPoolMalloc && hooks.allocate) {
      pool.base = static_cast<uint8_t*>(hooks.allocate(poolSize));
    } else {
      pool.base = static_cast<uint8_t*>(std::aligned_alloc(4096, rounded));
    }
    if (!pool.base) return kInvalidPoolId;
    pool.ownsMemory = true;
  }
  pool.inUse = true;
  pool.size = poolSize;
  pool.blockSize = attributes & kFixedSizeBlocks ? blockSize : 0;
  pool.attributes = attributes;
  pool.alignment = alignment;
  pool.stats.reserved = poolSize;
  if (pool.blockSize) {
    const uint32_t step = (pool.blockSize + alignment - 1) / alignment * alignment;
    for (uint64_t offset = 0; offset + pool.blockSize <= poolSize; offset += step) {
      pool.freeBlocks.push_back(static_cast<uint32_t>(offset));
    }
    std::reverse(pool.freeBlocks.begin(), pool.freeBlocks.end());
  } else {
    pool.freeSpans[0] = poolSize;
  }
  *slot = std::move(pool);
  return static_cast<PoolId>(slot - Pools().begin());
}

Result DestroyPool(PoolId id) {
  std::lock_guard guard(lock);
  log::Call("memory.DestroyPool", static_cast<uint64_t>(static_cast<uint32_t>(id)));
  Pool* pool = Find(id);
  if (!pool || log::Fails("DestroyPool")) return kFail;
  ReleaseMemory(*pool);
  return kSuccess;
}

uint32_t GetPoolAttributes(PoolId id) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  return pool ? pool->attributes : 0;
}

Result GetPoolStats(PoolId id, PoolStats* out) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  if (!pool || !out) return kInvalidParameter;
  *out = pool->stats;
  return kSuccess;
}

uint32_t GetBlockSize(PoolId id) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  return pool ? pool->blockSize : 0;
}

uint32_t PoolCount() {
  std::lock_guard guard(lock);
  return static_cast<uint32_t>(std::count_if(Pools().begin(), Pools().end(), [](const Pool& p) { return p.inUse; }));
}

void* Malloc(PoolId id, size_t size) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  if (!pool || pool->blockSize || size == 0 || size > pool->size) return nullptr;
  const uint64_t want = (static_cast<uint64_t>(size) + pool->alignment - 1) / pool->alignment * pool->alignment;
  for (auto it = pool->freeSpans.begin(); it != pool->freeSpans.end(); ++it) {
    const uint32_t offset = it->first;
    const uint32_t aligned = (offset + pool->alignment - 1) / pool->alignment * pool->alignment;
    const uint64_t end = static_cast<uint64_t>(offset) + it->second;
    if (aligned + want > end) continue;
    const uint32_t spanSize = it->second;
    pool->freeSpans.erase(it);
    if (aligned > offset) pool->freeSpans[offset] = aligned - offset;
    if (aligned + want < end)
      pool->freeSpans[static_cast<uint32_t>(aligned + want)] = static_cast<uint32_t>(end - aligned - want);
    (void)spanSize;
    pool->usedSpans[aligned] = static_cast<uint32_t>(want);
    pool->stats.used += want;
    ++pool->stats.allocations;
    return pool->base + aligned;
  }
  return nullptr;
}

Result Free(PoolId id, void* address) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  if (!pool || pool->blockSize || !address) return kInvalidParameter;
  const auto p = static_cast<uint8_t*>(address);
  if (p < pool->base || p >= pool->base + pool->size) return kInvalidParameter;
  auto used = pool->usedSpans.find(static_cast<uint32_t>(p - pool->base));
  if (used == pool->usedSpans.end()) return kInvalidParameter;
  uint32_t offset = used->first, size = used->second;
  pool->usedSpans.erase(used);
  pool->stats.used -= size;
  ++pool->stats.frees;
  auto next = pool->freeSpans.lower_bound(offset);
  if (next != pool->freeSpans.end() && next->first == offset + size) {
    size += next->second;
    next = pool->freeSpans.erase(next);
  }
  if (next != pool->freeSpans.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += size;
      return kSuccess;
    }
  }
  pool->freeSpans[offset] = size;
  return kSuccess;
}

void* GetBlock(PoolId id) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  if (!pool || !pool->blockSize || pool->freeBlocks.empty()) return nullptr;
  const uint32_t offset = pool->freeBlocks.back();
  pool->freeBlocks.pop_back();
  pool->stats.used += pool->blockSize;
  ++pool->stats.allocations;
  return pool->base + offset;
}

Result ReleaseBlock(PoolId id, void* address) {
  std::lock_guard guard(lock);
  Pool* pool = Find(id);
  if (!pool || !pool->blockSize || !address) return kInvalidParameter;
  const auto p = static_cast<uint8_t*>(address);
  if (p < pool->base || p + pool->blockSize > pool->base + pool->size) return kInvalidParameter;
  const uint32_t offset = static_cast<uint32_t>(p - pool->base);
  const uint32_t step = (pool->blockSize + pool->alignment - 1) / pool->alignment * pool->alignment;
  if (offset % step != 0 ||
      std::find(pool->freeBlocks.begin(), pool->freeBlocks.end(), offset) != pool->freeBlocks.end()) {
    return kInvalidParameter;
  }
  pool->freeBlocks.push_back(offset);
  pool->stats.used -= pool->blockSize;
  ++pool->stats.frees;
  return kSuccess;
}

}  // namespace ssnd::memory
