/*
 * Exercises the spin backoff and the lock types, first from one thread, where depth, owner and
 * reader counts can be read directly, and then with competing threads. The blocking tests share
 * one pattern: the holder sleeps briefly, raises an atomic flag and only then gives up its last
 * hold, while the other thread copies that flag as soon as it gets in. A copy that is false means
 * the lock let the thread in too early. The load tests instead rely on plain integers that lose
 * updates, or on counters of who is inside, to show two threads in one section.
 */
#include "src/core/platform/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

using test_support::WaitUntil;

using namespace std::chrono_literals;

// With 2000 even draws the chance of missing one of the 16 values is about 16 * (15/16)^2000,
// practically zero, so a smaller set points to a wrong range or a poor spread.
TEST(SpinBackoffTest, QuantaCoverOneToSixteen) {
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const int32_t q = BackoffQuanta();
    ASSERT_GE(q, 1);
    ASSERT_LE(q, 16);
    seen.insert(q);
  }
  EXPECT_EQ(seen.size(), 16u);
}

// Threads that drew the same sequence would back off in step and collide again. The two threads
// run one after the other, so the vectors need no lock, and 32 even draws from 16 values do not
// match by chance.
TEST(SpinBackoffTest, ThreadsDrawDifferentSequences) {
  std::vector<int32_t> a;
  std::vector<int32_t> b;
  std::thread([&] {
    for (int i = 0; i < 32; ++i) a.push_back(BackoffQuanta());
  }).join();
  std::thread([&] {
    for (int i = 0; i < 32; ++i) b.push_back(BackoffQuanta());
  }).join();
  EXPECT_NE(a, b);
}

// --- oCriticalSection ----------------------------------------------------------

TEST(CriticalSectionTest, ReentryBumpsDepthAndLeavesOnlyAtZero) {
  oCriticalSection cs;
  EXPECT_EQ(cs.Owner(), -1);
  const int32_t serial = cs.Lock();
  EXPECT_EQ(serial, GetThreadSerial());
  EXPECT_EQ(cs.Owner(), serial);
  // Without re-entry this second Lock on the same thread would never return.
  EXPECT_EQ(cs.Lock(), serial);
  EXPECT_EQ(cs.Depth(), 2);

  std::atomic<bool> acquired{false};
  std::atomic<bool> ownerLeft{false};
  // A plain bool is enough: the other thread writes it and this one reads it only after join.
  bool enteredAfterOwnerLeft = false;
  std::atomic<int32_t> otherOwner{0};
  std::thread other([&] {
    otherOwner = cs.Lock();
    enteredAfterOwnerLeft = ownerLeft.load();
    acquired = true;
    cs.Unlock();
  });
  // Depth goes from 2 to 1, so the section must still belong to this thread.
  cs.Unlock();
  EXPECT_EQ(cs.Owner(), serial);
  // Room for the other thread to get in too early.
  std::this_thread::sleep_for(50ms);
  // The flag has to be up before the last Unlock. The other way round, the other thread could
  // enter correctly and still copy false.
  ownerLeft = true;
  cs.Unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_TRUE(enteredAfterOwnerLeft) << "the section was left while the owner still held a level";
  EXPECT_NE(otherOwner.load(), serial);
  EXPECT_EQ(cs.Owner(), -1);
  EXPECT_EQ(cs.Depth(), 0);
}

// Only the owner unlocks, and never below depth 0: both stop the process.
TEST(CriticalSectionDeathTest, UnlockWithoutOwningStopsTheProcess) {
  // EXPECT_DEATH runs each block in a child process, so the abort does not end the test run, and
  // matches the pattern against what the child wrote to stderr.
  EXPECT_DEATH(
      {
        oCriticalSection cs;
        cs.Unlock();
      },
      "assertion failed: depth_ > 0");
  EXPECT_DEATH(
      {
        oCriticalSection cs;
        cs.Lock();
        cs.Unlock();
        cs.Unlock();  // one more than it locked
      },
      "assertion failed: depth_ > 0");
  // The depth is 1 here, so a check of the depth alone would let this Unlock through; it is the
  // comparison of owner and caller that has to stop it.
  EXPECT_DEATH(
      {
        oCriticalSection cs;
        cs.Lock();
        std::thread([&] { cs.Unlock(); }).join();  // not the owner
      },
      "assertion failed: .*GetThreadSerial");
}

