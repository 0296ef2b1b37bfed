/*
 * Checks the builders that pack friend data into UI objects: one for the options of a single
 * friend, one for the three friend lists. The fixture creates the shared value pool before each
 * test and expects no live values in it before destroying it, so a test must have dropped its
 * references by the end of its body. Fields are read by index, which makes the order of the
 * members part of the check.
 */
#include "game/frontend/ui_friends_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UIFriendsDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UIValuePool::Create(128)); }
  // The test body's locals are destroyed before this runs, so a count above 0 means a reference
  // was never given back.
  void TearDown() override {
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
  }
};

TEST_F(UIFriendsDataTest, FriendOptionsCarryEveryMemberWithFalseForWhatIsNotGranted) {
  struct Case {
    bool grants[5];
  };
  const Case cases[] = {
      {{false, false, false, false, false}}, {{true, false, true, false, true}}, {{true, true, true, true, true}}};
  const char* const names[] = {"canUnfriend", "canMessage", "canBlock", "canInvite", "canKick"};
  for (const Case& c : cases) {
    // The id is above 2147483647, so it does not fit a signed 32-bit value and has to be stored as
    // an unsigned one.
    UIRef<UIDataObject> options =
        UIData::MakeFriendOptions(4000000000u, c.grants[0], c.grants[1], c.grants[2], c.grants[3], c.grants[4]);
    ASSERT_NE(options.Get(), nullptr);
    ASSERT_EQ(options->FieldCount(), 6u);
    EXPECT_STREQ(options->FieldName(0), "playerId");
    ASSERT_NE(options->FieldValue(0).Get(), nullptr);
    EXPECT_EQ(options->FieldValue(0)->Type(), kUIValueUInt);
    EXPECT_EQ(options->FieldValue(0)->AsUInt(), 4000000000u);
    // Field 0 is the id, so grant i sits at field i + 1: names[2], "canBlock", is field 3.
    for (uint32_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_STREQ(options->FieldName(i + 1), names[i]);
      UIValueRef value = options->FieldValue(i + 1);
      ASSERT_NE(value.Get(), nullptr);
      EXPECT_EQ(value->Type(), kUIValueBool);
      EXPECT_EQ(value->AsBool(), c.grants[i]);
    }
  }
}

TEST_F(UIFriendsDataTest, FriendListsHoldTheCallersArraysInTheirOrder) {
  UIRef<UIValueArray> requests = UIValueArray::Create(0);
  UIRef<UIValueArray> online = UIValueArray::Create(0);
  ASSERT_NE(requests.Get(), nullptr);
  ASSERT_NE(online.Get(), nullptr);
  {
    UIRef<UIDataObject> lists = UIData::MakeFriendLists(requests, online, nullptr);
    ASSERT_NE(lists.Get(), nullptr);
    ASSERT_EQ(lists->FieldCount(), 3u);
    EXPECT_STREQ(lists->FieldName(0), "requests");
    EXPECT_STREQ(lists->FieldName(1), "online");
    EXPECT_STREQ(lists->FieldName(2), "offline");
    EXPECT_EQ(lists->FieldValue(0).Get(), requests.Get());
    EXPECT_EQ(lists->FieldValue(1).Get(), online.Get());
    // A null array still gets its member: the field count stays 3 and only the value is null.
    EXPECT_EQ(lists->FieldValue(2).Get(), nullptr);
    EXPECT_EQ(requests->RefCount(), 2);  // the caller's and the member's
  }
  // The lists object let go of its references.
  EXPECT_EQ(requests->RefCount(), 1);
  EXPECT_EQ(online->RefCount(), 1);
  requests = nullptr;
  online = nullptr;
}

}  // namespace
