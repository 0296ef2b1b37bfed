#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/input/input_control_ref.h"

namespace {

struct Forgetter : InputControlOwner {
  void ForgetNamedRecord(const oStringA& name, InputControlRecord* record) override {
    forgotten.push_back(name.Text());
    lastRecord = record;
  }
  std::vector<std::string> forgotten;
  InputControlRecord* lastRecord = nullptr;
};

TEST(InputControlRefTest, AssignmentTakesTheNewReferenceFirstAndTheLastReleaseForgets) {
  Forgetter owner;
  InputControlRecord* jump = InputControlRef::NewRecord("Jump", &owner);
  InputControlRecord* fire = InputControlRef::NewRecord("Fire", &owner);
  ASSERT_NE(jump, nullptr);
  {
    InputControlRef a(jump);
    InputControlRef b(fire);
    a = a;  // self-assignment keeps the record alive
    EXPECT_EQ(jump->refCount.load(), 1);
    EXPECT_TRUE(owner.forgotten.empty());
    InputControlRef c(a);
    EXPECT_EQ(jump->refCount.load(), 2);
    a = b;
    EXPECT_EQ(jump->refCount.load(), 1);
    EXPECT_EQ(fire->refCount.load(), 2);
    c = b;  // the last reference of "Jump" goes
    EXPECT_EQ(owner.forgotten, std::vector<std::string>{"Jump"});
    EXPECT_EQ(owner.lastRecord, jump);
    InputControlRef empty;
    c = empty;
    EXPECT_EQ(c.Record(), nullptr);
  }
  EXPECT_EQ(owner.forgotten, (std::vector<std::string>{"Jump", "Fire"}));
}

}  // namespace
