/*
 * Checks keyboards, mice and pads against a scripted platform, reading the results the way the
 * engine does. The fixture's Start takes a script of timed device events, Frames advances the
 * updates, and the tests then read values by control code or take typed text from a receiver. The
 * waits in a script are tuned to the frames a test runs, so changing either shifts which events an
 * expectation sees. The two stick tests go without the fixture and use a pad directly or its
 * static mapping functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/keyboard_device.h"
#include "engine/input/xinput_pad.h"
#include "input_test_support.h"

namespace {

using namespace ControlCode;

// The lone pad of a script answers at slot 1; the unplugging test reads a trigger through slot 0
// as well.
uint32_t PadCode(uint32_t slot, uint32_t index) { return Make(kClassPCPad, slot, 0, 0, index); }
uint32_t XPadCode(uint32_t slot, uint32_t index) { return Make(kClassXB360Pad, slot, 0, 0, index); }
// In these tests the indices 0 and 1 are buttons, 8 and 9 the movement, 10 the wheel.
uint32_t MouseCode(uint32_t index) { return Make(kClassMouse, 0, 0, 0, index); }

using PCPads = ScriptedInput;

// Hat angles are in hundredths of a degree, clockwise from up: 4500 is 45 degrees, so up and right
// each read 0.7071, the cosine and sine. Each hat has four codes, from 32 for the first and 36 for
// the second.
TEST_F(PCPads, HatsSlidersAndAxes) {
  Start(
      "pad add stick 0x044F 0xB10A\nwait 5\npad stick hat 1 4500\npad stick axis U 0\npad stick axis V 1\n"
      "pad stick axis RZ -0.25\nwait 10\npad stick hat 1 centre\npad stick hat 2 27000\n");
  Frames(1);
  EXPECT_NEAR(manager_->GetValue(PadCode(1, 32)), 0.7071f, 1e-4);  // up
  EXPECT_NEAR(manager_->GetValue(PadCode(1, 33)), 0.7071f, 1e-4);  // right
  EXPECT_EQ(manager_->GetValue(PadCode(1, 34)), 0.0f);
  EXPECT_EQ(manager_->GetValue(PadCode(1, 35)), 0.0f);
  // The script's 0 and 1 for U and V come out as the ends of the range, -1 and 1, while RZ keeps
  // its -0.25.
  EXPECT_FLOAT_EQ(manager_->GetValue(PadCode(1, 54)), -1.0f);
  EXPECT_FLOAT_EQ(manager_->GetValue(PadCode(1, 55)), 1.0f);
  EXPECT_FLOAT_EQ(manager_->GetValue(PadCode(1, 53)), -0.25f);
  Frames(1);
  for (uint32_t i = 32; i < 36; ++i) EXPECT_EQ(manager_->GetValue(PadCode(1, i)), 0.0f);
  EXPECT_NEAR(manager_->GetValue(PadCode(1, 39)), 1.0f, 1e-6);  // hat 2 left
  // Compared with a tolerance because the cosine of 270 degrees is not exactly zero in floating
  // point.
  EXPECT_NEAR(manager_->GetValue(PadCode(1, 36)), 0.0f, 1e-6);
  // Ranges were set by offset on the device.
  EXPECT_EQ(platform_->Calls().LinesStartingWith("SetRange stick").size(), 8u);
}

using Mice = ScriptedInput;

// The button is already down when the mouse is acquired, and that state is ignored. The release
// and press at 25 are the first events that count.
TEST_F(Mice, ButtonsHeldAtAcquisitionReadReleasedUntilTheirNextEvent) {
  Start("mouse swap\nmouse down 1\nwait 25\nmouse move 4 -2 120\nmouse up 1\nmouse down 1\n");
  Frames(1);
  EXPECT_EQ(manager_->GetValue(MouseCode(1)), 0.0f);  // physical button 1 is the secondary: Mouse_2
  Frames(2);
  EXPECT_EQ(manager_->GetValue(MouseCode(1)), 1.0f);
  EXPECT_EQ(manager_->GetValue(MouseCode(0)), 0.0f);
  EXPECT_EQ(manager_->GetValue(MouseCode(8)), 4.0f);
  EXPECT_EQ(manager_->GetValue(MouseCode(9)), -2.0f);
  // The wheel's raw units are passed on: 120 is one notch.
  EXPECT_EQ(manager_->GetValue(MouseCode(10)), 120.0f);
  Frames(1);
  EXPECT_EQ(manager_->GetValue(MouseCode(8)), 0.0f);  // axes hold one update's movement
}

using Keyboards = ScriptedInput;

// Both keys are pressed while the focus is away, but only W is still down when it returns. Codes
// 16 and 17 are the scan codes of Q and W.
TEST_F(Keyboards, WithoutFocusTheBufferedKeysOfTheUnfocusedTimeAreDropped) {
  Start("wait 5\nfocus off\nwait 5\nkey down Q\nkey up Q\nkey down W\nwait 20\nfocus on\n");
  Frames(2);
  EXPECT_FALSE(manager_->HasFocus());
  EXPECT_EQ(manager_->GetValue(Key(17)), 0.0f);
  Frames(2);
  EXPECT_TRUE(manager_->HasFocus());
  // The full state on acquisition shows W held; Q went by unseen.
  EXPECT_EQ(manager_->GetValue(Key(17)), 1.0f);
  EXPECT_EQ(manager_->GetValue(Key(16)), 0.0f);
}

// Offers 64 codes to a queue with room for 63: the last is dropped, the earlier ones keep their
// order, and a zero follows them in the output.
TEST_F(Keyboards, TheTextQueueTakesAtMost63CodesBetweenTakes) {
  Start("");
  KeyboardDevice* keyboard = manager_->GetKeyboard();
  ASSERT_NE(keyboard, nullptr);
  for (uint32_t i = 1; i <= 64; ++i) keyboard->AddTextCode(i);
  uint32_t codes[KeyboardDevice::kQueueSlots + 1];
  ASSERT_EQ(manager_->TakeTextCodes(codes), 63u);
  EXPECT_EQ(codes[62], 63u);
  EXPECT_EQ(codes[63], 0u);
  // A second full load shows that taking the codes empties the queue completely.
  for (uint32_t i = 1; i <= 63; ++i) keyboard->AddTextCode(i);
  EXPECT_EQ(manager_->TakeTextCodes(codes), 63u);
}

// The modifiers give a code on press and another on release, Shift+1 arrives as an exclamation
// mark, Ctrl+H as 8, and the two UTF-8 bytes as the single code 0xE9.
TEST_F(Keyboards, WindowMessagesBecomeTextCodes) {
  Start(
      "wait 5\nkey down LCONTROL\nkey down M\nkey up M\nkey down H\nkey up H\nkey up LCONTROL\n"
      "key down LSHIFT\nkey down 1\nkey up 1\nkey up LSHIFT\nkey down BACK\ntext \xC3\xA9\nkey down F3\n"
      "key down SPACE\n");
  // Linked before the frame runs, so that it is listening when the script's keys arrive.
  InputReceiver receiver;
  receiver.Link();
  Frames(1);
  std::vector<uint32_t> codes;
  uint32_t code = 0;
  while (receiver.Pop(&code)) codes.push_back(code);
  const std::vector<uint32_t> expected = {
      kTextControl, 13,          8,  kTextControlReleased, kTextShift, '!', kTextShiftReleased, kTextBackspace,
      0xE9,         kTextF1 + 2, ' '};
  EXPECT_EQ(codes, expected);  // Ctrl+M gives 13 once
}

// Asking for a dead key's text can leave the accent pending and change the next key typed. The
// test asks for the circumflex and then for E, which must come back as one plain letter.
TEST_F(Keyboards, KeyTextOfDeadKeysLeavesNoDeadKeyBehind) {
  Start("", "00000407");
  KeyboardDevice* keyboard = manager_->GetKeyboard();
  ASSERT_NE(keyboard, nullptr);
  char16_t text[4] = {};
  keyboard->GetKeyText(Key(41), text, 4, true, 0);  // the circumflex key
  EXPECT_EQ(text[0], u'^');
  EXPECT_EQ(std::string(GetDisplayName(Key(41), keyboard).ToUtf8().Text()), "Key_Circumflex");
  // Cleared so that the earlier circumflex cannot be mistaken for a new result.
  std::fill(text, text + 4, 0);
  EXPECT_EQ(keyboard->GetKeyText(Key(18), text, 4, true, 0), 1);  // E, not composed with the dead key
  EXPECT_EQ(text[0], u'e');
  // One physical key, two names: Z on the German layout in use, Y when the US language is asked
  // for.
  EXPECT_EQ(std::string(GetDisplayName(Key(21), keyboard).ToUtf8().Text()), "Key_Z");
  EXPECT_EQ(std::string(GetDisplayName(Key(21), keyboard, 0x0409).ToUtf8().Text()), "Key_Y");
  EXPECT_EQ(std::string(GetDisplayName(Key(12), keyboard).ToUtf8().Text()), "Key_\u00df");
  uint32_t code = 0;
  // The lookup ignores case and leads from the layout's name back to the same physical key.
  EXPECT_TRUE(FindKeyboardCode(oStringW(u"key_z"), &code, keyboard));
  EXPECT_EQ(code, Key(21));
}

TEST_F(Keyboards, LayoutsOfLanguagesAreLoadedOnceAndUnknownOnesStandInForThemselves) {
  Start("");
  KeyboardDevice* keyboard = manager_->GetKeyboard();
  EXPECT_EQ(keyboard->LayoutForLanguage(0x0407), 0x04070407u);
  EXPECT_EQ(keyboard->LayoutForLanguage(0x040C), 0x040C040Cu);
  // The repeated request must be answered without a further load, so the log below holds one line
  // for each language.
  EXPECT_EQ(keyboard->LayoutForLanguage(0x040C), 0x040C040Cu);
  EXPECT_EQ(platform_->Calls().LinesStartingWith("LoadKeyboardLayout"),
            (std::vector<std::string>{"LoadKeyboardLayout 00000407", "LoadKeyboardLayout 0000040c"}));
  EXPECT_EQ(std::string(keyboard->GetLocaleName(0x0809).ToUtf8().Text()), "en-GB");
  EXPECT_EQ(keyboard->GetLanguageOfLocaleName(oStringW(u"de-DE")), 0x0407u);
}

// An injected key goes both ways: it reads as held through its scan code and arrives as text.
TEST_F(Keyboards, InjectedKeysArePressedAndTyped) {
  Start("");
  InputReceiver receiver;
  receiver.Link();
  KeyboardText* text = manager_->GetKeyboardText();
  text->InjectVirtualKey('Q', true);
  text->InjectVirtualKey(sinput::kVkReturn, true);
  Frames(1);
  EXPECT_EQ(manager_->GetValue(Key(16)), 1.0f);
  EXPECT_EQ(manager_->GetValue(Key(28)), 1.0f);
  text->InjectVirtualKey('Q', false);
  Frames(1);
  EXPECT_EQ(manager_->GetValue(Key(16)), 0.0f);
  uint32_t code = 0;
  ASSERT_TRUE(receiver.Pop(&code));
  EXPECT_EQ(code, 'q');
  ASSERT_TRUE(receiver.Pop(&code));
  EXPECT_EQ(code, kTextEnter);
}

// The first poll decides: index 0 has the script's pad and becomes connected, index 1 has none and
// stays unplugged.
TEST(XInputPadSticks, APadReadsUnpluggedUntilItsFirstConnectedPoll) {
  auto platform = sinput::CreateScriptedPlatform("pad add xb 0x045E 0x028E xinput\n", "");
  sinput::DeviceInstance instance;
  XInputPad pad(*platform, 0x100000, 0, instance);
  EXPECT_EQ(pad.GetValue(kPadUnplugged), 1.0f);
  pad.Poll();
  EXPECT_EQ(pad.GetValue(kPadUnplugged), 0.0f);
  XInputPad absent(*platform, 0x200000, 1, instance);
  absent.Poll();
  EXPECT_EQ(absent.GetValue(kPadUnplugged), 1.0f);
}

TEST(XInputPadSticks, SquareMappingAndDeadZone) {
  struct Case {
    int16_t x, y;
    float expectX, expectY;
  };
  const Case cases[] = {
      {32767, 32767, 1.0f, 1.0f}, {29491, 0, 1.0f, 0.0f},
      {-32768, 0, -1.0f, 0.0f},   {5362, 0, 0.0f, 0.0f},  // 20 % of full scale once squared: inside the dead zone
      {0, 0, 0.0f, 0.0f},
  };
  // The steps are applied in this order, square mapping first, so the dead zone judges the
  // stretched value and not the raw one.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    int16_t x, y;
    XInputPad::SquareStick(c.x, c.y, &x, &y);
    EXPECT_NEAR(XInputPad::DeadZone(x), c.expectX, 1e-4);
    EXPECT_NEAR(XInputPad::DeadZone(y), c.expectY, 1e-4);
  }
  int16_t x, y;
  XInputPad::SquareStick(29491, 0, &x, &y);
  EXPECT_EQ(x, 32767);  // 29491 reaches full deflection before the dead zone
  // A fifth of 32767 is 6553.4, so 6553 is still zero and 6554 is the first value to count.
  EXPECT_EQ(XInputPad::DeadZone(6553), 0.0f);
  EXPECT_GT(XInputPad::DeadZone(6554), 0.0f);
}

using XInputPads = ScriptedInput;

// The pad is plugged in from the start, removed at 25 and back at 45 on the script's clock; the
// three pairs of frames look at each stage.
TEST_F(XInputPads, UnpluggingKeepsTheValuesAndTheMotorsOnlyRunWhileConnected) {
  Start(
      "pad add xb 0x045E 0x028E xinput\nwait 5\npad xb down A\npad xb axis LT 255\nwait 20\npad remove xb\n"
      "wait 20\npad add xb 0x045E 0x028E xinput\n");
  XInputPad* pad = manager_->GetXInputDevice(0x100000);
  ASSERT_NE(pad, nullptr);
  pad->SetLeftMotorSpeed(0.5f);
  Frames(2);
  EXPECT_EQ(manager_->GetValue(XPadCode(1, 10)), 1.0f);
  EXPECT_EQ(manager_->GetValue(XPadCode(0, 18)), 1.0f);
  EXPECT_EQ(manager_->GetValue(XPadCode(1, kPadUnplugged)), 0.0f);
  Frames(2);
  EXPECT_FALSE(pad->IsConnected());
  EXPECT_EQ(pad->GetValue(kPadUnplugged), 1.0f);
  EXPECT_EQ(pad->GetValue(10), 1.0f);                    // the last state stays
  EXPECT_EQ(manager_->GetValue(XPadCode(1, 10)), 0.0f);  // but a slot code reads 0 while unplugged
  const size_t sends = platform_->Calls().LinesStartingWith("XInputSetState").size();
  EXPECT_EQ(sends, 3u);  // every connected poll (the first read's too), none while unplugged
  Frames(2);
  EXPECT_TRUE(pad->IsConnected());
  EXPECT_EQ(manager_->GetPadCount(), 1u);  // the same pad, the same slot
  // Half speed is sent as 32767 out of 65535. The send after the return carries the same speed,
  // though nobody set it again.
  EXPECT_EQ(platform_->Calls().LinesStartingWith("XInputSetState 0 32767 0").size(), 4u);
}

}  // namespace
