/*
 * Checks events, the priority tables, the life of an oThread from creation through Resume, Wake
 * and Stop to destruction, and the table of registered threads. An entry function finds its test's
 * data through the thread's argument and reports back through that struct. The struct is declared
 * before the oThread, so it outlives the thread, whose destruction joins it. Plain fields are read
 * only after an atomic flag, the finished state or a join shows that the thread has written them.
 */
#include "src/core/platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/core/platform/thread_context.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::WaitUntil;

// --- oEvent -------------------------------------------------------------------

class EventNoTimeOutTest : public ::testing::TestWithParam<uint32_t> {};

// Both parameters, 0 and kInfinite, must mean a wait without a time limit; 0 is not a quick poll.
// The flag goes up just before Set, so a wait that returns early finds it still false.
TEST_P(EventNoTimeOutTest, WaitBlocksUntilSet) {
  oEvent event(false, nullptr);
  std::atomic<bool> setting{false};
  std::thread setter([&] {
    // Gives a wait that does not block the chance to return first.
    std::this_thread::sleep_for(100ms);
    setting = true;
    event.Set();
  });
  EXPECT_TRUE(event.Wait(GetParam()));
  EXPECT_TRUE(setting.load()) << "the wait returned without the event being set";
  setter.join();
}

INSTANTIATE_TEST_SUITE_P(ZeroAndInfinite, EventNoTimeOutTest, ::testing::Values(0u, kInfinite));

TEST(EventTest, TimedWaitTimesOut) {
  oEvent event(true, nullptr);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(event.Wait(30));
  // Asks for 29 ms after a 30 ms wait, which leaves a millisecond for rounding between the clocks.
  EXPECT_GE(Clock::now() - start, 29ms);
}

// The first successful wait uses up the signal, so the second has nothing left and runs into its
// 10 ms limit.
TEST(EventTest, AutomaticResetReleasesOneWait) {
  oEvent event(false, nullptr);
  event.Set();
  EXPECT_TRUE(event.Wait(10));
  EXPECT_FALSE(event.Wait(10));
}

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
  oEvent event(true, nullptr);
  EXPECT_TRUE(event.IsManualReset());
  event.Set();
  EXPECT_TRUE(event.Wait(10));
  EXPECT_TRUE(event.Wait(10));
  event.Reset();
  EXPECT_FALSE(event.Wait(10));
}

TEST(EventTest, ManualResetReleasesEveryWaiter) {
  oEvent event(true, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(kInfinite)) ++released;
    });
  }
  // Gives the waiters time to block. One that comes later still passes, because a manual-reset
  // event stays signalled.
  std::this_thread::sleep_for(20ms);
  event.Set();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
}

// The event is signalled when it is closed, yet the wait must return false, and at once despite
// kInfinite. Closing a second time must do no harm either.
TEST(EventTest, WaitAfterCloseFails) {
  oEvent event(true, nullptr);
  event.Set();
  event.Close();
  EXPECT_FALSE(event.Wait(kInfinite));
  event.Set();  // harmless once closed
  event.Close();
}

// --- Priorities ------------------------------------------------------------------

TEST(ThreadPriorityTest, CodesMapToLevelsAndOtherValuesPassThrough) {
  struct Case {
    int32_t code;
    int32_t level;
  };
  // The codes -105 to -100 are translated. -106 and -99 lie just outside that range and come back
  // unchanged, as do 2, 0 and -2, which are already levels.
  const Case cases[] = {
      {-105, kThreadPriorityTimeCritical},
      {-104, kThreadPriorityHighest},
      {-103, kThreadPriorityAboveNormal},
      {-102, kThreadPriorityNormal},
      {-101, kThreadPriorityBelowNormal},
      {-100, kThreadPriorityLowest},
      {2, 2},
      {0, 0},
      {-2, -2},
      {-99, -99},
      {-106, -106},
  };
  for (const Case& c : cases) EXPECT_EQ(ThreadPriorityLevel(c.code), c.level) << "code " << c.code;
  EXPECT_EQ(kThreadPriorityNormal, 0);
  EXPECT_EQ(kThreadPriorityHighest, 2);
}

