// What the view selection reads of a ship's location records, kept between
// frames: one compact row per record the walk can reach, in the walk's
// order (a record, then its children's subtrees; a child of kind 7 is left
// out with its subtree, as the walk leaves it). A row holds the body table
// slot whose composed frame places the record (RecordSlot), its frame's
// origin, where its subtree ends, and what the walk asks of its body: a
// ring's radius (its separation) and whether it groups its children (a
// pair centre with children).
//
// The rows are made again when the store's records (SystemLocations::
// Changes), the system, its bodies and table (StarSystem::BodyChanges, which
// also moves with every resize of the frame table) or the bodies' stamped
// fields (BodyFieldChanges)
// differ from what they were made from. A frame then walks the rows and
// the composed frames instead of the records and their bodies, and finds
// what the walk over the records with the same calls finds.
//
// Game thread (the store's).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/shipcomponents/location_view_selection.h"

class SystemLocations;

namespace supercruise {

struct ViewRow {
  const LocationRecord* record = nullptr;
  oVector3d origin{0.0, 0.0, 0.0};  // the origin of the record's frame
  double radius = 0.0;              // the ring's radius, when byRadius
  uint32_t end = 0;                 // the row one past its subtree
  int32_t slot = -1;                // -1: RecordSlot places it nowhere
  bool byRadius = false;            // its body is a ring
  bool grouping = false;            // its body is a pair centre and it has children
};

class LocationViewRows {
 public:
  // Makes the rows again when they were made from another store or system,
  // or before a change of either; true when it did.
  bool Refresh(const StarSystem& system, const SystemLocations& store);
  uint32_t Count() const { return static_cast<uint32_t>(rows_.size()); }
  const ViewRow& operator[](uint32_t row) const { return rows_[row]; }

 private:
  void Add(const StarSystem& system, const LocationRecord& record);

  const SystemLocations* store_ = nullptr;
  uint64_t records_ = 0;
  uint64_t bodies_ = 0;
  uint64_t fields_ = 0;
  const StarSystem* built_ = nullptr;
  std::vector<ViewRow> rows_;
};

// The view walk over refreshed rows, finding what location_view::
// WalkViewTreeInto finds from the store's root with calls whose position is
// place(record's position in the system's space) for a placed record and
// unplaced(record) for the others, whose ring and grouping tests are the
// rows', and whose kind filter is passes(record). positions, when not null,
// gets the position of each record put in out->visible, in that order.
template <class Place, class Unplaced, class Passes>
void WalkViewRows(const LocationViewRows& rows, const StarSystem& system, const Place& place, const Unplaced& unplaced,
                  const Passes& passes, const oVector3d& viewAxis, location_view::ViewResult* out,
                  std::vector<oVector3d>* positions);

namespace view_rows_detail {

template <class Place, class Unplaced, class Passes>
struct RowWalk {
  const ViewRow* rows;
  const BodyFrameRecord* frames;
  uint32_t frameCount;
  const Place& place;
  const Unplaced& unplaced;
  const Passes& passes;
  oVector3d viewAxis;
  location_view::ViewResult* out;
  std::vector<oVector3d>* positions;

  oVector3d Position(const ViewRow& row) const {
    if (row.slot < 0 || static_cast<uint32_t>(row.slot) >= frameCount) return unplaced(*row.record);
    return place(frame_maths::TransformPoint(frames[row.slot].frames[BodyFrameRecord::kComposed], row.origin));
  }

  // Whether the walk leaves out the row (and its subtree) under a parent
  // at *parent with its children's limit; *d gets its position when it
  // was worked out. The parent's loop makes this test before it enters a
  // child.
  // Inline in the parent's loop, which makes it for every child.
  [[gnu::always_inline]] bool LeftOut(const ViewRow& row, const oVector3d* parent, double limit, bool force,
                                      oVector3d* d) const {
    const bool byRadius = parent != nullptr && !force && row.byRadius;
    if (byRadius && row.radius < limit) return true;
    *d = Position(row);
    return parent != nullptr && !force && !byRadius &&
           location_view::walk_detail::CloserThan(oVector3d{d->x - parent->x, d->y - parent->y, d->z - parent->z},
                                                  limit);
  }

  // A row the walk keeps, at position d.
  void Visit(uint32_t index, const oVector3d& d) const {
    const ViewRow& row = rows[index];
    // The length is wanted for the children's limit and for an alignment
    // that could win: one of a record lying behind the ship (d . axis <= 0)
    // is at most 0, below any current alignment.
    const bool hasChildren = index + 1 < row.end;
    if (!row.grouping) {
      out->visible.push_back(row.record);
      if (positions != nullptr) positions->push_back(d);
    }
    const double along = d.x * viewAxis.x + d.y * viewAxis.y + d.z * viewAxis.z;
    const bool mayWin = !row.grouping && !(along <= 0.0) && passes(*row.record);
    if (!hasChildren && !mayWin) return;
    const double length = frame_maths::Length(d);
    if (mayWin) {
      const float alignment = location_view::walk_detail::Alignment(d, length, viewAxis);
      if (alignment > out->bestAlignment) {
        out->bestAlignment = alignment;
        out->currentId = static_cast<int32_t>(row.record->id);
      }
    }
    const double childLimit = location_view::kChildSeparation * length;
    bool first = true;
    for (uint32_t child = index + 1; child < row.end; child = rows[child].end) {
      oVector3d at;
      if (!LeftOut(rows[child], &d, childLimit, row.grouping && first, &at)) Visit(child, at);
      first = false;
    }
  }
};

}  // namespace view_rows_detail

template <class Place, class Unplaced, class Passes>
void WalkViewRows(const LocationViewRows& rows, const StarSystem& system, const Place& place, const Unplaced& unplaced,
                  const Passes& passes, const oVector3d& viewAxis, location_view::ViewResult* out,
                  std::vector<oVector3d>* positions) {
  out->currentId = -1;
  out->bestAlignment = location_view::kCurrentAlignment;
  out->visible.clear();
  if (positions != nullptr) positions->clear();
  if (rows.Count() == 0) return;
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const view_rows_detail::RowWalk<Place, Unplaced, Passes> walk{
      &rows[0], frames.Count() > 0 ? &frames[0] : nullptr, frames.Count(), place, unplaced, passes, viewAxis, out,
      positions};
  oVector3d at;
  if (!walk.LeftOut(rows[0], nullptr, 0.0, false, &at)) walk.Visit(0, at);
}

}  // namespace supercruise
