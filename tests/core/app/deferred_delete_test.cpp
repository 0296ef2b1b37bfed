/*
 * Fills a deferred-deletion list from worker threads and drains it on the test's own thread. Each
 * object counts its destruction and notes the destroying thread in file-level variables, so a test
 * can tell when and where a delete took place. Those variables are shared, so a test resets the
 * counter before its first push.
 */
#include "src/core/app/deferred_delete.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gDeferredDestroyed{0};
// A plain variable is enough because the tests call DeleteAll, and so run the destructors, on
// their own thread.
std::thread::id gDeferredDestroyer;

struct Counted : DeferredDeletable {
  ~Counted() override {
    gDeferredDestroyed.fetch_add(1);
    gDeferredDestroyer = std::this_thread::get_id();
  }
  int payload[3] = {};
};

TEST(DeferredDeleteListTest, ObjectsPushedOnOtherThreadsAreDeletedByTheOwner) {
  static_assert(sizeof(DeferredDeletable) == 2 * sizeof(void*), "table first, link second");
  DeferredDeleteList list;
  gDeferredDestroyed = 0;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list] {
      for (int i = 0; i < kPerThread; ++i) list.Push(new Counted);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(gDeferredDestroyed.load(), 0) << "nothing is deleted on push";
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_EQ(list.DeleteAll(), static_cast<uint32_t>(kThreads * kPerThread));
  EXPECT_EQ(gDeferredDestroyed.load(), kThreads * kPerThread);
  EXPECT_EQ(gDeferredDestroyer, std::this_thread::get_id());
  EXPECT_TRUE(list.IsEmpty());
  list.Push(nullptr);
  EXPECT_EQ(list.DeleteAll(), 0u);
}

TEST(DeferredDeleteListTest, PushesDuringADrainAreKeptForTheNext) {
  DeferredDeleteList list;
  gDeferredDestroyed = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> pushed{0};
  std::thread pusher([&] {
    while (!stop) {
      list.Push(new Counted);
      // Counted after the push, so a drain can delete an object before it appears here; the totals
      // are comparable only after the join.
      pushed.fetch_add(1);
    }
  });
  uint32_t deleted = 0;
  while (pushed.load() < 2000) deleted += list.DeleteAll();
  stop = true;
  pusher.join();
  // Collects what the pusher added between the loop's last drain and its own exit.
  deleted += list.DeleteAll();
  EXPECT_EQ(deleted, static_cast<uint32_t>(pushed.load()));
  EXPECT_EQ(gDeferredDestroyed.load(), pushed.load());
}

}  // namespace
