/*
 * Turns 32-bit control codes into display names, kinds and scan codes, and finds the code that
 * bears a given name. The name searches run backwards through GetDisplayName: they build candidate
 * codes of a class with Make, name each one and compare, so a search accepts just the names that
 * the display side produces. Keyboard keys missing from the fixed table take their name from the
 * keyboard's text under a layout, and NameLookup keeps the names of a class to spare repeated
 * requests. The KeyCombo functions at the end compare and clear combinations by code alone.
 */
#include "engine/input/control_code.h"

#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"

namespace ControlCode {

namespace {

// Indexed by the four selector bits of a code, hence 16 entries. Selector 0, carried by a code
// made without a threshold, gives 0.5; selectors 8 to 15 give the negative values.
constexpr float kThresholds[16] = {0.5f,  0.1f,  0.2f,  0.4f,  0.6f,  0.8f,  0.9f,  1.0f,
                                   -1.0f, -0.9f, -0.8f, -0.6f, -0.5f, -0.4f, -0.2f, -0.1f};

// Keyboard indices 84-144 and their scan codes; indices 0-83 are their own
// scan codes, 145 and 146 have none.
constexpr uint8_t kHighScanCodes[61] = {86,  87,  88,  100, 101, 102, 112, 115, 121, 123, 125, 126, 141, 144, 145, 146,
                                        147, 148, 149, 150, 151, 153, 156, 157, 160, 161, 162, 164, 174, 176, 178, 179,
                                        181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 219, 220,
                                        221, 222, 223, 227, 229, 230, 231, 232, 233, 234, 235, 236, 237};

struct IndexName {
  uint16_t index;
  const char16_t* name;
};
// Each entry carries its index because the list has gaps: letters, digits and indices such as 84,
// 99 and 100 are absent and get their names from the layout. A key added here stops following the
// layout.
constexpr IndexName kKeyNames[] = {
    {1, u"Key_Escape"},
    {29, u"Key_LeftControl"},
    {42, u"Key_LeftShift"},
    {54, u"Key_RightShift"},
    {55, u"Key_Numpad_Multiply"},
    {56, u"Key_LeftAlt"},
    {58, u"Key_CapsLock"},
    {59, u"Key_F1"},
    {60, u"Key_F2"},
    {61, u"Key_F3"},
    {62, u"Key_F4"},
    {63, u"Key_F5"},
    {64, u"Key_F6"},
    {65, u"Key_F7"},
    {66, u"Key_F8"},
    {67, u"Key_F9"},
    {68, u"Key_F10"},
    {69, u"Key_NumLock"},
    {70, u"Key_ScrollLock"},
    {71, u"Key_Numpad_7"},
    {72, u"Key_Numpad_8"},
    {73, u"Key_Numpad_9"},
    {74, u"Key_Numpad_Subtract"},
    {75, u"Key_Numpad_4"},
    {76, u"Key_Numpad_5"},
    {77, u"Key_Numpad_6"},
    {78, u"Key_Numpad_Add"},
    {79, u"Key_Numpad_1"},
    {80, u"Key_Numpad_2"},
    {81, u"Key_Numpad_3"},
    {82, u"Key_Numpad_0"},
    {83, u"Key_Numpad_Decimal"},
    {85, u"Key_F11"},
    {86, u"Key_F12"},
    {87, u"Key_F13"},
    {88, u"Key_F14"},
    {89, u"Key_F15"},
    {90, u"Key_Kana"},
    {91, u"Key_ABNT_C1"},
    {92, u"Key_Convert"},
    {93, u"Key_NoConvert"},
    {94, u"Key_Yen"},
    {95, u"Key_ABNT_C2"},
    {96, u"Key_Numpad_Equals"},
    {97, u"Key_PrevTrack"},
    {98, u"Key_AT"},
    {101, u"Key_Kanji"},
    {102, u"Key_Stop"},
    {103, u"Key_AX"},
    {104, u"Key_Unlabeled"},
    {105, u"Key_NextTrack"},
    {106, u"Key_Numpad_Enter"},
    {107, u"Key_RightControl"},
    {108, u"Key_Mute"},
    {109, u"Key_Calculator"},
    {110, u"Key_PlayPause"},
    {111, u"Key_MediaStop"},
    {112, u"Key_VolumeDown"},
    {113, u"Key_VolumeUp"},
    {114, u"Key_WebHome"},
    {115, u"Key_Numpad_Comma"},
    {116, u"Key_Numpad_Divide"},
    {117, u"Key_SYSRQ"},
    {118, u"Key_RightAlt"},
    {119, u"Key_Pause"},
    {120, u"Key_Home"},
    {121, u"Key_UpArrow"},
    {122, u"Key_PageUp"},
    {123, u"Key_LeftArrow"},
    {124, u"Key_RightArrow"},
    {125, u"Key_End"},
    {126, u"Key_DownArrow"},
    {127, u"Key_PageDown"},
    {128, u"Key_Insert"},
    {129, u"Key_Delete"},
    {130, u"Key_LeftWin"},
    {131, u"Key_RightWin"},
    {132, u"Key_Apps"},
    {133, u"Key_Power"},
    {134, u"Key_Sleep"},
    {135, u"Key_Wake"},
    {136, u"Key_WebSearch"},
    {137, u"Key_WebFavourites"},
    {138, u"Key_WebRefresh"},
    {139, u"Key_WebStop"},
    {140, u"Key_WebForward"},
    {141, u"Key_WebBack"},
    {142, u"Key_MyComputer"},
    {143, u"Key_Mail"},
    {144, u"Key_MediaSelect"},
    {145, u"Key_GreenModifier"},
    {146, u"Key_OrangeModifier"},
};

// Positions are control indices: eight buttons, then three axes, the same split that GetKind makes
// after index 7.
constexpr const char16_t* kMouseNames[kMouseControls] = {u"Mouse_1",     u"Mouse_2",     u"Mouse_3",    u"Mouse_4",
                                                         u"Mouse_5",     u"Mouse_6",     u"Mouse_7",    u"Mouse_8",
                                                         u"Mouse_XAxis", u"Mouse_YAxis", u"Mouse_ZAxis"};
constexpr const char16_t* kPadAxisNames[8] = {u"Joy_XAxis",  u"Joy_YAxis",  u"Joy_ZAxis", u"Joy_RXAxis",
                                              u"Joy_RYAxis", u"Joy_RZAxis", u"Joy_UAxis", u"Joy_VAxis"};
constexpr const char16_t* kHatDirections[4] = {u"Up", u"Right", u"Down", u"Left"};
// Positions are control indices and must agree with the header's constants: kPadLStickX is 14, so
// Pad_LStickX stands at position 14.
constexpr const char16_t* kXB360Names[kXB360PadControls] = {
    u"Pad_DPadUp",   u"Pad_DPadDown", u"Pad_DPadLeft", u"Pad_DPadRight", u"Pad_Start",   u"Pad_Back",
    u"Pad_LThumb",   u"Pad_RThumb",   u"Pad_LBumper",  u"Pad_RBumper",   u"Pad_A",       u"Pad_B",
    u"Pad_X",        u"Pad_Y",        u"Pad_LStickX",  u"Pad_LStickY",   u"Pad_RStickX", u"Pad_RStickY",
    u"Pad_LTrigger", u"Pad_RTrigger", u"Pad_Unplugged"};

// The parts of the characters that do not name themselves.
struct CharName {
  char16_t c;
  const char16_t* name;
};
// Several accents appear both as a spacing character and as a combining mark, so 94 and 0x302 both
// give Circumflex, whichever form the key's text holds.
constexpr CharName kCharNames[] = {
    {8, u"Backspace"},
    {9, u"Tab"},
    {13, u"Enter"},
    {32, u"Space"},
    {33, u"ExclamationPoint"},
    {34, u"DoubleQuote"},
    {35, u"Hash"},
    {36, u"Dollar"},
    {38, u"Ampersand"},
    {39, u"Apostrophe"},
    {40, u"LeftParenthesis"},
    {41, u"RightParenthesis"},
    {42, u"Asterisk"},
    {43, u"Plus"},
    {44, u"Comma"},
    {45, u"Minus"},
    {46, u"Period"},
    {47, u"Slash"},
    {58, u"Colon"},
    {59, u"SemiColon"},
    {60, u"LessThan"},
    {61, u"Equals"},
    {62, u"GreaterThan"},
    {91, u"LeftBracket"},
    {92, u"BackSlash"},
    {93, u"RightBracket"},
    {94, u"Circumflex"},
    {0x302, u"Circumflex"},
    {95, u"Underline"},
    {96, u"Grave"},
    {0x300, u"Grave"},
    {126, u"Tilde"},
    {0x303, u"Tilde"},
    {168, u"Umlaut"},
    {0x308, u"Umlaut"},
    {176, u"Ring"},
    {178, u"SuperscriptTwo"},
    {180, u"Acute"},
    {0x301, u"Acute"},
    {189, u"Half"},
    {0x304, u"Macron"},
    {0x305, u"Overline"},
    {0x306, u"Breve"},
    {0x307, u"Overdot"},
    {0x309, u"HookAbove"},
    {0x30A, u"RingAbove"},
    {0x30B, u"DoubleAcute"},
    {0x30C, u"Caron"},
    {0x30D, u"VerticalLineAbove"},
    {0x30E, u"DoubleVerticalLineAbove"},
    {0x30F, u"DoubleGrave"},
    {0x310, u"Candrabindu"},
    {0x311, u"InvertedBreve"},
    {0x312, u"TurnedCommaAbove"},
    {0x313, u"CommaAbove"},
    {0x314, u"ReversedCommaAbove"},
    {0x315, u"CommaAboveRight"},
    {0x316, u"GraveBelow"},
    {0x317, u"AcuteBelow"},
    {0x318, u"LeftTackBelow"},
    {0x319, u"RightTackBelow"},
    {0x31A, u"LeftAngleAbove"},
    {0x31B, u"Horn"},
    {0x31C, u"LeftHalfRingBelow"},
    {0x31D, u"UpTackBelow"},
    {0x31E, u"DownTackBelow"},
    {0x31F, u"PlusSignBelow"},
    {0x327, u"Cedilla"},
};

// Null is the normal answer for a key named by the layout, and sends KeyboardName on to ask the
// keyboard.
const char16_t* FixedKeyName(uint32_t index) {
  for (const IndexName& entry : kKeyNames) {
    if (entry.index == index) return entry.name;
  }
  return nullptr;
}

// The lengths are compared first because the text comparison covers only a's length; without that,
// "Joy_1" would equal the start of "Joy_10".
bool EqualsNoCase(const oStringW& a, const oStringW& b) {
  if (a.Length() != b.Length()) return false;
  return oStringW::CompareNoCaseN(a.Text(), b.Text(), static_cast<uint32_t>(a.Length())) == 0;
}

// Indices 0-31 are buttons numbered from 1, 32-47 are four hats of four directions, and 48-55 are
// axes. Index 38 is 6 past the first hat entry: 6 / 4 + 1 gives hat 2 and 6 % 4 gives Down, so the
// name is "Joy_POV2Down".
oStringW PadName(uint32_t index) {
  if (index < 32) {
    oStringW name(u"Joy_");
    name.AppendUInt(index + 1);
    return name;
  }
  if (index < 48) {
    oStringW name(u"Joy_POV");
    name.AppendUInt((index - 32) / 4 + 1);
    name.AppendCString(kHatDirections[(index - 32) % 4]);
    return name;
  }
  if (index < kPCPadControls) return oStringW(kPadAxisNames[index - 48]);
  return oStringW(u"PCPad_Unknown");
}

// A keyboard passed in wins over the device manager's. The result is still null when there is no
// manager, so callers have to test it.
KeyboardText* DefaultKeyboard(KeyboardText* keyboard) {
  if (keyboard != nullptr) return keyboard;
  InputDeviceManager* manager = InputDeviceManager::Get();
  return manager != nullptr ? manager->GetKeyboardText() : nullptr;
}

oStringW KeyboardName(uint32_t index, KeyboardText* keyboard, uint16_t languageId) {
  if (index == 0 || index > 0x92) return oStringW(u"Keyboard_Unknown");
  // Fixed names come before the keyboard is fetched, so keys like Key_Escape can be named even
  // when no keyboard is available; the other keys then get an empty name.
  if (const char16_t* fixed = FixedKeyName(index)) return oStringW(fixed);
  keyboard = DefaultKeyboard(keyboard);
  if (keyboard == nullptr) return oStringW();
  char16_t text[4] = {0, 0, 0, 0};
  keyboard->GetKeyText(Make(kClassKeyboard, 0, 0, 0, index), text, 4, true, languageId);
  // The count stops at four as well as at a zero, since a text that fills the buffer has no
  // terminator.
  uint32_t length = 0;
  while (length < 4 && text[length] != 0) ++length;
  return KeyNameFromText(text, length);
}

}  // namespace

float Threshold(uint32_t selector) { return kThresholds[selector & 0xFu]; }

// The last index of each range is inclusive. For an XB360 pad, 0-13 are buttons and 14-20 axes, so
// kPadUnplugged (20) counts as an axis. Codes of kClassAnyPad have no kind here, although
// GetDisplayName names them.
uint32_t GetKind(uint32_t code) {
  const uint32_t index = IndexOf(code);
  switch (ClassOf(code)) {
    case kClassMouse:
      return index <= 7 ? kKindButton : index <= 10 ? kKindAxis : kKindNone;
    case kClassKeyboard:
      return index <= 0x92 ? kKindButton : kKindNone;
    case kClassPCPad:
      return index <= 0x2F ? kKindButton : index <= 0x37 ? kKindAxis : kKindNone;
    case kClassXB360Pad:
      return index <= 0xD ? kKindButton : index <= 0x14 ? kKindAxis : kKindNone;
    default:
      return kKindNone;
  }
}

// Joins one part per character with underscores: the text "-" gives "Key_Minus", and 0x301
// followed by "a" gives "Key_Acute_A". An empty result means that the key has no text.
oStringW KeyNameFromText(const char16_t* text, uint32_t length) {
  if (text == nullptr || length == 0 || text[0] == 0) return oStringW();
  if (length > 16) length = 16;
  oStringW name(u"Key_");
  for (uint32_t i = 0; i < length && text[i] != 0; ++i) {
    if (i > 0) name.AppendCString(u"_");
    const char16_t c = text[i];
    const char16_t* part = nullptr;
    for (const CharName& entry : kCharNames) {
      if (entry.c == c) part = entry.name;
    }
    if (part != nullptr) {
      name.AppendCString(part);
    } else {
      // Only a to z are raised; other letters without a table entry enter the name unchanged.
      const char16_t upper = (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
      name.AppendChars(&upper, 1);
    }
  }
  return name;
}

oStringW GetDisplayName(uint32_t code, KeyboardText* keyboard, uint16_t languageId) {
  // Drops slot, sub-device and threshold, so a control has one name on all pads: 0x03200005 and
  // 0x03000005 are both "Joy_6".
  code &= ~0x00FFF000u;
  const uint32_t index = IndexOf(code);
  switch (ClassOf(code)) {
    case kClassMouse:
      return index < kMouseControls ? oStringW(kMouseNames[index]) : oStringW(u"Mouse_Unknown");
    case kClassKeyboard:
      return KeyboardName(index, keyboard, languageId);
    case kClassPCPad:
    case kClassAnyPad:
      return PadName(index);
    case kClassXB360Pad:
      return index < kXB360PadControls ? oStringW(kXB360Names[index]) : oStringW(u"XB360Pad_Unknown");
    default:
      return oStringW(u"Unknown Device");
  }
}

bool FindKeyboardCode(const oStringW& name, uint32_t* code, KeyboardText* keyboard, uint16_t languageId) {
  // Starts at 1 because index 0 has no name of its own. When two keys bear the same layout name,
  // the lower index wins. Each key without a fixed name costs a keyboard request, on every call.
  for (uint32_t index = 1; index <= 0x92; ++index) {
    const uint32_t candidate = Make(kClassKeyboard, 0, 0, 0, index);
    if (EqualsNoCase(GetDisplayName(candidate, keyboard, languageId), name)) {
      *code = candidate;
      return true;
    }
  }
  *code = 0;
  return false;
}

namespace {
// The count keeps the loop below the first index that would be named "Unknown", so such a name
// never finds a code.
bool FindIn(uint32_t deviceClass, uint32_t count, const oStringW& name, uint32_t* code) {
  for (uint32_t index = 0; index < count; ++index) {
    const uint32_t candidate = Make(deviceClass, 0, 0, 0, index);
    if (EqualsNoCase(GetDisplayName(candidate), name)) {
      *code = candidate;
      return true;
    }
  }
  *code = 0;
  return false;
}
}  // namespace

bool NameLookup::Find(uint32_t deviceClass, const oStringW& name, uint32_t* code) {
  *code = 0;
  ClassNames* names = nullptr;
  uint32_t first = 0, count = 0;
  KeyboardText* keyboard = nullptr;
  switch (deviceClass) {
    case kClassMouse:
      names = &mouse_, count = kMouseControls;
      break;
    case kClassKeyboard:
      // Key names start at index 1, so position 0 of the list is key 1. The other classes start at
      // 0.
      names = &keyboardNames_, first = 1, count = 0x92, keyboard = keyboard_;
      break;
    case kClassPCPad:
      names = &pcPad_, count = kPCPadControls;
      break;
    case kClassXB360Pad:
      names = &xb360Pad_, count = kXB360PadControls;
      break;
    default:
      return false;
  }
  // Filled once per class and kept as long as this object lives, including names left empty
  // because no keyboard was available at the time.
  if (!names->built) {
    names->built = true;
    names->first = first;
    names->names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      names->names.push_back(GetDisplayName(Make(deviceClass, 0, 0, 0, first + i), keyboard, languageId_));
    }
  }
  for (size_t i = 0; i < names->names.size(); ++i) {
    // Adding first turns the position back into an index: "Key_Escape" sits at position 0, and 0 +
    // 1 gives code 0x02000001.
    if (EqualsNoCase(names->names[i], name)) {
      *code = Make(deviceClass, 0, 0, 0, names->first + static_cast<uint32_t>(i));
      return true;
    }
  }
  return false;
}

bool FindMouseCode(const oStringW& name, uint32_t* code) { return FindIn(kClassMouse, kMouseControls, name, code); }
bool FindPCPadCode(const oStringW& name, uint32_t* code) { return FindIn(kClassPCPad, kPCPadControls, name, code); }
bool FindXB360PadCode(const oStringW& name, uint32_t* code) {
  return FindIn(kClassXB360Pad, kXB360PadControls, name, code);
}

bool FindCode(const oStringW& name, uint32_t* code, KeyboardText* keyboard) {
  // Keys without text have an empty display name, so an empty search name would otherwise match
  // the first of them.
  if (name.IsEmpty()) {
    *code = 0;
    return false;
  }
  // Stops at the first class that knows the name. Each search sets the code to 0 when it fails, so
  // a complete miss leaves 0.
  return FindKeyboardCode(name, code, keyboard) || FindMouseCode(name, code) || FindPCPadCode(name, code) ||
         FindXB360PadCode(name, code);
}

// Index 85 (F11) reads entry 85 - 84 = 1 and gives 87. Zero stands for no scan code.
uint32_t ScanCodeOfKeyIndex(uint32_t index) {
  if (index <= 83) return index;
  if (index <= 144) return kHighScanCodes[index - 84];
  return 0;
}

uint32_t KeyIndexOfScanCode(uint32_t scan) {
  // The inverse table is built on the first call, and the language makes that initialisation
  // happen once even with several threads.
  static const auto table = [] {
    struct Table {
      uint8_t index[256] = {};
    } t;
    // Stops at 144 because 145 and 146 have scan code 0 and would overwrite entry 0, which has to
    // keep meaning no key.
    for (uint32_t index = 1; index <= 144; ++index) t.index[ScanCodeOfKeyIndex(index)] = static_cast<uint8_t>(index);
    return t;
  }();
  return scan < 256 ? table.index[scan] : 0;
}

}  // namespace ControlCode

