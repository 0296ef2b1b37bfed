#include "game/ai_pilots/reaction_duty.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/situation_assessment.h"
#include "game/interfaces/tactic_data.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace reaction_duty_test {

// A unit whose state is the last one set; its stored word is the test's.
class Unit final : public IUnitController {
 public:
  void SetState(const char* name) override { state = name; }
  bool IsInState(const char* name) const override { return state == name; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  const void* GetStoredWord() const override { return word; }
  std::string state;
  const void* word = nullptr;
};

// Fills every record with the approach speed it is given.
class Situation final : public ISituationAssessment {
 public:
  uint32_t CountGuidedOrdnance(bool*) override { return 0; }
  uint32_t CountBeamProjectileWeapons() override { return 0; }
  void Evaluate(SituationRecord* record, const GameObjectHandle&, const GameObjectHandle& target,
                const GameObjectHandle&) override {
    ++evaluations;
    lastTarget = target;
    record->values[20] = approach;  // TheirApproachSpeedToMe
  }
  float Fitness(float, const SituationCondition*, uint32_t, const float*) const override { return 0.0f; }
  bool HasGunReach(const GameObjectHandle&) override { return false; }
  bool HasMissileReach(const GameObjectHandle&) override { return false; }
  bool HasFlaggedWeapon() const override { return false; }
  void ResetDamageRate() override {}
  float approach = 1.0f;
  int evaluations = 0;
  GameObjectHandle lastTarget;
};

class ReactionDutyTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    target_ = Create(Prototype("Enemy", {}));
    combat_.object = target_;
  }
  void BeforeArenaStops() override {
    combat_.object.Reset();
    target_.Reset();
    situation_.lastTarget.Reset();
  }
  ReactionShip Ship(uint32_t classValue = 0) {
    ReactionShip ship;
    ship.combat = &combat_;
    ship.situation = &situation_;
    ship.classValue = classValue;
    return ship;
  }
  float Score(ReactionDuty& duty, float dt = 0.1f) { return duty.Evaluate(dt).x(); }

  Unit unit_;
  Situation situation_;
  steering_test::Target combat_;
  GameObjectHandle target_;
};

TEST_F(ReactionDutyTest, AJinkIsDueOnlyWhenEveryConditionHolds) {
  TacticData holding{};
  holding.flags = ReactionDuty::kTacticHoldsReactions;
  TacticData resetting{};
  resetting.flags = TacticData::kResetSituationWhenSpent;  // bit 0 does not hold reactions
  struct Case {
    const char* what;
    uint32_t classValue;
    float approach;
    const TacticData* tactic;
    bool noTarget;
    float score;
  };
  const Case cases[] = {
      {"a closing target", 0, 1.0f, nullptr, false, 5.0f},
      {"class 2 still reacts", 2, 1.0f, nullptr, false, 5.0f},
      {"class 3 never reacts", 3, 1.0f, nullptr, false, 0.0f},
      {"a target holding its distance", 0, 0.0f, nullptr, false, 0.0f},
      {"a target drawing away", 0, -2.0f, nullptr, false, 0.0f},
      {"a tactic that holds reactions off", 0, 1.0f, &holding, false, 0.0f},
      {"a tactic with only bit 0", 0, 1.0f, &resetting, false, 5.0f},
      {"no combat target", 0, 1.0f, nullptr, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReactionDuty duty(&unit_);
    DutyShip none;
    duty.BindShip(none, Ship(c.classValue));
    situation_.approach = c.approach;
    unit_.word = c.tactic;
    combat_.object = c.noTarget ? GameObjectHandle() : target_;
    EXPECT_FLOAT_EQ(Score(duty), c.score);
    EXPECT_EQ(duty.PendingKind(), c.score > 0.0f ? ReactionDuty::kJink : ReactionDuty::kNone);
  }
  combat_.object = target_;
  unit_.word = nullptr;
}

TEST_F(ReactionDutyTest, AJinkFliesOneOfTheTwoJinkStatesAndEndsWhenTheUnitReachesIt) {
  SeedGlobalRandom(7);
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    ReactionDuty duty(&unit_);
    DutyShip none;
    duty.BindShip(none, Ship());
    unit_.state = "Attack";
    ASSERT_FLOAT_EQ(Score(duty), 5.0f);
    duty.Start();
    ASSERT_EQ(duty.RunningKind(), ReactionDuty::kJink);
    const std::string state = duty.StateName().Text();
    ASSERT_TRUE(state == "Manoeuvre_JinkLeft_End" || state == "Manoeuvre_JinkRight_End") << state;
    EXPECT_EQ(unit_.state, state);
    EXPECT_EQ(duty.Counted(ReactionDuty::kJink), 1u);
    seen.insert(state);
    // While running the duty keeps its score and the update waits for the
    // state machine to finish the manoeuvre.
    unit_.state = "Manoeuvre_JinkLeft";
    EXPECT_FLOAT_EQ(Score(duty), 5.0f);
    EXPECT_FALSE(duty.Update(0.1f));
    unit_.state = state;
    EXPECT_TRUE(duty.Update(0.1f));
    EXPECT_EQ(duty.RunningKind(), ReactionDuty::kNone);
    EXPECT_TRUE(duty.StateName().IsEmpty());
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ReactionDutyTest, TheJinkCooldownAllowsTwoCountedJinksAndForgetsThemAfter25Seconds) {
  ReactionDuty duty(&unit_);
  DutyShip none;
  duty.BindShip(none, Ship());
  auto jink = [&] {
    if (Score(duty, 0.0f) <= 0.0f) return false;
    duty.Start();
    duty.Stop();
    return true;
  };
  EXPECT_TRUE(jink());
  EXPECT_TRUE(jink());  // one counted: still within the allowance
  EXPECT_EQ(duty.Counted(ReactionDuty::kJink), 2u);
  EXPECT_FALSE(jink());  // two counted: refused
  EXPECT_FLOAT_EQ(Score(duty, 24.9f), 0.0f);
  EXPECT_EQ(duty.Counted(ReactionDuty::kJink), 2u);
  EXPECT_FLOAT_EQ(Score(duty, 0.2f), 5.0f);  // both ran out at 25 s
  EXPECT_EQ(duty.Counted(ReactionDuty::kJink), 0u);
}

TEST_F(ReactionDutyTest, StopEndsARunningJinkAndTheScoreAsksTheSituationOfTheCombatTarget) {
  ReactionDuty duty(&unit_);
  DutyShip none;
  duty.BindShip(none, Ship());
  ASSERT_FLOAT_EQ(Score(duty), 5.0f);
  EXPECT_EQ(situation_.lastTarget, target_);
  duty.Start();
  duty.Stop();
  EXPECT_EQ(duty.RunningKind(), ReactionDuty::kNone);
  EXPECT_EQ(duty.PendingKind(), ReactionDuty::kNone);
  EXPECT_TRUE(duty.StateName().IsEmpty());
  // A start with nothing due changes nothing.
  situation_.approach = -1.0f;
  EXPECT_FLOAT_EQ(Score(duty), 0.0f);
  unit_.state = "Attack";
  duty.Start();
  EXPECT_EQ(unit_.state, "Attack");
  EXPECT_EQ(duty.RunningKind(), ReactionDuty::kNone);
  EXPECT_FLOAT_EQ(duty.reactionValue, 0.35f);
  EXPECT_EQ(duty.Name(), oStringA("Reaction duty"));
  EXPECT_EQ(duty.Key(), 8u);
  EXPECT_FLOAT_EQ(duty.InterruptFactor(5).x(), 0.8f);
}

}  // namespace reaction_duty_test
