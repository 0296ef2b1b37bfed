/*
 * Checks how duties compete for a unit, what the individual duties report, and when a duty joins
 * or leaves its unit. The fake unit passes each added or removed duty on to a DutyChoice, so a
 * duty that registers itself changes the same lists the tests read. Duties with fixed scores drive
 * Choose directly and pin down the arithmetic of a takeover; the real duties are then started for
 * their states and read for their keys and factors. Control demands are observed through a
 * steering fixture, and the setters that take an object run in an object world, where an object
 * must be brought live before it counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace {

// A unit that keeps its offered duties in a DutyChoice and records its
// state requests.
class FakeUnit final : public IUnitController {
 public:
  void SetState(const char* name) override { states.push_back(name); }
  // The latest request stands for the current state, and it is compared by text, not by pointer.
  bool IsInState(const char* name) const override { return !states.empty() && states.back() == name; }
  // The call is counted before it is passed on, so a second registration that reached the unit
  // would show in the count whatever the list did with it.
  void AddMotivation(Duty* duty) override {
    ++adds;
    choice.offered.Append(duty);
  }
  void RemoveMotivation(Duty* duty) override {
    ++removes;
    choice.Remove(duty);
  }
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return choice.previousName; }
  Duty* GetActiveMotivation() const override { return choice.running; }

  DutyChoice choice;
  std::vector<std::string> states;
  int adds = 0, removes = 0;
};

// A duty of a given score and factor that records its starts and stops.
class ScoredDuty final : public Duty {
 public:
  ScoredDuty(IUnitController* unit, const char* name, float score, float factor)
      : Duty(unit), name_(name), score_(score), factor_(factor) {}
  oStringA Name() const override { return oStringA(name_); }
  oVector4 Evaluate(float) override { return oVector4(score_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 1; }
  // The running duty supplies the factor that scales its challengers. That is why the table's
  // factor goes to the running duty and the challengers get 1.0.
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(factor_, 0.0f, 0.0f, 0.0f); }
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  const char* name_;
  float score_, factor_;
  int starts = 0, stops = 0;
};

}  // namespace

TEST(DutyChoice, ARunningDutyIsComparedUnscaledAndChallengersByItsFactor) {
  struct Case {
    const char* what;
    float running, factor;
    std::vector<float> challengers;
    int winner;  // -1: the running duty stays
  };
  const Case cases[] = {
      {"12 x 0.8 does not beat 10", 10.0f, 0.8f, {12.0f}, -1},
      {"13 x 0.8 beats 10", 10.0f, 0.8f, {12.0f, 13.0f}, 1},
      {"1.6 x 2 beats a flee's 3.0", 3.0f, 2.0f, {1.6f}, 0},
      {"1.5 x 2 ties a flee's 3.0: it stays", 3.0f, 2.0f, {1.5f}, -1},
      {"equal challengers: the first wins", 1.0f, 1.0f, {2.0f, 2.0f}, 0},
      {"a dummy yields to any higher score", 1.0f, 1.0f, {1.01f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUnit unit;
    ScoredDuty running(&unit, "Running", c.running, c.factor);
    std::vector<std::unique_ptr<ScoredDuty>> challengers;
    // Put in place by hand rather than chosen, so the single stop expected below comes from the
    // takeover alone.
    unit.choice.running = &running;
    unit.choice.offered.Append(&running);
    for (float score : c.challengers) {
      challengers.push_back(std::make_unique<ScoredDuty>(&unit, "Challenger", score, 1.0f));
      unit.choice.offered.Append(challengers.back().get());
    }
    EXPECT_EQ(unit.choice.Choose(0.016f), c.winner >= 0);
    Duty* expected = c.winner >= 0 ? challengers[static_cast<size_t>(c.winner)].get() : &running;
    EXPECT_EQ(unit.choice.running, expected);
    EXPECT_EQ(running.stops, c.winner >= 0 ? 1 : 0);
    if (c.winner >= 0) {
      EXPECT_EQ(challengers[static_cast<size_t>(c.winner)]->starts, 1);
      EXPECT_STREQ(unit.choice.previousName.Text(), "Running");
      EXPECT_EQ(expected->Display()->Label()->colour, Duty::kWhite);
      EXPECT_EQ(running.Display()->Label()->colour, Duty::kGrey);
    }
    // The list was given raw pointers, and the duties are destroyed before the unit at the end of
    // each round, so it is emptied while they still exist.
    unit.choice.offered.Clear();
  }
}

TEST(DutyChoice, TheBuiltInMotivationRunsWhenNothingElseDoesAndTakesOverFromARemovedDuty) {
  FakeUnit unit;
  IdleFlightMotivation idle(&unit);
  unit.choice.builtIn = &idle;
  WingmanDuty low(&unit), high(&unit);
  low.SetWeight(0.005f);
  high.SetWeight(0.02f);
  unit.choice.offered.Append(&low);
  // 0.005 does not beat the built-in motivation's 0.01. The built-in one fills the empty running
  // slot, yet Choose answers false; in these tests true goes with a challenger's win.
  EXPECT_FALSE(unit.choice.Choose(0.016f));
  EXPECT_EQ(unit.choice.running, &idle);
  unit.choice.offered.Append(&high);
  EXPECT_TRUE(unit.choice.Choose(0.016f));
  EXPECT_EQ(unit.choice.running, &high);
  EXPECT_STREQ(unit.PreviousMotivationName().Text(), "IdleFlight");
  EXPECT_EQ(unit.states.back(), "FollowTarget");
  // The running duty's row shows its score times 15.
  EXPECT_FLOAT_EQ(high.Display()->Box()->width, 0.3f);
  // The choice keeps what it compared: the running duty first, unscaled,
  // then each challenger scaled by its factor (1.0 for the built-in one).
  ASSERT_EQ(unit.choice.lastScores.Count(), 3u);
  // The low duty was offered before the high one, so it takes entry 1 and the high one entry 2.
  EXPECT_EQ(unit.choice.lastScores[0].duty, &idle);
  EXPECT_FLOAT_EQ(unit.choice.lastScores[0].score, 0.01f);
  EXPECT_EQ(unit.choice.lastScores[2].duty, &high);
  EXPECT_FLOAT_EQ(unit.choice.lastScores[2].score, 0.02f);
  // The high duty now runs and its own factor of 0.8 applies: 0.005 x 0.8 = 0.004 against an
  // unscaled 0.02, so nothing changes.
  EXPECT_FALSE(unit.choice.Choose(0.016f));
  EXPECT_EQ(unit.choice.lastScores[0].duty, &high);
  EXPECT_FLOAT_EQ(unit.choice.lastScores[1].score, 0.005f * 0.8f);
  // The duty was appended by hand, so it is registered first; Unregister reaches the unit's
  // RemoveMotivation only for a registered duty.
  high.Register();
  high.Unregister();
  // No Choose runs in between: removing the running duty hands over to the built-in motivation by
  // itself.
  EXPECT_EQ(unit.choice.running, &idle);
  // A removed duty leaves the scores with it.
  ASSERT_EQ(unit.choice.lastScores.Count(), 1u);
  EXPECT_EQ(unit.choice.lastScores[0].duty, &low);
}

TEST(Duty, RegistersAndUnregistersOnceAndLeavesItsUnitWhenDestroyed) {
  FakeUnit unit;
  {
    // The inner scope ends the duty's life before the unit's, so the effect of its destructor can
    // be read from the unit afterwards.
    DummyDuty dummy(&unit);
    EXPECT_STREQ(dummy.Display()->Label()->text.Text(), "Dummy duty");
    dummy.Register();
    dummy.Register();
    EXPECT_EQ(unit.adds, 1);
    dummy.Unregister();
    dummy.Unregister();
    EXPECT_EQ(unit.removes, 1);
    // Left registered on purpose: the destructor has to make the second removal, taking the count
    // from 1 to 2.
    dummy.Register();
  }
  EXPECT_EQ(unit.removes, 2);
  EXPECT_EQ(unit.choice.offered.Count(), 0u);
}

TEST(Duties, NamesKeysFactorsAndStartStates) {
  FakeUnit unit;
  steering_test::Control control;
  PlayerControlDuty player(&unit);
  DummyDuty dummy(&unit);
  WingmanDuty wingman(&unit);
  FormationDuty formation(&unit);
  PatrolDuty patrol(&unit);
  FleeDuty flee(&unit, &control);
  FlybyDuty flyby(&unit);
  struct Case {
    Duty* duty;
    const char* name;
    uint32_t key;
    float factor, factorW;
    const char* state;
  };
  const Case cases[] = {
      {&player, "Player control duty", 7, 1.0f, 1.0f, "PlayerShipControl"},
      {&dummy, "Dummy duty", 7, 1.0f, 1.0f, "Inactive"},
      {&wingman, "Wingman duty", 9, 0.8f, 0.0f, "FollowTarget"},
      {&formation, "Formation duty", 6, 0.8f, 0.0f, "HoldAtTarget"},
      {&patrol, "Patrol duty", 8, 0.8f, 0.0f, "Follow Patrol Position"},
      {&flee, "Flee duty", 4, 2.0f, 0.0f, "Follow Flyby Position"},
      {&flyby, "Flyby duty", 8, 2.0f, 0.0f, "Follow Flyby Position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.duty->Name().Text(), c.name);
    EXPECT_EQ(c.duty->Key(), c.key);
    // 5 is the key of none of the duties in the table. The x and w lanes are both read because
    // they differ for most duties here, such as 0.8 and 0.0 for the patrol.
    EXPECT_EQ(c.duty->InterruptFactor(5).x(), c.factor);
    EXPECT_EQ(c.duty->InterruptFactor(5).w(), c.factorW);
    c.duty->Start();
    EXPECT_EQ(unit.states.back(), c.state);
  }
  // The flag is read at each start, so a formation started before with "HoldAtTarget" now asks for
  // the other state.
  formation.holdDistance = true;
  formation.Start();
  EXPECT_EQ(unit.states.back(), "HoldDistanceFromTarget");
  EXPECT_TRUE(formation.IsRunning());
  formation.Stop();
  EXPECT_FALSE(formation.IsRunning());
  // Flee and flyby score 3.0 on every lane, whatever their weight.
  flee.SetWeight(10.0f);
  EXPECT_EQ(flee.Evaluate(0.1f).w(), 3.0f);
  EXPECT_EQ(flyby.Evaluate(0.1f).x(), 3.0f);
}

TEST(FleeDuty, StopClearsTheBoostAndTheThrustDemands) {
  FakeUnit unit;
  steering_test::Control control;
  control.boostInput = true;
  // Only the x lane of a demand is expected to be cleared; the other lanes hold -1 so that x
  // stands apart from them.
  control.controls[IShipControl::kDemandUp] = oVector4(0.25f, -1.0f, -1.0f, -1.0f);
  control.controls[IShipControl::kDemandForward] = oVector4(-0.5f, -1.0f, -1.0f, -1.0f);
  control.controls[IShipControl::kDemandYaw] = oVector4(0.7f, -1.0f, -1.0f, -1.0f);
  FleeDuty flee(&unit, &control);
  flee.Stop();
  EXPECT_FALSE(control.boostInput);
  EXPECT_EQ(control.controls[IShipControl::kDemandUp].x(), 0.0f);
  EXPECT_EQ(control.controls[IShipControl::kDemandForward].x(), 0.0f);
  EXPECT_EQ(control.controls[IShipControl::kDemandYaw].x(), 0.7f);  // turning is left alone
  // The activity is the sum of the sizes of the cleared demands: |0.25| + |-0.5| = 0.75. The
  // untouched yaw of 0.7 adds nothing.
  EXPECT_FLOAT_EQ(control.activity, 0.75f);
}

TEST(PatrolDuty, SuccessivePatrolsBeginAtDifferentPointsOnlyOnTheirFirstStart) {
  FakeUnit unit;
  PatrolDuty single(&unit);
  single.pointCount = 1;
  single.Start();
  EXPECT_EQ(single.PointIndex(), 0);
  PatrolDuty first(&unit), second(&unit);
  // The point count has to be set before the start, because the start picks the point within it.
  first.pointCount = second.pointCount = 3;
  first.Start();
  second.Start();
  EXPECT_GE(first.PointIndex(), 0);
  EXPECT_LT(first.PointIndex(), 3);
  // The first index depends on patrols started earlier in the same process, so only the step
  // between two patrols is fixed. From point 2 of 3 the next is (2 + 1) % 3 = 0.
  EXPECT_EQ(second.PointIndex(), (first.PointIndex() + 1) % 3);
  const int32_t kept = first.PointIndex();
  first.Start();
  EXPECT_EQ(first.PointIndex(), kept);
}

class DutySettersTest : public object_test::ObjectWorld {};

TEST_F(DutySettersTest, SettersRegisterOnlyForObjectsThatExistAndAreNotDisabled) {
  FakeUnit unit;
  // Created but never brought live, so it stays an object that is set but not there yet.
  const GameObjectHandle waiting = Create(Prototype("Leader", {}));
  const GameObjectHandle live = Create(Prototype("Leader", {}));
  GameObject::FromHandle(live)->GoLive();
  PassUntil([&] { return live.IsLive(); });
  WingmanDuty wingman(&unit);
  // The second argument disables the duty. A waiting object with the duty enabled and a live
  // object with it disabled both leave it unregistered; the third call meets both conditions.
  wingman.SetLeader(waiting, false);
  EXPECT_FALSE(wingman.IsRegistered());
  wingman.SetLeader(live, true);
  EXPECT_FALSE(wingman.IsRegistered());
  wingman.SetLeader(live, false);
  EXPECT_TRUE(wingman.IsRegistered());
  // A formation on no object at all holds a place in the scene.
  FormationDuty formation(&unit);
  formation.SetReferenceObject(GameObjectHandle(), false);
  EXPECT_TRUE(formation.IsRegistered());
  // A patrol about an object that is not there yet scores 0.
  PatrolDuty patrol(&unit);
  // Once the reference is live the patrol scores its plain weight, so 2.0 separates a real score
  // from the 0 of a missing object.
  patrol.SetWeight(2.0f);
  patrol.reference = waiting;
  EXPECT_EQ(patrol.Evaluate(0.1f).x(), 0.0f);
  patrol.reference = live;
  EXPECT_EQ(patrol.Evaluate(0.1f).x(), 2.0f);
}
