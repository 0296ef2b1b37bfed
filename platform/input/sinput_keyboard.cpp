/*
 * Emulates the keyboard half of a Windows-like input API from constant tables: layouts, virtual
 * keys, dead-key compositions and locale names. Free functions search the tables, and
 * KeyboardServices adds the mutable part: the 256-byte key state, the loaded layouts, the current
 * one and a pending dead key, all guarded by lock_. Key changes enter through SetKey; ToUnicode
 * works from a key state passed by its caller, picks a character with CharacterOf and then
 * combines it with the pending dead key. Because that key is remembered between calls, translation
 * depends on call order.
 */
#include "platform/input/sinput_keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sinput {

namespace {

// Relies on ASCII, where a lower-case letter is its capital plus 32: 'Q' (81) gives 'q' (113).
// Such keys have no AltGr characters and no dead ones; letters that do are written out in full.
#define LETTER(scan, upper) \
  { scan, upper, {static_cast<char16_t>(upper + 32), upper, 0, 0}, 0 }

// Each row holds scan code, virtual key, four characters and a dead mask. The characters are
// indexed by level: 0 plain, 1 Shift, 2 AltGr, 3 AltGr with Shift, and 0 means nothing is typed.
// Bit n of the mask marks level n as dead. Within a layout a scan code or virtual key should not
// repeat, since FindKey stops at the first match.
constexpr LayoutKey kUsKeys[] = {
    {0x02, '1', {'1', '!', 0, 0}, 0},
    {0x03, '2', {'2', '@', 0, 0}, 0},
    {0x04, '3', {'3', '#', 0, 0}, 0},
    {0x05, '4', {'4', '$', 0, 0}, 0},
    {0x06, '5', {'5', '%', 0, 0}, 0},
    {0x07, '6', {'6', '^', 0, 0}, 0},
    {0x08, '7', {'7', '&', 0, 0}, 0},
    {0x09, '8', {'8', '*', 0, 0}, 0},
    {0x0A, '9', {'9', '(', 0, 0}, 0},
    {0x0B, '0', {'0', ')', 0, 0}, 0},
    {0x0C, kVkOemMinus, {'-', '_', 0, 0}, 0},
    {0x0D, kVkOemPlus, {'=', '+', 0, 0}, 0},
    LETTER(0x10, 'Q'),
    LETTER(0x11, 'W'),
    LETTER(0x12, 'E'),
    LETTER(0x13, 'R'),
    LETTER(0x14, 'T'),
    LETTER(0x15, 'Y'),
    LETTER(0x16, 'U'),
    LETTER(0x17, 'I'),
    LETTER(0x18, 'O'),
    LETTER(0x19, 'P'),
    {0x1A, kVkOem4, {'[', '{', 0, 0}, 0},
    {0x1B, kVkOem6, {']', '}', 0, 0}, 0},
    LETTER(0x1E, 'A'),
    LETTER(0x1F, 'S'),
    LETTER(0x20, 'D'),
    LETTER(0x21, 'F'),
    LETTER(0x22, 'G'),
    LETTER(0x23, 'H'),
    LETTER(0x24, 'J'),
    LETTER(0x25, 'K'),
    LETTER(0x26, 'L'),
    {0x27, kVkOem1, {';', ':', 0, 0}, 0},
    {0x28, kVkOem7, {'\'', '"', 0, 0}, 0},
    {0x29, kVkOem3, {'`', '~', 0, 0}, 0},
    {0x2B, kVkOem5, {'\\', '|', 0, 0}, 0},
    LETTER(0x2C, 'Z'),
    LETTER(0x2D, 'X'),
    LETTER(0x2E, 'C'),
    LETTER(0x2F, 'V'),
    LETTER(0x30, 'B'),
    LETTER(0x31, 'N'),
    LETTER(0x32, 'M'),
    {0x33, kVkOemComma, {',', '<', 0, 0}, 0},
    {0x34, kVkOemPeriod, {'.', '>', 0, 0}, 0},
    {0x35, kVkOem2, {'/', '?', 0, 0}, 0},
    {0x56, kVkOem102, {'\\', '|', 0, 0}, 0},
};

// Virtual keys follow the layout, not the position: scan 0x28 is kVkOem3 here and kVkOem7 in the
// US table. E and A have capitals on AltGr with Shift, so they fill all four levels.
constexpr LayoutKey kUkKeys[] = {
    {0x02, '1', {'1', '!', 0, 0}, 0},
    {0x03, '2', {'2', '"', 0, 0}, 0},
    {0x04, '3', {'3', 0xA3, 0, 0}, 0},
    {0x05, '4', {'4', '$', 0x20AC, 0}, 0},
    {0x06, '5', {'5', '%', 0, 0}, 0},
    {0x07, '6', {'6', '^', 0, 0}, 0},
    {0x08, '7', {'7', '&', 0, 0}, 0},
    {0x09, '8', {'8', '*', 0, 0}, 0},
    {0x0A, '9', {'9', '(', 0, 0}, 0},
    {0x0B, '0', {'0', ')', 0, 0}, 0},
    {0x0C, kVkOemMinus, {'-', '_', 0, 0}, 0},
    {0x0D, kVkOemPlus, {'=', '+', 0, 0}, 0},
    LETTER(0x10, 'Q'),
    LETTER(0x11, 'W'),
    {0x12, 'E', {'e', 'E', 0xE9, 0xC9}, 0},
    LETTER(0x13, 'R'),
    LETTER(0x14, 'T'),
    LETTER(0x15, 'Y'),
    LETTER(0x16, 'U'),
    LETTER(0x17, 'I'),
    LETTER(0x18, 'O'),
    LETTER(0x19, 'P'),
    {0x1A, kVkOem4, {'[', '{', 0, 0}, 0},
    {0x1B, kVkOem6, {']', '}', 0, 0}, 0},
    {0x1E, 'A', {'a', 'A', 0xE1, 0xC1}, 0},
    LETTER(0x1F, 'S'),
    LETTER(0x20, 'D'),
    LETTER(0x21, 'F'),
    LETTER(0x22, 'G'),
    LETTER(0x23, 'H'),
    LETTER(0x24, 'J'),
    LETTER(0x25, 'K'),
    LETTER(0x26, 'L'),
    {0x27, kVkOem1, {';', ':', 0, 0}, 0},
    {0x28, kVkOem3, {'\'', '@', 0, 0}, 0},
    {0x29, 0xDF, {'`', 0xAC, 0xA6, 0}, 0},
    {0x2B, kVkOem7, {'#', '~', 0, 0}, 0},
    LETTER(0x2C, 'Z'),
    LETTER(0x2D, 'X'),
    LETTER(0x2E, 'C'),
    LETTER(0x2F, 'V'),
    LETTER(0x30, 'B'),
    LETTER(0x31, 'N'),
    LETTER(0x32, 'M'),
    {0x33, kVkOemComma, {',', '<', 0, 0}, 0},
    {0x34, kVkOemPeriod, {'.', '>', 0, 0}, 0},
    {0x35, kVkOem2, {'/', '?', 0, 0}, 0},
    {0x56, kVkOem5, {'\\', '|', 0, 0}, 0},
};

// Y and Z swap places against the US table: scan 0x15 is 'Z' and 0x2C is 'Y'. Two keys are dead:
// mask 0x3 on 0x0D covers both the acute and the grave, while 0x1 on 0x29 covers '^' but not the
// degree sign on Shift.
constexpr LayoutKey kDeKeys[] = {
    {0x02, '1', {'1', '!', 0, 0}, 0},
    {0x03, '2', {'2', '"', 0xB2, 0}, 0},
    {0x04, '3', {'3', 0xA7, 0xB3, 0}, 0},
    {0x05, '4', {'4', '$', 0, 0}, 0},
    {0x06, '5', {'5', '%', 0, 0}, 0},
    {0x07, '6', {'6', '&', 0, 0}, 0},
    {0x08, '7', {'7', '/', '{', 0}, 0},
    {0x09, '8', {'8', '(', '[', 0}, 0},
    {0x0A, '9', {'9', ')', ']', 0}, 0},
    {0x0B, '0', {'0', '=', '}', 0}, 0},
    {0x0C, kVkOem4, {0xDF, '?', '\\', 0}, 0},
    {0x0D, kVkOem6, {0xB4, '`', 0, 0}, 0x3},
    {0x10, 'Q', {'q', 'Q', '@', 0}, 0},
    LETTER(0x11, 'W'),
    {0x12, 'E', {'e', 'E', 0x20AC, 0}, 0},
    LETTER(0x13, 'R'),
    LETTER(0x14, 'T'),
    LETTER(0x15, 'Z'),
    LETTER(0x16, 'U'),
    LETTER(0x17, 'I'),
    LETTER(0x18, 'O'),
    LETTER(0x19, 'P'),
    {0x1A, kVkOem1, {0xFC, 0xDC, 0, 0}, 0},
    {0x1B, kVkOemPlus, {'+', '*', '~', 0}, 0},
    LETTER(0x1E, 'A'),
    LETTER(0x1F, 'S'),
    LETTER(0x20, 'D'),
    LETTER(0x21, 'F'),
    LETTER(0x22, 'G'),
    LETTER(0x23, 'H'),
    LETTER(0x24, 'J'),
    LETTER(0x25, 'K'),
    LETTER(0x26, 'L'),
    {0x27, kVkOem3, {0xF6, 0xD6, 0, 0}, 0},
    {0x28, kVkOem7, {0xE4, 0xC4, 0, 0}, 0},
    {0x29, kVkOem5, {'^', 0xB0, 0, 0}, 0x1},
    {0x2B, kVkOem2, {'#', '\'', 0, 0}, 0},
    LETTER(0x2C, 'Y'),
    LETTER(0x2D, 'X'),
    LETTER(0x2E, 'C'),
    LETTER(0x2F, 'V'),
    LETTER(0x30, 'B'),
    LETTER(0x31, 'N'),
    {0x32, 'M', {'m', 'M', 0xB5, 0}, 0},
    {0x33, kVkOemComma, {',', ';', 0, 0}, 0},
    {0x34, kVkOemPeriod, {'.', ':', 0, 0}, 0},
    {0x35, kVkOemMinus, {'-', '_', 0, 0}, 0},
    {0x56, kVkOem102, {'<', '>', '|', 0}, 0},
};

#undef LETTER

// The key count is taken from the array, so adding a row above needs no change here. A layout
// listed here can be loaded and activated by its language.
constexpr BuiltInLayout kLayouts[] = {
    {0x0409, "00000409", kUsKeys, sizeof(kUsKeys) / sizeof(kUsKeys[0])},
    {0x0809, "00000809", kUkKeys, sizeof(kUkKeys) / sizeof(kUkKeys[0])},
    {0x0407, "00000407", kDeKeys, sizeof(kDeKeys) / sizeof(kDeKeys[0])},
};

// Keys that type no layout character: {scan, virtual key, generic virtual
// key}.
struct FixedKey {
  uint8_t scan;
  uint8_t virtualKey;
  uint8_t generic;
};
// MapVirtualKey also searches this by virtual key, so row order matters for kVkReturn: the 0x1C
// row has to stay above 0x9C. The third column is 0 where a key has no left and right forms. The
// numpad rows give digits whatever the Num Lock state.
constexpr FixedKey kFixedKeys[] = {
    {0x01, kVkEscape, 0},
    {0x0E, kVkBack, 0},
    {0x0F, kVkTab, 0},
    {0x1C, kVkReturn, 0},
    {0x1D, kVkLControl, kVkControl},
    {0x2A, kVkLShift, kVkShift},
    {0x36, kVkRShift, kVkShift},
    {0x37, kVkMultiply, 0},
    {0x38, kVkLMenu, kVkMenu},
    {0x39, kVkSpace, 0},
    {0x3A, kVkCapital, 0},
    {0x3B, kVkF1, 0},
    {0x3C, kVkF1 + 1, 0},
    {0x3D, kVkF1 + 2, 0},
    {0x3E, kVkF1 + 3, 0},
    {0x3F, kVkF1 + 4, 0},
    {0x40, kVkF1 + 5, 0},
    {0x41, kVkF1 + 6, 0},
    {0x42, kVkF1 + 7, 0},
    {0x43, kVkF1 + 8, 0},
    {0x44, kVkF1 + 9, 0},
    {0x45, kVkNumLock, 0},
    {0x46, kVkScroll, 0},
    {0x47, kVkNumpad0 + 7, 0},
    {0x48, kVkNumpad0 + 8, 0},
    {0x49, kVkNumpad0 + 9, 0},
    {0x4A, kVkSubtract, 0},
    {0x4B, kVkNumpad0 + 4, 0},
    {0x4C, kVkNumpad0 + 5, 0},
    {0x4D, kVkNumpad0 + 6, 0},
    {0x4E, kVkAdd, 0},
    {0x4F, kVkNumpad0 + 1, 0},
    {0x50, kVkNumpad0 + 2, 0},
    {0x51, kVkNumpad0 + 3, 0},
    {0x52, kVkNumpad0, 0},
    {0x53, kVkDecimal, 0},
    {0x57, kVkF1 + 10, 0},
    {0x58, kVkF1 + 11, 0},
    {0x64, kVkF1 + 12, 0},
    {0x65, kVkF1 + 13, 0},
    {0x66, kVkF1 + 14, 0},
    {0x9C, kVkReturn, 0},
    {0x9D, kVkRControl, kVkControl},
    {0xB5, kVkDivide, 0},
    {0xB7, kVkSnapshot, 0},
    {0xB8, kVkRMenu, kVkMenu},
    {0xC5, kVkPause, 0},
    {0xC7, kVkHome, 0},
    {0xC8, kVkUp, 0},
    {0xC9, kVkPrior, 0},
    {0xCB, kVkLeft, 0},
    {0xCD, kVkRight, 0},
    {0xCF, kVkEnd, 0},
    {0xD0, kVkDown, 0},
    {0xD1, kVkNext, 0},
    {0xD2, kVkInsert, 0},
    {0xD3, kVkDelete, 0},
    {0xDB, kVkLWin, 0},
    {0xDC, kVkRWin, 0},
    {0xDD, kVkApps, 0},
};

// One accent and letter pair with its single-character result. Matching is exact, so capitals need
// rows of their own.
struct Composition {
  char16_t dead;
  char16_t base;
  char16_t result;
};
constexpr Composition kCompositions[] = {
    {'^', 'a', 0xE2},  {'^', 'e', 0xEA},  {'^', 'i', 0xEE},  {'^', 'o', 0xF4},  {'^', 'u', 0xFB},  {'^', 'A', 0xC2},
    {'^', 'E', 0xCA},  {'^', 'I', 0xCE},  {'^', 'O', 0xD4},  {'^', 'U', 0xDB},  {0xB4, 'a', 0xE1}, {0xB4, 'e', 0xE9},
    {0xB4, 'i', 0xED}, {0xB4, 'o', 0xF3}, {0xB4, 'u', 0xFA}, {0xB4, 'y', 0xFD}, {0xB4, 'A', 0xC1}, {0xB4, 'E', 0xC9},
    {0xB4, 'I', 0xCD}, {0xB4, 'O', 0xD3}, {0xB4, 'U', 0xDA}, {0xB4, 'Y', 0xDD}, {'`', 'a', 0xE0},  {'`', 'e', 0xE8},
    {'`', 'i', 0xEC},  {'`', 'o', 0xF2},  {'`', 'u', 0xF9},  {'`', 'A', 0xC0},  {'`', 'E', 0xC8},  {'`', 'I', 0xCC},
    {'`', 'O', 0xD2},  {'`', 'U', 0xD9},  {0xA8, 'a', 0xE4}, {0xA8, 'o', 0xF6}, {0xA8, 'u', 0xFC}, {0xA8, 'A', 0xC4},
    {0xA8, 'O', 0xD6}, {0xA8, 'U', 0xDC}, {'~', 'n', 0xF1},  {'~', 'N', 0xD1},  {'~', 'a', 0xE3},  {'~', 'o', 0xF5},
};

struct LocaleEntry {
  uint16_t language;
  const char16_t* name;
};
// Lists more languages than kLayouts, so a language can have a locale name and yet no key table.
constexpr LocaleEntry kLocales[] = {
    {0x0409, u"en-US"}, {0x0809, u"en-GB"}, {0x0407, u"de-DE"}, {0x040C, u"fr-FR"}, {0x0410, u"it-IT"},
    {0x0C0A, u"es-ES"}, {0x0413, u"nl-NL"}, {0x0419, u"ru-RU"}, {0x0411, u"ja-JP"}, {0x0415, u"pl-PL"},
};

// The top bit means held; the lowest bit is the toggle and is ignored here.
bool Down(const uint8_t state[256], uint32_t vk) { return (state[vk] & 0x80u) != 0; }

std::string HexText(uintptr_t value) {
  char text[24];
  // Pads to eight digits, so 0x409 becomes "00000409". The buffer also has room for the 16 digits
  // of a 64-bit value.
  std::snprintf(text, sizeof(text), "%08lx", static_cast<unsigned long>(value));
  return text;
}

const LayoutKey* FindKey(const BuiltInLayout* layout, uint32_t virtualKey, uint32_t scan) {
  if (layout == nullptr) return nullptr;
  // A non-zero scan code decides alone: if the layout lacks it, the search fails rather than
  // falling back to the virtual key. The virtual key is used only when scan is 0.
  if (scan != 0) {
    for (uint32_t i = 0; i < layout->keyCount; ++i) {
      if (layout->keys[i].scan == scan) return &layout->keys[i];
    }
    return nullptr;
  }
  for (uint32_t i = 0; i < layout->keyCount; ++i) {
    if (layout->keys[i].virtualKey == virtualKey) return &layout->keys[i];
  }
  return nullptr;
}

}  // namespace

