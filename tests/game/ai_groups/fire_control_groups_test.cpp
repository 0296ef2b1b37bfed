/*
 * Checks how FireControlGroups sorts weapons into numbered groups and then works with them over
 * time. Weapon facts built by W go through Classify, which fills the groups and settles whether
 * group 5 is in use at the start. After that, RangeChoice switches group 5 on or off by target
 * distance, on a timer of its own, and returns the group to stop or -1. The firing timer is
 * separate and needs no weapons.
 */
#include "game/ai_groups/fire_control_groups.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace fire_control_groups_test {

AIWeaponFacts W(uint32_t type, int32_t mount, float first = 1000.0f, float second = 800.0f) {
  AIWeaponFacts w;
  w.usable = true;
  w.typeBits = type;
  w.mountKind = mount;
  w.firstSubBlockValue = first;
  w.secondSubBlockValue = second;
  return w;
}

using Placed = std::set<std::pair<int32_t, float>>;  // group, value

// Classifies the weapon alone in fresh groups, so one row of a table cannot affect the next.
// Because the result is a set, a weapon in two groups may list them in either order.
Placed PlacesOf(const AIWeaponFacts& w) {
  FireControlGroups groups;
  groups.Classify(&w, 1);
  Placed placed;
  for (int32_t g = 0; g < IAIFireControl::kGroupCount; ++g) {
    for (const AIWeaponEntry& e : groups.Group(g)) placed.insert({g, e.value});
  }
  return placed;
}

TEST(FireControlGroupsTest, EachWeaponGoesToTheGroupsItsBitsAndMountGive) {
  AIWeaponFacts loaded = W(0x04, 1);
  loaded.missileCount = 4;
  loaded.missileValue = 3000.0f;
  AIWeaponFacts empty = W(0x04, 1);
  empty.missileValue = 2500.0f;
  AIWeaponFacts emptyFlagged = empty;
  emptyFlagged.missileSecondFlag = true;
  AIWeaponFacts unusable = W(0x01, 1);
  unusable.usable = false;
  struct Case {
    const char* what;
    AIWeaponFacts w;
    Placed placed;
  };
  // Bits 0x08 and 0x10 override the gun bit 0x01: the first gives group 0 with value 0, the second
  // no group. A fixed gun keeps its first value, 1000, while one on mount kind 0 counts for half,
  // 500. A beam takes the second value, 800.
  const Case cases[] = {
      {"bit 8", W(0x08 | 0x01, 1), {{0, 0.0f}}},
      {"bit 0x10 without 8", W(0x10 | 0x01, 1), {}},
      {"a fixed gun", W(0x01, 1), {{1, 1000.0f}}},
      {"a fixed 0x20 gun", W(0x20, 1), {{1, 1000.0f}}},
      {"a gun on a movable mount", W(0x01, 0), {{5, 500.0f}}},
      {"guns of mount kinds 2 and 3 go nowhere", W(0x01, 2), {}},
      {"mount kind 3", W(0x21, 3), {}},
      {"a fixed beam", W(0x02, 1), {{1, 800.0f}}},
      {"a beam on mount kind 2", W(0x02, 2), {{4, 800.0f}}},
      {"a gun and a beam at once", W(0x03, 0), {{5, 500.0f}, {4, 800.0f}}},
      {"loaded ordnance", loaded, {{3, 3000.0f}}},
      {"empty ordnance", empty, {{2, 2500.0f}}},
      {"empty ordnance with the second flag", emptyFlagged, {}},
      {"a weapon that is not usable", unusable, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlacesOf(c.w), c.placed);
  }
}

TEST(FireControlGroupsTest, WithGunsOnlyInGroupFiveItIsInUseAndTheRangeChoiceNeverRuns) {
  const AIWeaponFacts weapons[] = {W(0x01, 0), W(0x01, 1)};
  FireControlGroups groups;
  groups.Classify(weapons, 2);
  EXPECT_TRUE(groups.UsesGroup5());
  EXPECT_EQ(groups.Group(5)[0].moduleIndex, 0);
  EXPECT_EQ(groups.Group(1)[0].moduleIndex, 1);
  // Each 3 s step is longer than the 2 s interval, so a waiting timer cannot explain the -1. Group
  // 5 also stays in use with the target at 10000, far past its reach of 500.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(groups.RangeChoice(3.0f, true, 10000.0f, [](int32_t) { return true; }), -1);
  EXPECT_TRUE(groups.UsesGroup5());
  EXPECT_EQ(groups.Group(9).Count(), 0u);
}

TEST(FireControlGroupsTest, TheRangeChoiceNeedsAReachStrictlyBeyondTheTargetAndRunsEveryTwoSeconds) {
  // Group 5 reaches 500 m (half of 1000); group 4 is a beam.
  const AIWeaponFacts weapons[] = {W(0x01, 0), W(0x02, 0)};
  FireControlGroups groups;
  groups.Classify(weapons, 2);
  ASSERT_FALSE(groups.UsesGroup5());
  bool ready = true;
  auto isReady = [&ready](int32_t) { return ready; };
  // The first frame runs the choice (the timer starts at 0).
  EXPECT_EQ(groups.RangeChoice(0.1f, true, 500.0f, isReady), -1);  // exactly at the reach: not group 5
  EXPECT_FALSE(groups.UsesGroup5());
  // Nearer now, but the next choice waits for the 2 s to run out (the
  // timer reaching exactly 0 is not below it).
  for (int i = 0; i < 8; ++i) EXPECT_EQ(groups.RangeChoice(0.25f, true, 499.0f, isReady), -1) << i;
  // The first choice set the timer to 2 outright. Adding 2 to its -0.1 would have let the eighth
  // step run the choice; as it is, eight steps of 0.25 end on 0 and this ninth goes below.
  EXPECT_EQ(groups.RangeChoice(0.25f, true, 499.0f, isReady), 4);  // group 4 is stopped
  EXPECT_TRUE(groups.UsesGroup5());
  // A weapon that is not ready does not count.
  ready = false;
  EXPECT_EQ(groups.RangeChoice(2.1f, true, 100.0f, isReady), 5);
  EXPECT_FALSE(groups.UsesGroup5());
  // Without a target nothing changes.
  ready = true;
  EXPECT_EQ(groups.RangeChoice(2.1f, false, 100.0f, isReady), -1);
  EXPECT_FALSE(groups.UsesGroup5());
}

TEST(FireControlGroupsTest, TheFiringTimerRunsDownUnclampedAndExpiresBelowZero) {
  FireControlGroups groups;
  groups.SetFiringTimer(0.5f);
  groups.RunFiringTimer(0.25f);
  groups.RunFiringTimer(0.25f);
  EXPECT_FALSE(groups.FiringTimerExpired());  // exactly 0
  groups.RunFiringTimer(10.0f);
  EXPECT_TRUE(groups.FiringTimerExpired());
  // Adding 9 to the -10 left here would still read as expired.
  groups.SetFiringTimer(9.0f);  // far below 0 before, still a plain reset
  EXPECT_FALSE(groups.FiringTimerExpired());
}

}  // namespace fire_control_groups_test
