/*
 * Looks cells up by address under the lock, constructs missing ones in the fixed allocator's
 * memory, and generates them after the lock is dropped, so that generation does not hold up other
 * lookups. The lookup yields a raw pointer, which is turned into a counted reference before
 * unlocking; otherwise another thread's last release could destroy the cell in between.
 */
#include "galaxy/sectors/sector_cell_cache.h"

#include <new>

#include "galaxy/model/fixed_point.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/scoped_lock.h"

uint32_t SectorCellCache::AddressTraits::Hash(uint64_t key) { return WangHash64To32(key); }

SectorCellCache::SectorCellCache(uint32_t cellReserve)
    : pointerLists_(sizeof(void*), ListStoragePool::kPointerClasses),
      starRecords_(sizeof(SectorStar), ListStoragePool::kStarRecordClasses),
      idLists_(sizeof(int32_t), ListStoragePool::kIdClasses),
      cellAllocator_(new OwnedFixedAllocator(sizeof(SectorCell))) {
  if (cellReserve != 0) cellAllocator_->Reserve(cellReserve);
}

SectorCellCache::~SectorCellCache() {
  ENGINE_ASSERT(cells_.Count() == 0);
  delete cellAllocator_;
}

uint32_t SectorCellCache::CellCount() const {
  oScopedLock<oCriticalSection> guard(lock_);
  return cells_.Count();
}

SectorCell* SectorCellCache::FindOrCreate(SystemAddress cellAddress, SectorCell* parent) {
  ENGINE_ASSERT(parent == nullptr || parent->Address() == cellAddress.ParentCell());
  auto* node = cells_.FindOrInsert(cellAddress.Value());
  if (node == nullptr) return nullptr;
  // A null value marks an entry just inserted; when the cell already exists, the parent argument
  // is not used.
  if (node->value == nullptr) {
    void* memory = cellAllocator_->Alloc();
    if (memory == nullptr) {
      // Left in place, the entry would be counted by CellCount with no cell behind it.
      cells_.Erase(cellAddress.Value());
      return nullptr;
    }
    node->value = ::new (memory) SectorCell(this, cellAddress, parent);
  }
  return node->value;
}

void SectorCellCache::Destroy(SectorCell* cell) {
  // Erased first because the key is read from the cell, which must still be alive.
  cells_.Erase(cell->Address().Value());
  cell->~SectorCell();
  cellAllocator_->Free(cell);
}

SectorCellRef SectorCellCache::GetCell(SystemAddress address) {
  SectorCellRef ref = TakeCell(address);
  if (ref && ref->State() != SectorCell::kGenerated) ref->Generate();
  return ref;
}

SectorCellRef SectorCellCache::TakeCell(SystemAddress address) {
  oScopedLock<oCriticalSection> guard(lock_);
  SectorCell* cell = FindOrCreate(address.CellPart(), nullptr);
  return cell != nullptr ? SectorCellRef(cell) : SectorCellRef();
}

void SectorCellCache::GetCells(CellRequest* requests, uint32_t count) {
  {
    oScopedLock<oCriticalSection> guard(lock_);
    for (uint32_t i = 0; i < count; ++i) {
      if (requests[i].cell) continue;
      SectorCell* cell = FindOrCreate(requests[i].address.CellPart(), requests[i].parent.Get());
      if (cell != nullptr) requests[i].cell = SectorCellRef(cell);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Requests for the same address share one cell; once the first has brought it to state 4, the
    // later ones skip it.
    if (requests[i].cell && requests[i].cell->State() != SectorCell::kGenerated) requests[i].cell->Generate();
  }
}
