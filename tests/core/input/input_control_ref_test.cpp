/*
 * Checks the reference counting of input control records, how a record's fields change within and
 * between frames, and the race between looking a record up and freeing it. A record begins with
 * one reference, which an InputControlRef takes over, and the last release tells the owner, under
 * the owner's lock, to forget it. The two owners here differ in purpose: one logs these calls, the
 * other is a small table that two threads share.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/input/input_control_ref.h"

namespace {

// Its lock is only a counter, enough for a test on one thread: locks shows how often a release
// reached the owner.
struct Forgetter : InputControlOwner {
  void LockControls() override { ++locks; }
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA& name, InputControl* record) override {
    forgotten.push_back(name.Text());
    lastRecord = record;
  }
  std::vector<std::string> forgotten;
  InputControl* lastRecord = nullptr;
  int locks = 0;
};

TEST(InputControlRefTest, AssignmentTakesTheNewReferenceFirstAndTheLastReleaseForgets) {
  Forgetter owner;
  InputControl* jump = InputControlRef::NewRecord("Jump", &owner);
  InputControl* fire = InputControlRef::NewRecord("Fire", &owner);
  ASSERT_NE(jump, nullptr);
  {
    InputControlRef a(jump);
    InputControlRef b(fire);
    // Releasing the old record before taking the new one would drop the count from 1 to 0 here and
    // free the record being assigned.
    a = a;  // self-assignment keeps the record alive
    EXPECT_EQ(jump->refCount.load(), 1);
    EXPECT_TRUE(owner.forgotten.empty());
    InputControlRef c(a);
    EXPECT_EQ(jump->refCount.load(), 2);
    a = b;
    EXPECT_EQ(jump->refCount.load(), 1);
    EXPECT_EQ(fire->refCount.load(), 2);
    EXPECT_EQ(owner.locks, 0);  // releases that leave references take no lock
    // "Jump" was left with c alone, so its count goes 1 to 0, while "Fire" rises to 3 with a, b
    // and c.
    c = b;                      // the last reference of "Jump" goes, under the owner's lock
    EXPECT_EQ(owner.forgotten, std::vector<std::string>{"Jump"});
    EXPECT_EQ(owner.lastRecord, jump);
    EXPECT_EQ(owner.locks, 1);
    InputControlRef empty;
    c = empty;
    EXPECT_EQ(c.Record(), nullptr);
    // A move hands the reference over without touching the count: a and moved now make up the 2.
    InputControlRef moved(std::move(b));
    EXPECT_EQ(b.Record(), nullptr);
    EXPECT_EQ(fire->refCount.load(), 2);
  }
  EXPECT_EQ(owner.forgotten, (std::vector<std::string>{"Jump", "Fire"}));
}

TEST(InputControlRefTest, WritesKeepTheLargestMagnitudeAndTheFrameStartAgesTheFields) {
  InputControl control{{1}, "Yaw", nullptr};
  control.WriteValue(0.5f);
  control.WriteValue(-0.5f);
  EXPECT_EQ(control.value, 0.5f);  // equal magnitude: the first stays
  control.WriteValue(-0.8f);
  EXPECT_EQ(control.value, -0.8f);
  control.presses = 2;
  control.down = 1;
  control.BeginFrame();
  EXPECT_EQ(control.prevValue, -0.8f);
  EXPECT_EQ(control.prevPresses, 2);
  EXPECT_EQ(control.prevDown, 1);
  EXPECT_EQ(control.value, 0.0f);
  EXPECT_EQ(control.presses, 0);
  EXPECT_EQ(control.down, 0);
}

// An owner that hands records out under its lock, as a control table does.
struct Table : InputControlOwner {
  void LockControls() override { lock.lock(); }
  void UnlockControls() override { lock.unlock(); }
  void ForgetNamedRecord(const oStringA&, InputControl* r) override {
    // Cleared only if it is still the same record, so a different one stored meanwhile would stay.
    if (record == r) record = nullptr;
  }
  InputControlRef Get() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (record != nullptr) {
      // A count of 0 here would mean the lookup found a record whose last reference had already
      // gone.
      if (record->refCount.load() <= 0) revived.store(true);
      // Taken under the lock, because InputControlRef adopts a reference and does not add one
      // itself.
      InputControlRef::AddRef(record);
      return InputControlRef(record);
    }
    record = InputControlRef::NewRecord("Throttle", this);
    return InputControlRef(record);
  }
  std::recursive_mutex lock;
  InputControl* record = nullptr;
  std::atomic<bool> revived{false};
};

TEST(InputControlRefTest, ALookupNeverMeetsARecordBeingFreed) {
  Table table;
  std::atomic<bool> stop{false};
  auto churn = [&] {
    for (int i = 0; i < 20000; ++i) {
      // ref is dropped at the end of each pass, so the count can reach 0 many times while the
      // other thread is looking the record up.
      InputControlRef ref = table.Get();
      // The record is alive while held: reading it would meet a freed one
      // (both threads hold the same record, so neither writes it).
      volatile float value = ref.Record()->value;
      (void)value;
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  stop.store(true);
  EXPECT_FALSE(table.revived.load());
  // Both threads have dropped their references, so the last release must have emptied the table.
  EXPECT_EQ(table.record, nullptr);
}

}  // namespace
