// The drop rules: the drop band, speed and angle; the target drop, the
// warning before an emergency stop and its window, interdiction, module
// failure, fuel and the given exit; the exit timer's strict 0.75 s.
#include "game/travel/supercruise/supercruise_drop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/interfaces/ship_messages.h"

namespace {

using namespace supercruise;

// Keeps each message as one string, channel first, in the order posted: Broadcast(2, X) becomes "2
// X". One comparison of the list then checks channel, text, order and count.
struct Messages final : IShipMessages {
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::vector<std::string> posted;
};

// A drive that drops between 20 km and 100 km, below 1000 m/s, within 13°.
DropDriveValues DropDrive() { return DropDriveValues{20000.0f, 100000.0f, 1000.0f, 13.0f}; }

// The arguments run distance then speed, while DropMeasurement takes the speed first; both are
// floats, so a swap would compile unnoticed. The angle is given in degrees and stored in radians.
DropMeasurement At(float distance, float speed, float angleDegrees) {
  return DropMeasurement{true, speed, distance, angleDegrees * kDegreesToRadians};
}

TEST(SupercruiseDropTest, TheBandSpeedAndAngleAreStrictLimits) {
  // Each row with a target, past the first, breaks a single limit and keeps the other two, so a
  // failure points at one rule. A value equal to its limit already fails, as 20000 m and 1000 m/s
  // do.
  const struct {
    const char* name;
    DropMeasurement m;
    bool range, slow, aligned;
  } cases[] = {
      {"12 degrees off: aligned", At(50000.0f, 500.0f, 12.0f), true, true, true},
      {"13 degrees off: not aligned", At(50000.0f, 500.0f, 13.0f), true, true, false},
      {"at the band's near edge", At(20000.0f, 500.0f, 0.0f), false, true, true},
      {"at the band's far edge", At(100000.0f, 500.0f, 0.0f), false, true, true},
      {"12 km from the target: too near", At(12000.0f, 500.0f, 0.0f), false, true, true},
      {"at the top drop speed", At(50000.0f, 1000.0f, 0.0f), true, false, true},
      {"no target: own speed, no angle", DropMeasurement{false, 10.0f, 0.0f, 0.0f}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DropConditions d = MeasureDrop(DropDrive(), c.m);
    EXPECT_EQ(d.inDropRange, c.range);
    EXPECT_EQ(d.slowEnough, c.slow);
    EXPECT_EQ(d.aligned, c.aligned);
    EXPECT_FLOAT_EQ(d.maxDropAngle, 13.0f * 0.017453292f);
  }
  // Without a target the angle is the largest finite float, which a strict comparison puts outside
  // any finite limit.
  const DropConditions none = MeasureDrop(DropDrive(), DropMeasurement{false, 10.0f, 5.0f, 0.0f});
  EXPECT_EQ(none.angleToTarget, 3.4028235e38f);
}

TEST(SupercruiseDropTest, ADriveWithBadDropValuesNeverDropsAtATarget) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bad value out of four must switch off all three conditions, not just its own. The infinite
  // far edge shows why comparing alone is not enough: 50000 lies below infinity and would pass as
  // in range.
  for (const DropDriveValues drive :
       {DropDriveValues{nan, 100000.0f, 1000.0f, 13.0f}, DropDriveValues{20000.0f, INFINITY, 1000.0f, 13.0f},
        DropDriveValues{20000.0f, 100000.0f, nan, 13.0f}, DropDriveValues{20000.0f, 100000.0f, 1000.0f, nan}}) {
    const DropConditions d = MeasureDrop(drive, At(50000.0f, 500.0f, 1.0f));
    EXPECT_FALSE(d.inDropRange || d.slowEnough || d.aligned);
  }
}

TEST(SupercruiseDropTest, ARequestDropsAtTheTargetWarnsWhenTooFastAndOtherwiseDropsOut) {
  const DropConditions atTarget = MeasureDrop(DropDrive(), At(50000.0f, 500.0f, 2.0f));
  const DropConditions tooFast = MeasureDrop(DropDrive(), At(50000.0f, 5000.0f, 2.0f));
  const DropConditions offTarget = MeasureDrop(DropDrive(), At(500000.0f, 500.0f, 2.0f));
  DropFrame request;
  request.dt = 0.1f;
  request.pilotRequest = true;
  request.confirmWindow = 3.0f;
  // Too fast still means in range and aligned, only with 5000 m/s against a limit of 1000, and it
  // earns a warning on channel 2. Off target means 500 km against a far edge of 100 km, and gives
  // a plain drop with a message on channel 0.
  const struct {
    const char* name;
    DropConditions conditions;
    DropAction action;
    std::vector<std::string> posted;
  } cases[] = {
      {"at the target", atTarget, DropAction::kTargetDrop, {}},
      {"too fast: a warning first", tooFast, DropAction::kNone, {"2 $CruiseEmergencyStopFastWarning;"}},
      {"slow but off the target", offTarget, DropAction::kDrop, {"0 $CruiseDropOut;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each row: the warning is remembered in the state, and a leftover one would
    // turn the next request into its confirmation.
    DropState state;
    Messages messages;
    EXPECT_EQ(DecideDrop(state, c.conditions, request, &messages), c.action);
    EXPECT_EQ(messages.posted, c.posted);
  }
  // A target drop asked for goes to the target whatever the conditions, once.
  DropState state;
  state.targetDropRequested = true;
  EXPECT_EQ(DecideDrop(state, tooFast, DropFrame{}, nullptr), DropAction::kTargetDrop);
  EXPECT_FALSE(state.targetDropRequested);
  EXPECT_EQ(DecideDrop(state, tooFast, DropFrame{}, nullptr), DropAction::kNone);
}

TEST(SupercruiseDropTest, TheSecondRequestInsideTheWindowIsTheEmergencyStop) {
  const DropConditions tooFast = MeasureDrop(DropDrive(), At(50000.0f, 5000.0f, 2.0f));
  DropFrame frame;
  frame.dt = 0.1f;
  frame.confirmWindow = 3.0f;
  const struct {
    float wait;  // seconds between the two requests
    DropAction second;
  } cases[] = {{2.9f, DropAction::kEmergencyDrop}, {3.05f, DropAction::kNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    DropState state;
    Messages messages;
    frame.pilotRequest = true;
    ASSERT_EQ(DecideDrop(state, tooFast, frame, &messages), DropAction::kNone);
    frame.pilotRequest = false;
    // The wait counts the frame of the second request too: 2.9 s at 0.1 s is 29 steps, so 28 idle
    // frames go by and the request comes on the 29th.
    const int frames = static_cast<int>(std::lround(c.wait / frame.dt)) - 1;
    for (int i = 0; i < frames; ++i) ASSERT_EQ(DecideDrop(state, tooFast, frame, &messages), DropAction::kNone);
    frame.pilotRequest = true;
    EXPECT_EQ(DecideDrop(state, tooFast, frame, &messages), c.second);
    // In time, the second request posts nothing and the first warning stays the sole message. Too
    // late, it is treated as a new first request.
    EXPECT_EQ(messages.posted.size(), c.second == DropAction::kNone ? 2u : 1u) << "a late request warns again";
  }
}

TEST(SupercruiseDropTest, InterdictionFailuresFuelAndTheGivenExit) {
  const DropConditions atTarget = MeasureDrop(DropDrive(), At(50000.0f, 500.0f, 2.0f));
  DropFrame interdicted;
  interdicted.pilotRequest = true;
  interdicted.interdictionActive = true;
  DropState state;
  Messages messages;
  // The same conditions give a target drop when the pilot asks outside an interdiction, so the
  // refusal comes from the interdiction alone.
  EXPECT_EQ(DecideDrop(state, atTarget, interdicted, &messages), DropAction::kNone) << "the request is ignored";
  EXPECT_TRUE(messages.posted.empty());

  // A failed module: the message every frame, and an emergency drop (at the
  // given exit when there is one).
  DropFrame failed;
  failed.driveFailed = true;
  EXPECT_EQ(DecideDrop(state, atTarget, failed, &messages), DropAction::kEmergencyDrop);
  EXPECT_EQ(DecideDrop(state, atTarget, failed, &messages), DropAction::kEmergencyDrop);
  EXPECT_EQ(messages.posted, (std::vector<std::string>{"2 $CruiseModeModuleFailed;", "2 $CruiseModeModuleFailed;"}));
  state.exitLocationGiven = true;
  EXPECT_EQ(DecideDrop(state, atTarget, DropFrame{}, nullptr), DropAction::kExitAtGiven);

  // The filled states go by position, so reordering DropState's bool fields would change these
  // rows without an error. The second value is false when the fuel is out; the fourth is the given
  // exit, which turns the same drop into an exit there.
  const struct {
    const char* name;
    DropState state;
    DropAction action;
  } cases[] = {
      {"nothing to do", DropState{}, DropAction::kNone},
      {"out of fuel", DropState{0.0f, false, false, false, false, false}, DropAction::kDrop},
      {"a drop asked for", DropState{0.0f, true, false, false, true, false}, DropAction::kDrop},
      {"a drop asked for, exit given", DropState{0.0f, true, false, true, true, false}, DropAction::kExitAtGiven},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropState s = c.state;
    EXPECT_EQ(DecideDrop(s, atTarget, DropFrame{}, nullptr), c.action);
  }
}

TEST(SupercruiseDropTest, TheExitWaitsStrictlyMoreThanThreeQuartersOfASecond) {
  float timer = 0.0f;
  // 0.75 has an exact float form, so this tests the strict comparison itself; the next call brings
  // the sum to 0.7501 and passes.
  EXPECT_FALSE(AdvanceExit(&timer, 0.75f)) << "0.75 s exactly is not yet";
  EXPECT_TRUE(AdvanceExit(&timer, 0.0001f));
  // Progress is the timer over 0.75 s: 0.375 gives 0.5, and 2.0 is held at 1. A ship that is not
  // exiting reads 0 even with 5 s on its timer, and so does a timer that is not a number.
  const struct {
    bool exiting;
    float timer, progress;
  } cases[] = {{false, 5.0f, 0.0f}, {true, 0.0f, 0.0f}, {true, 0.375f, 0.5f}, {true, 2.0f, 1.0f}, {true, NAN, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timer);
    EXPECT_FLOAT_EQ(ExitProgress(c.exiting, c.timer), c.progress);
  }
}

}  // namespace
