// The pre-flight checklist over a bare control block and a table of
// bindings: the hold that ticks a range check, the approach and the reset,
// the armed throttle, the flags, the uids and states of the movie's list,
// unbound checks, the binding texts and the control help.
#include "game/flowdialogs/preflight_checklist.h"

#include <gtest/gtest.h>

#include "galaxy/systems/ship_control.h"
#include "tests/game/flowdialogs/preflight_fakes.h"

namespace preflight_checklist_test {
namespace {

using preflight_test::Bindings;
using preflight_test::Input;

class Block final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
  void Set(int demand, float value) { controls[demand] = oVector4(value, 0.0f, 0.0f, 0.0f); }
};

// uids of the checklist: category 0, its ten checks 1-10, throttle 11 with
// 12 and 13, landing 14/15, hardpoints 16/17, targeting 18 with 19 and 20,
// interface 21/22.
constexpr uint32_t kPitchUp = 1;
constexpr uint32_t kThrottleMin = 13;
constexpr uint32_t kLandingGear = 15;

const PreFlightChecklistItem* Item(const PreFlightFrame& frame, uint32_t uid) {
  for (const auto& item : frame.items) {
    if (item.uid == uid) return &item;
  }
  return nullptr;
}

class Checklist : public ::testing::Test {
 protected:
  void SetUp() override { bindings.BindAll(); }
  Block block;
  Bindings bindings;
  Input input;
};

TEST_F(Checklist, TheListRunsCategoriesAndChecksInOrderWithOneRunningUid) {
  PreFlightChecklist list(block, &bindings, &input, {});
  const PreFlightFrame frame = list.Update(0.1f, true);
  ASSERT_TRUE(frame.sendChecklist);
  ASSERT_EQ(frame.items.size(), 23u);
  struct Expect {
    uint32_t uid;
    const char* label;
    int32_t type;
  };
  const Expect expected[] = {
      {0, "$PreflightCheck_Category_ManoeuvreThrusters;", 0}, {1, "$PreFlightCheck_Entry_PitchUp;", 1},
      {10, "$PreFlightCheck_Entry_ThrustDown;", 1},           {11, "$PreflightCheck_Category_ThrottleRange;", 0},
      {12, "$PreFlightCheck_Entry_ThrottleMax;", 1},          {13, "$PreFlightCheck_Entry_ThrottleMin;", 1},
      {14, "$PreflightCheck_Category_LandingServos;", 0},     {16, "$PreflightCheck_Category_HardpointServos;", 0},
      {18, "$PreflightCheck_Category_TargetingWeapons;", 0},  {20, "$PreFlightCheck_Entry_PrimaryFire;", 1},
      {21, "$PreflightCheck_Category_InterfaceControl;", 0},  {22, "$PreFlightCheck_Entry_UIFocus;", 1}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.uid);
    const PreFlightChecklistItem& item = frame.items[e.uid];
    EXPECT_EQ(item.uid, e.uid);
    EXPECT_STREQ(item.label.Text(), e.label);
    EXPECT_EQ(item.type, e.type);
    // Waiting checks show 0, open categories 0.
    EXPECT_EQ(item.state, 0);
  }
  EXPECT_STREQ(frame.items[kPitchUp].bindingLabel.Text(), "$BINDING_input:#value=PitchUpButton;");
  EXPECT_FALSE(frame.allDone);
  // Nothing moved and no resend: nothing is sent.
  EXPECT_FALSE(list.Update(0.1f, false).sendChecklist);
}

TEST_F(Checklist, HoldingPitchUpForOneSecondIsNotEnoughTheNextUpdateTicksItAndHighlightsIt) {
  PreFlightChecklist list(block, &bindings, &input, {});
  list.Update(0.25f, false);
  block.Set(IShipControl::kDemandPitch, -1.0f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PreFlightFrame frame = list.Update(0.25f, false);
    ASSERT_TRUE(frame.sendChecklist);
    EXPECT_EQ(Item(frame, kPitchUp)->state, 3);  // in progress
    EXPECT_TRUE(frame.highlights.empty());
    EXPECT_TRUE(frame.anyInProgress);
    EXPECT_FALSE(frame.anyJustDone);
  }
  const PreFlightFrame done = list.Update(0.25f, false);
  EXPECT_EQ(Item(done, kPitchUp)->state, 1);
  ASSERT_EQ(done.highlights.size(), 1u);
  EXPECT_EQ(done.highlights[0], kPitchUp);
  EXPECT_TRUE(done.anyJustDone);
  // Done stays done when the stick goes back, and is not highlighted again.
  block.Set(IShipControl::kDemandPitch, 0.0f);
  const PreFlightFrame after = list.Update(0.25f, false);
  EXPECT_TRUE(after.highlights.empty());
  EXPECT_FALSE(after.anyJustDone);
}