const BuiltInLayout* FindBuiltInLayout(uint16_t language) {
  // Matches the whole language number, not just its primary part, so 0x0C07 does not find 0x0407.
  // The result points into a constant table and is never freed.
  for (const BuiltInLayout& layout : kLayouts) {
    if (layout.language == language) return &layout;
  }
  return nullptr;
}

uint32_t FixedVirtualKeyOfScan(uint32_t scan, bool distinguish) {
  for (const FixedKey& key : kFixedKeys) {
    // Scan 0x36 gives kVkRShift when sides are distinguished and kVkShift otherwise; a key without
    // a generic form gives the same answer both ways.
    if (key.scan == scan) return (!distinguish && key.generic != 0) ? key.generic : key.virtualKey;
  }
  return 0;
}

// 0 means the pair does not combine: '^' with 'e' gives 0xEA, '^' with 'x' gives 0. ToUnicode then
// types both characters.
char16_t ComposeDeadKey(char16_t dead, char16_t base) {
  for (const Composition& c : kCompositions) {
    if (c.dead == dead && c.base == base) return c.result;
  }
  return 0;
}

const char16_t* LocaleNameOfLanguage(uint32_t language) {
  for (const LocaleEntry& entry : kLocales) {
    if (entry.language == language) return entry.name;
  }
  // A miss still gives a valid pointer, so LocaleNameOf can walk the text without a null test.
  return u"";
}

