// The keyboard: the buffered keyboard (147 controls, slot 6) with the
// system's key state and the current layout, so that keys can be turned
// into text and named; the queue of typed text codes that text receivers
// read; the translation between language identifiers and locale names.
//
// Text comes from window messages (HandleMessage, called by the device
// manager's window filter): characters as UTF-16 code units, edit keys as
// the codes 0x10000-0x1001F below.
//
// Threads: the window filter (main thread) and InjectVirtualKey may run
// while the update thread applies events and takes the text: the text
// queue and the injected records are under the keyboard's lock. Layouts
// are listed, loaded and unloaded on the main thread (the caller waits;
// without a main thread that serves requests, on the calling thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "engine/input/input_device.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

// Text codes: characters 0x1-0xFFFF, or these edit codes.
enum : uint32_t {
  kTextBackspace = 0x10000,
  kTextDelete = 0x10001,
  kTextEnter = 0x10002,
  kTextUp = 0x10003,
  kTextDown = 0x10004,
  kTextLeft = 0x10005,
  kTextRight = 0x10006,
  kTextEscape = 0x10007,
  kTextHome = 0x10008,
  kTextEnd = 0x10009,
  kTextPageUp = 0x1000A,
  kTextPageDown = 0x1000B,
  kTextControl = 0x1000C,
  kTextShift = 0x1000D,
  kTextInsert = 0x1000E,
  kTextAlt = 0x1000F,
  kTextF1 = 0x10010,  // F1-F12: 0x10010-0x1001B
  kTextTab = 0x1001C,
  kTextControlReleased = 0x1001D,
  kTextShiftReleased = 0x1001E,
  kTextAltReleased = 0x1001F,
};

// The keyboard's text interface (handed out by the device manager).
class KeyboardText {
 public:
  // Appends under the lock while fewer than 63 codes are queued.
  virtual void AddTextCode(uint32_t code) = 0;
  // Presses or releases a key as if typed (user interface, tools).
  virtual void InjectVirtualKey(uint32_t virtualKey, bool isDown) = 0;
  // The UTF-16 text the key of a keyboard code types (modifiers released
  // when asked; languageId 0: the current layout); the character count.
  virtual int32_t GetKeyText(uint32_t code, char16_t* buffer, uint32_t capacity, bool releaseModifiers,
                             uint16_t languageId) = 0;
  virtual oStringW GetLocaleName(uint16_t languageId) = 0;
  // 0 when the name is unknown.
  virtual uint16_t GetLanguageOfLocaleName(const oStringW& name) = 0;
  // The current layout; its low 16 bits are the language identifier.
  virtual uintptr_t GetCurrentLayout() = 0;

 protected:
  ~KeyboardText() = default;
};

class KeyboardDevice final : public DirectInputDevice, public KeyboardText {
 public:
  static constexpr uint32_t kQueueSlots = 64;

  KeyboardDevice(DirectInputDeviceSetup setup, sinput::Platform& platform);
  // Unloads the layouts it loaded (main thread).
  ~KeyboardDevice() override;

  uint32_t GetClassCode() const override { return 0x2000000u; }
  uint32_t ReadEvents(sinput::DeviceObjectData* buffer) override;
  void ApplyEvent(const sinput::DeviceObjectData& event, bool resync) override;

  // KeyboardText.
  void AddTextCode(uint32_t code) override;
  void InjectVirtualKey(uint32_t virtualKey, bool isDown) override;
  int32_t GetKeyText(uint32_t code, char16_t* buffer, uint32_t capacity, bool releaseModifiers,
                     uint16_t languageId) override;
  oStringW GetLocaleName(uint16_t languageId) override;
  uint16_t GetLanguageOfLocaleName(const oStringW& name) override;
  uintptr_t GetCurrentLayout() override { return layout_.load(std::memory_order_acquire); }

  // The queued codes followed by a 0 (out holds kQueueSlots); empties the
  // queue. Answers the number of codes.
  uint32_t TakeTextCodes(uint32_t* out);
  void SetCurrentLayout(uintptr_t layout) { layout_.store(layout, std::memory_order_release); }
  // The text handling of a window message; true (result 0) when it queued
  // a code.
  bool HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
  // The layout of a language, loaded (on the main thread) and cached.
  uintptr_t LayoutForLanguage(uint16_t languageId);
  uint8_t KeyState(uint32_t virtualKey) const { return keyState_[virtualKey & 0xFFu]; }

  // The edit code of a virtual key (0: none); backspace included.
  static uint32_t EditCodeOfVirtualKey(uint32_t virtualKey);

 private:
  struct CachedLayout {
    uintptr_t handle;
    bool wasLoaded;
  };

  sinput::Platform& platform_;
  uint8_t keyState_[256] = {};
  std::atomic<uintptr_t> layout_{0};
  oCriticalSection lock_;
  uint32_t queue_[kQueueSlots] = {};
  uint32_t queued_ = 0;
  sinput::DeviceObjectData injected_[kMaxEvents] = {};
  uint32_t injectedCount_ = 0;
  std::unordered_map<uint16_t, CachedLayout> layouts_;
};

// The key texts of a platform's layouts without a keyboard device (every
// key released): for tools and for naming keys where no device exists.
// Text codes, injected keys and locale names are those of the platform.
class LayoutKeyText final : public KeyboardText {
 public:
  explicit LayoutKeyText(sinput::Platform& platform) : platform_(platform) {}
  void AddTextCode(uint32_t) override {}
  void InjectVirtualKey(uint32_t, bool) override {}
  int32_t GetKeyText(uint32_t code, char16_t* buffer, uint32_t capacity, bool releaseModifiers,
                     uint16_t languageId) override;
  oStringW GetLocaleName(uint16_t languageId) override;
  uint16_t GetLanguageOfLocaleName(const oStringW& name) override;
  uintptr_t GetCurrentLayout() override { return platform_.GetKeyboardLayout(); }

 private:
  sinput::Platform& platform_;
};
