/*
 * Flattens the tree of location records into one array, parents before children, so that a walk
 * can skip a subtree by jumping to its end row. Refresh rebuilds through the recursive Add only
 * when a source pointer or change counter differs from the last build.
 */
#include "game/travel/supercruise/location_view_rows.h"

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "game/travel/supercruise/system_space.h"

namespace supercruise {

bool LocationViewRows::Refresh(const StarSystem& system, const SystemLocations& store) {
  // The field count is read first: a write after it moves it on, so the
  // rows are made again on the next refresh.
  const uint64_t fields = BodyFieldChanges();
  const uint64_t bodies = system.BodyChanges();
  const uint64_t records = store.Changes();
  if (built_ == &system && store_ == &store && records_ == records && bodies_ == bodies && fields_ == fields) {
    return false;
  }
  rows_.clear();
  // Without a root the rows stay empty, and the counters stored below keep that result until
  // something changes.
  if (const LocationRecord* root = store.Root()) Add(system, *root);
  built_ = &system;
  store_ = &store;
  records_ = records;
  bodies_ = bodies;
  fields_ = fields;
  return true;
}

void LocationViewRows::Add(const StarSystem& system, const LocationRecord& record) {
  const uint32_t index = static_cast<uint32_t>(rows_.size());
  ViewRow row;
  row.record = &record;
  row.origin = frame_maths::Origin(record.frame);
  row.slot = RecordSlot(system, record);
  if (record.body != nullptr) {
    const uint32_t kind = record.body->Kind();
    row.byRadius = kind == kBodyRing;
    if (row.byRadius) row.radius = record.body->GetRadius();
    row.grouping = kind == kBodyPairCentre && !record.children.empty();
  }
  rows_.push_back(row);
  for (const LocationRecord* child : record.children) {
    if (child == nullptr || child->kind == 7) continue;
    Add(system, *child);
  }
  // Set through the index, since the recursion may have reallocated rows_. A root with two leaf
  // children gets the ends 3, 2 and 3.
  rows_[index].end = static_cast<uint32_t>(rows_.size());
}

}  // namespace supercruise
