// The keyboard services of the back ends without a layout library of their
// own ("none" and "scripted"; "evdev" uses them for the virtual keys): the
// system's key state, the built-in layouts (US English 00000409, UK English
// 00000809 and German 00000407, whose circumflex, acute and grave keys are
// dead keys) with their scan code and virtual key tables, Unicode
// translation with a pending dead key, the loaded-layout list, and the
// locale names of a few languages.
//
// Threads: every member takes the object's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/input/sinput_platform.h"

namespace sinput {

// One character key of a layout: the characters without and with Shift,
// with AltGr and with Shift and AltGr (0: none); bit n of dead marks
// character n as a dead key.
struct LayoutKey {
  uint8_t scan;
  uint8_t virtualKey;
  char16_t chars[4];
  uint8_t dead;
};

struct BuiltInLayout {
  uint16_t language;
  const char* identifier;  // "00000409"
  const LayoutKey* keys;
  uint32_t keyCount;
};

// The built-in layout of a language (null when there is none).
const BuiltInLayout* FindBuiltInLayout(uint16_t language);
// The virtual key of a scan code that is not a character key (0: none);
// distinguish: left and right Shift, Control and Alt apart.
uint32_t FixedVirtualKeyOfScan(uint32_t scan, bool distinguish);
// The composition of a dead key's character with a following character (0:
// none).
char16_t ComposeDeadKey(char16_t dead, char16_t base);
// The locale name of a language ("" when unknown) and back (0).
const char16_t* LocaleNameOfLanguage(uint32_t language);
uint32_t LanguageOfLocale(const char16_t* name);

class KeyboardServices {
 public:
  // startIdentifier: the layout to start with ("00000407"; empty or unknown:
  // US English).
  KeyboardServices(CallLog& calls, const std::string& startIdentifier);

  // The system key state (Shift, Control and Alt also under their generic
  // virtual keys; Caps Lock toggles bit 0).
  bool GetKeyboardState(uint8_t state[256]);
  void SetKey(uint32_t virtualKey, bool down);
  bool IsKeyDown(uint32_t virtualKey);

  LayoutHandle CurrentLayout();
  // Makes a loaded (or built-in) layout current; false for an unknown one.
  bool ActivateLayout(const char* identifier, LayoutHandle* out);

  uint32_t MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout);
  int32_t ToUnicode(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], char16_t* buffer, int32_t capacity,
                    LayoutHandle layout);
  int32_t ToAscii(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], uint16_t* out, LayoutHandle layout);
  int32_t GetLayoutList(int32_t max, LayoutHandle* list);
  LayoutHandle LoadLayout(const char* identifier);
  bool UnloadLayout(LayoutHandle layout);
  int32_t LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity);
  uint32_t LanguageOfLocaleName(const char16_t* name);

  // The character of a key under a layout and key state (no dead-key
  // processing); *dead tells whether it is a dead key.
  static char16_t CharacterOf(const BuiltInLayout* layout, uint32_t virtualKey, uint32_t scan,
                              const uint8_t keyState[256], bool* dead);

 private:
  static LayoutHandle HandleOf(uint16_t language) { return (static_cast<LayoutHandle>(language) << 16) | language; }
  const BuiltInLayout* LayoutOfHandle(LayoutHandle layout) const;

  CallLog& calls_;
  std::mutex lock_;
  uint8_t keyState_[256] = {};
  LayoutHandle current_ = 0;
  std::vector<LayoutHandle> loaded_;
  char16_t pendingDead_ = 0;
};

}  // namespace sinput