uint32_t LanguageOfLocale(const char16_t* name) {
  if (name == nullptr) return 0;
  for (const LocaleEntry& entry : kLocales) {
    const char16_t* a = entry.name;
    const char16_t* b = name;
    while (*a != 0 && *b != 0) {
      char16_t x = *a, y = *b;
      // Folds ASCII capitals only, which is enough for the names in the table: "EN-us" matches
      // "en-US".
      if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y + 32);
      if (x != y) break;
      ++a;
      ++b;
    }
    // Both texts must have ended together. A mismatch leaves both pointers on non-zero characters,
    // and a mere prefix such as "en" ends only one of them.
    if (*a == 0 && *b == 0) return entry.language;
  }
  return 0;
}

KeyboardServices::KeyboardServices(CallLog& calls, const std::string& startIdentifier) : calls_(calls) {
  // Stays in force when the identifier is empty, is not wholly hexadecimal or names no built-in
  // layout. The check is looser than in LoadLayout: any length will do and just the low 16 bits
  // count, so "407" selects 0x0407.
  uint16_t language = 0x0409;
  if (!startIdentifier.empty()) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(startIdentifier.c_str(), &end, 16);
    if (end != nullptr && *end == '\0' && FindBuiltInLayout(static_cast<uint16_t>(value & 0xFFFFu)) != nullptr) {
      language = static_cast<uint16_t>(value & 0xFFFFu);
    }
  }
  current_ = HandleOf(language);
  loaded_.push_back(current_);
}

