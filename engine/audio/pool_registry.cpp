/*
 * Hands kit memory to banks and takes it back, recording each pool under an index. Allocate first
 * asks CanAllocate, then takes the pool at the index or makes a dedicated one, and writes the pool
 * id, and for records that are not by name the memory, into the record. Free reads those fields
 * back, so they must stay unchanged in between. Public methods take the lock themselves; helpers
 * ending in Locked expect the caller to hold it.
 */
#include "engine/audio/pool_registry.h"

#include <algorithm>

#include "platform/sound/ssnd_memory.h"
#include "src/core/platform/scoped_lock.h"

using Guard = oScopedLock<oCriticalSection>;

omWisePoolRegistry::~omWisePoolRegistry() {
  Guard guard(lock_);
  // Dedicated pools have entries too, so this one loop covers them and dedicated_ only needs
  // clearing.
  for (auto& [index, entry] : entries_) ssnd::memory::DestroyPool(entry.poolId);
  entries_.clear();
  dedicated_.clear();
}

bool omWisePoolRegistry::CreatePool(const omWisePoolSpec& spec, void* memory) {
  Guard guard(lock_);
  return CreateLocked(spec, memory);
}

bool omWisePoolRegistry::CreateLocked(const omWisePoolSpec& spec, void* memory) {
  if (spec.kind != 1 && spec.kind != 2) return false;
  uint32_t attributes = spec.kind == 1 ? ssnd::kPoolMalloc : ssnd::kPoolVirtual;
  // The fixed-block bit goes on top of the kind's attribute. CanAllocate, AllocateFrom and Free
  // read it back from the kit to choose their path.
  if (spec.fixedSizeBlocks) attributes += ssnd::kFixedSizeBlocks;
  const ssnd::PoolId id = ssnd::memory::CreatePool(memory, spec.poolSize, spec.blockSize, attributes, spec.alignment);
  if (id == ssnd::kInvalidPoolId) return false;
  entries_[static_cast<int32_t>(spec.index)] = {id, spec.blockSize};
  return true;
}

bool omWisePoolRegistry::DestroyPool(int32_t index) {
  Guard guard(lock_);
  Entry& entry = entries_[index];  // an index without an entry gets an empty one
  if (ssnd::memory::DestroyPool(entry.poolId) != ssnd::kSuccess) return false;
  entries_.erase(index);
  return true;
}

void omWisePoolRegistry::SetLimit(uint32_t limit) {
  Guard guard(lock_);
  limit_ = limit;
}

uint32_t omWisePoolRegistry::Limit() {
  Guard guard(lock_);
  return limit_;
}

size_t omWisePoolRegistry::PoolCount() {
  Guard guard(lock_);
  return entries_.size();
}

std::vector<int32_t> omWisePoolRegistry::DedicatedPools() {
  Guard guard(lock_);
  return dedicated_;
}

bool omWisePoolRegistry::CanAllocate(omWiseBankRecord* record, int32_t index, uint32_t size) {
  Guard guard(lock_);
  // Shared and dedicated entries count together: with a limit of 16, 15 entries pass and 16 do
  // not. A prepare-only record passes at any count.
  if (index == kDedicated) return record->IsPrepareOnly() || entries_.size() < limit_;
  auto it = entries_.find(index);
  if (it == entries_.end()) return false;
  const uint32_t attributes = ssnd::memory::GetPoolAttributes(it->second.poolId);
  ssnd::PoolStats stats;
  if (ssnd::memory::GetPoolStats(it->second.poolId, &stats) != ssnd::kSuccess) return false;
  const uint64_t free = stats.reserved - stats.used;
  // Both comparisons are strict. With 4096 bytes reserved and 1024 used, 3071 passes and 3072 does
  // not; a fixed-block pool also needs the size to be below one block.
  if (!(attributes & ssnd::kFixedSizeBlocks)) return size < free;
  return size < free && size < it->second.blockSize;
}

