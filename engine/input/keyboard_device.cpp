/*
 * Turns keyboard input into key values, set as device and injected events are applied, and into a
 * queue of text codes filled from window messages and injected presses. Key state, injected
 * events, text queue and layout cache share one lock, which is not held during calls into the
 * platform. Layouts for other languages are loaded on demand, cached by language and unloaded at
 * destruction if this device loaded them. A second class answers the same key text and locale
 * questions without a device.
 */
#include "engine/input/keyboard_device.h"

#include <cstdio>
#include <cstring>

#include "engine/input/control_code.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// Runs the call on the main thread and waits; without a main thread that
// serves requests, on this thread (the layout services are thread-safe).
template <typename F>
void OnMainThread(F function) {
  auto call = MakeMainThreadCall(function);
  if (!RunOnMainThreadSync(call)) function();
}

}  // namespace

KeyboardDevice::KeyboardDevice(DirectInputDeviceSetup setup, sinput::Platform& platform)
    : DirectInputDevice(ControlCode::kKeyboardControls, std::move(setup)), platform_(platform) {
  if (platform_.GetKeyboardState(keyState_)) {
    layout_.store(platform_.GetKeyboardLayout(), std::memory_order_release);
  }
}

KeyboardDevice::~KeyboardDevice() {
  for (const auto& entry : layouts_) {
    // Layouts that were present before this device asked for them belong to someone else and stay
    // loaded.
    if (entry.second.wasLoaded) continue;
    const uintptr_t handle = entry.second.handle;
    sinput::Platform* platform = &platform_;
    OnMainThread([platform, handle]() { platform->UnloadKeyboardLayout(handle); });
  }
}

// Maps a virtual key to its editing code, with the left, right and plain forms of a modifier
// sharing one. Zero means the key has no such code, and callers then look for a character instead.
uint32_t KeyboardDevice::EditCodeOfVirtualKey(uint32_t vk) {
  using namespace sinput;
  switch (vk) {
    case kVkBack:
      return kTextBackspace;
    case kVkTab:
      return kTextTab;
    case kVkReturn:
      return kTextEnter;
    case kVkShift:
    case kVkLShift:
    case kVkRShift:
      return kTextShift;
    case kVkControl:
    case kVkLControl:
    case kVkRControl:
      return kTextControl;
    case kVkMenu:
    case kVkLMenu:
    case kVkRMenu:
      return kTextAlt;
    case kVkEscape:
      return kTextEscape;
    case kVkPrior:
      return kTextPageUp;
    case kVkNext:
      return kTextPageDown;
    case kVkEnd:
      return kTextEnd;
    case kVkHome:
      return kTextHome;
    case kVkLeft:
      return kTextLeft;
    case kVkUp:
      return kTextUp;
    case kVkRight:
      return kTextRight;
    case kVkDown:
      return kTextDown;
    case kVkInsert:
      return kTextInsert;
    case kVkDelete:
      return kTextDelete;
    default:
      break;
  }
  // Both ranges run in step, so F3 gives kTextF1 + 2.
  if (vk >= kVkF1 && vk <= kVkF12) return kTextF1 + (vk - kVkF1);
  return 0;
}

// Device events come first and injected ones fill the room left. What does not fit moves to the
// front in order for the next read: with room for 2 and 5 waiting, 2 are taken and 3 move to slots
// 0 to 2.
uint32_t KeyboardDevice::ReadEvents(sinput::DeviceObjectData* buffer) {
  uint32_t count = DirectInputDevice::ReadEvents(buffer);
  oScopedLock<oCriticalSection> guard(lock_);
  uint32_t taken = 0;
  while (count < kMaxEvents && taken < injectedCount_) buffer[count++] = injected_[taken++];
  if (taken != 0) {
    std::memmove(injected_, injected_ + taken, (injectedCount_ - taken) * sizeof(sinput::DeviceObjectData));
    injectedCount_ -= taken;
  }
  return count;
}

void KeyboardDevice::ApplyEvent(const sinput::DeviceObjectData& event, bool) {
  // Offsets outside the 256 scan codes are treated as scan code 0.
  const uint32_t scan = event.offset < 256 ? event.offset : 0;
  SetValue(ControlCode::KeyIndexOfScanCode(scan), (event.data & 0x80u) != 0 ? 1.0f : 0.0f);
  const uint32_t vk = platform_.MapVirtualKey(scan, sinput::kMapVscToVkEx, GetCurrentLayout());
  oScopedLock<oCriticalSection> guard(lock_);
  // The low byte is stored as it came: bit 0x80 marks a key that is down, the form the translation
  // calls expect. The mask keeps the index inside the 256 entries.
  keyState_[vk & 0xFFu] = static_cast<uint8_t>(event.data);
}

void KeyboardDevice::AddTextCode(uint32_t code) {
  oScopedLock<oCriticalSection> guard(lock_);
  // One slot stays free for the zero that TakeTextCodes appends; codes that arrive when the queue
  // is full are dropped.
  if (queued_ < kQueueSlots - 1) queue_[queued_++] = code;
}