bool KeyboardServices::GetKeyboardState(uint8_t state[256]) {
  std::lock_guard<std::mutex> guard(lock_);
  // The caller's buffer must hold all 256 bytes. Copying under the lock gives one consistent
  // snapshot.
  std::memcpy(state, keyState_, 256);
  return true;
}

void KeyboardServices::SetKey(uint32_t virtualKey, bool down) {
  std::lock_guard<std::mutex> guard(lock_);
  if (virtualKey == 0 || virtualKey > 0xFF) return;
  auto set = [&](uint32_t vk, bool isDown) {
    // Replaces the held bit and keeps the toggle bit, so releasing Caps Lock does not switch it
    // off.
    keyState_[vk] = static_cast<uint8_t>((keyState_[vk] & 0x01u) | (isDown ? 0x80u : 0u));
  };
  // Has to run before set, which marks the key as held. Flipping only on the change from up to
  // down makes repeated presses harmless: two full presses take the byte through 0x81, 0x01, 0x80
  // and 0x00.
  if (down && virtualKey == kVkCapital && (keyState_[kVkCapital] & 0x80u) == 0) keyState_[kVkCapital] ^= 0x01u;
  set(virtualKey, down);
  const uint32_t pairs[3][3] = {
      {kVkShift, kVkLShift, kVkRShift}, {kVkControl, kVkLControl, kVkRControl}, {kVkMenu, kVkLMenu, kVkRMenu}};
  for (const auto& pair : pairs) {
    // The generic key is held while either side is. With both Shifts down, releasing the left one
    // leaves kVkShift set because the right is still held. Setting a generic key directly does not
    // touch its sides.
    if (virtualKey == pair[1] || virtualKey == pair[2]) {
      set(pair[0], (keyState_[pair[1]] & 0x80u) != 0 || (keyState_[pair[2]] & 0x80u) != 0);
    }
  }
}

