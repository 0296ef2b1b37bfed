// The flight control nodes on the node bench: the mouse stick, the
// throttle and yaw into roll.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/control_scheme_settings.h"
#include "tests/engine/input/node_bench.h"

namespace {

NodeRecord Mouse(float fullDeflection) {
  NodeRecord record("MouseControl");
  record.Name(8, "MouseX").Name(12, "Relative").Name(16, "Reset").Name(20, "MouseXMode").Name(24, "MouseXDecay");
  record.Name(28, "Stick").Name(32, "ShowStick").Name(36, "MouseActive").Name(40, "Pitch").Name(44, "Roll");
  record.Name(48, "Yaw").Name(52, "RelativeOut").F32(56, fullDeflection).U32(60, 1);
  return record;
}

NodeRecord Throttle(float holdAtZero, float takeOver = 0.1f, float deadZone = 0.0f) {
  NodeRecord record("ThrottleControl");
  record.Name(8, "Throttle").Name(12, "Push").Name(16, "Axis").Name(20, "AxisEnable").Name(24, "FullRange");
  record.Name(28, "Reverse").Name(32, "Increment").Name(36, "Direct").Name(40, "Zero").Name(44, "SpeedMatch");
  record.Name(48, "NoReverse").F32(52, holdAtZero).F32(56, takeOver).F32(60, deadZone);
  return record;
}

NodeRecord YawIntoRoll(float threshold, float lowRoll = 0.5f) {
  NodeRecord record("YawIntoRollControl");
  record.Name(8, "YawIn").Name(12, "RollIn").Name(16, "Landing").Name(20, "Swap").Name(24, "RollLimit");
  // Yaw fades in over [0.5, 1.5] s, roll over [0, 1] s.
  record.F32(32, threshold).F32(36, 0.5f).F32(40, 1.5f).F32(44, 1.0f).F32(48, 0.0f).F32(52, lowRoll);
  return record;
}

}  // namespace

class FlightNodes : public NodeBench {
 protected:
  void SetUp() override {
    NodeBench::SetUp();
    bindings_.floatsByKind = {{SchemeKind::kMouseDecayRate, 4.0f},
                              {SchemeKind::kMouseRelativeRate, 0.5f},
                              {SchemeKind::kMouseSensitivity, 1.0f},
                              {SchemeKind::kMouseDeadzone, 0.05f},
                              {SchemeKind::kMouseResponseExponent, 1.0f}};
    bindings_.boolsByKind = {{SchemeKind::kMouseRelativeAllowed, true}};
    bindings_.texts["MouseXMode"] = "Bindings_MouseYaw";
  }
};

TEST_F(FlightNodes, MouseStickDeadZoneResponseAndModes) {
  Add(Mouse(100.0f));
  // 52.5 units of 100: the stick at 0.525, past the 0.05 dead zone: 0.5.
  Frame(0.1f, [&] { Control("MouseX").value = 52.5f; });
  EXPECT_NEAR(Control("Stick").value, 0.525f, 1e-6);
  EXPECT_NEAR(Control("Yaw").value, 0.5f, 1e-6);
  EXPECT_EQ(Control("MouseActive").down, 1);
  EXPECT_EQ(Control("ShowStick").down, 0);

  struct Case {
    const char* mode;
    const char* output;
    float sign;
  };
  const Case cases[] = {{"Bindings_MouseRoll", "Roll", -1.0f},
                        {"Bindings_MousePitch", "Pitch", 1.0f},
                        {"Bindings_MousePitchInverted", "Pitch", -1.0f}};
  bindings_.floatsByKind[SchemeKind::kMouseResponseExponent] = 2.0f;
  for (const Case& c : cases) {
    bindings_.texts["MouseXMode"] = c.mode;
    Frame(0.1f);
    EXPECT_NEAR(Control(c.output).value, c.sign * 0.25f, 1e-6) << c.mode;
    EXPECT_EQ(Control("Yaw").value, 0.0f) << c.mode;
  }
  // No mode: the stick centres and nothing is active.
  bindings_.texts["MouseXMode"] = "";
  bindings_.boolsByKind[SchemeKind::kMouseShowStick] = true;
  Frame(0.1f);
  EXPECT_EQ(Control("Stick").value, 0.0f);
  EXPECT_EQ(Control("MouseActive").down, 0);
  EXPECT_EQ(Control("ShowStick").down, 1);
  // A dead zone of 1 or more leaves no deflection (no division by zero).
  bindings_.texts["MouseXMode"] = "Bindings_MouseYaw";
  bindings_.floatsByKind[SchemeKind::kMouseDeadzone] = 1.0f;
  Frame(0.1f, [&] { Control("MouseX").value = 80.0f; });
  EXPECT_EQ(Control("Yaw").value, 0.0f);
  EXPECT_TRUE(std::isfinite(Control("Yaw").value));
}

