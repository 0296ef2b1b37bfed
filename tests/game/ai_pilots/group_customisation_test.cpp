/*
 * Applies group customisation records to a target made of fakes and checks the calls or blackboard
 * entries that result. The fixture's target joins a game object, a fake tactic set and a context
 * blackboard, and a test adds a group, an object blackboard or a location where its record needs
 * one. Records are passed with their byte size, and their names are arena offsets, so both can be
 * refused before anything is applied. Member records go to the group or a blackboard; the others
 * end as calls on the tactic set.
 */
#include "game/ai_pilots/group_customisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

using ai_test::FakeGroup;
using ai_test::FakeTacticSets;
using ai_test::HandleText;

class GroupCustomisationTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Paired with ReleaseGlobal at the end of TearDown, which comes after the parameter table is
    // gone and the object world is down.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    context_ = std::make_unique<GenericParamTable>();
    data_ = std::make_unique<ArenaDataBlock>();
    object_ = Create(Prototype("Group", {}));
    other_ = Create(Prototype("Other", {}));
    target_.object = object_;
    target_.tacticSets = &tactics_;
    target_.contextBlackboard = context_.get();
  }
  void BeforeArenaStops() override { data_.reset(); }
  void TearDown() override {
    // Assigning an empty target drops its object handle and its raw pointers before the things
    // they refer to are released below.
    target_ = GroupCustomisationTarget();
    object_.Reset();
    other_.Reset();
    context_.reset();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  Ptr32<const char> Text(const char* text) { return Ptr32<const char>::FromOffset(data_->Text(text)); }

  std::unique_ptr<ArenaDataBlock> data_;
  GameObjectHandle object_, other_;
  FakeTacticSets tactics_;
  std::unique_ptr<GenericParamTable> context_;
  GroupCustomisationTarget target_;
};

TEST(GroupCustomisationNumber, HighestZeroMeansNoLimitAndARangeIsDrawnInclusively) {
  EXPECT_EQ(GroupCustomisation::MemberNumber(4, 0), -1);
  EXPECT_EQ(GroupCustomisation::MemberNumber(7, 3), 7);  // highest not above lowest: the lowest
  EXPECT_EQ(GroupCustomisation::MemberNumber(3, 3), 3);
  bool seen[6] = {};
  // With four possible values, 400 draws make missing 2 or 5 practically impossible for an even
  // draw. The two assertions come before the index, so seen[n] stays within its six entries.
  for (int i = 0; i < 400; ++i) {
    const int32_t n = GroupCustomisation::MemberNumber(2, 5);
    ASSERT_GE(n, 2);
    ASSERT_LE(n, 5);
    seen[n] = true;
  }
  EXPECT_TRUE(seen[2] && seen[5]);
}

TEST_F(GroupCustomisationTest, MembersGoToTheGroupOrElseToTheObjectsBlackboard) {
  // The word 3 after the name sets both flags, which the call shows as 1 1. The range 3 is not a
  // range at all: lowest and highest are 0, so the number is -1.
  const CustomiseGroupMembersRecord record{0, Text("PolicePatrol"), 3, 0, 0};
  FakeGroup group;
  target_.group = &group;
  ASSERT_TRUE(GroupCustomisation::ApplyMembers(target_, &record, sizeof record));
  ASSERT_EQ(group.calls.size(), 1u);
  EXPECT_EQ(group.calls[0], "SetMemberConfiguration PolicePatrol -1 1 1");

  GenericParamTable table;
  target_.group = nullptr;
  target_.objectBlackboard = &table;
  // The flag word 1 sets LowerOnly and leaves DontJump clear. Lowest 4 with highest 0 again gives
  // -1, no limit.
  const CustomiseGroupMembersRecord lowerOnly{0, Text("Traders"), 1, 4, 0};
  ASSERT_TRUE(GroupCustomisation::ApplyMembers(target_, &lowerOnly, sizeof lowerOnly));
  EXPECT_STREQ(table.GetOrInsertText("CustomiseGroupMembers:Name")->Text(), "Traders");
  EXPECT_EQ(*table.GetOrInsertInt("CustomiseGroupMembers:Number"), -1);
  EXPECT_TRUE(*table.GetOrInsertBool("CustomiseGroupMembers:LowerOnly"));
  EXPECT_FALSE(*table.GetOrInsertBool("CustomiseGroupMembers:DontJump"));
}

TEST_F(GroupCustomisationTest, ShortRecordsAndNamesOutsideTheArenaAreRefused) {
  object_test::LogLines log;
  FakeGroup group;
  target_.group = &group;
  const CustomiseGroupMembersRecord record{0, Text("PolicePatrol"), 0, 1, 2};
  // Four bytes short means the last field is not covered by the given size, so the whole record is
  // refused.
  EXPECT_FALSE(GroupCustomisation::ApplyMembers(target_, &record, sizeof record - 4));
  const CustomiseGroupMembersRecord outside{0, Ptr32<const char>::FromOffset(0xFFFFFFF0u), 0, 1, 2};
  EXPECT_FALSE(GroupCustomisation::ApplyMembers(target_, &outside, sizeof outside));
  const CustomiseGroupHandleRecord unnamed{0, Ptr32<const char>()};
  EXPECT_FALSE(GroupCustomisation::ApplyAttack(target_, &unnamed, sizeof unnamed));
  // 20 bytes is the full size of a members record but too short for a patrol record, which takes
  // 36.
  EXPECT_FALSE(GroupCustomisation::ApplyPatrol(target_, &record, 20));
  EXPECT_TRUE(group.calls.empty());
  EXPECT_TRUE(tactics_.calls.empty());
  EXPECT_EQ(log.CountContaining("CustomiseGroup"), 4u);
}