bool KeyboardServices::IsKeyDown(uint32_t virtualKey) {
  std::lock_guard<std::mutex> guard(lock_);
  // The bound is tested first, as larger values would read past the array.
  return virtualKey <= 0xFF && (keyState_[virtualKey] & 0x80u) != 0;
}

LayoutHandle KeyboardServices::CurrentLayout() {
  std::lock_guard<std::mutex> guard(lock_);
  return current_;
}

bool KeyboardServices::ActivateLayout(const char* identifier, LayoutHandle* out) {
  // LoadLayout takes lock_ itself and std::mutex is not recursive, so it must run before the guard
  // below; the other order would deadlock.
  const LayoutHandle layout = LoadLayout(identifier);
  if (layout == 0) return false;
  std::lock_guard<std::mutex> guard(lock_);
  current_ = layout;
  // An accent begun under the previous layout must not combine with a letter from the new one.
  pendingDead_ = 0;
  if (out != nullptr) *out = layout;
  return true;
}

const BuiltInLayout* KeyboardServices::LayoutOfHandle(LayoutHandle layout) const {
  // Handle 0 stands for the current layout. This reads current_ without locking, so callers must
  // hold lock_, as MapVirtualKey and ToUnicode do. The result is null for a language without a
  // table.
  return FindBuiltInLayout(LanguageOf(layout != 0 ? layout : current_));
}

