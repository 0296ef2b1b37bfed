// CyclicIdPool: small integer ids 0 .. size-1 handed out in turn. Acquire
// starts at the next position and walks forward (wrapping) past the ids in
// use; the id it takes becomes used and the next position the one after
// it. Release only frees an id: the next Acquire still starts at the next
// position. A pool of size 0 has no ids: Acquire answers false and -1.
//
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

class CyclicIdPool {
 public:
  explicit CyclicIdPool(uint32_t size, uint32_t next = 0) : size_(size), next_(size != 0 ? next % size : 0) {}

  // True and the id, or false and -1 when every id is in use.
  bool Acquire(int32_t* id);
  // Frees the id (an id not in use: nothing).
  void Release(uint32_t id) { used_.erase(id); }
  // Marks an id as used without moving the next position (false when it is
  // outside the pool or already used).
  bool MarkUsed(uint32_t id) { return id < size_ && used_.insert(id).second; }

  uint32_t Size() const { return size_; }
  uint32_t NextPosition() const { return next_; }
  bool IsUsed(uint32_t id) const { return used_.count(id) != 0; }
  size_t UsedCount() const { return used_.size(); }

 private:
  uint32_t size_;
  uint32_t next_;
  std::set<uint32_t> used_;
};