TEST_F(Checklist, MovingTowardTheRangeShowsProgressWithoutCompletingAndLettingGoResetsIt) {
  PreFlightChecklist list(block, &bindings, &input, {});
  const auto& pitchUp = static_cast<const RangeCheck&>(*list.Categories()[0].checks[0]);
  list.Update(0.1f, false);
  for (float v : {-0.2f, -0.4f, -0.6f, -0.8f}) {
    SCOPED_TRACE(v);
    block.Set(IShipControl::kDemandPitch, v);
    const PreFlightFrame frame = list.Update(0.5f, false);
    EXPECT_EQ(pitchUp.Progress(), 0.01f);
    EXPECT_EQ(Item(frame, kPitchUp)->state, 3);
  }
  // Held short of the range: no longer approaching, the progress goes.
  PreFlightFrame frame = list.Update(0.5f, false);
  EXPECT_EQ(pitchUp.Progress(), 0.0f);
  EXPECT_EQ(Item(frame, kPitchUp)->state, 0);
  // A move inside the dead zone is not an approach.
  block.Set(IShipControl::kDemandPitch, 0.0f);
  list.Update(0.1f, false);
  block.Set(IShipControl::kDemandPitch, -0.04f);
  list.Update(0.1f, false);
  EXPECT_EQ(pitchUp.Progress(), 0.0f);
}

TEST_F(Checklist, ThrottleMinNeedsTheThrottleAboveTheLowRangeOnceFirst) {
  PreFlightChecklist list(block, &bindings, &input, {});
  const auto& throttleMin = static_cast<const ArmedRangeCheck&>(*list.Categories()[1].checks[1]);
  // At 0 from the start: inside the range, but never armed.
  for (int i = 0; i < 10; ++i) list.Update(0.5f, false);
  EXPECT_FALSE(throttleMin.Armed());
  EXPECT_EQ(throttleMin.State(), kPreFlightWaiting);
  block.Set(IShipControl::kDemandForward, 0.5f);
  list.Update(0.5f, false);
  EXPECT_TRUE(throttleMin.Armed());
  block.Set(IShipControl::kDemandForward, 0.0f);
  PreFlightFrame frame;
  for (int i = 0; i < 3 && frame.highlights.empty(); ++i) frame = list.Update(0.5f, false);
  ASSERT_EQ(frame.highlights.size(), 1u);
  EXPECT_EQ(frame.highlights[0], kThrottleMin);
}

TEST_F(Checklist, AFlagCompletesAtOnceAndEveryCategoryDoneEndsTheList) {
  PreFlightChecklist list(block, &bindings, &input, {});
  block.landingGearDown = true;
  PreFlightFrame frame = list.Update(0.1f, false);
  EXPECT_EQ(Item(frame, kLandingGear)->state, 1);
  EXPECT_EQ(Item(frame, kLandingGear - 1)->state, 1);  // its category
  ASSERT_EQ(frame.highlights.size(), 1u);
  EXPECT_EQ(frame.highlights[0], kLandingGear);
  EXPECT_FALSE(frame.allDone);

  block.hardpointsDeployed = true;
  block.targetRequests[0] = true;
  block.firePrimary = true;
  block.uiFocusHeld = true;
  for (int demand : {IShipControl::kDemandPitch, IShipControl::kDemandRoll, IShipControl::kDemandYaw,
                     IShipControl::kDemandRight, IShipControl::kDemandUp}) {
    for (float v : {-1.0f, 1.0f}) {
      block.Set(demand, v);
      for (int i = 0; i < 3; ++i) list.Update(0.5f, false);
    }
  }
  block.Set(IShipControl::kDemandForward, 1.0f);
  for (int i = 0; i < 3; ++i) list.Update(0.5f, false);
  block.Set(IShipControl::kDemandForward, 0.0f);
  for (int i = 0; i < 2; ++i) frame = list.Update(0.5f, false);
  EXPECT_FALSE(frame.allDone);
  frame = list.Update(0.5f, false);
  EXPECT_TRUE(frame.allDone);
  for (const auto& category : list.Categories()) EXPECT_TRUE(category.done) << category.token.Text();
}

