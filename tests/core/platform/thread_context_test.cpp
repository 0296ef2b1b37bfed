#include "src/core/platform/thread_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ThreadContextTest, SerialIsStablePerThreadAndUniqueAcrossThreads) {
  const int32_t mine = GetThreadSerial();
  EXPECT_GT(mine, 0);
  EXPECT_EQ(mine, GetThreadSerial());
  EXPECT_EQ(mine, ThreadContext::Current().threadSerial);

  constexpr int kThreads = 16;
  std::vector<int32_t> serials(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&serials, i] {
      EXPECT_EQ(ThreadContext::Current().threadSerial, -1);
      serials[i] = GetThreadSerial();
      EXPECT_EQ(serials[i], GetThreadSerial());
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<int32_t> distinct(serials.begin(), serials.end());
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads + 1));
  EXPECT_EQ(distinct.count(0), 0u);
  EXPECT_EQ(distinct.count(-1), 0u);
}

TEST(ThreadContextTest, FreshThreadStartsWithInitialValues) {
  std::thread([] {
    const ThreadContext& c = ThreadContext::Current();
    EXPECT_EQ(c.registrySlot, -1);
    EXPECT_EQ(c.readerSlot, -1);
    EXPECT_EQ(c.threadSerial, -1);
    EXPECT_EQ(c.jobThreadBit, -1);
    EXPECT_EQ(c.heapStackDepth, 0);
    EXPECT_EQ(c.tagStackDepth, 0);
    EXPECT_EQ(c.contendedSpinWaits, 0);
    EXPECT_EQ(c.spinLocksTaken, 0);
    EXPECT_EQ(ThreadContext::CurrentIndex(), -1);
  }).join();
}

// Exit callbacks run in the order added when the thread ends, beyond the 32
// inline entries too, and a callback added while they run still runs.
struct ExitLog {
  std::vector<int> order;
  int values[48];
};

ExitLog* gExitLog = nullptr;

void RecordExit(void* argument) { gExitLog->order.push_back(*static_cast<int*>(argument)); }

void RecordExitAndAddAnother(void* argument) {
  RecordExit(argument);
  AddThreadExitCallback(&RecordExit, &gExitLog->values[47]);
}

TEST(ThreadContextTest, ExitCallbacksRunInOrderWhenTheThreadEnds) {
  ExitLog log;
  gExitLog = &log;
  for (int i = 0; i < 48; ++i) log.values[i] = i;
  std::atomic<bool> ranBeforeExit{false};
  std::thread([&] {
    for (int i = 0; i < 46; ++i) ASSERT_TRUE(AddThreadExitCallback(&RecordExit, &log.values[i]));
    ASSERT_TRUE(AddThreadExitCallback(&RecordExitAndAddAnother, &log.values[46]));
    ranBeforeExit = !log.order.empty();
  }).join();
  EXPECT_FALSE(ranBeforeExit);
  ASSERT_EQ(log.order.size(), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(log.order[i], i);
  gExitLog = nullptr;
}

TEST(ThreadContextTest, ReaderSlotIsStableAndComesBackWhenTheThreadEnds) {
  // The main thread keeps its slot so that it does not take part below.
  const int32_t mainSlot = ThreadContext::ReaderSlot();
  ASSERT_GE(mainSlot, 0);
  ASSERT_LT(mainSlot, kReaderSlotCount);
  EXPECT_EQ(mainSlot, ThreadContext::ReaderSlot());

  int32_t first = -1;
  std::thread([&] {
    first = ThreadContext::ReaderSlot();
    EXPECT_EQ(first, ThreadContext::ReaderSlot());
  }).join();
  ASSERT_GE(first, 0);
  EXPECT_NE(first, mainSlot);
  // The lowest free slot is handed out first, so the next thread receives the
  // slot the ended thread gave back.
  int32_t second = -1;
  std::thread([&] { second = ThreadContext::ReaderSlot(); }).join();
  EXPECT_EQ(second, first);
}

TEST(ThreadContextTest, ReaderSlotPoolExhaustion) {
  (void)ThreadContext::ReaderSlot();
  // More holders than slots: every slot is taken, the rest get -1.
  constexpr int kHolders = kReaderSlotCount + 2;
  std::vector<int32_t> slots(kHolders, -5);
  std::latch claimed(kHolders);
  std::latch release(1);
  std::vector<std::thread> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.emplace_back([&, i] {
      slots[i] = ThreadContext::ReaderSlot();
      claimed.count_down();
      release.wait();
    });
  }
  claimed.wait();
  std::set<int32_t> taken;
  int empty = 0;
  for (int32_t s : slots) {
    if (s == -1) {
      ++empty;
    } else {
      EXPECT_GE(s, 0);
      EXPECT_LT(s, kReaderSlotCount);
      taken.insert(s);
    }
  }
  EXPECT_GE(empty, kHolders - kReaderSlotCount);
  EXPECT_EQ(taken.size() + static_cast<size_t>(empty), static_cast<size_t>(kHolders));

  // A thread that finds the pool empty works without a slot for its whole
  // life, even after slots come back.
  std::latch late(1);
  std::latch holdersGone(1);
  int32_t lateFirst = 0;
  int32_t lateSecond = 0;
  std::thread lateThread([&] {
    lateFirst = ThreadContext::ReaderSlot();
    late.count_down();
    holdersGone.wait();
    lateSecond = ThreadContext::ReaderSlot();
  });
  late.wait();
  release.count_down();
  for (std::thread& t : holders) t.join();
  holdersGone.count_down();
  lateThread.join();
  EXPECT_EQ(lateFirst, -1);
  EXPECT_EQ(lateSecond, -1);

  // The holders' slots are back in the pool.
  int32_t fresh = -1;
  std::thread([&] { fresh = ThreadContext::ReaderSlot(); }).join();
  EXPECT_GE(fresh, 0);
}

}  // namespace
