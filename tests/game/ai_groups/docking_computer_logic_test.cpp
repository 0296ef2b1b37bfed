/*
 * Tests when DockingComputerLogic takes over a ship, which status it reports while it waits, and
 * what makes it give control back. A fake ship supplies the inputs and records hand over and take
 * back as text, while the object world provides a station to aim at. The logic is first given a
 * target, then updated in fixed steps until its hold timer has passed 2 s, and only after that are
 * the disturbances of the engaged state applied.
 */
#include "game/ai_groups/docking_computer_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/objects/object_fixture.h"

namespace docking_computer_logic_test {

// The defaults meet the conditions for engaging, so a case has to change just one field to show
// its effect.
class FakeShip final : public DockingComputerShip {
 public:
  bool HostilePresent() const override { return hostile; }
  bool ModuleUsable() const override { return usable; }
  bool FlightAssistOn() const override { return flightAssist; }
  // Clears the flag as well as recording the call, so the logic reads flight assist as off from
  // then on.
  void SwitchFlightAssistOff() override {
    flightAssist = false;
    events.push_back("assist off");
  }
  oVector4 Position() const override { return position; }
  float Throttle() const override { return throttle; }
  float ForwardReverseThrust() const override { return thrust; }
  bool FlightAssistFinalPressed() const override { return assistPressed; }
  void PassHeadlook() override { ++looks; }
  uint8_t PadIndex() const override { return pad; }
  void HandOver(const GameObjectHandle& s) override {
    events.push_back("hand over");
    station = s;
  }
  void TakeBack() override { events.push_back("take back"); }

