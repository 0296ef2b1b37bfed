// The engine's locks: the recursive oCriticalSection, the self-locking
// oLockable base with its spinning shared/exclusive oSharedLockable, the
// re-entrant reader/writer oRWLock, the test-and-set oSpinLock and the
// SpinPause back-off. Every Lock has its Unlock; all are used in strictly
// nested pairs.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/platform/critical_section.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/thread_context.h"

// Busy-waits max(1, n / 16) rounds of four processor pause instructions.
void SpinPause(int32_t n);

// A back-off length for contended spin loops: 1..16 pause quanta from the
// calling thread's own generator (no process-wide lock involved).
int32_t BackoffQuanta();

// Recursive lock that records its owner's thread serial.
class oCriticalSection {
 public:
  oCriticalSection() = default;
  oCriticalSection(const oCriticalSection&) = delete;
  oCriticalSection& operator=(const oCriticalSection&) = delete;

  // Enters the section unless the caller already owns it; depth + 1.
  // Returns the caller's serial (the owner).
  int32_t Lock();
  // Depth - 1; at 0 the owner is cleared and the section left. Only the
  // owner may unlock, and never more often than it locked: anything else
  // stops the process with an assertion.
  void Unlock() {
    ENGINE_ASSERT(depth_ > 0 && owner_.load(std::memory_order_relaxed) == GetThreadSerial());
    if (--depth_ == 0) {
      owner_.store(-1, std::memory_order_relaxed);
      section_.Leave();
    }
  }

  int32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
  int32_t Depth() const { return depth_; }

 private:
  PlatformCriticalSection section_;
  std::atomic<int32_t> owner_{-1};
  int32_t depth_ = 0;
};

// Base of shared engine objects that lock themselves.
class oLockable {
 public:
  static constexpr uint32_t kSpinCount = 2048;

  oLockable() : section_(kSpinCount) {}
  virtual ~oLockable() = default;
  oLockable(const oLockable&) = delete;
  oLockable& operator=(const oLockable&) = delete;

  void Lock() {
    section_.Enter();
    ++lockDepth_;
  }
  void Unlock() {
    --lockDepth_;
    section_.Leave();
  }

  // Meaningful to the thread that holds the lock.
  int32_t GetLockDepth() const { return lockDepth_; }

 private:
  int32_t lockDepth_ = 0;
  PlatformCriticalSection section_;
};

// An oLockable with a spinning shared/exclusive protocol on top: readers are
// admitted whenever no writer holds the flag; a writer waits for all readers.
class oSharedLockable : public oLockable {
 public:
  void LockShared();
  void LockExclusive();
  void UnlockShared();
  void UnlockExclusive();

 protected:
  int32_t readerCount_ = 0;
  bool writer_ = false;
};

struct PlatformRWLock;

// Reader/writer lock, re-entrant on both sides. Taking the shared side while
// holding the exclusive side is not supported.
class oRWLock {
 public:
  oRWLock();
  ~oRWLock();
  oRWLock(const oRWLock&) = delete;
  oRWLock& operator=(const oRWLock&) = delete;

  void LockShared();
  void UnlockShared();
  void LockExclusive();
  void UnlockExclusive();

  // Serial of the writer, -1 when no writer holds the lock.
  int32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
  int32_t ReaderTotal() const { return readerTotal_.load(std::memory_order_relaxed); }
  int32_t WriterDepth() const { return writerDepth_.load(std::memory_order_relaxed); }

 private:
  // Shared levels held per reader slot; written only by the slot's thread.
  int32_t readerCounts_[kReaderSlotCount] = {};
  PlatformRWLock* lock_;
  std::atomic<int32_t> owner_{-1};
  std::atomic<int32_t> readerTotal_{0};
  std::atomic<int32_t> writerDepth_{0};
};

// Test-and-set lock in one 32-bit word: 0 free, 1 held, anything else is
// corruption.
struct oSpinLock {
  void Lock();
  void Unlock() { word.store(0, std::memory_order_release); }

  std::atomic<int32_t> word{0};
};
static_assert(sizeof(oSpinLock) == 4);

// The last spin lock found with a word other than 0 or 1 (for the debugger);
// null while none was seen.
oSpinLock* CorruptedSpinLock();
