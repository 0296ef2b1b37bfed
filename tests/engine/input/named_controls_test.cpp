/*
 * Exercises the named-control table, the arbitration between bindings, the run and stop requests
 * of control groups, and the overlay state texts. Handles to one control name share a record that
 * lasts until the last handle is reset. Bindings registered with an arbiter are told through their
 * listener whether a stronger binding or a device capture blocks them. Group requests count for as
 * long as their references live. The tests share only constants and helper types, so each builds
 * its own table, arbiter or group.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/binding_arbiter.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/overlay_state_text.h"

namespace {

TEST(ControlTable, NamesIgnoreCaseAndTheLastReleaseForgets) {
  InputControlTable table;
  InputControlRef throttle = table.GetControl("Throttle");
  InputControlRef same = table.GetControl("throttle");
  EXPECT_EQ(throttle.Record(), same.Record());
  EXPECT_EQ(table.Count(), 1u);
  // A null name and an empty one share a record. Both temporary handles live until the comparison
  // is done, so neither record can be freed before it.
  EXPECT_EQ(table.GetControl(nullptr).Record(), table.GetControl("").Record());
  throttle->WriteValue(0.5f);
  throttle->down = 1;
  // BeginFrame moves the current state into the prev fields and clears it: value 0.5 and down 1
  // become prevValue 0.5 and prevDown 1. A value meant for a frame must therefore be written after
  // its BeginFrame.
  table.BeginFrame();
  EXPECT_EQ(same->value, 0.0f);
  EXPECT_EQ(same->down, 0);
  EXPECT_EQ(same->prevValue, 0.5f);
  EXPECT_EQ(same->prevDown, 1);
  table.BeginFrame();  // a frame without writers
  EXPECT_EQ(same->prevValue, 0.0f);
  throttle.Reset();
  same.Reset();
  EXPECT_EQ(table.Peek("THROTTLE"), nullptr);
  InputControlRef again = table.GetControl("Throttle");
  EXPECT_EQ(again->prevValue, 0.0f);  // a new control
}

TEST(ControlTable, HandlesOutlivingTheTableStillFree) {
  InputControlRef kept;
  {
    InputControlTable table;
    kept = table.GetControl("Fire");
  }
  // The destroyed table has cleared the owner in the record that is still held, so the Reset below
  // has no table to report to.
  EXPECT_EQ(kept->owner, nullptr);
  kept.Reset();
}

// Keeps each answer of the arbiter, the last being the current state. A listener that was never
// called counts as not blocked.
struct Listener final : BindingListener {
  void SetBlocked(bool blocked) override { calls.push_back(blocked); }
  bool Blocked() const { return !calls.empty() && calls.back(); }
  std::vector<bool> calls;
};
struct Capture final : CaptureKey {
  explicit Capture(uint32_t c) : deviceClass(c) {}
  uint32_t DeviceClass() const override { return deviceClass; }
  uint32_t deviceClass;
};

// The second argument of Make is the device number, where 0 stands for any device of the class.
const uint32_t kA = ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, 30);
const uint32_t kControl = ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, 29);
const uint32_t kMouse1 = ControlCode::Make(ControlCode::kClassMouse, 0, 0, 0, 0);

// A listener is blocked when its weight is strictly below the highest weight of its combination,
// so a tie blocks neither side: of 3, 5 and 5 only the 3 is blocked.
TEST(Arbitration, TheStrongerBindingOfACombinationWins) {
  BindingArbiter arbiter;
  Listener strong, weak, equal, lone;
  const KeyCombo a = KeyCombo::Build(kA);
  arbiter.Register(a, &lone, 0);
  EXPECT_FALSE(lone.Blocked());  // W = 0 and 0 < 0 is false
  arbiter.Unregister(a, &lone);
  arbiter.Register(a, &weak, 3);
  EXPECT_FALSE(weak.Blocked());  // alone: its own weight
  arbiter.Register(a, &strong, 5);
  EXPECT_TRUE(weak.Blocked());
  EXPECT_FALSE(strong.Blocked());
  arbiter.Register(a, &equal, 5);
  EXPECT_FALSE(equal.Blocked());
  EXPECT_FALSE(strong.Blocked());
  arbiter.Unregister(a, &strong);
  EXPECT_TRUE(weak.Blocked());  // equal still holds 5
  // With both 5s gone the highest weight falls back to 3, and weak must be told without
  // registering again.
  arbiter.Unregister(a, &equal);
  EXPECT_FALSE(weak.Blocked());
  arbiter.Unregister(a, &weak);
  EXPECT_EQ(arbiter.EntryCount(), 0u);
}

TEST(Arbitration, CapturesBlockEveryWeakerBindingOfTheirClass) {
  BindingArbiter arbiter;
  Listener keys, mixed, mouse;
  arbiter.Register(KeyCombo::Build(kA), &keys, 4);
  arbiter.Register(KeyCombo::Build(kControl, kMouse1), &mixed, 4);
  arbiter.Register(KeyCombo::Build(kMouse1), &mouse, 4);
  Capture keyboard(0x2000000u);
  // One code of the captured class is enough: mixed also uses a mouse button and is still blocked,
  // as 4 is below 10.
  arbiter.CaptureDeviceClass(&keyboard, 10);
  EXPECT_TRUE(keys.Blocked());
  EXPECT_TRUE(mixed.Blocked());
  EXPECT_FALSE(mouse.Blocked());
  Listener late;
  arbiter.Register(KeyCombo::Build(kA), &late, 12);
  EXPECT_FALSE(late.Blocked());
  // late must leave before the release is checked: its weight 12 on the same key would keep keys
  // blocked without any capture.
  arbiter.Unregister(KeyCombo::Build(kA), &late);
  arbiter.ReleaseDeviceClass(&keyboard);
  EXPECT_FALSE(keys.Blocked());
  EXPECT_FALSE(mixed.Blocked());
}

TEST(Arbitration, ACodeForAnyDeviceMatchesTheSameControlOnOneDevice) {
  BindingArbiter arbiter;
  Listener specific, any;
  const uint32_t onPad2 = ControlCode::Make(ControlCode::kClassPCPad, 2, 0, 0, 3);
  const uint32_t onAnyPad = ControlCode::Make(ControlCode::kClassPCPad, 0, 0, 0, 3);
  arbiter.Register(KeyCombo::Build(onPad2), &specific, 2);
  arbiter.Register(KeyCombo::Build(onAnyPad), &any, 1);
  EXPECT_EQ(arbiter.EntryCount(), 1u);  // stored in the entry of the first
  EXPECT_TRUE(any.Blocked());
  EXPECT_TRUE(BindingArbiter::CodesMatch(onPad2, onAnyPad));
  EXPECT_FALSE(BindingArbiter::CodesMatch(onPad2, ControlCode::Make(ControlCode::kClassPCPad, 1, 0, 0, 3)));
  // Codes that match must also hash alike, or the lookup for the any-device combination would miss
  // the entry made for device 2.
  EXPECT_EQ(BindingArbiter::Hash(KeyCombo::Build(onPad2)), BindingArbiter::Hash(KeyCombo::Build(onAnyPad)));
}

// An index is twice the priority, plus 1 for a stop, and the highest live one decides. Priority 3
// gives 6 and 7, so the stop wins; a run at priority 4 gives 8 and beats both.
TEST(GroupRequests, TheHighestRequestIndexDecides) {
  ControlGroupEntry group(oStringA("Flight"));
  EXPECT_FALSE(group.WantsToRun());  // nobody asks
  ControlGroupRequestRef run3 = group.Request(3, true);
  ControlGroupRequestRef stop3 = group.Request(3, false);
  EXPECT_EQ(run3.Get()->Index(), 6u);
  EXPECT_EQ(stop3.Get()->Index(), 7u);
  EXPECT_FALSE(group.WantsToRun());  // "do not run" wins at equal priority
  ControlGroupRequestRef run4 = group.Request(4, true);
  EXPECT_TRUE(group.WantsToRun());
  run4.Reset();
  EXPECT_FALSE(group.WantsToRun());
  stop3.Reset();
  EXPECT_TRUE(group.WantsToRun());
  ControlGroupRequestRef zero = group.Request(0, false);
  EXPECT_EQ(zero.Get()->Index(), 1u);
  // A priority from data: the index takes 64 bits and costs one entry.
  ControlGroupRequestRef huge = group.Request(0xFFFFFFFFu, false);
  EXPECT_EQ(huge.Get()->Index(), 0x1FFFFFFFFull);
  EXPECT_FALSE(group.WantsToRun());
  // run3, zero and huge are still alive; run4 and stop3 left the count with their Reset.
  EXPECT_EQ(group.RequestCount(), 3u);
  group.Detach();
  EXPECT_EQ(huge.Get()->Entry(), nullptr);
  huge.Reset();  // a detached request goes without its group
}

TEST(OverlayTexts, StatesByNumber) {
  struct Case {
    int32_t state;
    const char* text;
  };
  const Case cases[] = {{0, "Win32/Controls/Controls (Unloaded)"}, {1, "Win32/Controls/Controls (Loading)"},
                        {2, "Win32/Controls/Controls (Loaded)"},   {3, "Win32/Controls/Controls (Unloading)"},
                        {-1, "Win32/Controls/Controls (Dead)"},    {7, "Win32/Controls/Controls (unknown state 7)"}};
  for (const Case& c : cases) EXPECT_STREQ(OverlayStateText("Win32/Controls/Controls", c.state).Text(), c.text);
  // A null overlay is printed as "(null)" and treated as unloaded.
  EXPECT_STREQ(OverlayWaitReason(nullptr).Text(), "Waiting for overlay (null) (Unloaded)");
}

}  // namespace
