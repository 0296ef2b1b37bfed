/*
 * Tests who owns a listener and which calls reach it, using a listener that writes each call and
 * its own destruction into a Log. The set deletes the listeners it still holds when it is
 * destroyed, while a removed one goes back to the caller. Because destructors write to the Log, it
 * must outlive both the set and the listeners.
 */
#include "src/core/containers/listener_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Log {
  std::vector<uintptr_t> notified;
  std::vector<uintptr_t> notifiedWith;
  int destroyed = 0;
};

class RecordingListener : public ListenerSet::Listener {
 public:
  explicit RecordingListener(Log* log, ListenerSet* renotify = nullptr) : log_(log), renotify_(renotify) {}
  ~RecordingListener() override { ++log_->destroyed; }
  void Notify(uintptr_t argument) override {
    // Recorded before the nested call, so the order in the log is 1, then 2. The nested argument 2
    // fails the test for 1, which ends the recursion.
    log_->notified.push_back(argument);
    // A listener may notify the same set again on the same thread.
    if (renotify_ != nullptr && argument == 1) renotify_->Notify(2);
  }
  void NotifyWith(const ListenerSet::Arguments& arguments) override {
    // The sum folds three words into one value to compare: {1, 2, 3} is recorded as 6.
    log_->notifiedWith.push_back(arguments.words[0] + arguments.words[1] + arguments.words[2]);
  }

 private:
  Log* log_;
  ListenerSet* renotify_;
};

TEST(ListenerSetTest, NotifiesEveryListenerAndDeletesThemAtDestruction) {
  Log log;
  {
    ListenerSet set;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(set.Add(new RecordingListener(&log)));
    set.Notify(7);
    set.NotifyWith({{1, 2, 3}});
    EXPECT_EQ(log.notified, std::vector<uintptr_t>(5, 7));
    EXPECT_EQ(log.notifiedWith, std::vector<uintptr_t>(5, 6));
    EXPECT_EQ(log.destroyed, 0);
  }
  EXPECT_EQ(log.destroyed, 5);
}

TEST(ListenerSetTest, AddingTwiceIsRefusedAndRemoveHandsTheListenerBack) {
  Log log;
  RecordingListener* kept = new RecordingListener(&log);
  {
    ListenerSet set;
    ASSERT_TRUE(set.Add(kept));
    EXPECT_FALSE(set.Add(kept));
    EXPECT_FALSE(set.Add(nullptr));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Remove(kept));
    EXPECT_FALSE(set.Remove(kept));
    set.Notify(1);
    EXPECT_TRUE(log.notified.empty());
  }
  EXPECT_EQ(log.destroyed, 0);
  // After Remove the set no longer deletes the listener, so the test has to.
  delete kept;
}

TEST(ListenerSetTest, AListenerMayNotifyTheSameSetAgain) {
  Log log;
  ListenerSet set;
  set.Add(new RecordingListener(&log, &set));
  set.Notify(1);
  EXPECT_EQ(log.notified, (std::vector<uintptr_t>{1, 2}));
}

}  // namespace