// --- oLockable / oSharedLockable -------------------------------------------------

TEST(LockableTest, DepthFollowsNestedLocks) {
  oLockable lockable;
  lockable.Lock();
  lockable.Lock();
  EXPECT_EQ(lockable.GetLockDepth(), 2);
  lockable.Unlock();
  EXPECT_EQ(lockable.GetLockDepth(), 1);
  lockable.Unlock();
  EXPECT_EQ(lockable.GetLockDepth(), 0);
}

// Opens up the inherited state for the test. The values are read only while the test holds the
// lock or when no other thread is using it.
class ProbedSharedLockable : public oSharedLockable {
 public:
  int32_t Readers() { return readerCount_; }
  bool Writer() { return writer_; }
};

TEST(SharedLockableTest, WriterWaitsForReadersAndReadersForWriter) {
  ProbedSharedLockable lock;
  lock.LockShared();
  lock.LockShared();
  EXPECT_EQ(lock.Readers(), 2);

  std::atomic<bool> writing{false};
  std::atomic<bool> readersLeft{false};
  bool wroteAfterReadersLeft = false;
  std::thread writer([&] {
    lock.LockExclusive();
    wroteAfterReadersLeft = readersLeft.load();
    writing = true;
    // Stays inside long enough for the main thread's polling to see writing as true.
    std::this_thread::sleep_for(50ms);
    // Cleared before the unlock, so a reader that was admitted properly can only see false.
    writing = false;
    lock.UnlockExclusive();
  });
  lock.UnlockShared();
  // Room for the writer to get in too early.
  std::this_thread::sleep_for(30ms);
  readersLeft = true;
  lock.UnlockShared();
  // The writer must be inside before LockShared is called, otherwise the reader could get in ahead
  // of it and the wait would go untested.
  ASSERT_TRUE(WaitUntil([&] { return writing.load(); }));
  // A reader now waits for the writer to finish.
  lock.LockShared();
  EXPECT_FALSE(writing.load());
  EXPECT_FALSE(lock.Writer());
  lock.UnlockShared();
  writer.join();
  EXPECT_TRUE(wroteAfterReadersLeft) << "the writer got in while a reader held the lock";
  EXPECT_EQ(lock.Readers(), 0);
}

// --- oRWLock ---------------------------------------------------------------

TEST(RWLockTest, ExclusiveSideIsReentrantAndOwnerIsClearedWhenFree) {
  oRWLock lock;
  EXPECT_EQ(lock.Owner(), -1);
  lock.LockExclusive();
  EXPECT_EQ(lock.Owner(), GetThreadSerial());
  lock.LockExclusive();
  EXPECT_EQ(lock.WriterDepth(), 2);
  lock.UnlockExclusive();
  EXPECT_EQ(lock.Owner(), GetThreadSerial());
  EXPECT_EQ(lock.WriterDepth(), 1);
  lock.UnlockExclusive();
  EXPECT_EQ(lock.Owner(), -1);
  EXPECT_EQ(lock.WriterDepth(), 0);

  // Another thread can take it now.
  int32_t otherSerial = 0;
  int32_t ownerSeen = 0;
  std::thread([&] {
    lock.LockExclusive();
    otherSerial = GetThreadSerial();
    // Owner is read while the lock is held; after the release it would be -1 again.
    ownerSeen = lock.Owner();
    lock.UnlockExclusive();
  }).join();
  EXPECT_EQ(ownerSeen, otherSerial);
  EXPECT_EQ(lock.Owner(), -1);
}

TEST(RWLockTest, NestedSharedLevelsHoldOffAWriterUntilTheLastRelease) {
  oRWLock lock;
  lock.LockShared();
  lock.LockShared();
  // The total counts levels, not threads: one thread holding two levels gives 2.
  EXPECT_EQ(lock.ReaderTotal(), 2);
  std::atomic<bool> written{false};
  std::atomic<bool> lastLevelLeft{false};
  bool wroteAfterLastLevel = false;
  std::thread writer([&] {
    lock.LockExclusive();
    wroteAfterLastLevel = lastLevelLeft.load();
    written = true;
    lock.UnlockExclusive();
  });
  lock.UnlockShared();
  // Room for the writer to get in too early.
  std::this_thread::sleep_for(50ms);
  lastLevelLeft = true;
  lock.UnlockShared();
  writer.join();
  EXPECT_TRUE(written.load());
  EXPECT_TRUE(wroteAfterLastLevel) << "the writer got in while one shared level was still held";
  EXPECT_EQ(lock.ReaderTotal(), 0);
}