// Makes a pool of exactly one block of the requested size and returns its kit pool id, not its
// index. Indices start at the limit and skip those taken: with limit 16 and index 16 in use, the
// pool gets 17.
int32_t omWisePoolRegistry::CreateDedicatedLocked(uint32_t size) {
  int32_t index = static_cast<int32_t>(limit_);
  while (entries_.count(index)) ++index;
  omWisePoolSpec spec;
  spec.kind = 1;
  spec.fixedSizeBlocks = 1;
  spec.blockSize = size;
  spec.poolSize = size;
  spec.alignment = 16;
  spec.index = static_cast<uint32_t>(index);
  if (!CreateLocked(spec, nullptr)) return -1;
  const int32_t poolId = entries_[index].poolId;
  dedicated_.push_back(poolId);
  return poolId;
}

bool omWisePoolRegistry::AllocateFrom(omWiseBankRecord* record, int32_t poolId, uint32_t size) {
  if (ssnd::memory::GetPoolAttributes(poolId) & ssnd::kFixedSizeBlocks) {
    record->memory = ssnd::memory::GetBlock(poolId);
  } else {
    record->memory = ssnd::memory::Malloc(poolId, size);
  }
  return record->memory != nullptr;
}

bool omWisePoolRegistry::Allocate(omWiseBankRecord* record, int32_t index, uint32_t size) {
  if (!CanAllocate(record, index, size)) return false;
  Guard guard(lock_);
  // A by-name record gets at most a pool id here, never memory; a prepare-only one gets neither.
  if (record->IsByName()) {
    if (record->IsPrepareOnly()) return true;
    if (index == kDedicated) {
      const int32_t poolId = CreateDedicatedLocked(size);
      if (poolId < 0) return false;
      record->poolId = poolId;
      return true;
    }
    auto it = entries_.find(index);
    if (it == entries_.end()) return false;
    record->poolId = it->second.poolId;
    return true;
  }
  int32_t poolId;
  if (index == kDedicated) {
    poolId = CreateDedicatedLocked(size);
    if (poolId < 0) return false;
  } else {
    auto it = entries_.find(index);
    if (it == entries_.end()) return false;
    poolId = it->second.poolId;
  }
  // The id is stored before memory is taken, so if a new dedicated pool yields none, Free on this
  // record still finds that pool and destroys it.
  record->poolId = poolId;
  return AllocateFrom(record, poolId, size);
}

void omWisePoolRegistry::RemoveDedicatedLocked(int32_t poolId) {
  // The id must be in dedicated_, because erasing the end iterator is undefined; Free checks this
  // before it calls.
  dedicated_.erase(std::find(dedicated_.begin(), dedicated_.end(), poolId));
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.poolId == poolId) {
      if (ssnd::memory::DestroyPool(poolId) == ssnd::kSuccess) entries_.erase(it);
      return;
    }
  }
}

bool omWisePoolRegistry::Free(omWiseBankRecord* record) {
  Guard guard(lock_);
  const bool dedicated = std::find(dedicated_.begin(), dedicated_.end(), record->poolId) != dedicated_.end();
  if (record->IsByName()) {
    if (record->IsPrepareOnly()) return true;
    if (dedicated) {
      RemoveDedicatedLocked(record->poolId);
      record->poolId = -1;
    }
    return true;
  }
  if (record->memory) {
    // Memory goes back the way AllocateFrom took it, and before a dedicated pool is destroyed. If
    // the kit refuses, the record keeps its id and pointer.
    const bool fixed = (ssnd::memory::GetPoolAttributes(record->poolId) & ssnd::kFixedSizeBlocks) != 0;
    const ssnd::Result result = fixed ? ssnd::memory::ReleaseBlock(record->poolId, record->memory)
                                      : ssnd::memory::Free(record->poolId, record->memory);
    if (result != ssnd::kSuccess) return false;
  }
  if (dedicated) RemoveDedicatedLocked(record->poolId);
  record->poolId = -1;
  record->memory = nullptr;
  return true;
}

int32_t omWisePoolRegistry::GetPoolId(int32_t index) {
  Guard guard(lock_);
  auto it = entries_.find(index);
  return it == entries_.end() ? -1 : it->second.poolId;
}

int32_t omWisePoolRegistry::IndexOfPool(int32_t poolId) {
  Guard guard(lock_);
  for (const auto& [index, entry] : entries_) {
    if (entry.poolId == poolId) return index;
  }
  return -1;
}