TEST_F(FlightNodes, MouseDecayRelativeModeAndControlState) {
  bindings_.bools["MouseXDecay"] = true;
  bindings_.floatsByKind[SchemeKind::kMouseDecayRate] = 2.0f;
  Add(Mouse(100.0f));
  Frame(0.1f, [&] { Control("MouseX").value = 80.0f; });
  EXPECT_NEAR(Control("Stick").value, 0.8f, 1e-6);
  // Rate 2: half every 0.5 s without movement.
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_NEAR(Control("Stick").value, 0.4f, 1e-5);
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_NEAR(Control("Stick").value, 0.2f, 1e-5);

  // Entering relative mode centres the stick; the relative rate (inverted:
  // the definition and the option allow it) moves it.
  bindings_.boolsByKind[SchemeKind::kMouseRelativeInvertAllowed] = true;
  Frame(0.1f, [&] { Control("Relative").down = 1; });
  EXPECT_EQ(Control("Stick").value, 0.0f);
  EXPECT_EQ(Control("MouseActive").down, 1);
  Frame(0.1f, [&] {
    Control("Relative").down = 1;
    Control("MouseX").value = 40.0f;
  });
  EXPECT_NEAR(Control("RelativeOut").value, -0.2f, 1e-6);
  EXPECT_EQ(Control("Yaw").value, 0.0f);

  // Control state 3 blocks the stick; leaving it centres it.
  bindings_.bools["MouseXDecay"] = false;
  Frame(0.1f, [&] { Control("MouseX").value = 50.0f; });
  host_.controlled = true;
  host_.controlState = 3;
  Frame(0.1f, [&] { Control("MouseX").value = 50.0f; });
  EXPECT_EQ(Control("Yaw").value, 0.0f);
  EXPECT_EQ(Control("MouseActive").down, 0);
  host_.controlState = 1;
  Frame(0.1f, [&] { Control("MouseX").value = 30.0f; });
  EXPECT_EQ(Control("Stick").value, 0.0f);
  Frame(0.1f, [&] { Control("MouseX").value = 30.0f; });
  EXPECT_NEAR(Control("Stick").value, 0.3f, 1e-6);
}

TEST_F(FlightNodes, ThrottleHoldsAtZeroAfterACrossing) {
  Add(Throttle(-1.0f));
  auto increment = [&](float a) { Frame(0.1f, [&] { Control("Increment").value = a; }); };
  increment(0.2f);
  EXPECT_NEAR(Control("Throttle").value, 0.2f, 1e-6);
  increment(-0.15f);
  increment(-0.15f);  // through zero: stops there
  EXPECT_EQ(Control("Throttle").value, 0.0f);
  increment(-0.15f);  // held while the input keeps moving
  EXPECT_EQ(Control("Throttle").value, 0.0f);
  Frame(0.1f);  // released
  increment(-0.15f);
  EXPECT_NEAR(Control("Throttle").value, -0.15f, 1e-6);

  // With a hold time, the hold also ends when the time has passed.
  Remove(nodes_.back());
  Add(Throttle(0.25f));
  increment(0.1f);
  for (float expected : {0.0f, 0.0f, 0.0f, 0.0f, -0.1f}) {
    increment(-0.1f);
    EXPECT_NEAR(Control("Throttle").value, expected, 1e-6);
  }
}

