/*
 * Drives input nodes through the NodeBench fixture and checks what they write to named controls. A
 * test builds a node from a record that fills fields at byte offsets, adds it to the bench, runs
 * frames and reads the controls back by name. Input comes from a device script, from the binding
 * and host fakes, or from a callback passed to Frame that sets controls the nodes then see in that
 * same frame. What a callback sets lasts for one frame, so a held input is set again in each one.
 * Exact comparisons and tolerances both appear, depending on whether the arithmetic rounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "node_bench.h"

namespace {

using namespace ControlCode;

// --- The framework --------------------------------------------------------------------

using NodeFramework = NodeBench;

// Literal keys pin the hash itself, and the two spellings of one name pin that case is ignored.
// The loop then ties the parts together: hashing a layout's own type name must lead the registry
// to the same factory that the module lists for it.
TEST_F(NodeFramework, TypeKeysAreTheCaseBlindHashesOfTheTypeNames) {
  EXPECT_EQ(ClassKeyOf("AbsolutePointerValue"), 0xB6D7E8E2u);
  EXPECT_EQ(ClassKeyOf("PhysicalButton"), 0xE2E078FEu);
  EXPECT_EQ(ClassKeyOf("physicalbutton"), 0xE2E078FEu);
  EXPECT_EQ(ClassKeyOf("Switch"), 0x1CC53777u);
  // The count is exact, so adding or dropping a node type in the module fails here until the
  // number is changed too.
  EXPECT_EQ(InputModule::NodeTypeCount(), 35u);
  for (uint32_t i = 0; i < InputModule::NodeTypeCount(); ++i) {
    const NodeLayout* layout = InputModule::NodeType(i)->Layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(InputNodeRegistry::FindFactory(ClassKeyOf(layout->typeName)), InputModule::NodeType(i)->Factory())
        << layout->typeName;
  }
}

// Two nodes write the same control in one frame and the value with the larger magnitude stays,
// sign included: 0.3 then -0.7 gives -0.7. On a tie the earlier writer keeps the control, which is
// why 0.5 and -0.5 are tried in both orders.
TEST_F(NodeFramework, WritersOfOneControlCombineByMagnitude) {
  struct Case {
    float first, second, result;
  };
  const Case cases[] = {{0.3f, -0.7f, -0.7f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    Activity* a = Add(NodeRecord("ConstantValue").Name(8, "Out").F32(12, c.first));
    Activity* b = Add(NodeRecord("ConstantValue").Name(8, "Out").F32(12, c.second));
    Frame();
    EXPECT_EQ(Control("Out").value, c.result);
    // Both writers go before the next case, or their constants would compete with the new pair for
    // "Out".
    Remove(a);
    Remove(b);
  }
}

// Nodes run in ascending order number, so a reader at 5 runs before the writer at 10 and sees 0,
// while a reader at 20 sees 0.4. A node that depends on another's output therefore needs the
// higher number.
TEST_F(NodeFramework, ANodeSeesOnlyWhatLowerOrderNumbersWroteThisFrame) {
  Add(NodeRecord("CopyValue", 5).Name(8, "Early").Name(12, "Mid"));
  Add(NodeRecord("ConstantValue", 10).Name(8, "Mid").F32(12, 0.4f));
  Add(NodeRecord("CopyValue", 20).Name(8, "Late").Name(12, "Mid"));
  Frame();
  EXPECT_EQ(Control("Early").value, 0.0f);
  EXPECT_EQ(Control("Late").value, 0.4f);
}

// Most of the check is about the refusal: a second instance of the single-instance type gives null
// from Add while the first exists, and removing the first frees the place again.
TEST_F(NodeFramework, PoolsGrowButTheTypesOfCapacityOneKeepOneInstance) {
  for (int i = 0; i < 21; ++i)
    ASSERT_NE(Add(NodeRecord("PhysicalValue").U32(8, 0x2000011).Name(12, "V"), nullptr, false), nullptr);
  bindings_.texts["Scheme"] = "Flight";
  Activity* first = Add(NodeRecord("ControlInputSchemeFromOptions").Name(4, "Scheme"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Add(NodeRecord("ControlInputSchemeFromOptions").Name(4, "Scheme")), nullptr);
  Remove(first);
  EXPECT_NE(Add(NodeRecord("ControlInputSchemeFromOptions").Name(4, "Scheme")), nullptr);
}

// Stopping differs from removing: the node object stays and can be started again, but its
// reference to the output control is dropped. The restart has to get the control anew, and the
// value 1.0 in the next frame shows that it does.
TEST_F(NodeFramework, StopLeavesTheListAndReleasesTheControls) {
  Activity* node = Add(NodeRecord("ConstantValue").Name(8, "Gone").F32(12, 1.0f));
  Frame();
  EXPECT_NE(controls_.Peek("Gone"), nullptr);
  node->StopAll();
  EXPECT_EQ(controls_.Peek("Gone"), nullptr);  // its last reference went
  // A frame with the node stopped shows that the pass copes with its absence from the list.
  Frame();
  node->StartAll();  // a node starts again after a stop
  Frame();
  EXPECT_EQ(Control("Gone").value, 1.0f);
}

// --- Physical nodes ---------------------------------------------------------------------

using PhysicalNodes = NodeBench;

TEST_F(PhysicalNodes, AButtonHeldAcrossFramesPressesOnce) {
  Devices("wait 5\nkey down W\n");
  Add(NodeRecord("PhysicalButton").U32(8, Make(kClassKeyboard, 0, 0, 0, 17)).Name(12, "Thrust"));
  Frame(0.01f);
  EXPECT_EQ(Control("Thrust").presses, 1);
  EXPECT_EQ(Control("Thrust").down, 1);
  EXPECT_EQ(Control("Thrust").value, 1.0f);
  EXPECT_NEAR(Control("Thrust").heldTime, 0.005f, 1e-5);
  Frame(0.01f);
  EXPECT_EQ(Control("Thrust").presses, 0);
  EXPECT_EQ(Control("Thrust").down, 1);
  EXPECT_NEAR(Control("Thrust").heldTime, 0.01f, 1e-5);
}

// Both nodes watch the same key, and the one in group 5 hides it completely from the one in group
// 2. Once the higher node is removed, the lower one reports the key as down, but the press belongs
// to an earlier frame and must not fire a second action.
TEST_F(PhysicalNodes, TheHigherGroupTakesASharedKeyAndGivesItBackWithoutAPress) {
  Devices("wait 5\nkey down G\n");
  const uint32_t g = Make(kClassKeyboard, 0, 0, 0, 34);
  Activity* low = Add(NodeRecord("PhysicalButton").U32(8, g).Name(12, "Low"), &Group(2));
  Activity* high = Add(NodeRecord("PhysicalButton").U32(8, g).Name(12, "High"), &Group(5));
  Frame(0.01f);
  EXPECT_EQ(Control("High").presses, 1);
  EXPECT_EQ(Control("Low").presses, 0);
  EXPECT_EQ(Control("Low").down, 0);
  Remove(high);
  Frame(0.01f);
  EXPECT_EQ(Control("Low").down, 1);
  EXPECT_EQ(Control("Low").presses, 0);  // still held: no new press
  (void)low;
}

// The mask is bound to no single key: from group 3 it hides the keyboard key from the button in
// group 1. The key is held through both frames, so removing the mask is enough for the button to
// show it as down.
TEST_F(PhysicalNodes, ADeviceMaskTakesAClassFromWeakerGroups) {
  Devices("wait 5\nkey down A\n");
  Add(NodeRecord("PhysicalButton").U32(8, Make(kClassKeyboard, 0, 0, 0, 30)).Name(12, "A"), &Group(1));
  Activity* mask = Add(NodeRecord("DeviceMask").U32(8, 0x2000000u), &Group(3));
  Frame(0.01f);
  EXPECT_EQ(Control("A").down, 0);
  Remove(mask);
  Frame(0.01f);
  EXPECT_EQ(Control("A").down, 1);
}

// The first frame ends at 10 ms and sees the stick at 0.6; beyond a zone of 0.2 the rest is
// stretched to full range, (0.6 - 0.2) / (1 - 0.2) = 0.5. The second ends at 20 ms and sees -0.1,
// which lies inside the zone and reads as 0.
TEST_F(PhysicalNodes, ConfigurableValuesApplyTheirBindingsDeadZone) {
  Devices("pad add stick 1 1\nwait 5\npad stick axis X 0.6\nwait 10\npad stick axis X -0.1\n");
  bindings_.axes["Yaw"] = {Make(kClassPCPad, 0, 0, 0, 48), false, 0.2f};
  // With a zone of 1 the divisor 1 - zone would be 0, so this binding checks that the result is a
  // plain 0.
  bindings_.axes["Roll"] = {Make(kClassPCPad, 0, 0, 0, 48), true, 1.0f};
  Add(NodeRecord("ConfigurablePhysicalValue").Name(8, "Yaw"));
  Add(NodeRecord("ConfigurablePhysicalValue").Name(8, "Roll"), &Group(1));
  Frame(0.01f);
  EXPECT_NEAR(Control("Yaw").value, 0.5f, 1e-5);
  EXPECT_EQ(Control("Roll").value, 0.0f);  // a dead zone of 1 leaves nothing
  Frame(0.01f);
  EXPECT_EQ(Control("Yaw").value, 0.0f);
  // A new binding: inverted, no dead zone.
  bindings_.axes["Yaw"] = {Make(kClassPCPad, 0, 0, 0, 48), true, 0.0f};
  // The node is already running, so the edited binding is announced to it. From the next frame the
  // stick's -0.1 must come out inverted as 0.1, without a restart.
  bindings_.NotifyListeners();
  Frame(0.01f);
  EXPECT_NEAR(Control("Yaw").value, 0.1f, 1e-5);
}

// A failed start still leaves a node object: Add returns it, and only IsStarted tells that it is
// not running. It must also leave no output control behind, which Peek confirms.
TEST_F(PhysicalNodes, UnknownBindingsMakeTheStartFail) {
  Activity* button = Add(NodeRecord("ConfigurablePhysicalButton").Name(8, "Nowhere"));
  EXPECT_FALSE(static_cast<InputNode*>(button)->IsStarted());
  EXPECT_EQ(controls_.Peek("Nowhere"), nullptr);
  withBindings_ = false;
  Activity* value = Add(NodeRecord("ConfigurablePhysicalValue").Name(8, "Yaw"));
  EXPECT_FALSE(static_cast<InputNode*>(value)->IsStarted());
}

// The script presses the key of the secondary combination only, so the action being down proves
// that the second one is watched. Clearing that combination while the key is still held makes the
// action go up in the next frame.
TEST_F(PhysicalNodes, ConfigurableButtonsWatchBothCombinations) {
  Devices("wait 5\nkey down B\n");
  bindings_.buttons["Fire"] = {KeyCombo::Build(Make(kClassKeyboard, 0, 0, 0, 30)),
                               KeyCombo::Build(Make(kClassKeyboard, 0, 0, 0, 48)), false};
  Add(NodeRecord("ConfigurablePhysicalButton").Name(8, "Fire"));
  Frame(0.01f);
  EXPECT_EQ(Control("Fire").down, 1);
  EXPECT_EQ(Control("Fire").presses, 1);
  bindings_.buttons["Fire"].secondary.Clear();
  bindings_.NotifyListeners();
  Frame(0.01f);
  EXPECT_EQ(Control("Fire").down, 0);
}

// The output's presses count how often the toggle turned on, not how often the key was hit. From
// off, three presses go on, off, on: two. From on, three presses go off, on, off: one. The final
// state is written back to the bindings, where it acts as the starting state of the next frame.
TEST_F(PhysicalNodes, TogglesFlipOnOddPressCounts) {
  bindings_.buttons["Gear"] = {KeyCombo::Build(0x2000022u), KeyCombo(), true};
  bindings_.toggles["Gear"] = false;
  Add(NodeRecord("ConfigurableToggle").Name(8, "GearOut").Name(12, "Gear").Name(16, "GearIn"));
  Frame(0.1f, [&] { Control("GearIn").presses = 3; });
  EXPECT_EQ(Control("GearOut").presses, 2);  // (1 + 3) / 2
  EXPECT_EQ(Control("GearOut").down, 1);
  EXPECT_TRUE(bindings_.toggles["Gear"]);
  Frame(0.1f, [&] { Control("GearIn").presses = 3; });
  EXPECT_EQ(Control("GearOut").presses, 1);  // (0 + 3) / 2
  EXPECT_EQ(Control("GearOut").down, 0);
  EXPECT_FALSE(bindings_.toggles["Gear"]);
  // Not a toggle any more: the state is cleared and the output follows.
  bindings_.toggles["Gear"] = true;
  bindings_.buttons["Gear"].toggleOn = false;
  // The stored state must be cleared by the notification itself, since it is checked before
  // another frame runs.
  bindings_.NotifyListeners();
  EXPECT_FALSE(bindings_.toggles["Gear"]);
  Frame(0.1f, [&] {
    Control("GearIn").down = 1;
    Control("GearIn").value = 1.0f;
  });
  EXPECT_EQ(Control("GearOut").down, 1);
}

// With the flag set, each axis maps 0 to the view size onto -1 to 1 and clamps: x is -50 / 200 * 2
// - 1 = -1.5, cut to -1, and y is 75 / 100 * 2 - 1 = 0.5. With the flag at 0 the cursor position
// passes through unclamped, so RawX stays -50.
TEST_F(PhysicalNodes, ThePointerIsNormalisedToTheView) {
  host_.viewWidth = 200.0f;
  host_.viewHeight = 100.0f;
  cursor_ = true;
  cursorX_ = -50;
  cursorY_ = 75;
  Add(NodeRecord("AbsolutePointerValue").U32(8, 1).Name(12, "PX").Name(16, "PY"));
  Add(NodeRecord("AbsolutePointerValue").U32(8, 0).Name(12, "RawX").Name(16, "RawY"));
  Frame();
  EXPECT_EQ(Control("PX").value, -1.0f);
  EXPECT_EQ(Control("PY").value, 0.5f);
  EXPECT_EQ(Control("RawX").value, -50.0f);
  // While this host state is set the normalised x reads 0, though the cursor has not moved; the
  // raw pair keeps reporting the position.
  host_.query = true;
  Frame();
  EXPECT_EQ(Control("PX").value, 0.0f);
  EXPECT_EQ(Control("RawY").value, 75.0f);
}

// --- Value nodes --------------------------------------------------------------------------

using ValueNodes = NodeBench;

// The constants run at 20 and the nodes under test at 30, so the copies meet a control that
// already holds 0.9. The frame lasts 0.5 s because the scaling node, with its flags set,
// multiplies by the frame time.
TEST_F(ValueNodes, CopiesInvertsAndCombines) {
  Add(NodeRecord("ConstantValue", 20).Name(8, "Copied").F32(12, 0.9f));
  // The 1 at offset 16 makes the copy replace what is there. Without it, as for "Kept", the copy
  // of 0.4 competes by magnitude and loses to 0.9.
  Add(NodeRecord("CopyValue", 30).Name(8, "Copied").Name(12, "In").U32(16, 1));
  Add(NodeRecord("ConstantValue", 20).Name(8, "Kept").F32(12, 0.9f));
  Add(NodeRecord("CopyValue", 30).Name(8, "Kept").Name(12, "In"));
  Add(NodeRecord("InvertValue", 30).Name(8, "Inverted").Name(12, "In"));
  Add(NodeRecord("ScaleValue", 30).Name(8, "Scaled").Name(12, "In").F32(16, 0.5f).F32(20, 4.0f).U32(24, 1).U32(28, 1));
  Add(NodeRecord("MultiplyValues", 30).Name(8, "Product").Name(12, "In").Name(16, "Other"));
  // The 1 at offset 24 flips the second input before the subtraction: -0.5 becomes 0.5, and 0.4 -
  // 0.5 = -0.1.
  Add(NodeRecord("TwoInputAxis", 30).Name(8, "Axis").Name(12, "In").Name(16, "Other").U32(24, 1));
  // The power is applied to the magnitude and the sign is put back: 0.5 squared is 0.25, giving
  // -0.25. Squaring the signed value would lose the direction.
  Add(NodeRecord("CurveValue", 30).Name(8, "Curved").Name(12, "Neg").U32(16, 0).F32(20, 2.0f));
  // "Sel" is down, so the control named at offset 20 is taken, with its down state as well as its
  // value.
  Add(NodeRecord("SelectValue", 30).Name(8, "Selected").Name(12, "Sel").Name(16, "In").Name(20, "Other"));
  Frame(0.5f, [&] {
    Control("In").value = 0.4f;
    Control("In").presses = 2;
    Control("Other").value = -0.5f;
    Control("Other").down = 1;
    Control("Neg").value = -0.5f;
    Control("Sel").down = 1;
  });
  EXPECT_EQ(Control("Copied").value, 0.4f);  // the overwrite replaces a stronger value
  EXPECT_EQ(Control("Copied").presses, 2);
  EXPECT_EQ(Control("Kept").value, 0.9f);
  EXPECT_EQ(Control("Inverted").value, -0.4f);
  EXPECT_EQ(Control("Inverted").down, 1);    // the input is up
  EXPECT_EQ(Control("Scaled").value, 1.0f);  // (0.4 + 0.5) * 4 * 0.5, clamped
  EXPECT_FLOAT_EQ(Control("Product").value, -0.2f);
  EXPECT_FLOAT_EQ(Control("Axis").value, -0.1f);  // 0.4 - (--0.5)
  EXPECT_FLOAT_EQ(Control("Curved").value, -0.25f);
  EXPECT_EQ(Control("Selected").value, -0.5f);
  EXPECT_EQ(Control("Selected").down, 1);
}

// The inverted button is up while its input is down, so releasing the input is what makes it go
// down and count a press. The second frame sets nothing, which is the release.
TEST_F(ValueNodes, InvertedReleasesPress) {
  Add(NodeRecord("InvertValue").Name(8, "Out").Name(12, "In"));
  Frame(0.1f, [&] { Control("In").down = 1; });
  EXPECT_EQ(Control("Out").presses, 0);
  Frame();
  EXPECT_EQ(Control("Out").presses, 1);
}

// With rescaling, a value outside the zone becomes (|in| - zone) / (1 - zone) with its sign kept:
// (0.5 - 0.25) / 0.75 = 1/3. Without it the value passes unchanged, or becomes 0 inside the zone.
TEST_F(ValueNodes, DeadZones) {
  struct Case {
    float zone;
    uint32_t rescale;
    float in;
    float out;
  };
  // The last two cases guard the formula's limits. A zone of 1 would divide 0 by 0, and a zone of
  // 1.5 would turn full deflection into (1 - 1.5) / (1 - 1.5) = 1, so both must give 0.
  const Case cases[] = {{0.25f, 1, 0.5f, 1.0f / 3.0f}, {0.25f, 1, -0.5f, -1.0f / 3.0f}, {0.25f, 0, 0.5f, 0.5f},
                        {0.25f, 0, 0.2f, 0.0f},        {1.0f, 1, 1.0f, 0.0f},           {1.5f, 1, -1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zone) + " " + std::to_string(c.in));
    Activity* node = Add(NodeRecord("DeadZone").Name(8, "Out").Name(12, "In").F32(20, c.zone).U32(24, c.rescale));
    Frame(0.1f, [&] { Control("In").value = c.in; });
    EXPECT_NEAR(Control("Out").value, c.out, 1e-6);
    Remove(node);
  }
  // Here the 1 at offset 28 takes the zone from the control named at offset 16 instead of a fixed
  // number in the record.
  Add(NodeRecord("DeadZone").Name(8, "Out").Name(12, "In").Name(16, "Zone").U32(24, 1).U32(28, 1));
  Frame(0.1f, [&] {
    Control("In").value = 0.5f;
    Control("Zone").value = 0.5f;
  });
  EXPECT_EQ(Control("Out").value, 0.0f);  // exactly at the zone: (0.5 - 0.5) / 0.5
}

// In the limiting mode the number is the time for a change of 1.0: 0.1 / 0.5 allows 0.2 a frame. A
// time of 0 must pass the input straight through instead of dividing by it. The averaging mode
// divides by the samples it holds, so it reads 1.0 from the first frame rather than climbing from
// 0.
TEST_F(ValueNodes, SmoothersLimitTheRateOrAverageAWindow) {
  Add(NodeRecord("ValueSmoother").Name(8, "Limited").Name(12, "In").U32(16, 1).F32(20, 0.5f));
  Add(NodeRecord("ValueSmoother").Name(8, "Passed").Name(12, "In").U32(16, 1).F32(20, 0.0f));
  Add(NodeRecord("ValueSmoother").Name(8, "Averaged").Name(12, "In").U32(16, 0).F32(20, 0.25f));
  const float expected[] = {0.2f, 0.4f, 0.6f};
  const float averages[] = {1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    Frame(0.1f, [&] { Control("In").value = 1.0f; });
    EXPECT_NEAR(Control("Limited").value, expected[i], 1e-5);
    EXPECT_EQ(Control("Passed").value, 1.0f);
    EXPECT_NEAR(Control("Averaged").value, averages[i], 1e-6);
  }
  Frame(0.1f, [&] { Control("In").value = 0.4f; });
  EXPECT_NEAR(Control("Averaged").value, 0.7f, 1e-5);  // the samples of the last 0.2 s: 1.0 and 0.4
}

// The frames add up to about 9 s, far inside the 1000 s window, so age removes no sample; only the
// cap of 4096 can. The zeros written last must push out all the ones: a single 1.0 left among them
// would give about 0.0002 and fail the exact comparison.
TEST_F(ValueNodes, ALongWindowKeepsOnlyItsNewestSamples) {
  Add(NodeRecord("ValueSmoother").Name(8, "Out").Name(12, "In").U32(16, 0).F32(20, 1000.0f));
  for (int i = 0; i < 5000; ++i) Frame(0.001f, [&] { Control("In").value = 1.0f; });
  for (int i = 0; i < 4096; ++i) Frame(0.001f, [&] { Control("In").value = 0.0f; });
  EXPECT_EQ(Control("Out").value, 0.0f);  // 4096 samples, every one of them 0
}

// The sum gains the input once a frame, without the frame time, and is pinned at 0 for 0.3 s after
// it crosses zero. Both nodes see the same input and differ in how that hold ends: "Timed" lets go
// after the time, "Released" waits for the input to return to 0.
TEST_F(ValueNodes, HoldAtZeroAfterCrossing) {
  Add(NodeRecord("AccumulateValueAndHoldAtZero").Name(8, "Timed").Name(12, "In").F32(24, 1.0f).F32(28, 0.3f));
  Add(NodeRecord("AccumulateValueAndHoldAtZero")
          .Name(8, "Released")
          .Name(12, "In")
          .F32(24, 1.0f)
          .F32(28, 0.3f)
          .U32(32, 1));
  // Held at 0 for the hold time after the start.
  for (int i = 0; i < 3; ++i) Frame(0.1f, [&] { Control("In").value = 0.3f; });
  EXPECT_EQ(Control("Timed").value, 0.0f);
  Frame(0.1f, [&] { Control("In").value = 0.3f; });
  EXPECT_NEAR(Control("Timed").value, 0.3f, 1e-6);
  // "Released" moves here as well although its input has not been back to 0, so the hold after the
  // start does not wait for a release.
  EXPECT_NEAR(Control("Released").value, 0.3f, 1e-6);
  Frame(0.1f, [&] { Control("In").value = -0.4f; });  // 0.3 to -0.1: crosses zero
  EXPECT_EQ(Control("Timed").value, 0.0f);
  EXPECT_EQ(Control("Released").value, 0.0f);
  Frame(0.1f, [&] { Control("In").value = -0.2f; });
  EXPECT_EQ(Control("Timed").value, 0.0f);
  EXPECT_EQ(Control("Released").value, 0.0f);
  for (int i = 0; i < 3; ++i) Frame(0.1f, [&] { Control("In").value = -0.2f; });
  EXPECT_LT(Control("Timed").value, 0.0f);     // the hold time passed
  EXPECT_EQ(Control("Released").value, 0.0f);  // held until the input returns to 0
  // Nothing sets "In" in this frame, so it reads 0 and ends the hold of "Released"; the next input
  // can then move the sum below 0.
  Frame(0.1f);
  Frame(0.1f, [&] { Control("In").value = -0.2f; });
  EXPECT_LT(Control("Released").value, 0.0f);
}

// Conditions are tried in the order of the list, and magnitude plays no part: with both pressed
// the result is 0.25, not the stronger -0.75. With none pressed the value of "Default" passes
// through.
TEST_F(ValueNodes, TheFirstPressedConditionWins) {
  Add(NodeRecord("ChangeValueConditional")
          .Name(8, "Default")
          .Name(12, "Out")
          .Conditions(16, {{"First", 0, 0.25f}, {"Second", 0, -0.75f}}));
  Frame(0.1f, [&] {
    Control("First").presses = 1;
    Control("Second").presses = 1;
  });
  EXPECT_EQ(Control("Out").value, 0.25f);
  Frame(0.1f, [&] { Control("Default").value = 0.5f; });
  EXPECT_EQ(Control("Out").value, 0.5f);
}

// The memory node runs at 10 and writes last frame's value back before the copy at 20. Once
// "Source" is 0 again, the copied 0 cannot beat the remembered 0.7 by magnitude, so 0.7 stays.
TEST_F(ValueNodes, PreviousValuesAndAccumulators) {
  Add(NodeRecord("PreviousValue", 10).Name(8, "Memory"));
  Add(NodeRecord("CopyValue", 20).Name(8, "Memory").Name(12, "Source"));
  // Each frame adds the input times 0.5: 0.5, then 1.0. In the third frame the input is still 1.0,
  // yet the result is 0, so a held reset also discards that frame's addition.
  Add(NodeRecord("AccumulateDeltas", 10).Name(8, "In").Name(12, "Acc").Name(16, "Reset").F32(20, 0.5f).F32(24, 0.0f));
  Frame(0.1f, [&] {
    Control("Source").value = 0.7f;  // once: the memory keeps it through later frames
    Control("In").value = 1.0f;
  });
  EXPECT_EQ(Control("Acc").value, 0.5f);
  Frame(0.1f, [&] { Control("In").value = 1.0f; });
  EXPECT_EQ(Control("Memory").value, 0.7f);
  EXPECT_EQ(Control("Acc").value, 1.0f);
  Frame(0.1f, [&] {
    Control("In").value = 1.0f;
    Control("Reset").down = 1;
  });
  EXPECT_EQ(Control("Acc").value, 0.0f);
}

// --- Button and press nodes -----------------------------------------------------------------

using ButtonNodes = NodeBench;

// One signed value drives two buttons, "A" above 0.5 and "B" below -0.5. The arrays are read by
// column, one frame each: 0.6 presses "A", 0.7 only holds it, 0.3 releases it, and -0.6 puts "B"
// down while "A" stays up.
TEST_F(ButtonNodes, ButtonsFromValues) {
  Add(NodeRecord("ButtonFromValue").Name(8, "A").Name(12, "B").Name(16, "In").F32(20, 0.5f));
  const float inputs[] = {0.4f, 0.6f, 0.7f, 0.3f, -0.6f};
  const int presses[] = {0, 1, 0, 0, 0};
  const int down[] = {0, 1, 1, 0, 0};
  const int bDown[] = {0, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Frame(0.1f, [&] { Control("In").value = inputs[i]; });
    EXPECT_EQ(Control("A").presses, presses[i]);
    EXPECT_EQ(Control("A").down, down[i]);
    EXPECT_EQ(Control("B").down, bDown[i]);
  }
}

TEST_F(ButtonNodes, ValuesFromButtonsRampUpAndDown) {
  Add(NodeRecord("ValueFromButton").Name(8, "Out").Name(12, "In").F32(16, 0.5f).U32(20, 1));
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    Frame(0.1f, [&] { Control("In").down = 1; });
    seen.push_back(Control("Out").value);
  }
  for (int i = 0; i < 2; ++i) {
    Frame(0.1f);
    seen.push_back(Control("Out").value);
  }
  const std::vector<float> expected = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 0.8f, 0.6f};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5) << i;
}

// The first frame gives the initial press, the second falls in the pause, and by 0.36 s and 0.48 s
// of holding the repeats add one and two more. A frame longer than the repeat interval must
// therefore report several presses at once.
TEST_F(ButtonNodes, KeyRepeatAfterAPause) {
  Add(NodeRecord("InputKeyRepeat").Name(8, "Out").Name(12, "In"));
  const int expected[] = {1, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    Frame(0.12f, [&] {
      Control("In").down = 1;
      // Held time covers one frame, so each frame supplies its own 0.12 s and the node has to add
      // them up. The previous down state is set from the second frame on, so that the input looks
      // held rather than newly pressed.
      Control("In").heldTime = 0.12f;
      if (i > 0) Control("In").prevDown = 1;
    });
    EXPECT_EQ(Control("Out").presses, expected[i]) << i;
  }
}

// Several button nodes share one set of inputs. The second frame changes only what is needed:
// "Ctrl" completes the chord, which then passes the value and down state of "In", and a lone "On"
// press leaves the switch on.
TEST_F(ButtonNodes, SwitchesChordsAndOrs) {
  Add(NodeRecord("Switch").Name(8, "Gear").Name(12, "On").Name(16, "Off"));
  Add(NodeRecord("InputChord").Name(8, "Chord").Name(12, "In").Names(16, {"Shift", "Ctrl"}));
  Add(NodeRecord("InputLogicalOr").Name(8, "Either").Name(12, "On").Name(16, "Off"));
  Add(NodeRecord("PressFromChange").Name(8, "Pulse").Name(12, "In").F32(16, 0.5f).U32(20, 1).U32(28, 1));
  Add(NodeRecord("ValueFromPressCount").Name(8, "Count").Name(12, "On"));
  Frame(0.1f, [&] {
    Control("On").presses = 2;
    Control("Off").presses = 1;
    Control("In").down = 1;
    Control("In").value = 0.9f;
    Control("In").presses = 1;
    Control("Shift").down = 1;
  });
  EXPECT_EQ(Control("Gear").value, 0.0f);   // off wins in the same frame
  EXPECT_EQ(Control("Gear").presses, 2);    // but the on presses count
  EXPECT_EQ(Control("Chord").value, 0.0f);  // Ctrl is up
  // Presses of both inputs are added, 2 + 1, not merged into one.
  EXPECT_EQ(Control("Either").presses, 3);
  EXPECT_EQ(Control("Pulse").presses, 2);  // went down and rose past the threshold
  // The press count becomes the value, while the node's own output registers a single press for
  // the frame.
  EXPECT_EQ(Control("Count").value, 2.0f);
  EXPECT_EQ(Control("Count").presses, 1);
  Frame(0.1f, [&] {
    Control("In").down = 1;
    Control("In").value = 0.9f;
    Control("Shift").down = 1;
    Control("Ctrl").down = 1;
    Control("On").presses = 1;
  });
  EXPECT_EQ(Control("Chord").value, 0.9f);
  EXPECT_EQ(Control("Chord").down, 1);
  EXPECT_EQ(Control("Gear").value, 1.0f);
}

// A chord passes its input while its listed controls are down. With an empty list nothing can be
// missing, so "Bare" passes the value too; "Chord" drops to 0 as soon as "Held" is up.
TEST_F(ButtonNodes, AChordWithNoListsIsAlwaysSatisfied) {
  Add(NodeRecord("InputChord").Name(8, "Chord").Name(12, "In").Names(16, {"Held"}));
  Add(NodeRecord("InputChord").Name(8, "Bare").Name(12, "In"));
  Frame(0.1f, [&] {
    Control("In").value = 0.5f;
    Control("Held").down = 1;
  });
  EXPECT_EQ(Control("Chord").value, 0.5f);
  EXPECT_EQ(Control("Bare").value, 0.5f);
  Frame(0.1f, [&] { Control("In").value = 0.5f; });
  EXPECT_EQ(Control("Chord").value, 0.0f);
}

// --- Scheme and option nodes ------------------------------------------------------------------

using SchemeNodes = NodeBench;

// No frame runs in this test: requests take effect when a node starts and are withdrawn when it is
// removed. The second node's stop request outranks the first one's run request, and removing it
// brings the run request back.
TEST_F(SchemeNodes, RequestsOfRunningSchemes) {
  ControlGroupEntry* flight = groupTable_.FindOrInsert("Flight");
  Add(NodeRecord("ControlInputScheme").Schemes(4, {{"Flight", 0, 1}}));
  EXPECT_TRUE(flight->WantsToRun());
  // The lower-case name must find the same group as "Flight". "Missing" was not put in the table
  // by this test, and that entry must not keep the other one from working.
  Activity* stopper = Add(NodeRecord("ControlInputScheme").Schemes(4, {{"flight", 1, 2}, {"Missing", 0, 9}}));
  EXPECT_FALSE(flight->WantsToRun());
  Remove(stopper);
  EXPECT_TRUE(flight->WantsToRun());
}

// The scheme is requested only while its conditions hold together. They are looked at again in
// each frame, so clearing just one of them is enough to withdraw the request.
TEST_F(SchemeNodes, ConditionalSchemesFollowTheirConditions) {
  ControlGroupEntry* docked = groupTable_.FindOrInsert("Docked");
  Add(NodeRecord("ControlInputSchemeConditional").U8(4, 1).U8(5, 1).Schemes(8, {{"Docked", 0, 1}}));
  EXPECT_FALSE(docked->WantsToRun());
  host_.query = true;
  host_.controlled = true;
  host_.states[0] = true;
  Frame();
  EXPECT_TRUE(docked->WantsToRun());
  host_.controlled = false;
  Frame();
  EXPECT_FALSE(docked->WantsToRun());
}

// The node turns the text of an option into a request for the group of that name. On a change it
// must drop the old request and make the new one in the same frame, so the two groups do not both
// run.
TEST_F(SchemeNodes, SchemesFromOptionsFollowTheOption) {
  ControlGroupEntry* a = groupTable_.FindOrInsert("GroupA");
  ControlGroupEntry* b = groupTable_.FindOrInsert("GroupB");
  Add(NodeRecord("ControlInputSchemeFromOptions").Name(4, "Scheme").U32(8, 3));
  EXPECT_EQ(a->RequestCount() + b->RequestCount(), 0u);  // an empty option requests nothing
  // The text changes without a call to NotifyListeners, so the node has to notice it in its own
  // frame.
  bindings_.texts["Scheme"] = "GroupA";
  Frame();
  EXPECT_TRUE(a->WantsToRun());
  bindings_.texts["Scheme"] = "GroupB";
  Frame();
  EXPECT_EQ(a->RequestCount(), 0u);  // released in the same pass
  EXPECT_TRUE(b->WantsToRun());
}

TEST_F(SchemeNodes, OptionsBecomeControls) {
  // With no text to compare, the node is down while the option is empty, and an option that was
  // not set counts as empty. With a text at offset 16, as in the next record, it is down on a
  // match.
  Add(NodeRecord("ReadStringFromOptions").Name(8, "Empty").Name(12, "Mode"));
  Add(NodeRecord("ReadStringFromOptions").Name(8, "IsTime").Name(12, "Mode").Name(16, "Time"));
  Add(NodeRecord("ReadValueFromOptions").Name(8, "Sensitivity").Name(12, "MouseSensitivity"));
  Add(NodeRecord("ReadValueFromOptions").Name(8, "Decay").Name(12, "MouseXDecay").U8(22, 1));
  // "Boost" is not among the options, so the 1 at offset 20 lets the node create it with the
  // default 2.0. The 1 at offset 22, used for "Decay" and "Flag", reads the option as a boolean
  // instead, giving 1.0 for true.
  Add(NodeRecord("ReadValueFromOptions").Name(8, "Named").Name(12, "Boost").F32(16, 2.0f).U8(20, 1));
  Add(NodeRecord("ReadValueFromOptions").Name(8, "Flag").Name(12, "Lights").F32(16, 1.0f).U8(20, 1).U8(22, 1));
  bindings_.floats["MouseSensitivity"] = 0.75f;
  bindings_.bools["MouseXDecay"] = true;
  Frame();
  EXPECT_EQ(Control("Empty").down, 1);
  EXPECT_EQ(Control("IsTime").down, 0);
  EXPECT_EQ(Control("Sensitivity").value, 0.75f);
  EXPECT_EQ(Control("Sensitivity").down, 1);
  EXPECT_EQ(Control("Decay").value, 1.0f);
  EXPECT_EQ(Control("Named").value, 2.0f);  // made with its default
  EXPECT_EQ(Control("Flag").down, 1);
  EXPECT_NE(params_->GetOrInsertFloat("Boost", 9.0f), nullptr);
  // The default of 9.0 is deliberately different: getting 2.0 back proves that the node had
  // already stored the entry, since a fresh insertion would return 9.0.
  EXPECT_EQ(*params_->GetOrInsertFloat("Boost", 9.0f), 2.0f);
  bindings_.texts["Mode"] = "Time";
  Frame();
  EXPECT_EQ(Control("Empty").down, 0);
  EXPECT_EQ(Control("IsTime").down, 1);
}

}  // namespace
