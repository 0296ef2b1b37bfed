/*
 * Checks the compass in two stages: first which source of a position wins and what kind it gives,
 * with no panel involved, then which calls an update makes for that choice. The ship is a set of
 * switches over fixed positions, so a test turns on the sources it needs and leaves the rest off.
 * The compass keeps the last kind between updates, which decides whether visibility and highlight
 * are sent again, so the steps of the panel test depend on their order.
 */
#include "game/hud/target_compass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "tests/game/hud/hud_fixture.h"

namespace target_compass_test {

// The sources answer with different positions, such as z = 2 for the jump destination, 3 for the
// local one and 7 for the plain destination, so the result shows which one was taken. A position
// is written even when the answer is false; code that used it without checking the answer would
// give a wrong z.
class Ship final : public ICompassSource {
 public:
  bool DriveEngaged() const override { return engaged; }
  int32_t DriveState() const override { return state; }
  bool DriveDestinationFlag(int32_t which) const override { return which == 0 ? firstFlag : secondFlag; }
  bool JumpDestination(oVector3d* p) override {
    ++loadRequests;
    *p = oVector3d{0.0, 0.0, 2.0};
    return loaded;
  }
  bool LocalDestination(oVector3d* p) const override {
    *p = oVector3d{0.0, 0.0, 3.0};
    return local;
  }
  bool Destination(bool* arriving_, oVector3d* p) const override {
    *arriving_ = arriving;
    *p = oVector3d{0.0, 0.0, 7.0};
    return destination;
  }
  bool CockpitTargetPosition(oVector3d* p, bool* flag) const override {
    *p = oVector3d{5.0, 0.0, 0.0};
    *flag = cockpitFlag;
    return cockpit;
  }
  bool CockpitTargetObject(oVector3d* p) const override {
    *p = oVector3d{0.0, 1.0, 0.0};
    return object;
  }
  int32_t OwnLocationKind() const override { return locationKind; }
  oVector3d StarPosition() const override { return oVector3d{0.0, -9.0, 0.0}; }
  // The ship sits at the origin with its axes along the world's, so a direction seen from the ship
  // is simply the position scaled to length 1.
  void OwnFrame(oVector3d* position, oVector3d rows[3]) const override {
    *position = oVector3d{0.0, 0.0, 0.0};
    rows[0] = oVector3d{1.0, 0.0, 0.0};
    rows[1] = oVector3d{0.0, 1.0, 0.0};
    rows[2] = oVector3d{0.0, 0.0, 1.0};
  }
  bool engaged = false;
  int32_t state = 0;
  bool firstFlag = true;
  bool secondFlag = false;
  bool loaded = false;
  bool local = false;
  bool destination = false;
  bool arriving = false;
  bool cockpit = false;
  bool cockpitFlag = false;
  bool object = false;
  int32_t locationKind = 0;
  int loadRequests = 0;
};

TEST(TargetCompassChoiceTest, TheFirstSourceThatAppliesChoosesTheKind) {
  struct Case {
    const char* name;
    Ship ship;
    int32_t kind;
    double z;  // of the chosen position
    bool destinationFlag;
  };
  // Starts from a ship with its default switches and changes just the ones a case names. Ship has
  // virtual functions and so can't be filled in with a braced list of fields.
  auto make = [](auto set) {
    Ship s;
    set(s);
    return s;
  };
  // No source of Ship hands out z = 100: it is the position chosen in another location kind when
  // nothing earlier applies. That step normally gives kind 1, but after a jump destination that is
  // still loading the 2 stays. A plain destination found after the same loading step does replace
  // it, with 7.
  const Case cases[] = {
      {"jump destination loaded", make([](Ship& s) { s.engaged = true, s.state = 5, s.loaded = true; }), 2, 2.0, true},
      {"jump destination loading falls through, keeping kind 2 in another location kind",
       make([](Ship& s) { s.engaged = true, s.state = 6, s.locationKind = 1; }), 2, 100.0, true},
      {"a later step sets the kind again", make([](Ship& s) { s.engaged = true, s.state = 5, s.destination = true; }),
       7, 7.0, true},
      {"local destination", make([](Ship& s) { s.engaged = true, s.state = 3, s.local = true; }), 3, 3.0, true},
      {"cockpit target with no destination", make([](Ship& s) { s.cockpit = true; }), 5, 0.0, false},
      {"cockpit target with its flag", make([](Ship& s) { s.cockpit = true, s.cockpitFlag = true; }), 6, 0.0, false},
      {"cockpit target while arriving",
       make([](Ship& s) { s.cockpit = true, s.destination = true, s.arriving = true; }), 5, 0.0, false},
      {"a destination not arriving wins over the cockpit",
       make([](Ship& s) { s.cockpit = true, s.destination = true; }), 7, 7.0, false},
      {"the cockpit's target object", make([](Ship& s) { s.object = true; }), 1, 0.0, false},
      {"another location kind", make([](Ship& s) { s.locationKind = 2; }), 1, 100.0, false},
      {"the system's star", make([](Ship&) {}), 1, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // JumpDestination isn't const, and the cases are, so each case runs on a copy.
    Ship ship = c.ship;
    const TargetCompass::Choice choice = TargetCompass::FindCompassTarget(ship);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.position.z, c.z);
    EXPECT_EQ(choice.destination, c.destinationFlag);
  }
}

class TargetCompassTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("GaugePanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.gauge, nullptr);
    // After this the first update counts as a change of kind, even to kind 1, and so the hiding
    // call is sent.
    compass.Reset();
  }
  std::vector<std::string> Step() {
    compass.Update(ship, proxies.gauge);
    return Calls(0);
  }
  Ship ship;
  TargetCompass compass;
  HudPanelProxies proxies;
};

using CallList = std::vector<std::string>;

TEST_F(TargetCompassTest, KindOneHidesTheCompassOnceAndANewKindHighlightsIt) {
  EXPECT_EQ(Step(), CallList{"GaugePanel.SetCompassVisible(false)"});
  EXPECT_EQ(Step(), CallList{});
  ship.cockpit = true;
  // The cockpit target is at x = 5, which becomes x = 1 as a direction. The flag changes the kind
  // but not the position, so the same text serves for all three updates.
  const std::string data = "GaugePanel.SetCompassData({x: 1, y: 0, z: 0}, false, false)";
  EXPECT_EQ(Step(), (CallList{"GaugePanel.SetCompassVisible(true)", "GaugePanel.HighlightCompass()", data}));
  EXPECT_EQ(Step(), CallList{data}) << "the direction goes every update";
  ship.cockpitFlag = true;  // 5 -> 6
  // The compass is already visible here; the change of kind alone sends both calls again.
  EXPECT_EQ(Step(), (CallList{"GaugePanel.SetCompassVisible(true)", "GaugePanel.HighlightCompass()", data}));
}

}  // namespace target_compass_test