  bool hostile = false;
  bool usable = true;
  bool flightAssist = true;
  oVector4 position = oVector4(0.0f, 0.0f, 100.0f);  // in front of the approach point
  float throttle = 0.0f;
  float thrust = 0.0f;
  bool assistPressed = false;
  uint8_t pad = 3;
  int looks = 0;
  GameObjectHandle station;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// Gives each test a fresh station and helpers that aim a logic at it and count the updates until
// it engages.
class DockingComputerLogicTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    station_ = Create(Prototype("Station", {}));
  }
  void TearDown() override {
    // The handle is dropped before the world that owns the station goes down.
    station_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  // Aimed at the station, approach along +z from the origin.
  DockingComputerLogic Aimed() {
    DockingComputerLogic logic;
    // The direction is given with length 2, but it reads back with length 1 in the last test, so
    // callers need not normalise it.
    logic.SetTarget(station_, oVector4::Zero(), oVector4(0.0f, 0.0f, 2.0f));
    return logic;
  }
  // Steps of dt until engaged; the number taken (at most limit).
  static int StepsToEngage(DockingComputerLogic& logic, FakeShip& ship, float dt, int limit = 20) {
    for (int i = 1; i <= limit; ++i) {
      logic.Update(ship, dt);
      if (logic.IsEngaged()) return i;
    }
    // -1 is the "never" result, which the cases use as their expected step count.
    return -1;
  }
  GameObjectHandle station_;
};

TEST_F(DockingComputerLogicTest, HoldingStillBelowTheThrottleLimitEngagesOnceMoreThanTwoSecondsHavePassed) {
  struct Case {
    const char* what;
    float throttle;
    int steps;  // of 0.5 s; -1 never
  };
  const Case cases[] = {{"throttle 0.03", 0.03f, 5}, {"throttle 0.04", 0.04f, -1}, {"throttle 0", 0.0f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShip ship;
    ship.throttle = c.throttle;
    DockingComputerLogic logic = Aimed();
    // At exactly 2.0 s it still waits (status 4); the next update engages.
    EXPECT_EQ(StepsToEngage(logic, ship, 0.5f, 8), c.steps);
    if (c.steps < 0) {
      EXPECT_EQ(logic.Status(), 4);
      // Above the throttle limit the timer stays at 0, so time spent moving too fast does not
      // count towards the 2 s.
      EXPECT_EQ(logic.Timer(), 0.0f);
      continue;
    }
    EXPECT_EQ(logic.Status(), 1);
    EXPECT_EQ(ship.events, Events({"hand over"}));
    EXPECT_EQ(ship.station, station_);
    // One headlook pass over all five updates: the waiting does not pass it on at every step.
    EXPECT_EQ(ship.looks, 1);
  }
}

TEST_F(DockingComputerLogicTest, EachHindranceGivesItsStatus) {
  struct Case {
    const char* what;
    void (*edit)(FakeShip&);
    int32_t status;
  };
  const Case cases[] = {
      {"no module", [](FakeShip& s) { s.usable = false; }, 0},
      {"flight assist off", [](FakeShip& s) { s.flightAssist = false; }, 5},
      {"a hostile about", [](FakeShip& s) { s.hostile = true; }, 2},
      {"behind the approach point", [](FakeShip& s) { s.position = oVector4(0.0f, 0.0f, -10.0f); }, 3},
      {"beside it: not above 0 along the approach", [](FakeShip& s) { s.position = oVector4(10.0f, 0.0f, 0.0f); }, 3},
      {"too fast", [](FakeShip& s) { s.throttle = 0.5f; }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShip ship;
    c.edit(ship);
    DockingComputerLogic logic = Aimed();
    // Five seconds, twice what an unhindered ship needs, so a failure to engage is due to the edit
    // and not to lack of time.
    for (int i = 0; i < 10; ++i) logic.Update(ship, 0.5f);
    EXPECT_FALSE(logic.IsEngaged());
    EXPECT_EQ(logic.Status(), c.status);
  }
  FakeShip ship;
  // A logic without a target reports the same status 0 as a ship without a usable module.
  DockingComputerLogic none;  // no target
  none.Update(ship, 0.5f);
  EXPECT_EQ(none.Status(), 0);
}

TEST_F(DockingComputerLogicTest, WhileEngagedThrustBeyondTheLimitOrALostModuleGivesControlBack) {
  struct Case {
    const char* what;
    void (*edit)(FakeShip&);
    // Giving back control and losing the target are separate results: only the missing pad also
    // clears the target, while the other causes leave the logic still aimed.
    bool takesBack;
    bool forgetsTarget;
  };
  const Case cases[] = {
      {"thrust 0.04 keeps it", [](FakeShip& s) { s.thrust = 0.04f; }, false, false},
      {"thrust 0.05", [](FakeShip& s) { s.thrust = 0.05f; }, true, false},
      {"reverse thrust 0.05", [](FakeShip& s) { s.thrust = -0.05f; }, true, false},
      {"the module removed", [](FakeShip& s) { s.usable = false; }, true, false},
      {"a hostile appears", [](FakeShip& s) { s.hostile = true; }, true, false},
      {"flight assist switched off", [](FakeShip& s) { s.assistPressed = true; }, true, false},
      {"no pad assigned", [](FakeShip& s) { s.pad = DockingComputerLogic::kNoPad; }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShip ship;
    DockingComputerLogic logic = Aimed();
    ASSERT_EQ(StepsToEngage(logic, ship, 0.5f), 5);
    // Drops the "hand over" from engaging, so the list shows only what the edit causes.
    ship.events.clear();
    c.edit(ship);
    // One short update is enough; unlike engaging, giving control back has no hold time. The
    // thrust limit lies between 0.04 and 0.05 and applies in both directions.
    logic.Update(ship, 0.1f);
    EXPECT_EQ(logic.IsEngaged(), !c.takesBack);
    EXPECT_EQ(logic.Target().IsSet(), !c.forgetsTarget);
    // Looks at the last event only, so other actions may come before the take back.
    const bool tookBack = !ship.events.empty() && ship.events.back() == "take back";
    EXPECT_EQ(tookBack, c.takesBack);
  }
}

TEST_F(DockingComputerLogicTest, TheVariantShowsSixAndTheApproachFollowsAFrameShift) {
  FakeShip ship;
  DockingComputerLogic logic = Aimed();
  // With variant 1 the engaged status is 6 instead of 1; the steps needed to engage stay at five.
  logic.SetVariant(1);
  ASSERT_EQ(StepsToEngage(logic, ship, 0.5f), 5);
  EXPECT_EQ(logic.Status(), 6);
  // The target is forgotten here, whereas most of the disturbances in the previous test keep it.
  logic.Disengage(ship, true);  // the interface's Disengage clears the flag
  EXPECT_FALSE(logic.Target().IsSet());

  DockingComputerLogic moved = Aimed();
  oMatrix44 shift = oMatrix44::Identity();
  shift.RotateY(oVector4::Splat(1.5707964f));
  // The approach point starts at the origin, so turning leaves it there and the translation alone
  // takes it to x = 100. The direction is turned a quarter from +z, which empties its z lane, and
  // the translation must not reach it or its length would no longer be 1.
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  moved.Rebase(shift);
  EXPECT_NEAR(moved.ApproachPoint().Lane(0), 100.0f, 1e-4f);      // the point moves
  EXPECT_NEAR(Length3f(moved.ApproachDirection()), 1.0f, 1e-5f);  // the direction only turns
  EXPECT_NEAR(moved.ApproachDirection().Lane(2), 0.0f, 1e-5f);
  DockingComputerLogic zero;
  // A zero direction cannot be normalised, so the logic falls back to +z, which gives lane 2 the
  // value 1.
  zero.SetTarget(station_, oVector4::Zero(), oVector4::Zero());
  EXPECT_EQ(zero.ApproachDirection().Lane(2), 1.0f);
}

}  // namespace docking_computer_logic_test
