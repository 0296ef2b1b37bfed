// SectorCellCache: the live sector cells of the galaxy, found or created by
// cell address and generated on the caller's thread, with the size-class
// pools their lists come from.
//
// Bind the galaxy's data once, before the first GetCell; after that any
// thread may call GetCell and GetCells at once. A recursive lock guards the
// cell map and every release of a cell; generation runs outside it. The
// map holds no reference: a cell lives while callers, child cells and other
// holders keep one. Destroy the cache only when no cell is alive.
#pragma once

#include <cstdint>

#include "galaxy/sectors/list_storage_pool.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/system_overrides.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"

struct GalaxyDensityMap;
struct StarData;
class OwnedFixedAllocator;

// What generation reads: the bound density model and catalogue (both
// required) and the authored overrides (may be null).
struct GalaxyCellSources {
  const GalaxyDensityMap* density = nullptr;
  const StarData* stars = nullptr;
  const SystemOverrideIndex* overrides = nullptr;
};

class SectorCellCache {
 public:
  // `cellReserve` cells are reserved in the cell allocator.
  explicit SectorCellCache(uint32_t cellReserve);
  ~SectorCellCache();
  SectorCellCache(const SectorCellCache&) = delete;
  SectorCellCache& operator=(const SectorCellCache&) = delete;

  void Bind(const GalaxyCellSources& sources) { sources_ = sources; }
  const GalaxyCellSources& Sources() const { return sources_; }

  // The cell of the address's cell part, generated before return (unless a
  // parent is still being generated elsewhere: then its state is 2). Empty
  // only when memory ran out.
  SectorCellRef GetCell(SystemAddress address);
  // The same cell, made when missing but not generated here: the caller
  // generates it (SectorCell::Generate) when it chooses.
  SectorCellRef TakeCell(SystemAddress address);

  struct CellRequest {
    SystemAddress address;
    SectorCellRef parent;  // may be empty; used when the cell must be made
    SectorCellRef cell;    // filled when empty
  };
  // Fills every empty `cell` under one hold of the lock, then generates the
  // cells not yet generated in array order.
  void GetCells(CellRequest* requests, uint32_t count);

  // Live cells (the cell map's element count).
  uint32_t CellCount() const;

  ListStoragePool& PointerLists() { return pointerLists_; }
  ListStoragePool& StarRecords() { return starRecords_; }
  ListStoragePool& IdLists() { return idLists_; }

 private:
  friend class SectorCell;
  struct AddressTraits {
    static uint32_t Hash(uint64_t key);
    static bool Equal(uint64_t a, uint64_t b) { return a == b; }
  };

  // Under the lock: the cell of the address, made when missing.
  SectorCell* FindOrCreate(SystemAddress cellAddress, SectorCell* parent);
  // Under the lock: removes the cell from the map and frees it.
  void Destroy(SectorCell* cell);

  mutable oCriticalSection lock_;
  oHashMap<uint64_t, SectorCell*, AddressTraits> cells_;
  ListStoragePool pointerLists_;
  ListStoragePool starRecords_;
  ListStoragePool idLists_;
  OwnedFixedAllocator* cellAllocator_;
  GalaxyCellSources sources_;
};