uint32_t KeyboardServices::MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout) {
  std::lock_guard<std::mutex> guard(lock_);
  const BuiltInLayout* chosen = LayoutOfHandle(layout);
  switch (mapType) {
    case kMapVscToVk:
    case kMapVscToVkEx: {
      const uint32_t scan = NormaliseScanCode(code);
      // Fixed keys come first because they are the same in every layout. Scan 0x2A gives kVkLShift
      // for kMapVscToVkEx and kVkShift for kMapVscToVk.
      const uint32_t fixed = FixedVirtualKeyOfScan(scan, mapType == kMapVscToVkEx);
      if (fixed != 0) return fixed;
      const LayoutKey* key = FindKey(chosen, 0, scan);
      return key != nullptr ? key->virtualKey : 0;
    }
    case kMapVkToVsc: {
      // The generic modifiers appear only in the table's third column, which the loop below does
      // not search, so their left-hand scan codes are given here.
      if (code == kVkShift) return 0x2A;
      if (code == kVkControl) return 0x1D;
      if (code == kVkMenu) return 0x38;
      for (const FixedKey& key : kFixedKeys) {
        // Enter's main key first (its numpad twin has the same virtual key).
        if (key.virtualKey == code) return key.scan;
      }
      const LayoutKey* key = FindKey(chosen, code, 0);
      return key != nullptr ? key->scan : 0;
    }
    case kMapVkToChar: {
      const LayoutKey* key = FindKey(chosen, code, 0);
      if (key == nullptr) return 0;
      const char16_t c = key->chars[0];
      const uint32_t upper = (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 32) : c;
      // The top bit flags a dead key, judged by the unshifted level: German kVkOem6 gives
      // 0x800000B4. Capitals are formed for a to z only.
      return (key->dead & 1u) != 0 ? (upper | 0x80000000u) : upper;
    }
    default:
      return 0;
  }
}

