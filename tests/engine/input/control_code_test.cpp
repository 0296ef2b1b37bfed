#include <gtest/gtest.h>

#include <string>

#include "engine/input/control_code.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"

namespace {

std::string Narrow(const oStringW& text) { return text.ToUtf8().Text(); }

using namespace ControlCode;

TEST(ControlCodes, KindsByClassAndIndex) {
  struct Case {
    uint32_t code;
    uint32_t kind;
  };
  const Case cases[] = {
      {Make(kClassXB360Pad, 0, 0, 0, 0x14), kKindAxis},  // "Pad_Unplugged"
      {Make(kClassXB360Pad, 0, 0, 0, 0x0D), kKindButton},
      {Make(kClassXB360Pad, 0, 0, 0, 0x15), kKindNone},
      {Make(kClassMouse, 0, 0, 0, 8), kKindAxis},
      {Make(kClassMouse, 0, 0, 0, 7), kKindButton},
      {Make(kClassMouse, 0, 0, 0, 11), kKindNone},
      {Make(kClassKeyboard, 0, 0, 0, 0x92), kKindButton},
      {Make(kClassKeyboard, 0, 0, 0, 0x93), kKindNone},
      {Make(kClassPCPad, 1, 1, 5, 0x2F), kKindButton},  // slot and threshold bits do not count
      {Make(kClassPCPad, 0, 0, 0, 0x37), kKindAxis},
      {Make(4, 0, 0, 0, 0), kKindNone},
      {Make(kClassAnyPad, 0, 0, 0, 0x31), kKindNone},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKind(c.code), c.kind) << std::hex << c.code;
}

TEST(ControlCodes, DisplayNamesByClass) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  const Case cases[] = {
      {Make(kClassAnyPad, 0, 0, 0, 0x31), "Joy_YAxis"},
      {Make(kClassMouse, 7, 1, 0, 9), "Mouse_YAxis"},
      {Make(kClassKeyboard, 0, 0, 0, 0), "Keyboard_Unknown"},
      {Make(kClassKeyboard, 0, 0, 0, 0x93), "Keyboard_Unknown"},
      {Make(5, 0, 0, 0, 1), "Unknown Device"},
      {Make(kClassKeyboard, 6, 0, 3, 1), "Key_Escape"},
      {Make(kClassKeyboard, 0, 0, 0, 146), "Key_OrangeModifier"},
      {Make(kClassPCPad, 0, 0, 0, 0), "Joy_1"},
      {Make(kClassPCPad, 0, 0, 0, 33), "Joy_POV1Right"},
      {Make(kClassPCPad, 0, 0, 0, 47), "Joy_POV4Left"},
      {Make(kClassPCPad, 0, 0, 0, 56), "PCPad_Unknown"},
      {Make(kClassXB360Pad, 2, 0, 0, 20), "Pad_Unplugged"},
      {Make(kClassXB360Pad, 0, 0, 0, 21), "XB360Pad_Unknown"},
      {Make(kClassMouse, 0, 0, 0, 11), "Mouse_Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(GetDisplayName(c.code)), c.name) << std::hex << c.code;
}

TEST(ControlCodes, NamesOfLayoutKeys) {
  struct Case {
    std::u16string text;
    const char* name;
  };
  const Case cases[] = {
      {u"q", "Key_Q"},
      {u"-", "Key_Minus"},
      {u"^", "Key_Circumflex"},
      {u"\u0302", "Key_Circumflex"},
      {u"\u00e9", "Key_\u00e9"},
      {u"a\u00b4", "Key_A_Acute"},
      {u"", ""},
      {u"1", "Key_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(KeyNameFromText(c.text.c_str(), static_cast<uint32_t>(c.text.size())).ToUtf8().Text()),
              c.name);
  }
}

TEST(ControlCodes, NameLookupsIgnoreCaseAndRefuseUnknownNames) {
  uint32_t code = 99;
  EXPECT_TRUE(FindKeyboardCode(oStringW(u"key_escape"), &code));
  EXPECT_EQ(code, Make(kClassKeyboard, 0, 0, 0, 1));
  EXPECT_TRUE(FindMouseCode(oStringW(u"MOUSE_ZAXIS"), &code));
  EXPECT_EQ(code, Make(kClassMouse, 0, 0, 0, 10));
  EXPECT_TRUE(FindPCPadCode(oStringW(u"joy_pov2down"), &code));
  EXPECT_EQ(code, Make(kClassPCPad, 0, 0, 0, 38));
  EXPECT_TRUE(FindXB360PadCode(oStringW(u"Pad_RTrigger"), &code));
  EXPECT_EQ(code, Make(kClassXB360Pad, 0, 0, 0, 19));
  EXPECT_FALSE(FindMouseCode(oStringW(u"Mouse_9"), &code));
  EXPECT_EQ(code, 0u);
  // Without a keyboard, unnamed keys have the empty name: the empty name is
  // no code of any class but the keyboard's unnamed keys.
  EXPECT_FALSE(FindPCPadCode(oStringW(), &code));
  EXPECT_FALSE(FindKeyboardCode(oStringW(u"Key_Q"), &code));
  EXPECT_TRUE(FindKeyboardCode(oStringW(), &code));
  EXPECT_EQ(code, Make(kClassKeyboard, 0, 0, 0, 2));
}

TEST(ControlCodes, ScanCodesAndKeyIndicesMapBothWays) {
  struct Case {
    uint32_t index, scan;
  };
  const Case cases[] = {{1, 1}, {83, 83}, {84, 86}, {85, 87}, {106, 156}, {121, 200}, {144, 237}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScanCodeOfKeyIndex(c.index), c.scan);
    EXPECT_EQ(KeyIndexOfScanCode(c.scan), c.index);
  }
  EXPECT_EQ(ScanCodeOfKeyIndex(145), 0u);
  EXPECT_EQ(KeyIndexOfScanCode(84), 0u);
  EXPECT_EQ(KeyIndexOfScanCode(255), 0u);
}

TEST(ControlCodes, ThresholdSelectors) {
  const float expected[16] = {0.5f,  0.1f,  0.2f,  0.4f,  0.6f,  0.8f,  0.9f,  1.0f,
                              -1.0f, -0.9f, -0.8f, -0.6f, -0.5f, -0.4f, -0.2f, -0.1f};
  for (uint32_t s = 0; s < 16; ++s) EXPECT_FLOAT_EQ(Threshold(s), expected[s]);
}

TEST(KeyCombos, BuildCompareAndClear) {
  const uint32_t a = Make(kClassKeyboard, 0, 0, 0, 30), b = Make(kClassKeyboard, 0, 0, 0, 48);
  const KeyCombo combo = KeyCombo::Build(0, a, 0, b);
  EXPECT_EQ(combo.count, 2u);
  EXPECT_EQ(combo.codes[0], a);
  EXPECT_EQ(combo.codes[1], b);
  EXPECT_EQ(KeyCombo::Build(0, 0, 0, 0).count, 0u);
  EXPECT_NE(combo, KeyCombo::Build(b, a));
  EXPECT_NE(combo, KeyCombo::Build(a, b | 0x1000u));  // threshold bits count
  KeyCombo copy = combo;
  EXPECT_FALSE(copy.ClearIfUses(Make(kClassKeyboard, 0, 0, 0, 31)));
  EXPECT_TRUE(copy.ClearIfUses(b | 0x7000u));  // threshold bits ignored here
  EXPECT_TRUE(copy.IsEmpty());
  copy = combo;
  EXPECT_FALSE(copy.ClearIfEqual(KeyCombo::Build(a)));
  EXPECT_TRUE(copy.ClearIfEqual(combo));
  EXPECT_TRUE(copy.IsEmpty());
}

}  // namespace
