// ControlCode: the 32-bit code of one physical control, and KeyCombo, the
// up to four codes of a key combination.
//
//   bits 24-31  device class: 1 mouse, 2 keyboard, 3 PC pad, 7 XB360 pad,
//               0xFF any pad (named like a PC pad), 0x18 text entry
//   bits 20-23  device slot: 0 the whole class, 1-4 pad 1-4, 6 keyboard,
//               7 mouse
//   bits 16-19  sub-device index (a pad slot takes 0 or 1, the keyboard and
//               mouse slots 0)
//   bits 12-15  threshold selector (as a button in a key combination)
//   bits 0-11   control index within the device
//
// Display names: "Mouse_1" .. "Mouse_ZAxis", "Key_Escape" .., keys without a
// fixed name named from the keyboard layout ("Key_Q", "Key_Minus", "Key_"
// + a dead key's accent name), "Joy_1" .. "Joy_VAxis", "Pad_DPadUp" ..
// "Pad_Unplugged". Name lookups ignore the case of ASCII letters.
//
// Any thread; the layout-named keyboard names ask the keyboard device (the
// device manager's), so they follow the manager's threading.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class KeyboardText;

namespace ControlCode {

enum : uint32_t {
  kClassMouse = 1,
  kClassKeyboard = 2,
  kClassPCPad = 3,
  kClassXB360Pad = 7,
  kClassTextEntry = 0x18,
  kClassAnyPad = 0xFF,
};
enum : uint32_t {
  kSlotKeyboard = 6,
  kSlotMouse = 7,
};
enum : uint32_t {
  kKindButton = 0,
  kKindAxis = 1,
  kKindNone = 2,
};
// Control counts per class.
constexpr uint32_t kMouseControls = 11;
constexpr uint32_t kKeyboardControls = 147;
constexpr uint32_t kPCPadControls = 56;
constexpr uint32_t kXB360PadControls = 21;
// XB360 pad indices.
enum : uint32_t {
  kPadLStickX = 14,
  kPadLStickY = 15,
  kPadRStickX = 16,
  kPadRStickY = 17,
  kPadLTrigger = 18,
  kPadRTrigger = 19,
  kPadUnplugged = 20,
};

constexpr uint32_t ClassOf(uint32_t code) { return code >> 24; }
constexpr uint32_t SlotOf(uint32_t code) { return (code >> 20) & 0xFu; }
constexpr uint32_t SubDeviceOf(uint32_t code) { return (code >> 16) & 0xFu; }
constexpr uint32_t ThresholdSelectorOf(uint32_t code) { return (code >> 12) & 0xFu; }
constexpr uint32_t IndexOf(uint32_t code) { return code & 0xFFFu; }
constexpr uint32_t Make(uint32_t deviceClass, uint32_t slot, uint32_t subDevice, uint32_t threshold, uint32_t index) {
  return (deviceClass << 24) | ((slot & 0xFu) << 20) | ((subDevice & 0xFu) << 16) | ((threshold & 0xFu) << 12) |
         (index & 0xFFFu);
}
// The threshold a selector stands for (0: 0.5, 1: 0.1 ... 8: -1.0 ... 15: -0.1).
float Threshold(uint32_t selector);

// 0 button, 1 axis, 2 not a control (only bits 24-31 and 0-11 count).
uint32_t GetKind(uint32_t code);

// The display name; keyboard keys without a fixed name are named through
// the keyboard (null: the device manager's keyboard), under languageId's
// layout when it is not 0.
oStringW GetDisplayName(uint32_t code, KeyboardText* keyboard = nullptr, uint16_t languageId = 0);
// "Key_" and the name parts of a key's text (at most 16 characters; empty
// when the text starts with 0).
oStringW KeyNameFromText(const char16_t* text, uint32_t length);

// Name to code, one per class (device slot 0, ascending index; ASCII case
// ignored). False and code 0 when no control of the class bears the name.
bool FindKeyboardCode(const oStringW& name, uint32_t* code, KeyboardText* keyboard = nullptr, uint16_t languageId = 0);
bool FindMouseCode(const oStringW& name, uint32_t* code);
bool FindPCPadCode(const oStringW& name, uint32_t* code);
bool FindXB360PadCode(const oStringW& name, uint32_t* code);

// The same look-ups over the display names of a class built once, on the
// class's first look-up, under one keyboard and layout: a reader of many
// names (a binding file) asks the keyboard once per key rather than once per
// key and name. The answers equal those of the functions above as long as
// the layout does not change.
class NameLookup {
 public:
  NameLookup(KeyboardText* keyboard, uint16_t languageId) : keyboard_(keyboard), languageId_(languageId) {}
  // deviceClass is kClassMouse, kClassKeyboard, kClassPCPad or
  // kClassXB360Pad; any other finds nothing.
  bool Find(uint32_t deviceClass, const oStringW& name, uint32_t* code);

 private:
  struct ClassNames {
    bool built = false;
    uint32_t first = 0;  // the index of names[0]
    std::vector<oStringW> names;
  };
  KeyboardText* keyboard_;
  uint16_t languageId_;
  ClassNames mouse_, keyboardNames_, pcPad_, xb360Pad_;
};

// The code of a display name in any class (keyboard, mouse, PC pad, XB360
// pad, in that order); false and 0 when no control bears it.
bool FindCode(const oStringW& name, uint32_t* code, KeyboardText* keyboard = nullptr);

// Keyboard index <-> scan code of the buffered keyboard (0: none).
uint32_t ScanCodeOfKeyIndex(uint32_t index);
uint32_t KeyIndexOfScanCode(uint32_t scan);

}  // namespace ControlCode

// Up to four codes in their given order, zero codes skipped.
struct KeyCombo {
  uint32_t codes[4] = {0, 0, 0, 0};
  uint32_t count = 0;

  static KeyCombo Build(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
  bool IsEmpty() const { return count == 0; }
  void Clear() { *this = KeyCombo(); }
  // Count and codes, position by position, threshold bits included.
  friend bool operator==(const KeyCombo& x, const KeyCombo& y);
  friend bool operator!=(const KeyCombo& x, const KeyCombo& y) { return !(x == y); }
  // Empties the combination when one of its codes equals code (bits 12-15
  // ignored); true when it did.
  bool ClearIfUses(uint32_t code);
  // Empties it when it equals other; true when it did.
  bool ClearIfEqual(const KeyCombo& other);
};
