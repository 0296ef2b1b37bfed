/*
 * Keeps a locked list of recorded calls and a queue of messages, each stamped with the modifier
 * keys down when it was posted. Taking a message makes its stamp the current one, and GetKeyState
 * then answers for modifiers from that stamp and for other keys from the live state. A Shift
 * released before its message is taken therefore still counts as down.
 */
#include <cstring>

#include "platform/input/sinput_platform.h"

namespace sinput {

// --- CallLog ---------------------------------------------------------------------

void CallLog::Add(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.push_back(line);
}

std::vector<std::string> CallLog::Lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

std::vector<std::string> CallLog::LinesStartingWith(const std::string& prefix) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> out;
  for (const std::string& line : lines_) {
    // A line shorter than the prefix compares unequal; an empty prefix matches every line.
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

// --- Platform: the application's message queue -------------------------------------

namespace {
struct ModifierKey {
  uint32_t virtualKey;
  uint16_t bit;
};
constexpr ModifierKey kModifierKeys[] = {{kVkLShift, kModifierLShift},     {kVkRShift, kModifierRShift},
                                         {kVkLControl, kModifierLControl}, {kVkRControl, kModifierRControl},
                                         {kVkLMenu, kModifierLAlt},        {kVkRMenu, kModifierRAlt}};
}  // namespace

void Platform::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  uint8_t state[256] = {};
  // Read before messageLock_ is taken, so the back end's code does not run under the queue's lock.
  GetKeyboardState(state);
  Message m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  for (const ModifierKey& key : kModifierKeys) {
    if ((state[key.virtualKey] & 0x80u) != 0) m.modifiers |= key.bit;
  }
  if ((state[kVkCapital] & 0x01u) != 0) m.modifiers |= kModifierCapsLock;
  std::lock_guard<std::mutex> guard(messageLock_);
  messages_.push_back(m);
}

bool Platform::TakeMessage(Message* out) {
  std::lock_guard<std::mutex> guard(messageLock_);
  if (messages_.empty()) return false;
  *out = messages_.front();
  messages_.pop_front();
  // Stored under the same lock as the removal, so stamp and message stay together; an empty queue
  // leaves the previous stamp in force.
  messageModifiers_ = out->modifiers;
  messageTaken_ = true;
  return true;
}

uint8_t Platform::GetKeyState(uint32_t virtualKey) {
  uint16_t modifiers = 0;
  bool taken = false;
  {
    std::lock_guard<std::mutex> guard(messageLock_);
    modifiers = messageModifiers_;
    taken = messageTaken_;
  }
  uint8_t state[256] = {};
  GetKeyboardState(state);
  // Until a message has been taken the live state answers; codes above 0xFF give 0 instead of
  // reading past the array.
  if (!taken || virtualKey > 0xFF) return virtualKey <= 0xFF ? state[virtualKey] : 0;
  auto down = [modifiers](uint16_t bits) { return (modifiers & bits) != 0 ? uint8_t{0x80} : uint8_t{0}; };
  switch (virtualKey) {
    case kVkShift:
      return down(kModifierLShift | kModifierRShift);
    case kVkControl:
      return down(kModifierLControl | kModifierRControl);
    case kVkMenu:
      return down(kModifierLAlt | kModifierRAlt);
    case kVkCapital:
      // Bit 7 is from now, bit 0 from the message: held now and toggled on at posting gives 0x81.
      return static_cast<uint8_t>((state[kVkCapital] & 0x80u) | ((modifiers & kModifierCapsLock) != 0 ? 1 : 0));
    default:
      break;
  }
  for (const ModifierKey& key : kModifierKeys) {
    if (key.virtualKey == virtualKey) return down(key.bit);
  }
  return state[virtualKey];
}

}  // namespace sinput
