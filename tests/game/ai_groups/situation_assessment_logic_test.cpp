/*
 * Checks when the situation logic computes its record afresh and how it turns shield damage into a
 * rate, using a fake view instead of real ship components. The view supplies damage, distance and
 * clock from plain fields and counts its gathers, so an answer served from the stored record shows
 * as an unchanged count. Tests take handles from the object world, edit the view between calls and
 * then read the record by index. A computation follows either a FramePass or a change of target or
 * combat target.
 */
#include "game/ai_groups/situation_assessment_logic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/objects/object_fixture.h"

namespace situation_assessment_logic_test {

class FakeView final : public SituationView {
 public:
  // An unset handle is never live. While dead is unset, each set handle counts as live, so a test
  // kills an object by storing its handle here and revives it by clearing the field.
  bool IsFullyLive(const GameObjectHandle& object) const override { return object.IsSet() && !(object == dead); }
  bool IsGoingLive(const GameObjectHandle& object) const override { return IsFullyLive(object); }
  void Gather(const GameObjectHandle&, const GameObjectHandle&, const GameObjectHandle&,
              SituationInputs* in) const override {
    ++gathers;
    in->shieldDamage = shieldDamage;
    // Distance goes in as the z coordinate alone, so 100 here comes out as values[9] = 100.
    in->targetPosition[2] = distance;
  }
  float DamageOf(const GameObjectHandle&) const override { return shieldDamage; }
  double Now() const override { return now; }

  GameObjectHandle dead;
  float shieldDamage = 0.0f;
  float distance = 100.0f;
  double now = 10.0;
  // Mutable because Gather is const in the interface but still has to count its calls.
  mutable int gathers = 0;
};

class SituationAssessmentLogicTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ObjectPrototype& prototype = Prototype("Ship", {});
    ship_ = Create(prototype);
    enemy_ = Create(prototype);
    module_ = Create(prototype);
    other_ = Create(prototype);
  }
  void TearDown() override {
    // The handles are dropped while the world that made the objects still exists.
    ship_ = enemy_ = module_ = other_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  GameObjectHandle ship_, enemy_, module_, other_;
};

TEST_F(SituationAssessmentLogicTest, OneComputationAFrameUnlessTheObjectsChange) {
  FakeView view;
  SituationAssessmentLogic logic(view.now);
  SituationRecord record = {};
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  EXPECT_EQ(view.gathers, 1);
  EXPECT_FLOAT_EQ(record.values[9], 100.0f);
  logic.Evaluate(view, &record, ship_, other_, other_);  // a new target
  EXPECT_EQ(view.gathers, 2);
  logic.Evaluate(view, &record, ship_, other_, module_);  // a new combat target
  EXPECT_EQ(view.gathers, 3);
  logic.Evaluate(view, &record, ship_, other_, module_);
  EXPECT_EQ(view.gathers, 3);
  // The objects match the previous call, so the fourth gather can come only from the new frame.
  logic.FramePass();
  logic.Evaluate(view, &record, ship_, other_, module_);
  EXPECT_EQ(view.gathers, 4);
}

TEST_F(SituationAssessmentLogicTest, DamageBetweenComputationsAndAClockThatDidNotMove) {
  FakeView view;
  SituationAssessmentLogic logic(view.now);
  SituationRecord record = {};
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  view.now += 1.0;
  view.shieldDamage = 0.3f;
  logic.FramePass();
  // The first call set the baseline at 0 damage; 0.3 more over 1 second gives 0.3 taken and a rate
  // of 0.3 a second.
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  EXPECT_FLOAT_EQ(record.values[22], 0.3f);
  EXPECT_FLOAT_EQ(record.values[23], 0.3f);
  // Again in the same instant (a change forces the computation).
  view.shieldDamage = 0.5f;
  // Damage rose by 0.2 in zero seconds, which gives no usable rate, so the amount taken reads 0
  // and the earlier rate and bucket stay at 0.3.
  logic.Evaluate(view, &record, ship_, other_, other_);
  EXPECT_FLOAT_EQ(record.values[22], 0.0f);
  EXPECT_FLOAT_EQ(record.values[23], 0.3f);
  EXPECT_FLOAT_EQ(record.values[24], 0.3f);
  // A new subject restarts the baseline and the rate, not the buckets.
  logic.ResetDamageRate();
  logic.SetSubject(view, other_);
  EXPECT_FLOAT_EQ(logic.Damage().baseline, 0.5f);
  EXPECT_FLOAT_EQ(logic.Damage().rate, 0.0f);
  EXPECT_FLOAT_EQ(logic.Damage().buckets[0], 0.3f);
}

TEST_F(SituationAssessmentLogicTest, AnObjectNotFullyLiveLeavesTheRecordAndForgetsTheSubject) {
  FakeView view;
  SituationAssessmentLogic logic(view.now);
  SituationRecord record = {};
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  ASSERT_TRUE(logic.IsComputed());
  view.dead = enemy_;
  record.values[9] = -7.0f;
  // Objects and frame are unchanged, so a stored answer would put 100 back over the -7. The
  // liveness check therefore has to come before the stored record is used.
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);
  EXPECT_EQ(record.values[9], -7.0f);
  EXPECT_FALSE(logic.Subject().IsSet());
  EXPECT_FALSE(logic.IsComputed());
  view.dead = GameObjectHandle();
  view.shieldDamage = 0.4f;
  view.now += 1.0;
  logic.Evaluate(view, &record, ship_, enemy_, enemy_);  // starts over: the baseline is the damage now
  EXPECT_FLOAT_EQ(record.values[22], 0.0f);
  EXPECT_FLOAT_EQ(record.values[9], 100.0f);
}

}  // namespace situation_assessment_logic_test
