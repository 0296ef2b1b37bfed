// The pilot input drivers over a recording variable sink and the input
// manager's named controls: the axis hold after a release, the ten-frame
// smoothing from a reset, the stick angles and magnitudes through the
// seven-frame filter, the four-way stick at rest and on reset, and names
// neither side knows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "game/cockpit/pilot_input_drivers.h"

namespace pilot_input_drivers_test {

// Every name but "missing" is a float variable; the last value set is kept.
class Sink final : public MotionGraphVariableWriter {
 public:
  MotionGraphVariableHandle Find(const char* name) const override {
    if (name == nullptr || std::string(name) == "missing") return {};
    auto it = indices_.find(name);
    if (it == indices_.end()) it = indices_.emplace(name, static_cast<uint32_t>(indices_.size())).first;
    MotionGraphVariableHandle h;
    h.type = 1;
    h.index = it->second;
    h.globalIndex = it->second;
    return h;
  }
  MotionGraphVariableHandle Find(const oStringA& name) const override { return Find(name.Text()); }
  void SetBool(const MotionGraphVariableHandle&, bool) override {}
  void SetFloat(const MotionGraphVariableHandle& handle, float value) override {
    if (!handle.IsValid()) return;
    for (const auto& [name, index] : indices_) {
      if (index == handle.index) values[name] = value;
    }
  }
  void FireEvent(const MotionGraphVariableHandle&) override {}
  void SetInt(const MotionGraphVariableHandle&, int32_t) override {}
  void SetState(const MotionGraphVariableHandle&, const MotionGraphStateData*) override {}

  std::map<std::string, float> values;

 private:
  mutable std::map<std::string, uint32_t> indices_;
};

class Input final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void Set(const char* name, float value) { table.Peek(name)->value = value; }
  InputControlTable table;
  ControlGroupTable groups;
};

TEST(AxisDriver, KeepsAReleasedPositiveInputForOneSecondWhileTheVariableFollowsAtOnce) {
  Sink sink;
  Input input;
  AxisDriver driver(&sink, &input, {"Throttle", "ThrottleAxis"});
  input.Set("ThrottleAxis", 1.0f);
  EXPECT_EQ(driver.Update(0.25f, false), 1.0f);
  input.Set("ThrottleAxis", 0.0f);
  // Released: four quarter-second updates still give 1.0 (1.0 s does not
  // exceed the hold), the fifth gives the input.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver.Update(0.25f, false), 1.0f);
    EXPECT_EQ(sink.values["Throttle"], 0.0f);
  }
  EXPECT_EQ(driver.Update(0.25f, false), 0.0f);
  // A new press and release starts a fresh hold.
  input.Set("ThrottleAxis", 0.5f);
  EXPECT_EQ(driver.Update(0.25f, false), 0.5f);
  input.Set("ThrottleAxis", 0.0f);
  EXPECT_EQ(driver.Update(0.5f, false), 0.5f);
  EXPECT_EQ(driver.Update(0.5f, false), 0.5f);
  EXPECT_EQ(driver.Update(0.5f, false), 0.0f);
}

TEST(AxisDriver, NegativeReleasesAndResetsAreNotHeld) {
  Sink sink;
  Input input;
  AxisDriver driver(&sink, &input, {"Throttle", "ThrottleAxis"});
  input.Set("ThrottleAxis", -1.0f);
  EXPECT_EQ(driver.Update(0.1f, false), -1.0f);
  input.Set("ThrottleAxis", 0.0f);
  EXPECT_EQ(driver.Update(0.1f, false), 0.0f);
  input.Set("ThrottleAxis", 1.0f);
  EXPECT_EQ(driver.Update(0.1f, false), 1.0f);
  // Reset reads the input as 0 and does not start a hold.
  EXPECT_EQ(driver.Update(0.1f, true), 0.0f);
  EXPECT_EQ(sink.values["Throttle"], 0.0f);
}

TEST(SmoothedAxisDriver, AJumpAfterAResetWalksDownTheTenWeights) {
  Sink sink;
  Input input;
  SmoothedAxisDriver driver(&sink, &input, {"Stick", "PitchAxis"});
  input.Set("PitchAxis", 1.0f);
  EXPECT_EQ(driver.Update(true), 1.0f);
  input.Set("PitchAxis", -1.0f);
  const float expected[] = {0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 0.1f, 0.075f, 0.05f, 0.025f, 0.0f};
  for (float e : expected) {
    SCOPED_TRACE(e);
    const float got = driver.Update(false);
    EXPECT_NEAR(got, e, 1e-6f);
    EXPECT_EQ(sink.values["Stick"], got);
  }
}

TEST(SmoothedAxisDriver, InputsBeyondTheRangeAreClampedAndTheHistoryStartsAtZero) {
  Sink sink;
  Input input;
  SmoothedAxisDriver driver(&sink, &input, {"Stick", "PitchAxis"});
  input.Set("PitchAxis", 3.0f);
  // No reset: nine zero samples behind the clamped 1.
  EXPECT_NEAR(driver.Update(false), 0.2f, 1e-6f);
  input.Set("PitchAxis", -3.0f);
  EXPECT_EQ(driver.Update(true), 0.0f);
}