// Empties the queue into out and ends it with a zero that the returned count leaves out. The
// caller's buffer needs kQueueSlots entries to hold a full queue and its end mark.
uint32_t KeyboardDevice::TakeTextCodes(uint32_t* out) {
  oScopedLock<oCriticalSection> guard(lock_);
  const uint32_t n = queued_;
  for (uint32_t i = 0; i < n; ++i) out[i] = queue_[i];
  out[n] = 0;
  queued_ = 0;
  return n;
}

// Queues the key as a device-style event for the next ReadEvents and, for a press, adds its text
// at once. The key state is only copied here; it changes later, when ApplyEvent handles the queued
// event, so an injected Shift affects injected characters only after that.
void KeyboardDevice::InjectVirtualKey(uint32_t virtualKey, bool isDown) {
  const uintptr_t layout = GetCurrentLayout();
  const uint32_t scan = platform_.MapVirtualKey(virtualKey, sinput::kMapVkToVsc, layout);
  const uint32_t tick = platform_.GetTickCount();
  uint8_t state[256];
  {
    oScopedLock<oCriticalSection> guard(lock_);
    if (injectedCount_ < kMaxEvents) injected_[injectedCount_++] = {scan, isDown ? 0x80u : 0u, tick, 0, 0};
    std::memcpy(state, keyState_, sizeof(state));
  }
  if (!isDown) return;
  const uint32_t edit = EditCodeOfVirtualKey(virtualKey);
  if (edit != 0) {
    AddTextCode(edit);
    return;
  }
  uint16_t ascii = 0;
  // Only a result of exactly one character becomes text; dead keys, untranslatable keys and
  // two-character results add nothing.
  if (platform_.ToAscii(virtualKey, scan, state, &ascii, 0, layout) == 1) AddTextCode(ascii & 0xFFu);
}

bool KeyboardDevice::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t, intptr_t* result) {
  uint32_t code = 0;
  switch (message) {
    case sinput::kWmKeyDown:
    case sinput::kWmSysKeyDown: {
      code = EditCodeOfVirtualKey(static_cast<uint32_t>(wParam));
      // System key presses can yield an editing code but never the control characters below.
      if (code != 0 || message == sinput::kWmSysKeyDown) break;
      // The modifiers as they were when the message was posted.
      const bool control = (platform_.GetKeyState(sinput::kVkControl) & 0x80u) != 0;
      const bool shift = (platform_.GetKeyState(sinput::kVkShift) & 0x80u) != 0;
      // Control without Shift turns these keys into control characters: Control+H gives 8, the
      // value of backspace.
      if (!control || shift) break;
      switch (wParam) {
        case 'H':
          code = 8;
          break;
        case 'I':
          code = 9;
          break;
        case 'J':
          code = 10;
          break;
        case 'M':
          code = 13;
          break;
        case 219:
          code = 27;
          break;
        default:
          break;
      }
      break;
    }
    case sinput::kWmKeyUp:
    case sinput::kWmSysKeyUp:
      switch (wParam) {
        case sinput::kVkShift:
        case sinput::kVkLShift:
        case sinput::kVkRShift:
          code = kTextShiftReleased;
          break;
        case sinput::kVkControl:
        case sinput::kVkLControl:
        case sinput::kVkRControl:
          code = kTextControlReleased;
          break;
        case sinput::kVkMenu:
        case sinput::kVkLMenu:
        case sinput::kVkRMenu:
          code = kTextAltReleased;
          break;
        default:
          break;
      }
      break;
    case sinput::kWmChar:
      // 8, 9, 10, 13 and 27 come from the key-down path.
      if (wParam != 8 && wParam != 9 && wParam != 10 && wParam != 13 && wParam != 27 && wParam != 0 &&
          wParam <= 0xFFFF) {
        code = static_cast<uint32_t>(wParam);
      }
      break;
    default:
      break;
  }
  // Zero means nothing was recognised; the message is left unhandled and the result untouched.
  if (code == 0) return false;
  AddTextCode(code);
  if (result != nullptr) *result = 0;
  return true;
}

uintptr_t KeyboardDevice::LayoutForLanguage(uint16_t languageId) {
  {
    oScopedLock<oCriticalSection> guard(lock_);
    auto it = layouts_.find(languageId);
    if (it != layouts_.end()) return it->second.handle;
  }
  sinput::Platform* platform = &platform_;
  uintptr_t handle = 0;
  bool wasLoaded = false;
  // The lock is released before this wait: the main thread may itself need it to queue text, and
  // neither side could then go on. The captured references stay valid because the call finishes
  // before this method continues.
  OnMainThread([platform, languageId, &handle, &wasLoaded]() {
    sinput::LayoutHandle loaded[10];
    // The list is read before the load; afterwards the new layout would be in it and could not be
    // told from one that was already there.
    const int32_t count = platform->GetKeyboardLayoutList(10, loaded);
    char name[16];
    std::snprintf(name, sizeof(name), "%08x", static_cast<unsigned>(languageId));
    handle = platform->LoadKeyboardLayout(name, 0);
    for (int32_t i = 0; i < count && i < 10; ++i) wasLoaded = wasLoaded || loaded[i] == handle;
  });
  // The low 16 bits of a layout handle are its language. If the load failed or gave another
  // language, a handle is built with the language in both halves: 0x0407 becomes 0x04070407.
  if (handle == 0 || (handle & 0xFFFFu) != languageId) {
    handle = (static_cast<uintptr_t>(languageId) << 16) | languageId;
    wasLoaded = true;  // nothing of ours to unload
  }
  oScopedLock<oCriticalSection> guard(lock_);
  layouts_[languageId] = {handle, wasLoaded};
  return handle;
}