TEST(ThreadPriorityTest, NiceValuesFollowTheLevels) {
  struct Case {
    int32_t level;
    int32_t nice;
  };
  // Nice values run against the levels: the higher the level, the lower the nice value. The last
  // two rows pass bare numbers: 6 gives the same -20 as time critical, and -7 the same 19 as idle.
  const Case cases[] = {{kThreadPriorityTimeCritical, -20},
                        {kThreadPriorityHighest, -10},
                        {kThreadPriorityAboveNormal, -5},
                        {kThreadPriorityNormal, 0},
                        {kThreadPriorityBelowNormal, 5},
                        {kThreadPriorityLowest, 10},
                        {kThreadPriorityIdle, 19},
                        {6, -20},
                        {-7, 19}};
  for (const Case& c : cases) EXPECT_EQ(ThreadPriorityNiceValue(c.level), c.nice) << "level " << c.level;
}

// --- oThread -------------------------------------------------------------------

struct Observed {
  std::atomic<bool> ran{false};
  // Set by the test just before it lets the thread go (Resume or Wake); the
  // thread notes what it saw when it ran.
  std::atomic<bool> released{false};
  bool ranAfterRelease = false;
  void* argument = nullptr;
  // Starts at -2 because -1 is a real answer, that of a thread without a registry entry.
  int32_t registrySlot = -2;
  uint32_t threadId = 0;
  int32_t jobThreadNumber = -2;
  char name[32] = {};
  uint32_t mxcsr = 0;
  // Lies outside the nice range of -20 to 19, so a value that was never written stands out.
  int nice = 100;
  int wakes = 0;
};

// Runs on the new thread and notes what can only be seen from there: its registry entry, name,
// float mode and nice value. The entry is looked up here because it is freed once this function
// has returned.
void ObserveEntry(oThread* thread) {
  Observed* o = static_cast<Observed*>(thread->GetArgument());
  o->argument = thread->GetArgument();
  o->registrySlot = ThreadContext::CurrentIndex();
  o->threadId = ThreadRegistry::CurrentThreadId();
  o->jobThreadNumber = ThreadRegistry::JobThreadNumber(o->registrySlot);
  pthread_getname_np(pthread_self(), o->name, sizeof(o->name));
  o->mxcsr = _mm_getcsr();
  errno = 0;
  // Linux keeps a nice value per thread, so the thread's own id is passed rather than that of the
  // process.
  o->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  o->ranAfterRelease = o->released.load();
  // Stored last, so whoever sees ran as true can also read the plain fields above.
  o->ran = true;
}

TEST(ThreadTest, RunsOnlyAfterResumeWithNameRegistrationAndFloatMode) {
  Observed observed;
  // The 7 is the job thread number that the entry function later reads back from the registry.
  oThread thread(&ObserveEntry, &observed, 7, 0);
  thread.SetName("Worker thread number 1");
  EXPECT_EQ(thread.GetPriority(), kThreadPriorityCodeNormal);
  // Set before Resume; the thread must already run with this priority when its entry function
  // reads the nice value.
  thread.SetPriority(kThreadPriorityCodeBelowNormal);
  EXPECT_EQ(thread.GetPriority(), kThreadPriorityCodeBelowNormal);
  // Room for a thread that does not wait for Resume to run first.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(thread.IsFinished());
  observed.released = true;
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));

  EXPECT_TRUE(observed.ran.load());
  EXPECT_TRUE(observed.ranAfterRelease) << "the thread ran before Resume";
  EXPECT_EQ(observed.argument, &observed);
  EXPECT_GE(observed.registrySlot, 0);
  EXPECT_NE(observed.threadId, 0u);
  EXPECT_EQ(observed.jobThreadNumber, 7);
  // The system keeps the first 15 characters.
  EXPECT_STREQ(observed.name, "Worker thread n");
  // Round to nearest, flush-to-zero and denormals-are-zero.
  EXPECT_EQ(observed.mxcsr & 0x6000u, 0u);
  EXPECT_EQ(observed.mxcsr & 0x8000u, 0x8000u);
  EXPECT_EQ(observed.mxcsr & 0x0040u, 0x0040u);
  // Below normal lowers the thread's scheduling priority.
  EXPECT_EQ(observed.nice, ThreadPriorityNiceValue(kThreadPriorityBelowNormal));
  // The entry is freed once the entry function returned.
  EXPECT_EQ(ThreadRegistry::JobThreadNumber(observed.registrySlot), -1);
}

