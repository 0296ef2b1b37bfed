/*
 * Each test drives its own KeyboardServices with scan codes and checks the virtual keys, text and
 * layout handles it returns. Type chains the two translations a key press goes through, with the
 * modifiers a test has set by hand in state_. A dead key stays pending inside keyboard_ until the
 * next key, so the order of Type calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/input/sinput_keyboard.h"

namespace sinput {
namespace {

class Keyboard : public ::testing::Test {
 protected:
  std::u16string Type(uint32_t scan, LayoutHandle layout, int32_t* result = nullptr) {
    const uint32_t vk = keyboard_.MapVirtualKey(scan, kMapVscToVkEx, layout);
    char16_t text[4] = {};
    const int32_t n = keyboard_.ToUnicode(vk, scan, state_, text, 4, layout);
    if (result != nullptr) *result = n;
    // A dead key returns -1 but still writes its accent, so the length is taken as 1. Converting
    // -1 to size_t would ask for an enormous string.
    return std::u16string(text, n < 0 ? 1 : static_cast<size_t>(n));
  }
  // Declared before keyboard_, which is constructed with it and records its calls here.
  CallLog calls_;
  KeyboardServices keyboard_{calls_, ""};
  // Indexed by virtual key: 0x80 means held down, 0x01 means toggled on, as for Caps Lock.
  uint8_t state_[256] = {};
};

TEST_F(Keyboard, ScanCodesAndVirtualKeysTranslateBothWays) {
  struct Case {
    uint32_t scan;
    LayoutHandle layout;
    uint32_t distinguished;
    uint32_t generic;
  };
  // Right Control is accepted both as 0x9D and as 0xE01D. Bit 0x80 also parts the up arrow (0xC8)
  // from numpad 8 (0x48).
  const Case cases[] = {
      {0x15, 0x04090409u, 'Y', 'Y'},
      {0x15, 0x04070407u, 'Z', 'Z'},
      {0x2A, 0x04090409u, kVkLShift, kVkShift},
      {0x9D, 0x04090409u, kVkRControl, kVkControl},
      {0xE01D, 0x04090409u, kVkRControl, kVkControl},
      {0xC8, 0x04090409u, kVkUp, kVkUp},
      {0x48, 0x04090409u, kVkNumpad0 + 8, kVkNumpad0 + 8},
      {0x0C, 0x04070407u, kVkOem4, kVkOem4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    EXPECT_EQ(keyboard_.MapVirtualKey(c.scan, kMapVscToVkEx, c.layout), c.distinguished);
    EXPECT_EQ(keyboard_.MapVirtualKey(c.scan, kMapVscToVk, c.layout), c.generic);
  }
  EXPECT_EQ(keyboard_.MapVirtualKey(kVkUp, kMapVkToVsc, 0), 0xC8u);
  // The generic key maps back to the left one, 0x1D.
  EXPECT_EQ(keyboard_.MapVirtualKey(kVkControl, kMapVkToVsc, 0), 0x1Du);
  EXPECT_EQ(keyboard_.MapVirtualKey('Q', kMapVkToChar, 0), static_cast<uint32_t>('Q'));
}

TEST_F(Keyboard, ModifiersChooseTheCharacter) {
  const LayoutHandle de = keyboard_.LoadLayout("00000407");
  ASSERT_EQ(de, 0x04070407u);
  EXPECT_EQ(Type(0x10, 0), u"q");
  state_[kVkShift] = 0x80;
  EXPECT_EQ(Type(0x03, 0), u"@");
  EXPECT_EQ(Type(0x03, de), u"\"");
  state_[kVkShift] = 0;
  state_[kVkLControl] = 0x80;
  // Control keeps the low five bits of the letter: M is 0x4D, which gives 0x0D, a carriage return.
  EXPECT_EQ(Type(0x32, 0), u"\r");  // Ctrl+M
  state_[kVkLMenu] = 0x80;          // AltGr = Control + Alt
  EXPECT_EQ(Type(0x10, de), u"@");
  // Control and Alt are still held here and would act as AltGr in the checks below.
  std::memset(state_, 0, sizeof(state_));
  state_[kVkCapital] = 0x01;
  EXPECT_EQ(Type(0x1E, 0), u"A");
  // Caps Lock shifts letters but leaves the digit row alone.
  EXPECT_EQ(Type(0x02, 0), u"1");
}

TEST_F(Keyboard, DeadKeysComposeWithTheNextKey) {
  const LayoutHandle de = keyboard_.LoadLayout("00000407");
  struct Case {
    uint32_t dead;
    bool shiftDead;
    uint32_t next;
    bool shiftNext;
    std::u16string text;
  };
  // When the pair does not compose, the second call returns both characters at once, as in "^x". A
  // space gives the bare accent.
  const Case cases[] = {
      {0x29, false, 0x12, false, u"\u00ea"},  // ^ e
      {0x0D, false, 0x12, true, u"\u00c9"},   // acute E
      {0x0D, true, 0x1E, false, u"\u00e0"},   // grave a
      {0x29, false, 0x39, false, u"^"},       // ^ space
      {0x29, false, 0x2D, false, u"^x"},      // no composition
      {0x29, false, 0x29, false, u"^^"},      // two dead keys
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    state_[kVkShift] = c.shiftDead ? 0x80 : 0;
    int32_t result = 0;
    const std::u16string dead = Type(c.dead, de, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(dead.size(), 1u);
    state_[kVkShift] = c.shiftNext ? 0x80 : 0;
    EXPECT_EQ(Type(c.next, de), c.text);
    state_[kVkShift] = 0;
    // The cases share one keyboard_, so an accent left over would also spoil the next case.
    EXPECT_EQ(Type(0x12, de), u"e");  // nothing left pending
  }
}

TEST_F(Keyboard, LayoutsLoadUnloadAndNameTheirLocales) {
  EXPECT_EQ(keyboard_.LoadLayout("0000040C"), 0u);
  EXPECT_EQ(keyboard_.LoadLayout("xyz"), 0u);
  const LayoutHandle uk = keyboard_.LoadLayout("00000809");
  LayoutHandle list[10];
  // The two entries are the starting layout and the UK one. The refused loads added nothing.
  ASSERT_EQ(keyboard_.GetLayoutList(10, list), 2);
  EXPECT_EQ(list[1], uk);
  EXPECT_FALSE(keyboard_.UnloadLayout(keyboard_.CurrentLayout()));
  EXPECT_TRUE(keyboard_.UnloadLayout(uk));
  EXPECT_EQ(keyboard_.GetLayoutList(10, list), 1);
  char16_t name[86];
  // The length 5 leaves out the terminator, which is written all the same: the string built from
  // name relies on it.
  EXPECT_EQ(keyboard_.LocaleNameOf(0x0809, name, 86), 5);
  EXPECT_EQ(std::u16string(name), u"en-GB");
  EXPECT_EQ(keyboard_.LocaleNameOf(0x7777, name, 86), 0);
  EXPECT_EQ(keyboard_.LanguageOfLocaleName(u"DE-de"), 0x0407u);
  EXPECT_EQ(keyboard_.LanguageOfLocaleName(u"xx-YY"), 0u);
  // Refused loads are logged too, in call order.
  EXPECT_EQ(calls_.LinesStartingWith("LoadKeyboardLayout"),
            (std::vector<std::string>{"LoadKeyboardLayout 0000040C", "LoadKeyboardLayout xyz",
                                      "LoadKeyboardLayout 00000809"}));
}

}  // namespace
}  // namespace sinput
