// A process-wide pool of fixed-size objects that grows by blocks of 31 and
// never gives memory back; the counted objects of the recording path (state
// blocks, command lists) take their storage from one each through their own
// operator new and delete.
//
// Threads: Take and Give from any thread (one lock per pool).
// Bad input: Give takes only what Take handed out.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

template <size_t Size>
class o3dBlockPool {
 public:
  static constexpr size_t kBlockObjects = 31;

  // Null when the pool cannot grow.
  void* Take() {
    oScopedLock<oLockable> guard(lock_);
    if (free_.empty()) {
      auto* block = new (std::nothrow) Slot[kBlockObjects];
      if (block == nullptr) return nullptr;
      blocks_.emplace_back(block);
      for (size_t i = kBlockObjects; i-- > 0;) free_.push_back(&block[i]);
    }
    void* p = free_.back();
    free_.pop_back();
    return p;
  }
  void Give(void* p) {
    if (p == nullptr) return;
    oScopedLock<oLockable> guard(lock_);
    free_.push_back(static_cast<Slot*>(p));
  }
  size_t BlockCount() {
    oScopedLock<oLockable> guard(lock_);
    return blocks_.size();
  }

 private:
  struct alignas(std::max_align_t) Slot {
    unsigned char bytes[Size];
  };
  oLockable lock_;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::vector<Slot*> free_;
};
