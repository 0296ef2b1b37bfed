#include "game/ai_pilots/situation_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/interfaces/target_calculation.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace situation_commands_test {

// An assessment whose record holds the values a test sets; a condition
// holds while its value lies in [lo, hi]. It records the first value index
// of every condition list it scores.
class Assessment final : public ISituationAssessment {
 public:
  uint32_t CountGuidedOrdnance(bool*) override { return 0; }
  uint32_t CountBeamProjectileWeapons() override { return 0; }
  void Evaluate(SituationRecord* record, const GameObjectHandle&, const GameObjectHandle& target,
                const GameObjectHandle& combatTarget) override {
    ++evaluations;
    EXPECT_EQ(target, combatTarget);
    for (uint32_t i = 0; i < SituationRecord::kCount; ++i) record->values[i] = values[i];
  }
  float Fitness(float base, const SituationCondition* conditions, uint32_t count, const float* v) const override {
    scored.push_back(count != 0 ? conditions[0].index : -1);
    for (uint32_t i = 0; i < count; ++i) {
      const float x = v[conditions[i].index];
      if (x < conditions[i].lo || x > conditions[i].hi) return 0.0f;
    }
    return base;
  }
  bool HasGunReach(const GameObjectHandle&) override { return false; }
  bool HasMissileReach(const GameObjectHandle&) override { return false; }
  bool HasFlaggedWeapon() const override { return false; }
  void ResetDamageRate() override {}

  float values[SituationRecord::kCount] = {};
  int evaluations = 0;
  mutable std::vector<int32_t> scored;
};

class Targeting final : public ITargetCalculation {
 public:
  ITargetState* GetTargetState(uint32_t index) override { return index == 1 ? &combat : nullptr; }
  steering_test::Target combat;
};

class CheckSituationTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.Offer<ISituationAssessment>(&assessment_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.span = data_->Span();
  }
  void BeforeArenaStops() override { data_.reset(); }

  // A condition group: the slot of its one condition on value `index`.
  uint32_t Condition(int32_t index, float lo, float hi) {
    const SituationCondition condition{index, lo, lo, hi, hi};
    uint32_t words[5];
    std::memcpy(words, &condition, sizeof(words));
    return ResourceArena::Get()->OffsetOf(data_->Words({words[0], words[1], words[2], words[3], words[4]}));
  }
  // The record: the group table ({slot, count} pairs) and its count.
  const uint32_t* Record(const std::vector<uint32_t>& groups) {
    const uint32_t table = groups.empty() ? 0 : ResourceArena::Get()->OffsetOf(data_->Words(groups));
    return data_->Words({0, table, static_cast<uint32_t>(groups.size() / 2)});
  }
  GameObjectHandle LiveTarget() {
    const GameObjectHandle target = Create(Prototype("Target", {}));
    GameObject::FromHandle(target)->GoLive();
    PassUntil([&] { return target.IsLive(); });
    EXPECT_TRUE(target.IsLive());
    return target;
  }

  std::unique_ptr<ArenaDataBlock> data_;
  Assessment assessment_;
  Targeting targeting_;
  ai_test::FakeOwner owner_;
};

TEST_F(CheckSituationTest, WithoutACombatTargetEachFrameCountsAndAZeroFrameNothing) {
  CheckSituation check(&owner_, Record({}), 3);
  check.Start();
  EXPECT_TRUE(check.IsBlocking());
  EXPECT_FALSE(check.Update(0.0f));
  EXPECT_EQ(check.GetInt(), 0);
  // An object that never started going live counts like no target.
  targeting_.combat.object = Create(Prototype("Waiting", {}));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(check.Update(0.1f));
  EXPECT_EQ(check.GetInt(), 3);
  EXPECT_EQ(assessment_.evaluations, 0);
}

TEST_F(CheckSituationTest, GroupsAreTestedFromTheLastAndTheFirstThatHoldsCounts) {
  struct Case {
    const char* what;
    float value0, value1;
    int completions;
    std::vector<int32_t> scored;  // first value index of each group tested, in order
  };
  const Case cases[] = {
      {"the last group holds: the first is not tested", 0.5f, 0.5f, 1, {1}},
      {"only the first holds", 0.5f, 5.0f, 1, {1, 0}},
      {"none holds", 5.0f, 5.0f, 0, {1, 0}},
  };
  const GameObjectHandle target = LiveTarget();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    assessment_.values[0] = c.value0;
    assessment_.values[1] = c.value1;
    assessment_.scored.clear();
    const uint32_t* record = Record({Condition(0, 0.0f, 1.0f), 1, Condition(1, 0.0f, 1.0f), 1});
    CheckSituation check(&owner_, record, 3);
    check.Start();
    targeting_.combat.object = target;
    EXPECT_FALSE(check.Update(0.1f));
    EXPECT_EQ(check.GetInt(), c.completions);
    EXPECT_EQ(assessment_.scored, c.scored);
  }
}

TEST_F(CheckSituationTest, NoGroupsNeverCountWhileTheTargetLivesAndABadTableIsSkipped) {
  const GameObjectHandle target = LiveTarget();
  targeting_.combat.object = target;
  CheckSituation none(&owner_, Record({}), 3);
  none.Start();
  for (int i = 0; i < 3; ++i) none.Update(0.1f);
  EXPECT_EQ(none.GetInt(), 0);
  EXPECT_EQ(assessment_.evaluations, 3);
  // The last group's conditions run out of the command's data: it is
  // skipped and the first is still tested.
  assessment_.values[0] = 0.5f;
  assessment_.scored.clear();
  const uint32_t good = Condition(0, 0.0f, 1.0f);
  CheckSituation check(&owner_, Record({good, 1, good, 100000}), 3);
  check.Start();
  check.Update(0.1f);
  EXPECT_EQ(check.GetInt(), 1);
  EXPECT_EQ(assessment_.scored, std::vector<int32_t>{0});
}

// The behaviour form: it tests the groups with the tracked target or with
// no target at all, so frames without a target count only when a group
// holds.
TEST_F(CheckSituationTest, TheParentSituationCountsOnlyWhileAGroupHoldsWithOrWithoutATarget) {
  struct Case {
    const char* what;
    bool target;
    float value0;
    int completions;
  };
  const Case cases[] = {
      {"no target, the group holds", false, 0.5f, 3},
      {"no target, nothing holds", false, 5.0f, 0},
      {"a live target, the group holds", true, 0.5f, 3},
      {"a live target, nothing holds", true, 5.0f, 0},
  };
  const GameObjectHandle target = LiveTarget();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    assessment_.values[0] = c.value0;
    assessment_.evaluations = 0;
    targeting_.combat.object = c.target ? target : GameObjectHandle();
    CheckParentSituation check(&owner_, Record({Condition(0, 0.0f, 1.0f), 1}), 3);
    check.Start();
    EXPECT_TRUE(check.IsBlocking());
    EXPECT_FALSE(check.Update(0.0f));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(check.Update(0.1f));
    EXPECT_EQ(check.GetInt(), c.completions);
    EXPECT_EQ(assessment_.evaluations, 3);
  }
  // No groups never count.
  CheckParentSituation none(&owner_, Record({}), 3);
  none.Start();
  for (int i = 0; i < 3; ++i) none.Update(0.1f);
  EXPECT_EQ(none.GetInt(), 0);
}

}  // namespace situation_commands_test