// Readers and writers on one lock; readers nest two levels. Checks that no
// reader ever sees a writer inside and that writers are alone.
void RunRWLockWorkload(oRWLock& lock, int rounds, int id, std::atomic<int>& readersInside,
                       std::atomic<int>& writersInside, int64_t& protectedValue, std::atomic<int>& violations) {
  for (int r = 0; r < rounds; ++r) {
    // Every fourth round writes, shifted by id so that threads in the same round do different
    // things: id 0 writes in rounds 0, 4, 8 and id 1 in rounds 3, 7, 11. With rounds a multiple of
    // 4, each id writes exactly rounds / 4 times.
    if ((r + id) % 4 == 0) {
      lock.LockExclusive();
      lock.LockExclusive();
      // fetch_add returns the count before the addition, so anything but 0 means another writer is
      // already inside.
      if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) ++violations;
      ++protectedValue;
      writersInside.fetch_sub(1);
      lock.UnlockExclusive();
      lock.UnlockExclusive();
    } else {
      lock.LockShared();
      // Raised after the first level is taken and lowered before the last is released, so the
      // count never includes a reader without the lock, which a writer would report as a false
      // violation.
      readersInside.fetch_add(1);
      // Must succeed even while a writer is waiting: if it queued behind that writer, each would
      // wait for the other for good.
      lock.LockShared();
      if (writersInside.load() != 0) ++violations;
      lock.UnlockShared();
      readersInside.fetch_sub(1);
      lock.UnlockShared();
    }
  }
}

TEST(RWLockTest, StressReadersAndWriters) {
  oRWLock lock;
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<int> violations{0};
  int64_t value = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(
        [&, i] { RunRWLockWorkload(lock, kRounds, i, readersInside, writersInside, value, violations); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(violations.load(), 0);
  // Each thread writes in 5000 of its 20000 rounds, so eight threads make 40000 increments.
  EXPECT_EQ(value, kThreads * kRounds / 4);
  EXPECT_EQ(lock.ReaderTotal(), 0);
  EXPECT_EQ(lock.Owner(), -1);
}

// More threads than reader slots: the threads without a slot still lock
// safely (the per-slot counts are never indexed out of range).
TEST(RWLockTest, ThreadsWithoutReaderSlotLockSafely) {
  (void)ThreadContext::ReaderSlot();
  oRWLock lock;
  constexpr int kThreads = kReaderSlotCount + 12;
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<int> violations{0};
  std::atomic<int> withoutSlot{0};
  int64_t value = 0;
  std::latch allClaimed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      if (ThreadContext::ReaderSlot() < 0) ++withoutSlot;
      // Holds everyone until all have asked for a slot. Without it an early thread could end and
      // hand its slot to a later one, leaving fewer threads without.
      allClaimed.arrive_and_wait();
      RunRWLockWorkload(lock, 400, i, readersInside, writersInside, value, violations);
    });
  }
  for (std::thread& t : threads) t.join();
  // A lower bound, because the main thread holds a slot too and so leaves one fewer for these
  // threads.
  EXPECT_GE(withoutSlot.load(), kThreads - kReaderSlotCount);
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(value, kThreads * 400 / 4);
  EXPECT_EQ(lock.ReaderTotal(), 0);
  // Nothing was left held: a writer gets in at once.
  lock.LockExclusive();
  lock.UnlockExclusive();
}

// --- oSpinLock ---------------------------------------------------------------