// Closes the gaps left by zero codes: Build(0, x, 0, y) holds x and y at positions 0 and 1 with a
// count of 2. Unused positions stay 0.
KeyCombo KeyCombo::Build(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  KeyCombo combo;
  for (uint32_t code : {a, b, c, d}) {
    if (code != 0) combo.codes[combo.count++] = code;
  }
  return combo;
}

// Order matters: the same two codes swapped make a different combination. The bound of 4 keeps the
// loop inside the array whatever the public count holds.
bool operator==(const KeyCombo& x, const KeyCombo& y) {
  if (x.count != y.count) return false;
  for (uint32_t i = 0; i < x.count && i < 4; ++i) {
    if (x.codes[i] != y.codes[i]) return false;
  }
  return true;
}

bool KeyCombo::ClearIfUses(uint32_t code) {
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    // Slot bits still count, so a control on pad 1 does not match the same control on pad 2, while
    // 0x07003012 and 0x07000012 do match.
    if ((codes[i] & ~0xF000u) == (code & ~0xF000u)) {
      Clear();
      return true;
    }
  }
  return false;
}

bool KeyCombo::ClearIfEqual(const KeyCombo& other) {
  // Two empty combinations are equal, but the answer is false because there was nothing to clear.
  if (count == 0 || *this != other) return false;
  Clear();
  return true;
}