TEST_F(Checklist, UnboundChecksShowNoBindingAndHoldNoCategoryOpen) {
  bindings.buttons.clear();
  // Listed but without a combination: unbound, and the axis table is not
  // asked for that name.
  bindings.buttons["LandingGearToggle"] = false;
  bindings.axes["LandingGearToggle"] = 7;
  // An axis binding with an input binds the check through its first name.
  bindings.axes["PitchAxis"] = 0x101;
  bindings.axes["RollAxis"] = 0;
  PreFlightChecklist list(block, &bindings, &input, {});
  const PreFlightFrame frame = list.Update(0.1f, true);
  EXPECT_STREQ(Item(frame, kPitchUp)->bindingLabel.Text(), "$BINDING_input:#value=PitchAxis;");
  EXPECT_EQ(Item(frame, kPitchUp)->state, 0);
  const PreFlightChecklistItem* rollRight = Item(frame, 3);
  EXPECT_STREQ(rollRight->bindingLabel.Text(), "$PreflightCheck_NoBinding;");
  EXPECT_EQ(rollRight->state, 2);
  EXPECT_STREQ(Item(frame, kLandingGear)->bindingLabel.Text(), "$PreflightCheck_NoBinding;");
  // Every category but the thrusters (held open by the pitch checks) is done.
  for (size_t c = 0; c < list.Categories().size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(list.Categories()[c].done, c != 0);
  }

  PreFlightChecklist none(block, nullptr, &input, {});
  EXPECT_TRUE(none.Update(0.1f, false).allDone);
}

TEST(PreFlightUiStateTest, MapsEveryCheckState) {
  EXPECT_EQ(PreFlightUiState(kPreFlightWaiting), 0);
  EXPECT_EQ(PreFlightUiState(kPreFlightInProgress), 3);
  EXPECT_EQ(PreFlightUiState(kPreFlightDone), 1);
  EXPECT_EQ(PreFlightUiState(kPreFlightNoBinding), 2);
}

TEST_F(Checklist, TheControlHelpShowsAControlInTheUpdateItChanges) {
  const std::vector<ControlDescription> controls = {
      {"PointerXDelta", nullptr, 1, "$Help_Mouse;"},
      {"Boost", "BoostButton", 0, "$Help_Boost;"},
      {"Odd", nullptr, 5, "$Help_Odd;"},
  };
  PreFlightChecklist list(block, &bindings, &input, controls);
  InputControl* mouse = input.table.Peek("PointerXDelta");
  InputControl* boost = input.table.Peek("BoostButton");
  InputControl* odd = input.table.Peek("Odd");
  ASSERT_TRUE(mouse != nullptr && boost != nullptr && odd != nullptr);
  // The first update only takes the values.
  mouse->value = 0.5f;
  EXPECT_TRUE(list.Update(0.1f, false).controlInfo.empty());
  // A move of 0.05 is not a change; 0.2 is.
  mouse->value = 0.55f;
  odd->value = 1.0f;
  EXPECT_TRUE(list.Update(0.1f, false).controlInfo.empty());
  mouse->value = 0.7f;
  PreFlightFrame frame = list.Update(0.1f, false);
  ASSERT_EQ(frame.controlInfo.size(), 1u);
  EXPECT_STREQ(frame.controlInfo[0].inputName.Text(), "$PreFlightCheck_MouseMovement;");
  EXPECT_STREQ(frame.controlInfo[0].inputSemantic.Text(), "$PreFlightCheck_MouseControl;");
  EXPECT_STREQ(frame.controlInfo[0].description.Text(), "$Help_Mouse;");
  // Shown once: the next update counts the time.
  EXPECT_TRUE(list.Update(0.1f, false).controlInfo.empty());
  EXPECT_NEAR(list.Controls()[0].sinceChange, 0.1f, 1e-6f);

  boost->down = 1;
  frame = list.Update(0.1f, false);
  ASSERT_EQ(frame.controlInfo.size(), 1u);
  EXPECT_STREQ(frame.controlInfo[0].inputName.Text(), "$BINDING_input:#value=Boost;");
  EXPECT_STREQ(frame.controlInfo[0].inputSemantic.Text(), "$Boost;");
  EXPECT_EQ(list.Controls()[2].sinceChange, -1.0f);  // kind 5 is never updated
}

}  // namespace
}  // namespace preflight_checklist_test