int32_t KeyboardDevice::GetKeyText(uint32_t code, char16_t* buffer, uint32_t capacity, bool releaseModifiers,
                                   uint16_t languageId) {
  if (buffer == nullptr || capacity == 0) return 0;
  uint8_t state[256];
  {
    oScopedLock<oCriticalSection> guard(lock_);
    std::memcpy(state, keyState_, sizeof(state));
  }
  // Clears the modifiers in the local copy only, so the text is that of the bare key while the
  // device's own state is unchanged.
  if (releaseModifiers) {
    for (uint32_t vk : {sinput::kVkShift, sinput::kVkLShift, sinput::kVkRShift, sinput::kVkControl, sinput::kVkLControl,
                        sinput::kVkRControl, sinput::kVkMenu, sinput::kVkLMenu, sinput::kVkRMenu}) {
      state[vk] = 0;
    }
  }
  uintptr_t layout = GetCurrentLayout();
  if (languageId != 0 && languageId != (layout & 0xFFFFu)) layout = LayoutForLanguage(languageId);
  const uint32_t scan = ControlCode::ScanCodeOfKeyIndex(ControlCode::IndexOf(code));
  // A code without a scan code has no text; the buffer is left untouched.
  if (scan == 0) return 0;
  const uint32_t vk = platform_.MapVirtualKey(scan, sinput::kMapVscToVkEx, layout);
  char16_t scratch[8];
  // Escape first clears a pending dead key.
  platform_.ToUnicode(sinput::kVkEscape, 0x01, state, scratch, 8, 0, layout);
  const int32_t result = platform_.ToUnicode(vk, scan, state, buffer, static_cast<int32_t>(capacity), 0, layout);
  // -1 reports a dead key, which would combine with the next key translated. Escape clears it, and
  // the caller gets the result of that second call.
  if (result == -1) return platform_.ToUnicode(sinput::kVkEscape, 0x01, state, scratch, 8, 0, layout);
  return result;
}

oStringW KeyboardDevice::GetLocaleName(uint16_t languageId) {
  char16_t name[86] = {};
  const int32_t n = platform_.LocaleNameOf(languageId, name, 86);
  return n > 0 ? oStringW(name) : oStringW();
}

uint16_t KeyboardDevice::GetLanguageOfLocaleName(const oStringW& name) {
  return static_cast<uint16_t>(platform_.LanguageOfLocaleName(name.Text()) & 0xFFFFu);
}

// With no device to ask, every key counts as up, so the flag for releasing modifiers has no
// effect. The layout is looked up on each call, on the calling thread.
int32_t LayoutKeyText::GetKeyText(uint32_t code, char16_t* buffer, uint32_t capacity, bool, uint16_t languageId) {
  if (buffer == nullptr || capacity == 0) return 0;
  uint8_t state[256] = {};
  uintptr_t layout = platform_.GetKeyboardLayout();
  if (languageId != 0 && languageId != (layout & 0xFFFFu)) {
    char name[16];
    std::snprintf(name, sizeof(name), "%08x", static_cast<unsigned>(languageId));
    const uintptr_t loaded = platform_.LoadKeyboardLayout(name, 0);
    // If the language's layout cannot be loaded, the text comes from the current layout.
    if (loaded != 0) layout = loaded;
  }
  const uint32_t scan = ControlCode::ScanCodeOfKeyIndex(ControlCode::IndexOf(code));
  if (scan == 0) return 0;
  const uint32_t vk = platform_.MapVirtualKey(scan, sinput::kMapVscToVkEx, layout);
  char16_t scratch[8];
  platform_.ToUnicode(sinput::kVkEscape, 0x01, state, scratch, 8, 0, layout);
  const int32_t result = platform_.ToUnicode(vk, scan, state, buffer, static_cast<int32_t>(capacity), 0, layout);
  if (result == -1) return platform_.ToUnicode(sinput::kVkEscape, 0x01, state, scratch, 8, 0, layout);
  return result;
}

oStringW LayoutKeyText::GetLocaleName(uint16_t languageId) {
  char16_t name[86] = {};
  return platform_.LocaleNameOf(languageId, name, 86) > 0 ? oStringW(name) : oStringW();
}

uint16_t LayoutKeyText::GetLanguageOfLocaleName(const oStringW& name) {
  return static_cast<uint16_t>(platform_.LanguageOfLocaleName(name.Text()) & 0xFFFFu);
}
