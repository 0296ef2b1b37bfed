/*
 * Walks the stars that pass a filter, one at a time, through the octree cells of a box of sectors.
 * NextCell and NextSector work on addresses alone and set the order: a cell, then its children,
 * then its siblings, then the next sector. Advance takes the cells in that order, scans their star
 * lists and leaves a request for the star it stopped at. The filter is held by pointer and must
 * outlive the iterator.
 */
#include "galaxy/sectors/galaxy_system_iterator.h"

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_request_cache.h"

namespace {
constexpr uint32_t kSectorCells = 1u << kMaxCellLevel;  // level-0 cells per sector edge
}

// The result is already ended and stands on no star, so it compares equal to a finished walk over
// the same filter.
GalaxySystemIterator GalaxySystemIterator::Begin(const SystemFilter* filter) {
  GalaxySystemIterator it;
  it.filter_ = filter;
  it.state_ = kEnded;
  return it;
}

GalaxySystemIterator GalaxySystemIterator::Start(const SystemFilter* filter) {
  GalaxySystemIterator it = Begin(filter);
  SystemAddress sector;
  if (!FirstCell(*filter, &sector)) return it;
  it.cellAddress_ = sector;
  it.cell_ = filter->requests->Cells().GetCell(sector);
  it.position_ = 0;
  it.state_ = it.cell_ ? kCellStart : kEnded;
  return it;
}

bool GalaxySystemIterator::FirstCell(const SystemFilter& filter, SystemAddress* cell) {
  uint32_t x = filter.firstSector.FullX(), y = filter.firstSector.FullY(), z = filter.firstSector.FullZ();
  SystemAddress sector = SystemAddress::Pack(x, y, z, kMaxCellLevel);
  while (!filter.AcceptsCell(sector)) {
    if (!NextSector(filter, &x, &y, &z)) return false;
    sector = SystemAddress::Pack(x, y, z, kMaxCellLevel);
  }
  *cell = sector;
  return true;
}

bool GalaxySystemIterator::NextSectorCell(const SystemFilter& filter, SystemAddress* sector) {
  uint32_t x = sector->FullX(), y = sector->FullY(), z = sector->FullZ();
  for (;;) {
    if (!NextSector(filter, &x, &y, &z)) return false;
    const SystemAddress candidate = SystemAddress::Pack(x, y, z, kMaxCellLevel);
    if (filter.AcceptsCell(candidate)) {
      *sector = candidate;
      return true;
    }
  }
}

// Steps x first, then y, then z, with both ends included. For first (0, 0, 0) and last (128, 128,
// 0) the order is (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0); z then passes its end and
// the result is false.
bool GalaxySystemIterator::NextSector(const SystemFilter& filter, uint32_t* x, uint32_t* y, uint32_t* z) {
  const SystemAddress first = filter.firstSector, last = filter.lastSector;
  *x += kSectorCells;
  if (*x <= last.FullX()) return true;
  *x = first.FullX();
  *y += kSectorCells;
  if (*y <= last.FullY()) return true;
  *y = first.FullY();
  *z += kSectorCells;
  return *z <= last.FullZ();
}

bool GalaxySystemIterator::NextCell(const SystemFilter& filter, SystemAddress* cell) {
  uint32_t c[3] = {cell->FullX(), cell->FullY(), cell->FullZ()};
  uint32_t level = cell->CellLevel();
  // The first child of the exhausted cell.
  if (level > 0) {
    const SystemAddress child = SystemAddress::Pack(c[0], c[1], c[2], level - 1);
    if (filter.AcceptsCell(child)) {
      *cell = child;
      return true;
    }
    --level;
  }
  // Siblings, climbing to the parent when a level is done; the next sector
  // after a level-7 cell. Rejected candidates are skipped with their subtree.
  for (;;) {
    if (level == kMaxCellLevel) {
      if (!NextSector(filter, &c[0], &c[1], &c[2])) return false;
    } else {
      // The three axis bits of this level count like a binary number with x lowest: at level 3 the
      // corner goes (0, 0, 0), (8, 0, 0), (0, 8, 0), (8, 8, 0) and on to (8, 8, 8), after which
      // the bits are cleared and `moved` stays false.
      const uint32_t m = 1u << level;
      bool moved = false;
      for (int axis = 0; axis < 3 && !moved; ++axis) {
        if ((c[axis] & m) == 0) {
          c[axis] |= m;
          moved = true;
        } else {
          c[axis] &= ~m;
        }
      }
      if (!moved) {
        ++level;  // back at the parent's corner: its next sibling
        continue;
      }
    }
    const SystemAddress candidate = SystemAddress::Pack(c[0], c[1], c[2], level);
    if (filter.AcceptsCell(candidate)) {
      *cell = candidate;
      return true;
    }
  }
}

// True means the walk stands on a star or has ended; false means it waits at a cell that is not
// generated, and a later call tries that cell again. position_ stays on the star found, so a call
// made without stepping it finds the same star.
bool GalaxySystemIterator::Advance(bool generate) {
  for (;;) {
    if (state_ == kEnded) return true;
    if (state_ == kCellStart) {
      if (cell_->State() != SectorCell::kGenerated) {
        if (!generate) return false;
        cell_->Generate();
        if (cell_->State() != SectorCell::kGenerated) return false;
      }
      position_ = 0;
      state_ = kInCell;
    }
    for (; position_ < cell_->StarCount(); ++position_) {
      SectorStar* star = cell_->GetStar(position_);
      if (((filter_->kinds >> (star->Kind() & 63u)) & 1u) == 0 || !filter_->AcceptsStar(*star)) continue;
      request_ = filter_->requests->GetOrCreate(cell_.Get(), star, position_);
      return true;
    }
    if (!NextCell(*filter_, &cellAddress_)) {
      request_.Release();
      cell_.Reset();
      state_ = kEnded;
      return true;
    }
    // Generated at the cell's start, above, where a walk that may not
    // generate stops first.
    cell_ = filter_->requests->Cells().TakeCell(cellAddress_);
    if (cell_ && keeper_ != nullptr) keeper_(keeperContext_, cell_);
    if (!cell_) {
      request_.Release();
      state_ = kEnded;
      return true;
    }
    state_ = kCellStart;
  }
}

bool operator==(const GalaxySystemIterator& a, const GalaxySystemIterator& b) {
  if (a.state_ != b.state_ || a.filter_ != b.filter_) return false;
  if (a.state_ == GalaxySystemIterator::kEnded) return true;
  return a.cellAddress_ == b.cellAddress_ && a.cell_.Get() == b.cell_.Get() && a.position_ == b.position_;
}
