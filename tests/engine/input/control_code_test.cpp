/*
 * Checks how a 32-bit control code is packed, classified, named and looked up again. A code joins
 * a device class, slot bits, a threshold selector and a control index, and the tests build codes
 * through Make and compare what comes back. Name look-ups run in both directions, first one at a
 * time and then through a prebuilt NameLookup table that has to agree with them under two keyboard
 * layouts. The last tests cover the scan code mapping, the threshold values and the KeyCombo value
 * type. Only the layout test starts the scripted input system; the others call plain functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/input/control_code.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// The text is copied into the std::string before the temporary made by ToUtf8 is destroyed, so the
// result stays valid.
std::string Narrow(const oStringW& text) { return text.ToUtf8().Text(); }

using namespace ControlCode;

// The rows sit on the edges of the index ranges: mouse index 7 is still a button, 8 is an axis and
// 11 is nothing, while the keyboard ends at 0x92. An unused class such as 4 has no kind whatever
// the index.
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
  // Hexadecimal output lets a failing code be read as its packed fields.
  for (const Case& c : cases) EXPECT_EQ(GetKind(c.code), c.kind) << std::hex << c.code;
}

// An index past the end answers its class's own unknown name, while an unused class answers
// "Unknown Device". Pad hats start at index 32 with four directions each, so 47 = 32 + 3 * 4 + 3
// is the last direction of POV4. The any-pad class borrows the Joy_ names although GetKind gives
// it no kind.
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

// Letters are raised to upper case and known marks become words, with the spacing and the
// combining circumflex giving one name. Two characters are joined by an underscore, other
// characters stay as they are, and an empty text gives an empty name without the Key_ prefix.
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
  // Starts at a value no look-up here answers, so that a stored result can be told from an
  // untouched one.
  uint32_t code = 99;
  EXPECT_TRUE(FindKeyboardCode(oStringW(u"key_escape"), &code));
  EXPECT_EQ(code, Make(kClassKeyboard, 0, 0, 0, 1));
  EXPECT_TRUE(FindMouseCode(oStringW(u"MOUSE_ZAXIS"), &code));
  EXPECT_EQ(code, Make(kClassMouse, 0, 0, 0, 10));
  // Index 38 is 32 + 4 + 2: the second hat's third direction.
  EXPECT_TRUE(FindPCPadCode(oStringW(u"joy_pov2down"), &code));
  EXPECT_EQ(code, Make(kClassPCPad, 0, 0, 0, 38));
  EXPECT_TRUE(FindXB360PadCode(oStringW(u"Pad_RTrigger"), &code));
  EXPECT_EQ(code, Make(kClassXB360Pad, 0, 0, 0, 19));
  EXPECT_FALSE(FindMouseCode(oStringW(u"Mouse_9"), &code));
  // A failed look-up still writes its output and stores 0, so callers cannot rely on the old value
  // surviving.
  EXPECT_EQ(code, 0u);
  // Without a keyboard, unnamed keys have the empty name: the empty name is
  // no code of any class but the keyboard's unnamed keys.
  EXPECT_FALSE(FindPCPadCode(oStringW(), &code));
  // Letter names come from the keyboard layout, and no keyboard is passed here.
  EXPECT_FALSE(FindKeyboardCode(oStringW(u"Key_Q"), &code));
  EXPECT_TRUE(FindKeyboardCode(oStringW(), &code));
  // Index 1 has the fixed name Key_Escape, which makes index 2 the first key whose name is empty.
  EXPECT_EQ(code, Make(kClassKeyboard, 0, 0, 0, 2));
}

// The built name table answers every name as the one-at-a-time look-ups
// do, under the starting layout and another one (whose letters differ),
// including names in another case, names no control bears and the
// keyboard's empty names.
class NameLookups : public ScriptedInput {};

TEST_F(NameLookups, AnswerEveryNameAsTheSingleLookUps) {
  Start("", "00000407");
  KeyboardText* keyboard = manager_->GetKeyboardText();
  ASSERT_NE(keyboard, nullptr);
  struct ClassCase {
    uint32_t deviceClass;
    // Both ends are inclusive. The keyboard row runs to 0x93, one past its last key, so the
    // unknown name is probed as well.
    uint32_t first, last;
    // One signature for the four look-ups. Lambdas without captures convert to this pointer and
    // drop the arguments their class does not need.
    bool (*find)(const oStringW&, uint32_t*, KeyboardText*, uint16_t);
  };
  const ClassCase classes[] = {
      {kClassMouse, 0, kMouseControls - 1,
       [](const oStringW& n, uint32_t* c, KeyboardText*, uint16_t) { return FindMouseCode(n, c); }},
      {kClassKeyboard, 0, 0x93,
       [](const oStringW& n, uint32_t* c, KeyboardText* k, uint16_t l) { return FindKeyboardCode(n, c, k, l); }},
      {kClassPCPad, 0, kPCPadControls,
       [](const oStringW& n, uint32_t* c, KeyboardText*, uint16_t) { return FindPCPadCode(n, c); }},
      {kClassXB360Pad, 0, kXB360PadControls,
       [](const oStringW& n, uint32_t* c, KeyboardText*, uint16_t) { return FindXB360PadCode(n, c); }},
  };
  for (uint16_t language : {uint16_t(0), uint16_t(0x0409)}) {
    // A table is built for one language, so each pass needs its own.
    NameLookup lookup(keyboard, language);
    size_t layoutNamed = 0;
    for (const ClassCase& k : classes) {
      for (uint32_t index = k.first; index <= k.last; ++index) {
        const oStringW name = GetDisplayName(Make(k.deviceClass, 0, 0, 0, index), keyboard, language);
        // "Key_" plus one character has length 5, which picks out the keys named by a single
        // character.
        if (k.deviceClass == kClassKeyboard && name.StartsWithNoCase(u"Key_") && name.Length() == 5) ++layoutNamed;
        std::u16string lower(name.Text(), name.Length()), upper = lower;
        // Only ASCII letters change case; an accented letter in a layout name stays as it is in
        // both probes.
        for (char16_t& c : lower) c = (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
        for (char16_t& c : upper) c = (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
        for (const oStringW& probe : {name, oStringW(lower.c_str()), oStringW(upper.c_str())}) {
          // The two outputs start at different values, so a look-up that fails without storing its
          // result shows up as 7 against 9.
          uint32_t expected = 7, got = 9;
          const bool found = k.find(probe, &expected, keyboard, language);
          EXPECT_EQ(lookup.Find(k.deviceClass, probe, &got), found) << Narrow(probe) << " " << language;
          EXPECT_EQ(got, expected) << Narrow(probe) << " " << language;
        }
      }
    }
    // Guards against an empty comparison: without layout names the loops above would still agree,
    // but on little more than the fixed names.
    EXPECT_GT(layoutNamed, 20u) << "the layout names the letter keys";
    uint32_t code = 9;
    EXPECT_FALSE(lookup.Find(kClassKeyboard, oStringW(u"Key_NoSuchKey"), &code));
    EXPECT_EQ(code, 0u);
    // The text entry class has no named controls, so even a valid keyboard name is refused there.
    EXPECT_FALSE(lookup.Find(kClassTextEntry, oStringW(u"Key_Escape"), &code));
    EXPECT_EQ(code, 0u);
  }
  // The two layouts differ in a letter key, so each table is its layout's.
  NameLookup us(keyboard, 0x0409), german(keyboard, 0x0407);
  uint32_t usZ = 0, germanZ = 0;
  ASSERT_TRUE(us.Find(kClassKeyboard, oStringW(u"Key_Z"), &usZ));
  ASSERT_TRUE(german.Find(kClassKeyboard, oStringW(u"Key_Z"), &germanZ));
  // Y and Z change places between the two layouts: Z is key 0x2C on the US one and key 0x15 on the
  // German one.
  EXPECT_EQ(usZ, Make(kClassKeyboard, 0, 0, 0, 0x2C));
  EXPECT_EQ(germanZ, Make(kClassKeyboard, 0, 0, 0, 0x15));
}

// Index and scan code are equal up to 83. Then the scan codes leave gaps: 84 maps to 86, and scan
// code 84 has no key. Zero means "no counterpart" in both directions, as for index 145.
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

// Selector 0 is the default of 0.5, 1 to 7 rise from 0.1 to 1.0, and 8 to 15 are negative, running
// from -1.0 up to -0.1. Selector 12 (-0.5) therefore mirrors the default.
TEST(ControlCodes, ThresholdSelectors) {
  const float expected[16] = {0.5f,  0.1f,  0.2f,  0.4f,  0.6f,  0.8f,  0.9f,  1.0f,
                              -1.0f, -0.9f, -0.8f, -0.6f, -0.5f, -0.4f, -0.2f, -0.1f};
  for (uint32_t s = 0; s < 16; ++s) EXPECT_FLOAT_EQ(Threshold(s), expected[s]);
}

TEST(KeyCombos, BuildCompareAndClear) {
  const uint32_t a = Make(kClassKeyboard, 0, 0, 0, 30), b = Make(kClassKeyboard, 0, 0, 0, 48);
  // Zero codes are dropped and the rest close up, so a and b land in places 0 and 1.
  const KeyCombo combo = KeyCombo::Build(0, a, 0, b);
  EXPECT_EQ(combo.count, 2u);
  EXPECT_EQ(combo.codes[0], a);
  EXPECT_EQ(combo.codes[1], b);
  EXPECT_EQ(KeyCombo::Build(0, 0, 0, 0).count, 0u);
  // Order counts in a comparison: b then a is another combination than a then b.
  EXPECT_NE(combo, KeyCombo::Build(b, a));
  EXPECT_NE(combo, KeyCombo::Build(a, b | 0x1000u));  // threshold bits count
  KeyCombo copy = combo;
  // A refused clear must leave the combination whole; the next call still finds b in it.
  EXPECT_FALSE(copy.ClearIfUses(Make(kClassKeyboard, 0, 0, 0, 31)));
  EXPECT_TRUE(copy.ClearIfUses(b | 0x7000u));  // threshold bits ignored here
  EXPECT_TRUE(copy.IsEmpty());
  copy = combo;
  // ClearIfEqual wants the whole combination, so sharing just its first code is not enough.
  EXPECT_FALSE(copy.ClearIfEqual(KeyCombo::Build(a)));
  EXPECT_TRUE(copy.ClearIfEqual(combo));
  EXPECT_TRUE(copy.IsEmpty());
}

}  // namespace