TEST(StickDriver, AnglesRunFromInputOnesDirectionTowardsInputTwos) {
  struct Case {
    float in1, in2;
    float angle;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.25f}, {-1.0f, 0.0f, 0.5f}, {0.0f, -1.0f, 0.75f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in1 << ", " << c.in2);
    Sink sink;
    Input input;
    StickDriver driver(&sink, &input, {"StickX", "StickY", "Magnitude", "Angle"});
    input.Set("StickX", c.in1);
    input.Set("StickY", c.in2);
    driver.Update();
    EXPECT_NEAR(sink.values["Angle"], c.angle, 1e-6f);
    const float deflected = c.in1 != 0.0f || c.in2 != 0.0f ? 0.3f : 0.0f;
    EXPECT_NEAR(sink.values["Magnitude"], deflected, 1e-6f);
    for (int i = 0; i < 6; ++i) driver.Update();
    EXPECT_NEAR(sink.values["Magnitude"], deflected != 0.0f ? 1.0f : 0.0f, 1e-6f);
    EXPECT_NEAR(sink.values["Angle"], c.angle, 1e-6f);
  }
}

TEST(StickDriver, TheMagnitudeIsCutToOne) {
  Sink sink;
  Input input;
  StickDriver driver(&sink, &input, {"StickX", "StickY", "Magnitude", "Angle"});
  input.Set("StickX", 1.0f);
  input.Set("StickY", 1.0f);
  for (int i = 0; i < 7; ++i) driver.Update();
  EXPECT_EQ(sink.values["Magnitude"], 1.0f);
  EXPECT_NEAR(sink.values["Angle"], 0.125f, 1e-6f);
}

TEST(FourWayStickDriver, OpposedInputsCancelAndADeflectionIsUnitLengthBeforeTheFilter) {
  Sink sink;
  Input input;
  FourWayStickDriver driver(&sink, &input, {"Left", "Right", "Up", "Down", "Magnitude", "Angle"});
  for (const char* name : {"Left", "Right", "Up", "Down"}) input.Set(name, 0.7f);
  EXPECT_EQ(driver.Update(false), 0.0f);
  EXPECT_EQ(sink.values["Magnitude"], 0.0f);
  EXPECT_EQ(sink.values["Angle"], 0.0f);
  // Half a press right: x = 0.5 becomes 1 before the filter.
  input.Set("Left", 0.0f);
  input.Set("Right", 0.5f);
  input.Set("Up", 0.0f);
  input.Set("Down", 0.0f);
  EXPECT_NEAR(driver.Update(false), 0.3f, 1e-6f);
  EXPECT_NEAR(sink.values["Angle"], 0.25f, 1e-6f);
  for (int i = 0; i < 6; ++i) driver.Update(false);
  EXPECT_NEAR(sink.values["Magnitude"], 1.0f, 1e-6f);
  // Pushing left (B - A negative) lands past half a turn.
  input.Set("Right", 0.0f);
  input.Set("Left", 1.0f);
  for (int i = 0; i < 7; ++i) driver.Update(false);
  EXPECT_NEAR(sink.values["Angle"], 0.75f, 1e-6f);
}

TEST(FourWayStickDriver, AResetWritesZerosWhileTheFilterStillTakesTheSample) {
  Sink sink;
  Input input;
  FourWayStickDriver driver(&sink, &input, {"Left", "Right", "Up", "Down", "Magnitude", "Angle"});
  input.Set("Left", 0.0f);
  input.Set("Right", 0.0f);
  input.Set("Down", 0.0f);
  input.Set("Up", 1.0f);
  EXPECT_EQ(driver.Update(true), 0.0f);
  EXPECT_EQ(sink.values["Magnitude"], 0.0f);
  EXPECT_EQ(sink.values["Angle"], 0.0f);
  // The reset frame's sample is in the filter: two samples of 0.3 each.
  EXPECT_NEAR(driver.Update(false), 0.6f, 1e-6f);
}

TEST(PilotInputDrivers, UnknownVariablesAndAMissingInputManagerDoNoHarm) {
  Sink sink;
  Input input;
  AxisDriver noVariable(&sink, &input, {"missing", "ThrottleAxis"});
  input.Set("ThrottleAxis", 1.0f);
  EXPECT_EQ(noVariable.Update(0.1f, false), 1.0f);
  EXPECT_TRUE(sink.values.empty());

  StickDriver noInputs(&sink, nullptr, {"StickX", "StickY", "Magnitude", "Angle"});
  noInputs.Update();
  EXPECT_EQ(sink.values["Magnitude"], 0.0f);
  EXPECT_EQ(sink.values["Angle"], 0.0f);

  SmoothedAxisDriver noSink(nullptr, &input, {"Stick", "ThrottleAxis"});
  EXPECT_NEAR(noSink.Update(false), 0.2f, 1e-6f);
}

}  // namespace pilot_input_drivers_test