// The float control register belongs to each thread, so the mode set for the new thread must leave
// the creator's value as it was.
TEST(ThreadTest, ThreadFloatModeDoesNotLeakIntoTheCreator) {
  const uint32_t before = _mm_getcsr();
  Observed observed;
  {
    oThread thread(&ObserveEntry, &observed, -1, 64 * 1024);
    thread.Resume();
  }
  // The thread was resumed and then destroyed straight away: destruction has to let the entry
  // function run, not drop it.
  EXPECT_TRUE(observed.ran.load());
  EXPECT_EQ(_mm_getcsr(), before);
}

// Looks at the stop request before each wait, so Stop must also wake the thread or the loop would
// stay blocked.
void WakeCountingEntry(oThread* thread) {
  Observed* o = static_cast<Observed*>(thread->GetArgument());
  while (!thread->StopRequested()) {
    o->wakes = thread->WaitForWake();
    o->ranAfterRelease = o->released.load();
    o->ran = true;
  }
}

TEST(ThreadTest, WakeReachesAWaitingThreadAndStopEndsIt) {
  Observed observed;
  oThread thread(&WakeCountingEntry, &observed, -1, 0);
  thread.Resume();
  // Room for a wait that returns without a wake.
  std::this_thread::sleep_for(20ms);
  observed.released = true;
  thread.Wake();
  ASSERT_TRUE(WaitUntil([&] { return observed.ran.load(); }));
  EXPECT_TRUE(observed.ranAfterRelease) << "the wait returned before the wake";
  EXPECT_FALSE(thread.IsFinished());
  thread.Stop();
  EXPECT_TRUE(thread.IsFinished());
  // Only a lower bound, since the wake that comes with Stop may have replaced the count from the
  // first one.
  EXPECT_GE(observed.wakes, 1);
}

TEST(ThreadTest, WaitForWakeTimeoutReturnsTheWakeCount) {
  struct Result {
    int32_t timedOut = -1;
    int32_t woken = -1;
    std::atomic<bool> waiting{false};
  } result;
  oThread thread(
      [](oThread* t) {
        Result* r = static_cast<Result*>(t->GetArgument());
        // Nobody wakes the thread before waiting is set, so this wait can only time out, and it
        // then returns 0.
        r->timedOut = t->WaitForWakeTimeout(10);
        // Raised before the second wait begins. A wake that arrives in between must be kept for
        // that wait, not lost.
        r->waiting = true;
        r->woken = t->WaitForWakeTimeout(kInfinite);
      },
      &result, -1, 0);
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return result.waiting.load(); }));
  thread.Wake();
  thread.Wake();
  thread.Stop();
  EXPECT_EQ(result.timedOut, 0);
  // The two wakes may be taken together or one at a time, depending on when the thread gets to
  // run, so the exact count is left open.
  EXPECT_GE(result.woken, 1);
}

TEST(ThreadTest, StopOnAFinishedThreadReturnsAtOnceWithoutSignalling) {
  oThread thread([](oThread*) {}, nullptr, -1, 0);
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));
  thread.Stop();
  EXPECT_FALSE(thread.StopRequested());
  // The wake event would still be signalled if Stop had set it, because no thread is left to take
  // the signal.
  EXPECT_FALSE(thread.GetWakeEvent()->Wait(10)) << "Stop signalled a finished thread";
}

// Entry functions that end only some time after the stop request: Stop must
// come back once the entry function has returned, and not before.
struct LateEnd {
  // The thread raises sawStop, the test answers with release, and the thread raises returned as
  // its last act.
  std::atomic<bool> sawStop{false};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
};

// Takes one wake more after it has seen the stop request: only a repeated
// wake lets it end.
void EndsOnASecondWake(oThread* thread) {
  LateEnd* end = static_cast<LateEnd*>(thread->GetArgument());
  while (!thread->StopRequested()) thread->WaitForWake();
  // The loop above may already have used up the wake that came with the stop request, so the next
  // wait needs a new one.
  end->sawStop = true;
  thread->WaitForWake();
  end->returned = true;
}

