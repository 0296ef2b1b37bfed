/*
 * Literal kernel events go into an EventTranslator or a GamepadState, and the tests compare what
 * comes out: a list of offset and data records from the first, one accumulated XInputState from
 * the second. Records are checked by position, so adding an event that yields one shifts the later
 * indexes. Axis ranges are set before the events that use them. The last test goes through
 * CreatePlatform instead and skips itself where the back end or the German layout is absent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/sinput_evdev_translate.h"
#include "platform/input/sinput_platform.h"

namespace sinput {
namespace {

TEST(EvdevTranslation, KeyCodesBecomeScanCodesAndBack) {
  struct Case {
    uint32_t code;
    uint32_t scan;
  };
  // The first four codes equal their scan codes (83 is 0x53). From 96 on the numbers part: 97
  // becomes 0x9D, which is 0x1D with bit 0x80 set.
  const Case cases[] = {{1, 0x01},   {17, 0x11},  {83, 0x53},  {87, 0x57},  {96, 0x9C}, {97, 0x9D},
                        {100, 0xB8}, {103, 0xC8}, {111, 0xD3}, {125, 0xDB}, {183, 0x64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ScanCodeOfLinuxKey(c.code), c.scan);
    EXPECT_EQ(LinuxKeyOfScanCode(c.scan), c.code);
  }
  EXPECT_EQ(ScanCodeOfLinuxKey(0), 0u);
  EXPECT_EQ(ScanCodeOfLinuxKey(84), 0u);   // no key of the buffered keyboard
  EXPECT_EQ(ScanCodeOfLinuxKey(600), 0u);  // unknown codes are ignored
}

TEST(EvdevTranslation, KeyboardEventsAreKeysAndRepeatsAreNotChanges) {
  EventTranslator keyboard(EventTranslator::Kind::kKeyboard);
  std::vector<TranslatedEvent> out;
  // The fields are time, type, code and value, where value 1 is a press, 2 a repeat and 0 a
  // release. Six events leave two records, the press at 1000 and the release at 2000.
  const KernelEvent events[] = {{1000, kEvKey, 30, 1}, {1500, kEvKey, 30, 2},  {1600, kEvSyn, 0, 0},
                                {2000, kEvKey, 30, 0}, {2100, kEvKey, 599, 1}, {2200, kEvRel, kRelX, 4}};
  for (const KernelEvent& e : events) keyboard.Feed(e, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].offset, 0x1Eu);
  EXPECT_EQ(out[0].data, 0x80u);
  EXPECT_EQ(out[0].microseconds, 1000u);
  EXPECT_EQ(out[1].data, 0u);
}

TEST(EvdevTranslation, MiceReportMotionWheelAndButtons) {
  EventTranslator mouse(EventTranslator::Kind::kMouse);
  std::vector<TranslatedEvent> out;
  // Motion needs no kEvSyn to come out. The button at kBtnMouse + 9 yields nothing, so five events
  // give four records.
  const KernelEvent events[] = {{0, kEvRel, kRelX, -3},
                                {0, kEvRel, kRelY, 7},
                                {0, kEvRel, kRelWheel, -1},
                                {0, kEvKey, kBtnMouse + 1, 1},
                                {0, kEvKey, kBtnMouse + 9, 1}};
  for (const KernelEvent& e : events) mouse.Feed(e, &out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].offset, kMouseX);
  EXPECT_EQ(static_cast<int32_t>(out[0].data), -3);
  EXPECT_EQ(out[1].offset, kMouseY);
  // One wheel step is 120 units, so -1 becomes -120. The data field is unsigned and must be cast
  // to read a negative movement.
  EXPECT_EQ(static_cast<int32_t>(out[2].data), -120);
  EXPECT_EQ(out[3].offset, kMouseButton0 + 1);
}

TEST(EvdevTranslation, PadAxesHatsAndButtons) {
  EventTranslator pad(EventTranslator::Kind::kPad);
  pad.SetAxisRange(kAbsX, {0, 255});
  pad.SetAxisRange(kAbsY, {-512, 511});
  // With equal ends a plain scaling would divide by zero. The axis reads as its middle, 0.5,
  // whatever value arrives.
  pad.SetAxisRange(kAbsThrottle, {100, 100});  // a range that says nothing
  std::vector<TranslatedEvent> out;
  // Hat axes wait for kEvSyn, so that x = 1 and y = -1 make one record of 4500 and not a passing
  // 9000 first. Seven records result: three axes, the hat, two buttons and the hat's return to
  // centre.
  const KernelEvent events[] = {
      {0, kEvAbs, kAbsX, 255},
      {0, kEvAbs, kAbsY, -512},
      {0, kEvAbs, kAbsThrottle, 40},
      {0, kEvAbs, kAbsHat0X, 1},
      {0, kEvAbs, kAbsHat0X + 1, -1},
      {0, kEvSyn, 0, 0},
      {0, kEvKey, kBtnSouth + 2, 1},
      {0, kEvKey, kBtnJoystick, 1},
      {0, kEvAbs, kAbsHat0X, 0},
      {0, kEvAbs, kAbsHat0X + 1, 0},
      {0, kEvSyn, 0, 0},
  };
  for (const KernelEvent& e : events) pad.Feed(e, &out);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0].offset, kJoyX);
  EXPECT_FLOAT_EQ(out[0].fraction, 1.0f);
  EXPECT_FLOAT_EQ(out[1].fraction, 0.0f);
  EXPECT_EQ(out[2].offset, kJoySlider0);
  EXPECT_FLOAT_EQ(out[2].fraction, 0.5f);
  EXPECT_EQ(out[3].offset, kJoyPov0);
  EXPECT_EQ(out[3].data, 4500u);
  EXPECT_EQ(out[4].offset, kJoyButton0 + 2);
  EXPECT_EQ(out[5].offset, kJoyButton0);
  EXPECT_EQ(out[6].data, kPovCentred);
  EXPECT_EQ(ScaleFraction(out[1].fraction, -1000, 1000), -1000);
  EXPECT_EQ(ScaleFraction(0.5f, -1000, 1000), 0);
  // Equal target ends give 0, not the shared value 10.
  EXPECT_EQ(ScaleFraction(0.5f, 10, 10), 0);
}

TEST(EvdevTranslation, HatAnglesGoClockwiseFromUp) {
  struct Case {
    int32_t x, y;
    uint32_t angle;
  };
  // Negative y is up and angles are hundredths of a degree. The centre needs a value of its own
  // because 0 already means up.
  const Case cases[] = {{0, -1, 0},     {1, -1, 4500},  {1, 0, 9000},    {1, 1, 13500},      {0, 1, 18000},
                        {-1, 1, 22500}, {-1, 0, 27000}, {-1, -1, 31500}, {0, 0, kPovCentred}};
  for (const Case& c : cases) EXPECT_EQ(HatAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
}

TEST(EvdevTranslation, AStandardGamepadIsReadAsAPolledPad) {
  bool keys[0x300] = {};
  bool axes[kAbsCodeCount] = {};
  for (uint16_t code : {kBtnSouth, kBtnEast, kBtnNorth, kBtnWest, kBtnTl, kBtnTr, kBtnSelect, kBtnStart})
    keys[code] = true;
  // Three of the four stick axes are not enough: the layout is refused until kAbsRy is there too.
  axes[kAbsX] = axes[kAbsY] = axes[kAbsRx] = true;
  EXPECT_FALSE(GamepadState::IsStandardLayout(keys, 0x300, axes));
  axes[kAbsRy] = true;
  EXPECT_TRUE(GamepadState::IsStandardLayout(keys, 0x300, axes));

  GamepadState pad;
  pad.SetAxisRange(kAbsX, {-32768, 32767});
  pad.SetAxisRange(kAbsY, {-32768, 32767});
  pad.SetAxisRange(kAbsZ, {0, 1023});
  EXPECT_TRUE(pad.Feed({0, kEvKey, kBtnWest, 1}));
  // The kernel's y grows downwards and the polled pad's upwards, so the sign flips. The result
  // stops at 32767, since 32768 does not fit a 16-bit thumb value.
  EXPECT_TRUE(pad.Feed({0, kEvAbs, kAbsY, -32768}));  // pushed up
  EXPECT_TRUE(pad.Feed({0, kEvAbs, kAbsZ, 1023}));
  EXPECT_TRUE(pad.Feed({0, kEvAbs, kAbsHat0X, -1}));
  // Feed returns whether the state changed. This button changes nothing, so packetNumber below
  // stays at 4, one for each of the four earlier feeds.
  EXPECT_FALSE(pad.Feed({0, kEvKey, kBtnMode, 1}));
  const XInputState& state = pad.State();
  EXPECT_EQ(state.gamepad.buttons, kPadX | kPadDPadLeft);
  EXPECT_EQ(state.gamepad.thumbLY, 32767);
  EXPECT_EQ(state.gamepad.leftTrigger, 255);
  EXPECT_EQ(state.packetNumber, 4u);
}

}  // namespace
}  // namespace sinput

namespace sinput {
namespace {

// The evdev back end's keyboard services over the installed layouts and
// compose tables (no device needed).
TEST(EvdevLayouts, KeysTypeThroughTheLayoutsAndDeadKeysCompose) {
  if (!EvdevAvailable()) GTEST_SKIP() << "the evdev back end was not built";
  std::string error;
  auto platform = CreatePlatform("evdev", "", "", &error);
  ASSERT_NE(platform, nullptr) << error;
  ASSERT_EQ(platform->CreateDirectInput(), kOk);
  EXPECT_EQ(platform->GetKeyboardLayout(), 0x04090409u);
  uint8_t state[256] = {};
  char16_t text[4] = {};
  EXPECT_EQ(platform->ToUnicode('Q', 0x10, state, text, 4, 0, 0), 1);
  EXPECT_EQ(text[0], u'q');
  const LayoutHandle de = platform->LoadKeyboardLayout("00000407", 0);
  // Layouts come from the data installed on the machine, so a missing one skips the rest and is no
  // failure.
  if (de == 0) GTEST_SKIP() << "no German layout in the installed keyboard data";
  EXPECT_EQ(platform->ToUnicode('Z', 0x15, state, text, 4, 0, de), 1);
  EXPECT_EQ(text[0], u'z');                                                  // Y and Z trade places
  EXPECT_EQ(platform->ToUnicode(kVkOem5, 0x29, state, text, 4, 0, de), -1);  // the circumflex key is dead
  // The circumflex is still pending from the call before, so this call must follow it directly to
  // give the composed letter.
  EXPECT_EQ(platform->ToUnicode('E', 0x12, state, text, 4, 0, de), 1);
  EXPECT_EQ(text[0], u'\u00ea');
  EXPECT_EQ(platform->LoadKeyboardLayout("0000FFFF", 0), 0u);
}

}  // namespace
}  // namespace sinput
