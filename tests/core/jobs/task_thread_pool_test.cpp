// The task thread pool: idle threads take tasks, a busy pool grows by
// threads that retire after their task and are reaped, the timed idle wait
// and the destruction that waits for running tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "src/core/jobs/task_thread_pool.h"
#include "src/core/platform/thread.h"
#include "tests/support/wait_until.h"

namespace {

struct Gate {
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> finished{0};
  std::atomic<bool> open{false};
};

void GatedTask(void* argument) {
  Gate* gate = static_cast<Gate*>(argument);
  gate->started.fetch_add(1);
  while (!gate->open.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  gate->finished.fetch_add(1);
}

void CountTask(void* argument) { static_cast<std::atomic<int32_t>*>(argument)->fetch_add(1); }

using test_support::WaitUntil;

// Threads of this process that have not exited yet.
int32_t LiveProcessThreads() {
  int32_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(TaskThreadPool, ConstructionReturnsWithEveryThreadIdle) {
  TaskThreadPool pool(6, 0);
  EXPECT_EQ(pool.ThreadCount(), 6);
  EXPECT_EQ(pool.BusyCount(), 0);
  EXPECT_TRUE(pool.WaitIdle(0.0f)) << "an idle pool answers at once";
}

TEST(TaskThreadPool, SurplusThreadRetiresAndIsReapedLater) {
  TaskThreadPool pool(6, 0);
  const int32_t poolThreads = LiveProcessThreads();
  Gate gate;
  for (int32_t i = 0; i < 6; ++i) pool.Run(&GatedTask, &gate, -1);
  EXPECT_EQ(pool.ThreadCount(), 6) << "six tasks fit six idle threads";
  ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 6; }));

  pool.Run(&GatedTask, &gate, -1);
  EXPECT_EQ(pool.ThreadCount(), 7) << "a seventh thread for the seventh task";
  EXPECT_EQ(pool.BusyCount(), 7);
  ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 7; }));
  gate.open.store(true);
  EXPECT_TRUE(pool.WaitIdle(-1.0f));
  EXPECT_EQ(pool.ThreadCount(), 6) << "one thread retired";
  EXPECT_EQ(gate.finished.load(), 7);

  // The retired thread is freed by a later Run once it has ended: wait for
  // its system thread to exit, which happens after it has finished.
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessThreads() == poolThreads; }));
  std::atomic<int32_t> count{0};
  pool.Run(&CountTask, &count, -1);
  EXPECT_TRUE(pool.Reap()) << "nothing left to reap";
  EXPECT_TRUE(pool.WaitIdle(-1.0f));
  EXPECT_EQ(count.load(), 1);
}

TEST(TaskThreadPool, TimedIdleWaitOnABusyPoolFailsAfterOneWait) {
  TaskThreadPool pool(1, 0);
  Gate gate;
  pool.Run(&GatedTask, &gate, -1);
  // One wait of at most 10 ms on the idle event: it may return at once when
  // the event is still set from the workers going idle at start, so only the
  // answer is checked, not the time spent.
  EXPECT_FALSE(pool.WaitIdle(0.0f));
  EXPECT_FALSE(pool.WaitIdle(0.03f)) << "still busy after the budget";
  gate.open.store(true);
  EXPECT_TRUE(pool.WaitIdle(5.0f));
}

TEST(TaskThreadPool, ManyTasksAllRun) {
  TaskThreadPool pool(4, 0);
  std::atomic<int32_t> count{0};
  for (int32_t i = 0; i < 500; ++i) pool.Run(&CountTask, &count, kThreadPriorityCodeNormal);
  EXPECT_TRUE(pool.WaitIdle(-1.0f));
  EXPECT_EQ(count.load(), 500);
  EXPECT_GE(pool.ThreadCount(), 4);
}

TEST(TaskThreadPool, DestructionWaitsForRunningTasks) {
  Gate gate;
  std::thread opener([&] {
    while (gate.started.load() < 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.open.store(true);
  });
  {
    TaskThreadPool pool(1, 65536);
    pool.Run(&GatedTask, &gate, -1);
    pool.Run(&GatedTask, &gate, -1);  // a second thread, which retires
  }
  EXPECT_EQ(gate.finished.load(), 2);
  opener.join();
}

// Tasks that each took a thread of their own: all but one thread retire
// when their task is done and may still be on their way out when the pool
// goes. The pool joins each of them before it is gone.
TEST(TaskThreadPool, DestructionJoinsRetiringThreads) {
  const int32_t before = LiveProcessThreads();
  Gate gate;
  {
    TaskThreadPool pool(1, 65536);
    for (int32_t i = 0; i < 8; ++i) pool.Run(&GatedTask, &gate, -1);
    EXPECT_EQ(pool.ThreadCount(), 8);
    ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 8; }));
    gate.open.store(true);
  }
  EXPECT_EQ(gate.finished.load(), 8);
  // A joined thread leaves the system's list of threads just after the join.
  EXPECT_TRUE(WaitUntil([&] { return LiveProcessThreads() == before; })) << "a pool thread outlived the pool";
}

}  // namespace
