// The broad phase's spatial hash of cells. Only occupied cells exist; each
// keeps a sweep-and-prune list per axis of the integer box endpoints (1/16
// unit) of the entries in it, one entry per object per covered cell. Pairs
// start and end while endpoints are sorted into place, and go to the pair
// cache as events (bodies whose filters do not meet never start a pair).
//
// Objects reach the grid through its update list (see GridBroadPhase); the
// grid then inserts, moves or removes them in Update. Not locked: every
// operation runs on the stepping thread inside the world's exclusive
// section, or while no step runs.
//
// Bad input: an object whose bounds are not finite, or lie beyond the
// integer range once scaled by 16, is kept out of the grid (one warning,
// it returns once its bounds are usable again). Cell ranges are capped at
// kMaxCellsPerProxy cells per object (with a warning). Insert, Remove and
// Move hand a grouped body to its body group and place child proxies (in a
// group's local grid) by their owner's box in the group's frame; body
// groups themselves are refused there (they enter grids only through
// their own operations).
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

class Body;
class BodyGroup;
class HashGrid;
class PairCache;

struct GridEndpoint {
  int32_t value;  // quantised coordinate
  int32_t owner;  // entry index, -1 for a sentinel
  int32_t isMax;  // 0 min endpoint, 1 max endpoint
};

struct GridHandle {
  int32_t firstEntry;
  int32_t nextFree;
};

struct GridCell;

struct GridEntry {
  Body* proxy;
  GridCell* cell;
  // Positions of the endpoints in the cell's axis arrays: min x, max x,
  // min y, max y, min z, max z. 32-bit, so a cell can hold any count.
  uint32_t position[6];
  int32_t next;
};

// A cell's integer box in 1/16 units.
struct GridBox {
  int32_t min[3];
  int32_t max[3];
};

struct GridCell {
  HashGrid* grid;
  int32_t x, y, z;
  uint32_t capacity;
  uint32_t count;
  GridEndpoint* axes[3];  // one block, 2 x capacity + 2 endpoints per axis

  void AddEntry(int32_t entryIndex, GridEntry* entry, const GridBox& box);
  void FindNewPairs(int32_t entryIndex);
  void UpdateEntry(int32_t entryIndex, const GridBox& box);
  void RemoveEntryPairs(int32_t entryIndex);
  void RemoveEntry(int32_t entryIndex);
  bool Grow(uint32_t newCapacity);

 private:
  void SortMinDown(int axis, int32_t entryIndex);
  void SortMaxUp(int axis, int32_t entryIndex);
  void SortMinUp(int axis, int32_t entryIndex);
  void SortMaxDown(int axis, int32_t entryIndex);
  bool OverlapsOn(const GridEntry& a, const GridEntry& b, int axis) const;
};

class HashGrid {
 public:
  static constexpr uint32_t kMaxCellsPerProxy = 65536;

  // ownerGroup: the body group whose local grid this is (null for a world's).
  explicit HashGrid(oVector4 cellSize, BodyGroup* ownerGroup = nullptr);
  HashGrid(const HashGrid&) = delete;
  HashGrid& operator=(const HashGrid&) = delete;
  virtual ~HashGrid();

  virtual void Update();
  virtual bool Insert(Body* object);
  virtual void Remove(Body* object);
  bool Move(Body* object);

  void InsertProxy(Body* proxy, const oAabb& box);
  void RemoveProxy(Body* proxy);
  void MoveProxy(Body* proxy, const oAabb& box);

  void SetPairCache(PairCache* cache) { cache_ = cache; }
  PairCache* Cache() const { return cache_; }
  oArray<Body*>& UpdateList() { return updateList_; }
  BodyGroup* OwnerGroup() const { return ownerGroup_; }
  // Groups whose local grids update after this grid's update.
  oArray<BodyGroup*>& DeferredGroups() { return deferredGroups_; }

  // Whether a box can be placed in the grid: finite, and within the integer
  // range after quantisation and division by the cell size.
  bool Placeable(const oAabb& box) const;
  // The quantised box and the covered cell range of a world box (clamped to
  // kMaxCellsPerProxy cells; returns false when it had to be).
  bool ComputeRanges(const oAabb& box, GridBox* quantised, GridBox* cells) const;

  // Pair events between the objects of two entries.
  void PairStarted(Body* a, Body* b);
  void PairEnded(Body* a, Body* b);

  // Inspection (tests, diagnostics).
  uint32_t CellCount() const { return cellCount_; }
  uint32_t CellCapacity() const { return cellCapacity_; }
  uint32_t Modulus() const { return modulus_; }
  GridCell* FindCell(int32_t x, int32_t y, int32_t z) const;
  GridCell* CellAt(uint32_t index) const { return cells_[index]; }
  // The number of cells the proxy has entries in (0 when not in the grid).
  uint32_t EntryCount(const Body* proxy) const;
  const GridEntry& Entry(int32_t index) const { return entries_[static_cast<uint32_t>(index)]; }
  GridEntry& Entry(int32_t index) { return entries_[static_cast<uint32_t>(index)]; }
  oVector4 CellSize() const { return cellSize_; }
  // Objects held out of the grid because their bounds were unusable.
  uint32_t UnplaceableCount() const { return unplaceable_.Count(); }
  // Checks every cell's sort invariants and positions (tests).
  bool CheckInvariants() const;

  static uint32_t CellHash(int32_t x, int32_t y, int32_t z);

 private:
  GridCell* FindOrCreateCell(int32_t x, int32_t y, int32_t z);
  void DeleteCell(GridCell* cell);
  void GrowHandles();
  void GrowEntries();
  int32_t TakeEntry();
  void AddToCell(Body* proxy, int32_t x, int32_t y, int32_t z, const GridBox& quantised);
  void NoteUnplaceable(Body* object);
  // The box a child proxy takes in this (local) grid; false when unusable.
  bool ChildProxyBox(Body* proxy, oAabb* box) const;
  // Queues the mirrors of a moved object in their groups' local grids.
  void QueueMirrors(Body* object);

  oArray<Body*> updateList_;
  PairCache* cache_ = nullptr;
  uint32_t cellCapacity_ = 4;
  uint32_t modulus_ = 3;
  int32_t* buckets_ = nullptr;
  int32_t* nextCell_ = nullptr;
  GridCell** cells_ = nullptr;
  uint32_t cellCount_ = 0;
  oVector4 scale_;
  oVector4 inverseScale_;
  oVector4 halfCell_;
  oVector4 cellSize_;
  oVector4 inverseCell_;
  oArray<GridHandle> handles_;
  int32_t freeHandle_ = -1;
  oArray<GridEntry> entries_;
  int32_t freeEntry_ = -1;
  oHashMap<const Body*, uint32_t> unplaceable_;
  BodyGroup* ownerGroup_;
  oArray<BodyGroup*> deferredGroups_;
  bool cappedWarned_ = false;
};

}  // namespace oPhysics
