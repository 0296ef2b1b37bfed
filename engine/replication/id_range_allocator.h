// IdRangeAllocator: hands out small integer ids kept as ordered ranges of
// free ids. Ids go out in rising order after the last one handed out (the
// cursor) and wrap to the lowest free id; an id released below the cursor
// comes back only after the wrap.
//
// Not locked: the owner guards it. Releasing an id that is already free is
// refused (nothing changes) and answers false.
#pragma once

#include <cstdint>
#include <map>

class IdRangeAllocator {
 public:
  // One free range [first, last] and the cursor.
  IdRangeAllocator(uint32_t cursor, uint32_t first, uint32_t last);

  // The next free id; 0 when none is free.
  uint32_t Allocate();
  bool Release(uint32_t id);

  uint32_t Cursor() const { return cursor_; }
  bool IsFree(uint32_t id) const;
  uint32_t RangeCount() const { return static_cast<uint32_t>(ranges_.size()); }

 private:
  std::map<uint32_t, uint32_t> ranges_;  // last id -> first id, both free
  uint32_t cursor_;
};
