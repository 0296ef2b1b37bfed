#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/keyboard_device.h"
#include "engine/input/xinput_pad.h"
#include "input_test_support.h"
#include "src/core/window/window_system.h"

namespace {

using namespace ControlCode;

uint32_t SlotPad(uint32_t slot, uint32_t index) { return Make(kClassPCPad, slot, 0, 0, index); }
uint32_t MouseButtonCode(uint32_t index) { return Make(kClassMouse, 0, 0, 0, index); }

using DeviceManager = ScriptedInput;

TEST_F(DeviceManager, InterleavedRecordsAreAppliedInSequenceWithTheTimeBetweenThem) {
  // Keyboard, mouse, keyboard: three consecutive sequence numbers.
  Start("wait 10\nkey down A\nwait 10\nmouse down 1\nwait 10\nkey up A\n");
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  ControlSet mouse;
  mouse.AddControl(KeyCombo::Build(MouseButtonCode(0)));
  Frames(1, 0.05f);
  EXPECT_EQ(a.PressesThisFrame(), 1u);
  EXPECT_FALSE(a.Held());
  EXPECT_NEAR(a.FrameTime(), 0.02f, 1e-5);  // down from 10 to 30 ms
  EXPECT_TRUE(mouse.Held());
  EXPECT_NEAR(mouse.FrameTime(), 0.03f, 1e-5);  // from 20 ms to the end of the 50 ms frame
}

TEST_F(DeviceManager, AFrameWithoutEventsGivesHeldCombinationsTheWholeFrame) {
  Start("wait 5\nkey down A\n");
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  Frames(1);
  EXPECT_NEAR(a.FrameTime(), 0.005f, 1e-5);   // the rest after its event
  EXPECT_EQ(manager_->Update(0.01f), 0.01f);  // nothing happened: all of dt is rest
  Frames(1, 0.02f);
  EXPECT_NEAR(a.FrameTime(), 0.02f, 1e-6);
  EXPECT_NEAR(a.HeldTime(), 0.005f + 0.02f, 1e-5);  // Update alone adds no rest
  EXPECT_EQ(a.PressesThisFrame(), 0u);
  EXPECT_EQ(a.TotalPresses(), 1u);
}

TEST_F(DeviceManager, TheRestIsTheTimeAfterTheLastEvent) {
  Start("wait 3\nkey down A\nwait 4\nkey up A\n");
  EXPECT_NEAR(manager_->Update(0.01f), 0.003f, 1e-6);  // dt - t of the event at 7 ms
}

TEST_F(DeviceManager, AHeldKeyKeepsItsFrameTimeThroughOtherDevicesEvents) {
  Start("key down A\nwait 15\nmouse move 1 0\nwait 10\nmouse move 1 0\n");
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  Frames(2);
  Frames(1, 0.03f);  // mouse events at 15 and 25 ms; A held all along
  EXPECT_TRUE(a.Held());
  EXPECT_NEAR(a.FrameTime(), 0.03f, 1e-5);
}

TEST_F(DeviceManager, PadsTakeSlotsInOrderOfArrivalAndAFifthIsIgnored) {
  Start("pad add xb 0x045E 0x028E xinput\npad add one 1 1\npad add two 2 2\npad add three 3 3\npad add four 4 4\n");
  EXPECT_EQ(manager_->GetPadCount(), 4u);
  ASSERT_NE(manager_->GetXInputDevice(0x100000), nullptr);
  InputDevice* second = manager_->GetDevice(0x200000);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetClassCode(), 0x3000000u);
  EXPECT_EQ(second->GetVendorProduct(), 0x00010001u);
  EXPECT_EQ(manager_->GetDevice(0x220000), nullptr);  // sub-device 2 selects nothing
  EXPECT_EQ(manager_->GetDevice(0x500000), nullptr);
  EXPECT_TRUE(manager_->IsPadPresent(SlotPad(4, 0)));
  EXPECT_TRUE(manager_->IsPadPresent(SlotPad(0, 0)));
  std::vector<InputDeviceManager::DeviceEntry> list;
  manager_->ListDevices(list);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].selector, 0x110000u);
  EXPECT_EQ(list[3].selector, 0x410000u);
  EXPECT_EQ(list[4].selector, 0x600000u);
  EXPECT_EQ(list[5].selector, 0x700000u);
}

TEST_F(DeviceManager, APadArrivingLaterJoinsThroughTheDeviceChangeMessage) {
  Start("wait 5\npad add one 1 1\npad one down 3\n");
  EXPECT_EQ(manager_->GetPadCount(), 0u);
  Frames(1);
  EXPECT_EQ(manager_->GetPadCount(), 1u);
  Frames(1);
  // Events before its first acquisition are not buffered; its state is.
  EXPECT_EQ(manager_->GetValue(SlotPad(1, 2)), 1.0f);
}

TEST_F(DeviceManager, AFailingPadQueryMakesControllersPCPads) {
  Start("wmi fail\npad add xb 0x045E 0x028E xinput\n");
  ASSERT_EQ(manager_->GetPadCount(), 1u);
  EXPECT_EQ(manager_->GetXInputDevice(0x100000), nullptr);
  EXPECT_EQ(manager_->GetDevice(0x100000)->GetClassCode(), 0x3000000u);
}

TEST_F(DeviceManager, ClassCodesReadTheStrongestOfSeveralPads) {
  Start("pad add one 1 1\npad add two 2 2\nwait 5\npad one axis X 0.5\npad two axis X -0.75\npad one down 1\n");
  Frames(1);
  EXPECT_FLOAT_EQ(manager_->GetValue(SlotPad(0, 48)), -0.75f);
  EXPECT_FLOAT_EQ(manager_->GetValue(SlotPad(1, 48)), 0.5f);
  EXPECT_FLOAT_EQ(manager_->GetValue(Make(kClassAnyPad, 0, 0, 0, 48)), 0.0f);
  EXPECT_FLOAT_EQ(manager_->GetValue(SlotPad(0, 0)), 1.0f);
  // Active: pad 1 button 1, the X axes, and the sliders at rest (-1).
  uint32_t codes[16];
  float values[16];
  const uint32_t n = manager_->ListActiveControls(codes, values, 16);
  const std::vector<uint32_t> listed(codes, codes + n);
  EXPECT_EQ(listed, (std::vector<uint32_t>{0x3100000u, 0x3100030u, 0x3100036u, 0x3100037u, 0x3200030u, 0x3200036u,
                                           0x3200037u}));
  EXPECT_FLOAT_EQ(values[4], -0.75f);
  EXPECT_EQ(manager_->ListActiveControls(codes, values, 2), 2u);
}

TEST_F(DeviceManager, TheWindowFilterIsRegisteredWhileTheManagerLives) {
  const uint32_t before = WindowSystem::MessageFilterCount();
  Start("");
  EXPECT_EQ(WindowSystem::MessageFilterCount(), before + 1);
  InputDeviceManager::Destroy();
  EXPECT_EQ(WindowSystem::MessageFilterCount(), before);
  EXPECT_EQ(InputDeviceManager::Get(), nullptr);
}

}  // namespace