TEST(SpinLockTest, CountsTakenAndContendedLocks) {
  oSpinLock lock;
  int32_t contended = -1;
  int32_t taken = -1;
  const void* waitedFor = nullptr;
  // Each round holds the lock while a fresh thread comes to take it. A
  // thread that is scheduled only after the release takes it without a wait
  // and proves nothing: the round is run again until one thread waited.
  const bool waited = WaitUntil([&] {
    lock.Lock();
    EXPECT_EQ(lock.word.load(), 1);
    std::atomic<bool> started{false};
    std::thread other([&] {
      // The context is per thread and a fresh thread starts its counters at zero, so the values
      // below belong to this one Lock.
      ThreadContext& c = ThreadContext::Current();
      started = true;
      lock.Lock();
      contended = c.contendedSpinWaits;
      taken = c.spinLocksTaken;
      waitedFor = c.lockWaitedFor;
      lock.Unlock();
    });
    while (!started.load()) std::this_thread::yield();
    // started is raised before Lock is called, so the thread still needs time to get from there
    // into the wait.
    std::this_thread::sleep_for(20ms);
    lock.Unlock();
    other.join();
    EXPECT_EQ(taken, 1);
    return contended != 0;
  });
  EXPECT_TRUE(waited) << "no thread ever counted a contended wait";
  EXPECT_EQ(contended, 1);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(waitedFor, &lock);
  EXPECT_EQ(lock.word.load(), 0);
}

TEST(SpinLockTest, CorruptedWordIsRecordedAndNeverAcquired) {
  oSpinLock lock;
  // A free word is 0 and a taken one is 1; 2 is neither.
  lock.word = 2;
  std::atomic<bool> acquired{false};
  std::atomic<bool> repaired{false};
  bool acquiredAfterRepair = false;
  std::thread other([&] {
    lock.Lock();
    acquiredAfterRepair = repaired.load();
    acquired = true;
    lock.Unlock();
  });
  ASSERT_TRUE(WaitUntil([&] { return CorruptedSpinLock() == &lock; }));
  // Room for the other thread to take the corrupted lock after all.
  std::this_thread::sleep_for(20ms);
  // The waiting thread must leave the bad value as it found it.
  EXPECT_EQ(lock.word.load(), 2);
  // Raised before the word becomes 0, since the waiter may take the lock the moment it does.
  repaired = true;
  lock.word = 0;
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_TRUE(acquiredAfterRepair) << "a corrupted word was taken as free";
  EXPECT_EQ(lock.word.load(), 0);
}

// --- Mutual exclusion under load, for every exclusive lock ----------------------

struct SpinLockAdapter {
  oSpinLock lock;
  void Lock() { lock.Lock(); }
  void Unlock() { lock.Unlock(); }
};
// Takes two levels each time, so the load test covers re-entry as well; Unlock has to give back
// both.
struct CriticalSectionAdapter {
  oCriticalSection lock;
  void Lock() {
    lock.Lock();
    lock.Lock();
  }
  void Unlock() {
    lock.Unlock();
    lock.Unlock();
  }
};
struct LockableAdapter {
  oLockable lock;
  void Lock() { lock.Lock(); }
  void Unlock() { lock.Unlock(); }
};
struct SharedLockableAdapter {
  oSharedLockable lock;
  void Lock() { lock.LockExclusive(); }
  void Unlock() { lock.UnlockExclusive(); }
};
struct RWLockAdapter {
  oRWLock lock;
  void Lock() { lock.LockExclusive(); }
  void Unlock() { lock.UnlockExclusive(); }
};

template <typename T>
class ExclusiveLockStressTest : public ::testing::Test {};
using ExclusiveLocks =
    ::testing::Types<SpinLockAdapter, CriticalSectionAdapter, LockableAdapter, SharedLockableAdapter, RWLockAdapter>;
TYPED_TEST_SUITE(ExclusiveLockStressTest, ExclusiveLocks);

TYPED_TEST(ExclusiveLockStressTest, CounterIncrementsAreNotLost) {
  TypeParam adapter;
  constexpr int kThreads = 8;
  constexpr int kIncrements = 50000;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < kIncrements; ++n) {
        adapter.Lock();
        // Read, pause, write: a lost update shows if two threads get in.
        const int64_t v = counter;
        // Pauses when n is 0, 64, 128 and so on, which widens the gap between read and write
        // without slowing every round.
        if ((n & 63) == 0) SpinPause(1);
        counter = v + 1;
        adapter.Unlock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 8 * 50000 = 400000; each lost update would leave the counter one lower.
  EXPECT_EQ(counter, static_cast<int64_t>(kThreads) * kIncrements);
}

}  // namespace
