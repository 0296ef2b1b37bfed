/*
 * Probes the set of used ids one position at a time, giving up once the walk is back where it
 * began.
 */
#include "src/core/containers/cyclic_id_pool.h"

bool CyclicIdPool::Acquire(int32_t* id) {
  if (size_ == 0) {
    if (id != nullptr) *id = -1;
    return false;
  }
  const uint32_t start = next_;
  uint32_t b = start;
  while (!used_.empty() && used_.count(b) != 0) {
    // With size 4, position 3 wraps to 0.
    b = (b + 1) % size_;
    if (b == start) {
      if (id != nullptr) *id = -1;
      return false;
    }
  }
  used_.insert(b);
  next_ = (b + 1) % size_;
  if (id != nullptr) *id = static_cast<int32_t>(b);
  return true;
}