TEST_F(GroupCustomisationTest, AttackAndWingmanTakeTheirHandleFromTheContextsBlackboard) {
  *context_->GetOrInsertHandle("Victim") = other_;
  const CustomiseGroupHandleRecord attack{0, Text("Victim")};
  ASSERT_TRUE(GroupCustomisation::ApplyAttack(target_, &attack, sizeof attack));
  const CustomiseGroupHandleRecord wingman{0, Text("Victim")};
  ASSERT_TRUE(GroupCustomisation::ApplyWingman(target_, &wingman, sizeof wingman));
  // A name the blackboard does not hold gives an empty handle.
  const CustomiseGroupHandleRecord missing{0, Text("Nobody")};
  // A missing name is not a refusal: the call succeeds and the tactic set receives the empty
  // handle, shown as none.
  ASSERT_TRUE(GroupCustomisation::ApplyAttack(target_, &missing, sizeof missing));
  const std::string self = HandleText(object_), victim = HandleText(other_);
  ASSERT_EQ(tactics_.calls.size(), 3u);
  EXPECT_EQ(tactics_.calls[0], "Attack 1.00 " + self + " " + victim + " 1 0");
  EXPECT_EQ(tactics_.calls[1], "Wingman 1.00 " + self + " " + victim + " 0");
  EXPECT_EQ(tactics_.calls[2], "Attack 1.00 " + self + " none 1 0");
}

TEST_F(GroupCustomisationTest, FormationBuildsItsOffsetFromTheRotationVector) {
  *context_->GetOrInsertHandle("Leader") = other_;
  // The offset and the rotation vector follow the name, then 2.5 and 300, which reach the call as
  // its first two numbers. A zero rotation must leave the unit axes exactly as they are.
  CustomiseGroupFormationRecord record{0, Text("Leader"), {10.0f, -5.0f, 20.0f}, {0.0f, 0.0f, 0.0f}, 2.5f, 300.0f};
  ASSERT_TRUE(GroupCustomisation::ApplyFormation(target_, &record, sizeof record));
  ASSERT_EQ(tactics_.calls.size(), 1u);
  EXPECT_EQ(tactics_.calls[0],
            "Formation 2.50 300.00 -1.00 " + HandleText(object_) + " " + HandleText(other_) + " 0 0 0");
  const oMatrix44& offset = tactics_.lastOffset;
  EXPECT_EQ(offset.rows[0].x(), 1.0f);
  EXPECT_EQ(offset.rows[1].y(), 1.0f);
  EXPECT_EQ(offset.rows[2].z(), 1.0f);
  EXPECT_EQ(offset.translation.x(), 10.0f);
  EXPECT_EQ(offset.translation.y(), -5.0f);
  EXPECT_EQ(offset.translation.z(), 20.0f);
  // A quarter turn about up: the forward row lies along x.
  const float quarter[3] = {0.0f, 1.5707964f, 0.0f};
  const oMatrix44 turned = GroupCustomisation::FormationOffset(record.offset, quarter);
  EXPECT_NEAR(turned.rows[2].x(), 1.0f, 1e-6f);
  EXPECT_NEAR(turned.rows[0].z(), -1.0f, 1e-6f);
  // At most 2^-23 long: no turn at all.
  const float tiny[3] = {1.0e-7f, 0.0f, 0.0f};
  // 1.0e-7 lies just under 2^-23, about 1.19e-7. A turn by it would leave a tiny value in this
  // element, so the exact comparison with 0 shows that none was made.
  EXPECT_EQ(GroupCustomisation::FormationOffset(record.offset, tiny).rows[1].z(), 0.0f);
}

TEST_F(GroupCustomisationTest, PatrolKeepsTheObjectsCurrentTransformAsItsOffset) {
  steering_test::Location location;
  location.transform.translation = oVector4(100.0f, 200.0f, 300.0f, 1.0f);
  target_.location = &location;
  const CustomiseGroupPatrolRecord record{0, 0.75f, {500.0f, 800.0f}, 0.1f, 4.0f, {0.0f, 1.0f, 0.0f}};
  ASSERT_TRUE(GroupCustomisation::ApplyPatrol(target_, &record, sizeof record));
  ASSERT_EQ(tactics_.calls.size(), 1u);
  EXPECT_EQ(tactics_.calls[0],
            "Patrol 500.00 800.00 (0.00 1.00 0.00) 0.10 " + HandleText(object_) + " none 0.75 0 4.00 0");
  // The record holds no position, so the 200 can only have come from the location's transform.
  EXPECT_EQ(tactics_.lastOffset.translation.y(), 200.0f);
}
