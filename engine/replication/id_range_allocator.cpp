#include "engine/replication/id_range_allocator.h"

IdRangeAllocator::IdRangeAllocator(uint32_t cursor, uint32_t first, uint32_t last) : cursor_(cursor) {
  if (first <= last) ranges_.emplace(last, first);
}

uint32_t IdRangeAllocator::Allocate() {
  if (ranges_.empty()) return 0;
  auto range = ranges_.upper_bound(cursor_);
  const bool wrapped = range == ranges_.end();
  if (wrapped) range = ranges_.begin();
  const uint32_t last = range->first;
  const uint32_t first = range->second;
  uint32_t id;
  if (wrapped || cursor_ < first) {
    // Below the range (or wrapped past everything): its first id.
    id = first;
    ranges_.erase(range);
    if (id < last) ranges_.emplace(last, id + 1);
  } else {
    // Inside: the ids up to the cursor stay a range of their own.
    id = cursor_ + 1;
    ranges_.erase(range);
    if (first <= cursor_) ranges_.emplace(cursor_, first);
    if (id < last) ranges_.emplace(last, id + 1);
  }
  cursor_ = id;
  return id;
}

bool IdRangeAllocator::IsFree(uint32_t id) const {
  auto range = ranges_.lower_bound(id);
  return range != ranges_.end() && range->second <= id;
}

bool IdRangeAllocator::Release(uint32_t id) {
  if (IsFree(id)) return false;
  // The range starting right after the id, and the one ending right before.
  auto after = ranges_.upper_bound(id);
  const bool joinsAfter = after != ranges_.end() && id != UINT32_MAX && after->second == id + 1;
  auto before = id != 0 ? ranges_.find(id - 1) : ranges_.end();
  const bool joinsBefore = before != ranges_.end();
  uint32_t first = id;
  uint32_t last = id;
  if (joinsBefore) {
    first = before->second;
    ranges_.erase(before);
  }
  if (joinsAfter) {
    last = after->first;
    ranges_.erase(after);
  }
  ranges_.emplace(last, first);
  return true;
}