TEST_F(FlightNodes, ThrottleRangesPushDirectZeroAndSpeedMatch) {
  Add(Throttle(-1.0f, 0.1f, 0.2f));
  // No reverse: never below 0; a full push: always 1.
  Frame(0.1f, [&] {
    Control("Direct").value = -0.6f;
    Control("NoReverse").down = 1;
  });
  EXPECT_EQ(Control("Throttle").value, 0.0f);
  Frame(0.1f, [&] {
    Control("Direct").value = -0.6f;
    Control("Push").value = 1.0f;
  });
  EXPECT_EQ(Control("Throttle").value, 1.0f);
  Frame(0.1f, [&] { Control("Push").value = -0.5f; });
  EXPECT_NEAR(Control("Throttle").value, -0.8f, 1e-6);
  Frame(0.1f, [&] { Control("Zero").down = 1; });
  EXPECT_EQ(Control("Throttle").value, 0.0f);

  // The axis takes over once it moves past the take-over distance; full
  // range maps -1..1 to 0..1, with the dead zone of 0.2.
  Frame(0.1f, [&] {
    Control("AxisEnable").down = 1;
    Control("FullRange").down = 1;
    Control("Axis").value = 0.2f;
  });
  EXPECT_NEAR(Control("Throttle").value, (0.6f - 0.2f) / 0.8f, 1e-6);
  // A dead zone of 1 gives 0, not a division by zero.
  Remove(nodes_.back());
  Add(Throttle(-1.0f, 0.1f, 1.0f));
  Frame(0.1f, [&] {
    Control("AxisEnable").down = 1;
    Control("Axis").value = 0.9f;
  });
  EXPECT_EQ(Control("Throttle").value, 0.0f);

  // Speed match: 0 while down, the speed ratio on release.
  host_.controlled = true;
  host_.speedsKnown = true;
  host_.forwardSpeed = 30.0f;
  host_.maximumSpeed = 120.0f;
  Frame(0.1f, [&] { Control("Direct").value = 0.7f; });
  Frame(0.1f, [&] { Control("SpeedMatch").down = 1; });
  EXPECT_EQ(Control("Throttle").value, 0.0f);
  Frame(0.1f);
  EXPECT_NEAR(Control("Throttle").value, 0.25f, 1e-6);
}

TEST_F(FlightNodes, YawIntoRollInTimeModeFadesYawInAndRollOut) {
  bindings_.textsByKind[SchemeKind::kYawToRollMode] = "Bindings_YawIntoRollTime";
  Add(YawIntoRoll(0.1f), &Group(1));
  // The timer restarts on the frame the direction changes; 0.25 s a frame.
  const float expected[][2] = {{0.0f, 0.0f},  {0.0f, -0.25f}, {0.0f, -0.5f}, {0.25f, -0.75f},
                               {0.5f, -1.0f}, {0.75f, -1.0f}, {1.0f, -1.0f}, {1.0f, -1.0f}};
  for (const auto& step : expected) {
    Frame(0.25f, [&] { Control("YawIn").value = 1.0f; });
    EXPECT_NEAR(Control("YawIn").value, step[0], 1e-5);
    EXPECT_NEAR(Control("RollIn").value, step[1], 1e-5);
  }
  // Below the threshold nothing changes.
  Frame(0.25f, [&] { Control("YawIn").value = 0.05f; });
  EXPECT_NEAR(Control("YawIn").value, 0.05f, 1e-6);
  EXPECT_EQ(Control("RollIn").value, 0.0f);
  // Swap: yaw and roll trade places, negated.
  Frame(0.25f, [&] {
    Control("YawIn").value = 0.3f;
    Control("RollIn").value = 0.6f;
    Control("Swap").down = 1;
  });
  EXPECT_NEAR(Control("YawIn").value, -0.6f, 1e-6);
  EXPECT_NEAR(Control("RollIn").value, -0.3f, 1e-6);
}

TEST_F(FlightNodes, YawIntoRollLowRollModeAndItsLimits) {
  bindings_.textsByKind[SchemeKind::kYawToRollMode] = "Bindings_YawIntoRollNone";
  bindings_.textsByKind[SchemeKind::kYawToRollModeLanding] = "Bindings_YawIntoRollLowRoll";
  Add(YawIntoRoll(0.1f, 0.5f), &Group(1));
  struct Case {
    float yaw;
    float limit;
    bool landing;
    float yawOut;
    float rollOut;
  };
  // g = 1 - 0.5 (1 - l); h = 1 - (1 - l) / 2.
  const Case cases[] = {
      {0.4f, 0.5f, false, 0.4f, 0.0f},  // mode "None": unchanged
      {0.4f, 0.5f, true, 0.0f, -0.8f},  // g = 0.75: no yaw; k = 0.4 / 0.5
      {0.9f, 0.5f, true, 0.6f, 0.0f},   // yaw (0.9 - 0.75) / 0.25; k = 0.15 / -0.25 clamped to 0
      {0.6f, 1.0f, true, 0.0f, -1.0f},  // limit 1: g = 1 and h = 1, the limit value
      {-0.6f, 1.0f, true, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Frame(0.1f, [&] {
      Control("YawIn").value = c.yaw;
      Control("RollLimit").value = c.limit;
      Control("Landing").down = c.landing ? 1 : 0;
    });
    const float yaw = Control("YawIn").value;
    const float roll = Control("RollIn").value;
    EXPECT_TRUE(std::isfinite(yaw) && std::isfinite(roll)) << c.yaw << " " << c.limit;
    EXPECT_NEAR(yaw, c.yawOut, 1e-5) << c.yaw << " " << c.limit;
    EXPECT_NEAR(roll, c.rollOut, 1e-5) << c.yaw << " " << c.limit;
  }
}
