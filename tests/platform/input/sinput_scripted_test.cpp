/*
 * Drives the scripted input back end with short inline scripts and checks what an application sees
 * of them: device records and states, window messages, polled pads and the call log. A test builds
 * a platform from script text, opens and acquires devices, then calls Pump to move the platform's
 * clock and run the script lines that fall due. Read and Messages afterwards drain what the pump
 * produced, so a later call returns just what is new. As time moves by the pumped amount, time
 * stamps are compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/sinput_platform.h"

namespace sinput {
namespace {

// The callback has no captures, so the list travels through the context pointer. Returning true
// asks for the next device. The order is kept, and tests rely on it: mouse, keyboard, then the
// script's pad at index 2.
std::vector<DeviceInstance> Enumerate(Platform& platform) {
  std::vector<DeviceInstance> list;
  platform.EnumDevices(
      0,
      [](const DeviceInstance& instance, void* context) {
        static_cast<std::vector<DeviceInstance>*>(context)->push_back(instance);
        return true;
      },
      &list);
  return list;
}

// Leaves Acquire to the caller, so that a test can still change the buffer size or axis ranges
// first.
std::unique_ptr<Device> Open(Platform& platform, const Guid& guid, DataFormat format, uint32_t flags) {
  std::unique_ptr<Device> device;
  EXPECT_EQ(platform.CreateDevice(guid, &device), kOk);
  EXPECT_EQ(device->SetDataFormat(format), kOk);
  EXPECT_EQ(device->SetCooperativeLevel(0, flags), kOk);
  EXPECT_EQ(device->SetBufferSize(64), kOk);
  return device;
}

// The count goes in as the capacity of the array and comes back as the number of records written,
// which bounds the returned copy. The 64 matches the buffer size Open sets.
std::vector<DeviceObjectData> Read(Device& device) {
  DeviceObjectData records[64];
  uint32_t count = 64;
  EXPECT_TRUE(Succeeded(device.GetDeviceData(records, &count)));
  return std::vector<DeviceObjectData>(records, records + count);
}

std::vector<Message> Messages(Platform& platform) {
  std::vector<Message> out;
  Message m;
  while (platform.TakeMessage(&m)) out.push_back(m);
  return out;
}

TEST(ScriptedPlatform, NoneHasNoDevicesAndAUsLayout) {
  std::string error;
  auto platform = CreatePlatform("none", "", "", &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(Enumerate(*platform).empty());
  EXPECT_EQ(platform->GetKeyboardLayout(), 0x04090409u);
  // A back end without layouts to load answers 0, not the current layout's handle.
  EXPECT_EQ(platform->LoadKeyboardLayout("00000407", 0), 0u);
  EXPECT_EQ(CreatePlatform("joystick", "", "", &error), nullptr);
  EXPECT_EQ(error, "Unknown input back end \"joystick\"");
  EXPECT_EQ(CreatePlatform("scripted", "/nonexistent/input.script", "", &error), nullptr);
  EXPECT_EQ(error, "Input script \"/nonexistent/input.script\" cannot be read");
}

TEST(ScriptedPlatform, EventsArriveTimedAndSequencedAcrossDevices) {
  // Waits add up along the script: W goes down at 20 ms, the mouse and pad lines both run at 25 ms
  // and W comes up at 30 ms, all inside the one 50 ms pump below.
  auto platform = CreateScriptedPlatform(
      "pad add stick 0x044F 0xB10A\nwait 20\nkey down W\nwait 5\nmouse move 3 0\npad stick down 2\nwait 5\nkey up W\n",
      "");
  const std::vector<DeviceInstance> devices = Enumerate(*platform);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].instance, kGuidSysMouse);
  EXPECT_EQ(devices[1].instance, kGuidSysKeyboard);
  // The low byte holds the device type; the mask drops the subtype and flags above it.
  EXPECT_EQ(devices[2].devType & 0xFFu, kDevTypeGamepad);
  // The product id fills the high 16 bits and the vendor id the low 16, so vendor 0x044F with
  // product 0xB10A gives 0xB10A044F.
  EXPECT_EQ(devices[2].product.data1, 0xB10A044Fu);
  auto keyboard = Open(*platform, kGuidSysKeyboard, DataFormat::kKeyboard, kCoopNonExclusive | kCoopForeground);
  auto mouse = Open(*platform, kGuidSysMouse, DataFormat::kMouse, kCoopNonExclusive | kCoopBackground);
  auto pad = Open(*platform, devices[2].instance, DataFormat::kJoystick, kCoopNonExclusive | kCoopForeground);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  ASSERT_EQ(mouse->Acquire(), kOk);
  ASSERT_EQ(pad->Acquire(), kOk);
  const uint32_t start = platform->GetTickCount();
  platform->Pump(0.05f);
  EXPECT_EQ(platform->GetTickCount(), start + 50);
  const auto keys = Read(*keyboard);
  const auto motion = Read(*mouse);
  const auto buttons = Read(*pad);
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(motion.size(), 1u);
  ASSERT_EQ(buttons.size(), 1u);
  // 0x11 is the scan code of W, and bit 0x80 of the data means the key went down.
  EXPECT_EQ(keys[0].offset, 0x11u);
  EXPECT_EQ(keys[0].data, 0x80u);
  EXPECT_EQ(keys[0].timeStamp, start + 20);
  EXPECT_EQ(motion[0].timeStamp, start + 25);
  EXPECT_EQ(motion[0].data, 3u);
  // The script counts buttons from 1, so its button 2 is the one after kJoyButton0.
  EXPECT_EQ(buttons[0].offset, kJoyButton0 + 1);
  EXPECT_EQ(keys[1].timeStamp, start + 30);
  // One counter orders every device's records.
  EXPECT_LT(keys[0].sequence, motion[0].sequence);
  // Both records carry the same 25 ms, so only the sequence number shows that the mouse line came
  // first.
  EXPECT_LT(motion[0].sequence, buttons[0].sequence);
  EXPECT_LT(buttons[0].sequence, keys[1].sequence);
}

TEST(ScriptedPlatform, AFullBufferDropsRecordsAndTheNextReadSaysSo) {
  auto platform = CreateScriptedPlatform("wait 1\nkey down W\nkey up W\nkey down S\n", "");
  auto keyboard = Open(*platform, kGuidSysKeyboard, DataFormat::kKeyboard, kCoopNonExclusive | kCoopBackground);
  // Replaces the 64 set by Open, so the third of three key events in the same millisecond finds
  // the buffer full.
  ASSERT_EQ(keyboard->SetBufferSize(2), kOk);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  platform->Pump(0.01f);
  DeviceObjectData records[8];
  uint32_t count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(records, &count), kBufferOverflow);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(records[0].data, 0x80u);  // the two oldest stay
  EXPECT_EQ(records[1].data, 0x00u);
  // The call above overwrote count with 2, so the capacity has to be given again.
  count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(records, &count), kOk);  // reported once
  EXPECT_EQ(count, 0u);
}

TEST(ScriptedPlatform, AxesReportInTheRangeTheApplicationSet) {
  // Script axis values are fractions of the range: X at -0.5 of -1000 to 1000 gives -500, and U at
  // 1 gives 1000, the top of slider 0's range.
  auto platform = CreateScriptedPlatform("pad add stick 1 2\nwait 1\npad stick axis X -0.5\npad stick axis U 1\n", "");
  const auto devices = Enumerate(*platform);
  auto pad = Open(*platform, devices[2].instance, DataFormat::kJoystick, kCoopNonExclusive | kCoopForeground);
  ASSERT_EQ(pad->SetRange(kJoyX, -1000, 1000), kOk);
  ASSERT_EQ(pad->SetRange(kJoySlider0, 0, 1000), kOk);
  ASSERT_EQ(pad->Acquire(), kOk);
  platform->Pump(0.01f);
  const auto records = Read(*pad);
  ASSERT_EQ(records.size(), 2u);
  // Record data is unsigned; the cast brings the negative position back.
  EXPECT_EQ(static_cast<int32_t>(records[0].data), -500);
  EXPECT_EQ(static_cast<int32_t>(records[1].data), 1000);
  uint8_t state[80];
  ASSERT_EQ(pad->GetDeviceState(80, state), kOk);
  int32_t x;
  // The X axis is the first four bytes of the 80-byte joystick state.
  std::memcpy(&x, state, 4);
  EXPECT_EQ(x, -500);
}

TEST(ScriptedPlatform, FocusLossUnacquiresForegroundDevicesAndPostsMessages) {
  auto platform = CreateScriptedPlatform("wait 10\nfocus off\nkey down A\nwait 10\nfocus on\n", "");
  auto keyboard = Open(*platform, kGuidSysKeyboard, DataFormat::kKeyboard, kCoopNonExclusive | kCoopForeground);
  auto mouse = Open(*platform, kGuidSysMouse, DataFormat::kMouse, kCoopNonExclusive | kCoopBackground);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  ASSERT_EQ(mouse->Acquire(), kOk);
  // Ends at 15 ms: the focus loss and the A key at 10 ms have run, while the return of the focus
  // at 20 ms waits for the next pump.
  platform->Pump(0.015f);
  EXPECT_FALSE(platform->ApplicationHasFocus());
  uint32_t count = 64;
  DeviceObjectData records[64];
  // The foreground keyboard is lost with the focus and cannot be taken back until it returns. The
  // background mouse stays acquired and reads normally.
  EXPECT_EQ(keyboard->GetDeviceData(records, &count), kErrInputLost);
  EXPECT_EQ(keyboard->Acquire(), kErrOtherAppHasPriority);
  count = 64;
  EXPECT_EQ(mouse->GetDeviceData(records, &count), kOk);
  const auto messages = Messages(*platform);
  ASSERT_EQ(messages.size(), 1u);  // no key messages while another application has the focus
  EXPECT_EQ(messages[0].message, kWmKillFocus);
  platform->Pump(0.01f);
  EXPECT_TRUE(platform->ApplicationHasFocus());
  // The application has to acquire the keyboard again itself. A went down while it was lost, so
  // the check reads the state, where 0x1E is the scan code of A.
  ASSERT_EQ(keyboard->Acquire(), kOk);
  uint8_t state[256];
  ASSERT_EQ(keyboard->GetDeviceState(256, state), kOk);
  EXPECT_EQ(state[0x1E], 0x80);  // held through the focus change
  EXPECT_EQ(Messages(*platform).back().message, kWmSetFocus);
}

TEST(ScriptedPlatform, KeysPostKeyAndCharacterMessages) {
  // Key messages carry the virtual key, an upper-case letter, while the character message has the
  // typed 'w'. With Control held, M types character 13, as it is the 13th letter. The text line
  // posts characters without key messages, and its two UTF-8 bytes C3 A9 arrive as the single
  // character 0xE9.
  auto platform = CreateScriptedPlatform(
      "wait 1\nkey down W\nkey up W\nkey down LCONTROL\nkey down M\nkey up M\nkey up LCONTROL\ntext h\xC3\xA9\n", "");
  platform->Pump(0.01f);
  const auto messages = Messages(*platform);
  std::vector<std::pair<uint32_t, uintptr_t>> got;
  for (const Message& m : messages) got.emplace_back(m.message, m.wParam);
  const std::vector<std::pair<uint32_t, uintptr_t>> expected = {
      {kWmKeyDown, 'W'}, {kWmChar, 'w'},  {kWmKeyUp, 'W'},        {kWmKeyDown, kVkControl}, {kWmKeyDown, 'M'},
      {kWmChar, 13},     {kWmKeyUp, 'M'}, {kWmKeyUp, kVkControl}, {kWmChar, 'h'},           {kWmChar, 0xE9},
  };
  EXPECT_EQ(got, expected);
}

TEST(ScriptedPlatform, PolledPadsReportTheirStateAndRecordTheMotors) {
  // Unlike the fractions used for the other kind of pad, these axis values are the raw XInput
  // numbers. The pad is removed at 11 ms, between the pump to 5 ms and the one to 15 ms.
  auto platform = CreateScriptedPlatform(
      "pad add xb 0x045E 0x028E xinput\nwait 1\npad xb down A\npad xb axis LX -32768\npad xb axis RT 200\n"
      "wait 10\npad remove xb\n",
      "");
  std::vector<std::string> ids;
  ASSERT_TRUE(platform->QueryInstances("\\\\.\\root\\cimv2", "Win32_PNPEntity", "DeviceID", 20, 10000, &ids));
  ASSERT_EQ(ids.size(), 3u);
  // The IG_ part of a device ID is the usual mark by which applications recognise an XInput pad.
  EXPECT_NE(ids[2].find("VID_045E&PID_028E&IG_00"), std::string::npos);
  platform->Pump(0.005f);
  XInputState state;
  ASSERT_EQ(platform->XInputGetState(0, &state), kErrorSuccess);
  EXPECT_EQ(state.gamepad.buttons, kPadA);
  EXPECT_EQ(state.gamepad.thumbLX, -32768);
  EXPECT_EQ(state.gamepad.rightTrigger, 200);
  XInputVibration vibration{65535, 0};
  EXPECT_EQ(platform->XInputSetState(0, &vibration), kErrorSuccess);
  platform->Pump(0.01f);
  EXPECT_EQ(platform->XInputGetState(0, &state), kErrorDeviceNotConnected);
  EXPECT_EQ(platform->XInputSetState(0, &vibration), kErrorDeviceNotConnected);
  // A call refused for a missing pad is logged too, with its reason appended.
  EXPECT_EQ(platform->Calls().LinesStartingWith("XInputSetState"),
            (std::vector<std::string>{"XInputSetState 0 65535 0", "XInputSetState 0 65535 0 not connected"}));
  EXPECT_EQ(Messages(*platform).back().message, kWmDeviceChange);
}

TEST(ScriptedPlatform, WaitsForAStateBeforeGoingOn) {
  auto platform = CreateScriptedPlatform("wait state StartUp Tick\nwait 10\nkey down A\n", "");
  auto keyboard = Open(*platform, kGuidSysKeyboard, DataFormat::kKeyboard, kCoopNonExclusive | kCoopForeground);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  struct Machine {
    bool ticking = false;
    std::string asked;
  } machine;
  // The platform gets a bare pointer to machine, which must stay alive for as long as pumps may
  // ask for the state.
  platform->SetStateQuery(
      [](void* context, const char* name, const char* state) {
        auto* m = static_cast<Machine*>(context);
        m->asked = std::string(name) + "/" + state;
        return m->ticking;
      },
      &machine);
  // A full second passes, far beyond the script's 10 ms wait, to show that this wait does not
  // start before the state is reached.
  for (int i = 0; i < 10; ++i) platform->Pump(0.1f);
  EXPECT_TRUE(Read(*keyboard).empty());
  EXPECT_EQ(machine.asked, "StartUp/Tick");
  machine.ticking = true;
  const uint32_t now = platform->GetTickCount();
  // This pump sees the state as it ends, at now + 5, so the key is due at now + 15. The second
  // pump stops at now + 10, and the third ends exactly on the due time, which still counts as
  // reached.
  platform->Pump(0.005f);
  EXPECT_TRUE(Read(*keyboard).empty());  // 10 ms after the state was seen
  platform->Pump(0.005f);
  EXPECT_TRUE(Read(*keyboard).empty());
  platform->Pump(0.005f);
  const auto keys = Read(*keyboard);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].timeStamp, now + 15);  // seen at the end of the first pump
}

// A long frame that first sees the state does not run the lines after it
// at once: their waits count from the end of that frame.
TEST(ScriptedPlatform, TheWaitsAfterAStateCountFromTheFrameThatSawIt) {
  auto platform = CreateScriptedPlatform("wait state StartUp Tick\nwait 500\nkey down A\nwait 500\nkey up A\n", "");
  auto keyboard = Open(*platform, kGuidSysKeyboard, DataFormat::kKeyboard, kCoopNonExclusive | kCoopForeground);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  bool ticking = true;
  platform->SetStateQuery([](void* context, const char*, const char*) { return *static_cast<bool*>(context); },
                          &ticking);
  const uint32_t start = platform->GetTickCount();
  // The state is seen at start + 3000. Were the waits counted from the start of this frame, both
  // key events would already be in the next read.
  platform->Pump(3.0f);  // a start-up hitch
  EXPECT_TRUE(Read(*keyboard).empty());
  platform->Pump(0.6f);
  auto keys = Read(*keyboard);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].timeStamp, start + 3500);
  // The second wait counts from the key's own due time, 3500, and not from the end of the frame
  // that ran it, 3600; hence 4000 below.
  platform->Pump(0.6f);
  keys = Read(*keyboard);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].timeStamp, start + 4000);
}

TEST(ScriptedPlatform, ALayoutChangeIsPostedAndLoaded) {
  // The language id 0407 fills both halves of the handle, giving 0x04070407. The second layout is
  // unknown here: it is logged, posts no message and leaves the first in place.
  auto platform = CreateScriptedPlatform("wait 1\nlayout 00000407\nlayout 0000040C\n", "");
  platform->Pump(0.01f);
  const auto messages = Messages(*platform);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, kWmInputLangChange);
  EXPECT_EQ(static_cast<LayoutHandle>(messages[0].lParam), 0x04070407u);
  EXPECT_EQ(platform->GetKeyboardLayout(), 0x04070407u);
  EXPECT_EQ(platform->Calls().LinesStartingWith("LayoutUnknown"), std::vector<std::string>{"LayoutUnknown 0000040C"});
}

}  // namespace
}  // namespace sinput
