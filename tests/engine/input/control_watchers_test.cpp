#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/input/keyboard_device.h"
#include "input_test_support.h"

namespace {

using namespace ControlCode;

uint32_t AxisCode(uint32_t index, uint32_t threshold = 0) { return Make(kClassPCPad, 0, 0, threshold, index); }

using Watchers = ScriptedInput;

TEST_F(Watchers, AnAxisWithANegativeThresholdHoldsOnlyAtOrBelowIt) {
  Start("pad add stick 1 1\nwait 5\npad stick axis X -0.95\nwait 10\npad stick axis X -1\nwait 10\npad stick axis X 0\n");
  ControlSet left;
  left.AddControl(KeyCombo::Build(AxisCode(48, 8)));  // selector 8: -1.0
  Frames(1);
  EXPECT_FALSE(left.Held());
  Frames(1);
  EXPECT_TRUE(left.Held());
  EXPECT_EQ(left.PressesThisFrame(), 1u);
  Frames(1);
  EXPECT_FALSE(left.Held());
}

TEST_F(Watchers, APressAndReleaseBetweenTwoEventsOfOneFrameCountsOnce) {
  Start("wait 2\nkey down A\nwait 2\nkey up A\nwait 2\nkey down B\n");
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  Frames(1);
  EXPECT_EQ(a.PressesThisFrame(), 1u);
  EXPECT_FALSE(a.Held());
  EXPECT_NEAR(a.FrameTime(), 0.002f, 1e-5);
}

TEST_F(Watchers, ALongerHeldCombinationHidesTheShorterOne) {
  Start("wait 5\nkey down LCONTROL\nkey down A\nwait 10\nkey up LCONTROL\nwait 10\nkey up A\n");
  ControlSet plain, withControl;
  plain.AddControl(KeyCombo::Build(Key(30)));
  withControl.AddControl(KeyCombo::Build(Key(29), Key(30)));
  Frames(1);
  EXPECT_TRUE(withControl.Held());
  EXPECT_EQ(withControl.PressesThisFrame(), 1u);
  EXPECT_FALSE(plain.Held());
  EXPECT_EQ(plain.PressesThisFrame(), 0u);
  Frames(1);  // Control released while A stays down
  EXPECT_FALSE(withControl.Held());
  EXPECT_TRUE(plain.Held());
  EXPECT_EQ(plain.PressesThisFrame(), 1u);
}

TEST_F(Watchers, AKeyHeldWhileFocusReturnsCountsNoPress) {
  Start("wait 5\nfocus off\nwait 5\nkey down G\nwait 25\nfocus on\nwait 15\nkey up G\nwait 10\nkey down G\n");
  ControlSet g;
  g.AddControl(KeyCombo::Build(Key(34)));
  Frames(3);
  EXPECT_FALSE(g.Held());
  Frames(1);  // focus back: G is held, but it was down while unfocused
  EXPECT_TRUE(g.Held());
  EXPECT_EQ(g.PressesThisFrame(), 0u);
  Frames(3);
  EXPECT_TRUE(g.Held());
  EXPECT_EQ(g.TotalPresses(), 1u);  // the press after focus returned
}

TEST_F(Watchers, ASetPressedAtActivationCountsNoPressButIsHeld) {
  Start("key down A\nwait 10\nkey down S\n");
  Frames(1);
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  EXPECT_TRUE(a.Held());
  Frames(1);
  EXPECT_EQ(a.TotalPresses(), 0u);
  a.SetEnabled(false);
  EXPECT_FALSE(a.IsActive());
  EXPECT_FALSE(a.Held());
}

TEST_F(Watchers, APhysicalControlFollowsItsStrongestCode) {
  Start("pad add stick 1 1\nwait 5\npad stick axis X 0.3\npad stick axis Y -0.6\n");
  PhysicalControl control;
  control.AddCode(AxisCode(48, 5));  // threshold bits are dropped
  control.AddCode(AxisCode(49));
  control.AddCode(AxisCode(48));     // already held
  EXPECT_EQ(control.Codes().count, 2u);
  Frames(1);
  EXPECT_FLOAT_EQ(control.Value(), -0.6f);
  control.SetEnabled(false);
  EXPECT_EQ(control.Value(), 0.0f);
  EXPECT_FALSE(control.IsLinked());
}

TEST_F(Watchers, TheManagerGoingDetachesItsWatchers) {
  Start("key down A\n");
  ControlSet set;
  set.AddControl(KeyCombo::Build(Key(30)));
  PhysicalControl control;
  control.AddCode(Key(30));
  Frames(1);
  EXPECT_EQ(control.Value(), 1.0f);
  InputDeviceManager::Destroy();
  EXPECT_EQ(set.RecordCount(), 0u);
  EXPECT_FALSE(set.IsActive());
  EXPECT_EQ(control.Codes().count, 0u);
  EXPECT_EQ(control.Value(), 0.0f);
}

TEST_F(Watchers, TextEntryKeepsTheLast31CodesAndTheCapacity) {
  Start("wait 5\ntext abcdefghijklmnopqrstuvwxyz0123456789\n");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t buffer[4];
  entry->BeginTextEntry(u"sixsix", buffer, 4);
  EXPECT_EQ(std::u16string(buffer), u"six");
  bool accepted = true;
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  char16_t line[64];
  entry->BeginTextEntry(u"", line, 64);
  Frames(1);
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  EXPECT_EQ(std::u16string(line), u"fghijklmnopqrstuvwxyz0123456789");  // 36 typed, the last 31 kept
}

TEST_F(Watchers, TextEntryEditsAndEnds) {
  Start("wait 5\ntext ab\nkey down BACK\ntext c\nkey down RETURN\ntext zz\n");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t line[16];
  entry->BeginTextEntry(u"x", line, 16);
  Frames(1);
  bool accepted = false;
  EXPECT_TRUE(entry->PollTextEntry(&accepted));
  EXPECT_TRUE(accepted);
  EXPECT_EQ(std::u16string(line), u"xac");
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  entry->BeginTextEntry(u"", line, 16);
  entry->EndTextEntry();
  EXPECT_TRUE(entry->PollTextEntry(&accepted));
  EXPECT_FALSE(accepted);
}

}  // namespace