// Ends once the test lets it, taking no wake at all.
void EndsOnRelease(oThread* thread) {
  LateEnd* end = static_cast<LateEnd*>(thread->GetArgument());
  while (!thread->StopRequested()) thread->WaitForWake();
  end->sawStop = true;
  while (!end->release.load()) std::this_thread::sleep_for(200us);
  end->returned = true;
}

TEST(ThreadTest, StopReturnsOnceALateEntryFunctionHasReturned) {
  const struct {
    const char* name;
    oThread::EntryFunction entry;
  } cases[] = {{"a second wake", &EndsOnASecondWake}, {"an outside release", &EndsOnRelease}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LateEnd end;
    oThread thread(c.entry, &end, -1, 0);
    thread.Resume();
    std::atomic<bool> stopped{false};
    bool returnedBeforeStop = false;
    // Stop runs on a helper thread so that the test can notice when it hangs and give up, rather
    // than hang with it.
    std::thread stopper([&] {
      thread.Stop();
      // Copied right after Stop comes back; false means the entry function was still running then.
      returnedBeforeStop = end.returned.load();
      stopped = true;
    });
    // Does not leave the test on failure: the stopper must be joined first, as destroying a
    // joinable std::thread terminates the process.
    EXPECT_TRUE(WaitUntil([&] { return end.sawStop.load(); })) << "the thread never saw the stop request";
    // Set in both cases, though only the entry that waits for an outside release looks at it.
    end.release = true;
    if (!WaitUntil([&] { return stopped.load(); })) {
      ADD_FAILURE() << "Stop did not come back";
      std::abort();  // the stopping thread still uses this frame
    }
    stopper.join();
    EXPECT_TRUE(returnedBeforeStop) << "Stop came back while the entry function ran";
    EXPECT_TRUE(thread.IsFinished());
  }
}

TEST(ThreadTest, ThreadThatWasNeverResumedIsReleasedWithoutRunning) {
  Observed observed;
  {
    oThread thread(&ObserveEntry, &observed, -1, 0);
    thread.SetName("never");
  }
  EXPECT_FALSE(observed.ran.load());

  {
    oThread stopped(&ObserveEntry, &observed, -1, 0);
    stopped.Stop();
    EXPECT_TRUE(stopped.IsFinished());
    // Stop came first, so this late Resume must not start the entry function.
    stopped.Resume();
  }
  // Destruction joins the system thread: had Resume started the entry
  // function, it would have run by now.
  EXPECT_FALSE(observed.ran.load());
}

void CreateThreadWithoutAddressSpace() {
  // No address space left for the new thread's stack.
  rlimit limit;
  limit.rlim_cur = 1 << 20;
  limit.rlim_max = 1 << 20;
  setrlimit(RLIMIT_AS, &limit);
  // Asks for a 64 MiB stack under a 1 MiB limit, so creation has to fail. The limit stays in the
  // death test's child process and does not reach the other tests.
  oThread thread([](oThread*) {}, nullptr, -1, 64u << 20);
  thread.Resume();
}

TEST(ThreadDeathTest, CreationFailureEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // In this style the child starts the test binary afresh instead of going on from a fork of a
  // process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CreateThreadWithoutAddressSpace(), "oThread: ");
}

// --- Registry -------------------------------------------------------------------

TEST(ThreadRegistryTest, MainThreadIsRegisteredWithJobThreadNumberZero) {
  ASSERT_GE(ThreadContext::CurrentIndex(), 0);
  EXPECT_NE(ThreadRegistry::CurrentThreadId(), 0u);
  EXPECT_EQ(ThreadRegistry::JobThreadNumber(ThreadContext::CurrentIndex()), 0);
  EXPECT_EQ(ThreadRegistry::CurrentThreadId(), ThreadContext::Current().engineThreadId);
}

