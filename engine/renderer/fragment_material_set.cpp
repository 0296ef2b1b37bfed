/*
 * Carves each material set out of one raw block: the 16-byte object first, its pointers right
 * behind it. Create works out the size class, takes a block from that class's pool or the heap and
 * constructs the set in place. Destroy recovers the class from the set's own header, so no size is
 * stored elsewhere. Both keep a pool's user count equal to its live sets, under the lock in
 * Pools().
 */
#include "engine/renderer/fragment_material_set.h"

#include <new>

#include "engine/renderer/material_instance.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

// Entries() starts at this + 1, so the object must fill exactly the two 8-byte units that
// SizeClass adds for it.
static_assert(sizeof(oFragmentMaterialSet) == 16, "a set of class c occupies 8c bytes");

namespace {

struct SetPool {
  OwnedFixedAllocator* pool;
  uint32_t users;
};

struct SetPools {
  oCriticalSection lock;
  SetPool entries[oFragmentMaterialSet::kLargestPooledClass + 1] = {};
};

SetPools& Pools() {
  static SetPools pools;
  return pools;
}

constexpr uint32_t ClassBytes(uint32_t sizeClass) { return 8 * sizeClass; }

}  // namespace

// Three materials with a parallel extra array give 3 + 3 + 2 = class 8, or 64 bytes; with a single
// extra they give class 6. singleExtra has no effect without withExtra.
uint32_t oFragmentMaterialSet::SizeClass(uint32_t count, bool withExtra, bool singleExtra) {
  const uint32_t extras = withExtra ? (singleExtra ? 1 : count) : 0;
  return count + extras + 2;
}

oFragmentMaterialSet* oFragmentMaterialSet::Create(uint32_t count, bool withExtra, bool singleExtra) {
  ENGINE_ASSERT(count <= kMaxCount);
  const uint32_t sizeClass = SizeClass(count, withExtra, singleExtra);
  void* block = nullptr;
  if (sizeClass > kLargestPooledClass) {
    block = EngineHeapAlloc(16, ClassBytes(sizeClass), 0);
  } else {
    SetPools& pools = Pools();
    oScopedLock<oCriticalSection> guard(pools.lock);
    SetPool& entry = pools.entries[sizeClass];
    if (entry.pool == nullptr) entry.pool = new (std::nothrow) OwnedFixedAllocator(ClassBytes(sizeClass));
    if (entry.pool != nullptr) block = entry.pool->Alloc();
    if (block != nullptr) {
      ++entry.users;
    } else if (entry.users == 0 && entry.pool != nullptr) {
      // A pool made for this request that yields no block is dropped again, so a class without
      // live sets keeps no pool.
      delete entry.pool;
      entry.pool = nullptr;
    }
  }
  if (block == nullptr) return nullptr;
  // Three materials with a parallel extra array give 0x40060001: count 1 in the low bits, 3 in
  // bits 17-29, and bit 30.
  const uint32_t header = 1u | (count << 17) | (withExtra ? 1u << 30 : 0u) | (singleExtra ? 1u << 31 : 0u);
  auto* set = new (block) oFragmentMaterialSet(header);
  MaterialInstance** pointers = set->Entries();
  for (uint32_t i = 0; i < sizeClass - 2; ++i) pointers[i] = nullptr;
  return set;
}

void oFragmentMaterialSet::Destroy(oFragmentMaterialSet* set) {
  if (set == nullptr) return;
  const uint32_t pointers = set->Count() + set->ExtraCount();
  // Same limit as in Create: 14 pointers (4 * 14 = 56) make class 16, the last pooled one. A
  // mismatch would return the block to the wrong allocator.
  const uint32_t sizeClass = 4 * pointers > 56 ? kLargestPooledClass + 1 : pointers + 2;
  set->~oFragmentMaterialSet();
  if (sizeClass > kLargestPooledClass) {
    EngineHeapFree(set);
    return;
  }
  SetPools& pools = Pools();
  oScopedLock<oCriticalSection> guard(pools.lock);
  SetPool& entry = pools.entries[sizeClass];
  ENGINE_ASSERT(entry.pool != nullptr && entry.users > 0);
  entry.pool->Free(set);
  if (--entry.users == 0) {
    delete entry.pool;
    entry.pool = nullptr;
  }
}

uint32_t oFragmentMaterialSet::PoolUsers(uint32_t sizeClass) {
  if (sizeClass > kLargestPooledClass) return 0;
  SetPools& pools = Pools();
  oScopedLock<oCriticalSection> guard(pools.lock);
  return pools.entries[sizeClass].users;
}

bool oFragmentMaterialSet::HasPool(uint32_t sizeClass) {
  if (sizeClass > kLargestPooledClass) return false;
  SetPools& pools = Pools();
  oScopedLock<oCriticalSection> guard(pools.lock);
  return pools.entries[sizeClass].pool != nullptr;
}

bool oFragmentMaterialSet::Visit(MaterialVisitor* visitor, const VisitParent* parent) {
  const VisitParent here{this, 0, "oFragmentMaterialSet", parent};
  bool all = true;
  for (uint32_t i = 0; i < Count(); ++i) {
    MaterialInstance* instance = Entries()[i];
    // A false result does not end the loop, so the visitor still reaches the remaining entries.
    if (instance != nullptr && !instance->Visit(visitor, &here)) all = false;
  }
  return all;
}