char16_t KeyboardServices::CharacterOf(const BuiltInLayout* layout, uint32_t virtualKey, uint32_t scan,
                                       const uint8_t keyState[256], bool* dead) {
  *dead = false;
  // The caller's array may mark the generic key, a side or both, so all three are checked.
  const bool shift = Down(keyState, kVkShift) || Down(keyState, kVkLShift) || Down(keyState, kVkRShift);
  const bool control = Down(keyState, kVkControl) || Down(keyState, kVkLControl) || Down(keyState, kVkRControl);
  const bool alt = Down(keyState, kVkMenu) || Down(keyState, kVkLMenu) || Down(keyState, kVkRMenu);
  // AltGr is Control and Alt held together. It is tested before plain Control below, or German
  // AltGr+Q would give a control code instead of '@'.
  const bool altGr = control && alt;
  switch (virtualKey) {
    case kVkReturn:
      return control ? 10 : 13;
    case kVkBack:
      return control ? 127 : 8;
    case kVkTab:
      return 9;
    case kVkEscape:
      return 27;
    case kVkSpace:
      return ' ';
    case kVkMultiply:
      return '*';
    case kVkAdd:
      return '+';
    case kVkSubtract:
      return '-';
    case kVkDecimal:
      // The numpad decimal key types a comma under the German layout and a point elsewhere.
      return layout != nullptr && layout->language == 0x0407 ? ',' : '.';
    case kVkDivide:
      return '/';
    default:
      break;
  }
  if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9)
    return static_cast<char16_t>('0' + virtualKey - kVkNumpad0);
  const LayoutKey* key = FindKey(layout, virtualKey, NormaliseScanCode(scan));
  if (key == nullptr) return 0;
  if (altGr) {
    const uint32_t level = shift ? 3 : 2;
    *dead = ((key->dead >> level) & 1u) != 0;
    return key->chars[level];
  }
  if (control) {
    // Control with a letter gives 1 to 26, so Ctrl+C is 3. The virtual key is used, so the code
    // follows the layout's letter rather than the key's position.
    if (key->virtualKey >= 'A' && key->virtualKey <= 'Z') return static_cast<char16_t>(key->virtualKey - 'A' + 1);
    // The character is checked as well because these virtual keys carry other characters
    // elsewhere: German kVkOem4 types 0xDF and so has no control code.
    if (key->virtualKey == kVkOem4 && key->chars[0] == '[') return 27;
    if (key->virtualKey == kVkOem5 && key->chars[0] == '\\') return 28;
    if (key->virtualKey == kVkOem6 && key->chars[0] == ']') return 29;
    return 0;
  }
  bool shifted = shift;
  const char16_t base = key->chars[0];
  // Caps Lock affects letters only, the three umlauts included, and reverses Shift: with both
  // active 'a' stays lower case, while '1' is untouched. The AltGr levels above ignore it.
  const bool letter = (base >= 'a' && base <= 'z') || base == 0xE4 || base == 0xF6 || base == 0xFC;
  if (letter && (keyState[kVkCapital] & 0x01u) != 0) shifted = !shifted;
  const uint32_t level = shifted ? 1 : 0;
  *dead = ((key->dead >> level) & 1u) != 0;
  return key->chars[level];
}

int32_t KeyboardServices::ToUnicode(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], char16_t* buffer,
                                    int32_t capacity, LayoutHandle layout) {
  // Results are -1 for a dead key, 0 for no character, else the number of characters stored. No
  // terminator is written. Calls change pendingDead_, so translating the same key press twice can
  // give different results.
  if (buffer == nullptr || capacity <= 0 || keyState == nullptr) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  bool dead = false;
  const char16_t c = CharacterOf(LayoutOfHandle(layout), virtualKey, scan, keyState, &dead);
  // Leaves the pending dead key in place, so pressing Shift between '^' and 'E' still gives 0xCA.
  if (c == 0) return 0;
  if (dead) {
    if (pendingDead_ != 0) {
      // Two dead keys: both characters.
      buffer[0] = pendingDead_;
      if (capacity > 1) buffer[1] = c;
      pendingDead_ = 0;
      return capacity > 1 ? 2 : 1;
    }
    // The accent is stored for the next call and also shown to the caller, with -1 saying that it
    // is not typed yet.
    pendingDead_ = c;
    buffer[0] = c;
    return -1;
  }
  if (pendingDead_ != 0) {
    const char16_t dead0 = pendingDead_;
    // Cleared before the outcome is known, because the accent is used up whether or not it
    // combines.
    pendingDead_ = 0;
    const char16_t composed = ComposeDeadKey(dead0, c);
    if (composed != 0) {
      buffer[0] = composed;
      return 1;
    }
    // Space after a dead key types the accent alone: '^' then space gives one '^'.
    if (c == ' ') {
      buffer[0] = dead0;
      return 1;
    }
    // No combination exists, so both are typed in order: '^' then 'x' gives 2 characters, or only
    // the accent when capacity is 1.
    buffer[0] = dead0;
    if (capacity > 1) buffer[1] = c;
    return capacity > 1 ? 2 : 1;
  }
  buffer[0] = c;
  return 1;
}