TEST(ThreadRegistryTest, ThirtyThirdLiveThreadFailsToRegister) {
  // The main thread may already hold an entry, which leaves one fewer for the threads below.
  const int preRegistered = ThreadContext::CurrentIndex() >= 0 ? 1 : 0;
  constexpr int kThreads = 33;
  struct Seen {
    std::atomic<bool> ready{false};
    // Both start values differ from what a failed registration gives, -1 and 0, so a thread that
    // wrote nothing cannot pass for one that failed.
    int32_t slot = -2;
    uint32_t id = 1;
  };
  // Created at full size: the threads keep pointers to the elements, and a struct with an atomic
  // member cannot be moved by a growing vector.
  std::vector<Seen> seen(kThreads);
  std::vector<std::unique_ptr<oThread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<oThread>(
        [](oThread* t) {
          Seen* s = static_cast<Seen*>(t->GetArgument());
          s->slot = ThreadContext::CurrentIndex();
          s->id = ThreadRegistry::CurrentThreadId();
          s->ready = true;
          while (!t->StopRequested()) t->WaitForWake();
        },
        &seen[i], i, 0));
    threads.back()->Resume();
    // One at a time, so that the failures are the last ones.
    ASSERT_TRUE(WaitUntil([&] { return seen[i].ready.load(); }));
  }
  std::set<int32_t> slots;
  std::set<uint32_t> ids;
  for (int i = 0; i < kThreads; ++i) {
    // With 32 entries and one held by the main thread, threads 0 to 30 get a slot and threads 31
    // and 32 do not.
    if (i < ThreadRegistry::kEntryCount - preRegistered) {
      EXPECT_GE(seen[i].slot, 0) << "thread " << i;
      EXPECT_NE(seen[i].id, 0u);
      slots.insert(seen[i].slot);
      ids.insert(seen[i].id);
    } else {
      // A thread that gets no entry still runs its entry function, with index -1 and id 0.
      EXPECT_EQ(seen[i].slot, -1) << "thread " << i;
      EXPECT_EQ(seen[i].id, 0u);
    }
  }
  EXPECT_EQ(slots.size(), static_cast<size_t>(ThreadRegistry::kEntryCount - preRegistered));
  EXPECT_EQ(ids.size(), slots.size());
  // The entry functions loop until they see a stop request, so destroying the threads has to ask
  // for it, join them and free their entries.
  threads.clear();

  // With the table free again, a new thread registers.
  Seen again;
  {
    oThread thread(
        [](oThread* t) {
          Seen* s = static_cast<Seen*>(t->GetArgument());
          s->slot = ThreadContext::CurrentIndex();
        },
        &again, 0, 0);
    thread.Resume();
  }
  EXPECT_GE(again.slot, 0);
}

TEST(ThreadRegistryTest, NewThreadIdsAreNeverZeroOrRepeated) {
  std::set<uint32_t> ids;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t id = ThreadRegistry::NewThreadId();
    // Zero is what CurrentThreadId gives a thread without an entry, so it cannot serve as an id.
    EXPECT_NE(id, 0u);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(ThreadRegistryTest, UnregisterWithoutAnEntryDoesNothing) {
  // A plain std::thread is used because it starts without an entry, while an oThread registers
  // itself.
  std::thread([] {
    ThreadRegistry::Unregister();
    EXPECT_EQ(ThreadContext::CurrentIndex(), -1);
    EXPECT_TRUE(ThreadRegistry::RegisterCurrent(3));
    // Kept in a local because CurrentIndex is back at -1 after Unregister, and the freed entry is
    // still looked up below.
    const int32_t slot = ThreadContext::CurrentIndex();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ThreadRegistry::JobThreadNumber(slot), 3);
    ThreadRegistry::Unregister();
    EXPECT_EQ(ThreadContext::CurrentIndex(), -1);
    EXPECT_EQ(ThreadRegistry::CurrentThreadId(), 0u);
    EXPECT_EQ(ThreadRegistry::JobThreadNumber(slot), -1);
  }).join();
}

TEST(DebuggerThreadNameTest, NamesTheCallingThreadTruncatedToFifteenCharacters) {
  struct Case {
    const char* given;
    const char* kept;
  };
  // Linux allows 16 bytes for a thread name including the end mark: 15 characters are kept whole,
  // and the 16-character name loses its last one, the 6.
  const Case cases[] = {
      {"RunLoop", "RunLoop"}, {"123456789012345", "123456789012345"}, {"1234567890123456", "123456789012345"}};
  for (const Case& c : cases) {
    char name[32] = {};
    // A thread of its own for each case, so the test runner's thread keeps its name.
    std::thread([&] {
      SetDebuggerThreadName(c.given);
      pthread_getname_np(pthread_self(), name, sizeof(name));
    }).join();
    EXPECT_STREQ(name, c.kept);
  }
}

}  // namespace
