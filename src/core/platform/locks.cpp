/*
 * Implements the locks and the randomized back-off that their spin loops share. Recursive
 * ownership is recognized by comparing thread serials, and depth counters make only the outermost
 * level touch the platform lock. oSharedLockable instead keeps its state in plain fields guarded
 * by the base lock, which is held just long enough to test or change them.
 */
#include "src/core/platform/locks.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

// The platform lock behind an oRWLock, in its own 64-byte, 16-aligned block.
struct PlatformRWLock {
  pthread_rwlock_t rwlock;
};

namespace {

constexpr size_t kRWLockBlockSize = 64;
// The constructor allocates a fixed-size block, so a larger platform type must fail the build.
static_assert(sizeof(PlatformRWLock) <= kRWLockBlockSize);

std::atomic<oSpinLock*> gCorruptedSpinLock{nullptr};

}  // namespace

void SpinPause(int32_t n) {
  // Integer division: n = 40 gives 2 rounds, or eight pauses, and anything below 16 still gives
  // one round.
  int32_t rounds = n / 16;
  if (rounds < 1) rounds = 1;
  for (int32_t i = 0; i < rounds; ++i) {
    CpuPause();
    CpuPause();
    CpuPause();
    CpuPause();
  }
}

int32_t BackoffQuanta() {
  ThreadContext& context = ThreadContext::Current();
  uint32_t x = context.backoffState;
  if (x == 0) {
    // Seed from the thread's serial and the address of its context so that
    // colliding threads draw different sequences.
    x = static_cast<uint32_t>(GetThreadSerial()) * 0x9E3779B9u ^
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&context) >> 4);
    // Xorshift never leaves 0, and 0 also marks an unseeded context, so the seed must be nonzero.
    if (x == 0) x = 0x6C8E9CF5u;
  }
  // xorshift32
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  context.backoffState = x;
  return static_cast<int32_t>(x & 15) + 1;
}

// --- oCriticalSection -------------------------------------------------------

int32_t oCriticalSection::Lock() {
  const int32_t serial = GetThreadSerial();
  // A relaxed read is enough: only this thread stores its own serial, so a stale value can never
  // look like ownership.
  if (owner_.load(std::memory_order_relaxed) != serial) {
    section_.Enter();
    owner_.store(serial, std::memory_order_relaxed);
  }
  ++depth_;
  return serial;
}

// --- oSharedLockable --------------------------------------------------------

void oSharedLockable::LockShared() {
  for (;;) {
    Lock();
    if (!writer_) {
      ++readerCount_;
      Unlock();
      return;
    }
    // The lock is released before pausing because the current holder needs it to clear writer_ or
    // lower readerCount_.
    Unlock();
    SpinPause(BackoffQuanta());
  }
}

void oSharedLockable::LockExclusive() {
  for (;;) {
    Lock();
    // There is no owner check, so a thread that already holds either side would spin here forever.
    if (readerCount_ == 0 && !writer_) {
      writer_ = true;
      Unlock();
      return;
    }
    Unlock();
    SpinPause(BackoffQuanta());
  }
}

void oSharedLockable::UnlockShared() {
  Lock();
  --readerCount_;
  Unlock();
}

void oSharedLockable::UnlockExclusive() {
  Lock();
  writer_ = false;
  Unlock();
}

// --- oRWLock ----------------------------------------------------------------

oRWLock::oRWLock() {
  void* block = nullptr;
  if (posix_memalign(&block, 16, kRWLockBlockSize) != 0) {
    std::fprintf(stderr, "oRWLock: out of memory for the lock\n");
    std::abort();
  }
  lock_ = static_cast<PlatformRWLock*>(block);
  // Readers are preferred so that a thread may take the shared side once per
  // level (threads without a reader slot do) while a writer waits.
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_READER_NP);
  if (pthread_rwlock_init(&lock_->rwlock, &attr) != 0) {
    std::fprintf(stderr, "oRWLock: the platform refused the lock\n");
    std::abort();
  }
  pthread_rwlockattr_destroy(&attr);
}

oRWLock::~oRWLock() {
  pthread_rwlock_destroy(&lock_->rwlock);
  std::free(lock_);
}

void oRWLock::LockShared() {
  const int32_t slot = ThreadContext::ReaderSlot();
  if (slot < 0) {
    // No reader slot (the pool was empty): every shared level takes the
    // platform lock, which counts read holds per thread itself.
    pthread_rwlock_rdlock(&lock_->rwlock);
  } else {
    // Only a thread's first shared level takes the platform lock: two nested calls make one rdlock
    // and a slot count of 2, and the second UnlockShared releases it.
    if (readerCounts_[slot] == 0) pthread_rwlock_rdlock(&lock_->rwlock);
    ++readerCounts_[slot];
  }
  readerTotal_.fetch_add(1, std::memory_order_relaxed);
}

void oRWLock::UnlockShared() {
  readerTotal_.fetch_sub(1, std::memory_order_relaxed);
  const int32_t slot = ThreadContext::ReaderSlot();
  if (slot < 0) {
    pthread_rwlock_unlock(&lock_->rwlock);
  } else if (--readerCounts_[slot] == 0) {
    pthread_rwlock_unlock(&lock_->rwlock);
  }
}

void oRWLock::LockExclusive() {
  const int32_t serial = GetThreadSerial();
  if (owner_.load(std::memory_order_relaxed) != serial) {
    pthread_rwlock_wrlock(&lock_->rwlock);
    owner_.store(serial, std::memory_order_relaxed);
  }
  writerDepth_.fetch_add(1, std::memory_order_relaxed);
}

void oRWLock::UnlockExclusive() {
  // fetch_sub returns the old depth, so 1 means the outermost level. The owner is cleared before
  // the unlock; afterwards the store could overwrite the next writer's serial.
  if (writerDepth_.fetch_sub(1, std::memory_order_relaxed) == 1) {
    owner_.store(-1, std::memory_order_relaxed);
    pthread_rwlock_unlock(&lock_->rwlock);
  }
}

// --- oSpinLock --------------------------------------------------------------

void oSpinLock::Lock() {
  ThreadContext& context = ThreadContext::Current();
  bool counted = false;
  for (;;) {
    // Waits with plain loads, so the cache line is not claimed for writing on every round. A word
    // other than 0 or 1 falls through to the exchange, which detects it.
    while (word.load(std::memory_order_relaxed) == 1) {
      if (!counted) {
        counted = true;
        ++context.contendedSpinWaits;
        context.lockWaitedFor = this;
      }
      SpinPause(BackoffQuanta());
    }
    // Reset on each attempt because a failed exchange overwrites it with the value found.
    int32_t expected = 0;
    if (word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      ++context.spinLocksTaken;
      return;
    }
    // Records the damaged lock and keeps looping; the lock is not taken until the word reads 0.
    if (expected != 0 && expected != 1) {
      gCorruptedSpinLock.store(this, std::memory_order_relaxed);
      SpinPause(BackoffQuanta());
    }
    // Counts an exchange lost to another thread, while keeping it to one contended wait per Lock
    // call.
    if (!counted) {
      counted = true;
      ++context.contendedSpinWaits;
    }
  }
}

oSpinLock* CorruptedSpinLock() { return gCorruptedSpinLock.load(std::memory_order_relaxed); }