int32_t KeyboardServices::ToAscii(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], uint16_t* out,
                                  LayoutHandle layout) {
  if (out == nullptr) return 0;
  char16_t text[2] = {0, 0};
  // No guard is taken here because ToUnicode locks lock_ itself. A null out returned earlier, so
  // it does not use up a pending dead key.
  const int32_t n = ToUnicode(virtualKey, scan, keyState, text, 2, layout);
  if (n == 0) return 0;
  const int32_t count = n < 0 ? 1 : n;
  for (int32_t i = 0; i < count; ++i) {
    // Only characters that fit a byte can be packed. The euro sign, 0x20AC, gives 0 and leaves out
    // unwritten.
    if (text[i] > 0xFF) return 0;
  }
  // The first character goes in the low byte: '^' then 'x' packs to 0x785E. A dead key stores its
  // accent too but still returns -1.
  out[0] = static_cast<uint16_t>(text[0] | (count > 1 ? (text[1] << 8) : 0));
  return n < 0 ? -1 : count;
}

int32_t KeyboardServices::GetLayoutList(int32_t max, LayoutHandle* list) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.Add("GetKeyboardLayoutList");
  const int32_t count = static_cast<int32_t>(loaded_.size());
  // Without a usable buffer the call reports how many entries are needed. Otherwise it copies what
  // fits, in loading order: 3 loaded and max 2 gives 2.
  if (list == nullptr || max <= 0) return count;
  const int32_t n = count < max ? count : max;
  for (int32_t i = 0; i < n; ++i) list[i] = loaded_[i];
  return n;
}

LayoutHandle KeyboardServices::LoadLayout(const char* identifier) {
  std::lock_guard<std::mutex> guard(lock_);
  // Logged before any check, so refused requests appear as well.
  calls_.Add(std::string("LoadKeyboardLayout ") + (identifier != nullptr ? identifier : ""));
  if (identifier == nullptr || std::strlen(identifier) != 8) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(identifier, &end, 16);
  if (end == nullptr || *end != '\0') return 0;
  const BuiltInLayout* layout = FindBuiltInLayout(static_cast<uint16_t>(value & 0xFFFFu));
  // The upper half must be zero: "00000407" loads, "00010407" is refused even though its low half
  // names a known language.
  if (layout == nullptr || (value >> 16) != 0) return 0;
  const LayoutHandle handle = HandleOf(layout->language);
  // Loading again returns the same handle and adds no second entry, which lets UnloadLayout stop
  // after one removal. Loading alone does not make the layout current.
  for (LayoutHandle h : loaded_) {
    if (h == handle) return handle;
  }
  loaded_.push_back(handle);
  return handle;
}

bool KeyboardServices::UnloadLayout(LayoutHandle layout) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.Add("UnloadKeyboardLayout " + HexText(layout));
  for (size_t i = 0; i < loaded_.size(); ++i) {
    // The current layout is refused, so the active handle is not dropped from the list. Returning
    // right after erase also avoids going on over shifted entries.
    if (loaded_[i] == layout && layout != current_) {
      loaded_.erase(loaded_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

int32_t KeyboardServices::LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity) {
  const char16_t* name = LocaleNameOfLanguage(language);
  int32_t n = 0;
  while (name[n] != 0) ++n;
  // The terminator needs room too: "en-US" has 5 characters and takes a capacity of 6. A buffer
  // that is too small gets nothing, not a shortened name.
  if (n == 0 || buffer == nullptr || capacity <= n) return 0;
  // Runs to n inclusive to copy the terminator, which the returned length leaves out.
  for (int32_t i = 0; i <= n; ++i) buffer[i] = name[i];
  return n;
}

// Like LocaleNameOf, reads constant tables only and so takes no lock.
uint32_t KeyboardServices::LanguageOfLocaleName(const char16_t* name) { return LanguageOfLocale(name); }

}  // namespace sinput