namespace {

struct Drawer final : TextEntryDrawer {
  void FilledBox(float x, float y, float w, float h) override { calls.push_back("box " + Rect(x, y, w, h)); }
  void Frame(float x, float y, float w, float h) override { calls.push_back("frame " + Rect(x, y, w, h)); }
  void Text(float x, float y, const char* text) override { calls.push_back("text " + Rect(x, y, 0, 0) + text); }
  void Measure(const char* text, float* width, float* height) override {
    *width = 8.0f * static_cast<float>(std::strlen(text));
    *height = 10.0f;
  }
  static std::string Rect(float x, float y, float w, float h) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + "," +
           std::to_string(static_cast<int>(w)) + "," + std::to_string(static_cast<int>(h)) + " ";
  }
  std::vector<std::string> calls;
};

using TextEntryDrawing = ScriptedInput;

TEST_F(TextEntryDrawing, TheCurrentTextIsDrawnInAFramedBoxUntilTheEntryEnds) {
  Start("");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t line[16];
  entry->BeginTextEntry(u"ab\u00e9\u4e2d", line, 16);
  Drawer drawer;
  entry->DrawTextEntry(20, 30, &drawer);
  entry->DrawTextEntry(20, 30, nullptr);
  EXPECT_EQ(drawer.calls, (std::vector<std::string>{"box 16,26,40,18 ", "frame 16,26,40,18 ", "text 20,30,0,0 ab\xe9?"}));
  entry->EndTextEntry();
  drawer.calls.clear();
  entry->DrawTextEntry(20, 30, &drawer);
  EXPECT_TRUE(drawer.calls.empty());
  EXPECT_EQ(TextEntryDevice::kClassCode, 0x18000000u);
}

}  // namespace
