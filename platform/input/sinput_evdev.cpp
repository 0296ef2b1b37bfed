// The "evdev" back end: the real devices of a Linux machine through
// libevdev (events with the kernel's time stamps, capabilities, vendor and
// product ids, rumble), libudev (enumeration and hot plug) and libxkbcommon
// (layouts, key text, dead keys through the installed compose tables).
#if SINPUT_HAVE_EVDEV
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>

#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/input/sinput_evdev_translate.h"
#include "platform/input/sinput_keyboard.h"
#include "platform/input/sinput_platform.h"

namespace sinput {

namespace {

// The result wraps after about 49.7 days, so ticks are to be compared by unsigned difference. Open
// sets the devices to this same monotonic clock, which puts GetTickCount and the ticks Deliver
// stamps on records on one time line.
uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

struct LayoutName {
  uint16_t language;
  const char* xkb;
};
// A language missing from this table has no keymap: LoadKeyboardLayout refuses it and ToUnicode
// returns 0 for it.
constexpr LayoutName kXkbLayouts[] = {
    {0x0409, "us"}, {0x0809, "gb"}, {0x0407, "de"}, {0x040C, "fr"}, {0x0410, "it"}, {0x0C0A, "es"},
    {0x0413, "nl"}, {0x0419, "ru"}, {0x0411, "jp"}, {0x0415, "pl"}, {0x041D, "se"}, {0x0406, "dk"},
    {0x0414, "no"}, {0x040B, "fi"}, {0x0816, "pt"}, {0x0416, "br"}, {0x0405, "cz"}, {0x040E, "hu"},
};
const char* XkbLayoutOf(uint16_t language) {
  for (const LayoutName& entry : kXkbLayouts) {
    if (entry.language == language) return entry.xkb;
  }
  return nullptr;
}

// The spacing character a dead key stands for (0: not a dead key).
char16_t DeadKeyCharacter(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave:
      return '`';
    case XKB_KEY_dead_acute:
      return 0xB4;
    case XKB_KEY_dead_circumflex:
      return '^';
    case XKB_KEY_dead_tilde:
      return '~';
    case XKB_KEY_dead_macron:
      return 0xAF;
    case XKB_KEY_dead_breve:
      return 0x02D8;
    case XKB_KEY_dead_abovedot:
      return 0x02D9;
    case XKB_KEY_dead_diaeresis:
      return 0xA8;
    case XKB_KEY_dead_abovering:
      return 0xB0;
    case XKB_KEY_dead_doubleacute:
      return 0x02DD;
    case XKB_KEY_dead_caron:
      return 0x02C7;
    case XKB_KEY_dead_cedilla:
      return 0xB8;
    default:
      break;
  }
  // The remaining dead keys up to this bound have no character of their own here, but the result
  // must still not be 0: Translate takes 0 for an ordinary key and would not start a compose
  // sequence.
  return (sym >= XKB_KEY_dead_grave && sym <= 0xfe8f) ? static_cast<char16_t>('?') : 0;
}

// Writes at most capacity units and returns how many, without a terminator. The lead byte tells
// how many continuation bytes follow; reading them also stops at the end of the text, because 0 is
// not a continuation byte. A character beyond 16 bits is skipped when only one unit is left, so
// half a pair is not written.
int32_t Utf8ToUtf16(const char* text, char16_t* out, int32_t capacity) {
  int32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && n < capacity;) {
    uint32_t code = *p;
    int extra = code < 0x80 ? 0 : (code & 0xE0) == 0xC0 ? 1 : (code & 0xF0) == 0xE0 ? 2 : 3;
    code &= extra == 0 ? 0x7Fu : extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u;
    ++p;
    for (int k = 0; k < extra && (*p & 0xC0) == 0x80; ++k, ++p) code = (code << 6) | (*p & 0x3Fu);
    if (code >= 0x10000 && n + 1 < capacity) {
      // For example F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, whose upper ten
      // bits give 0xD83D and lower ten 0xDE00.
      code -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (code >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else if (code < 0x10000) {
      out[n++] = static_cast<char16_t>(code);
    }
  }
  return n;
}

class EvdevPlatform;

// One opened event node.
struct Node {
  std::string path;
  // Set together with dev by Open and released together by Close; -1 and null once the device is
  // gone, while the Node itself stays.
  int fd = -1;
  libevdev* dev = nullptr;
  EventTranslator::Kind kind = EventTranslator::Kind::kKeyboard;
  EventTranslator translator{EventTranslator::Kind::kKeyboard};
  // Fed for standard pads only and read by XInputGetState; the translator serves the device
  // objects.
  GamepadState gamepad;
  bool standard = false;
  bool present = false;
  int32_t padIndex = -1;  // pads only
  uint32_t user = 0;      // standard pads: the polled pad user
  // Derived from the name and the port, so it comes out equal when the same pad is plugged in
  // again; Open relies on that.
  Guid instance;
  Guid product;
  std::string name;
  std::string deviceId;
  // The kernel's id of the uploaded rumble effect. With -1 the next upload allocates one; later
  // uploads change it in place.
  int ffEffect = -1;
  uint16_t lastStrong = 0;
  uint16_t lastWeak = 0;
};

// The object a caller holds stands for a kind, not for a Node: kind_ is a pad index or a negative
// constant under which all mice, or all keyboards, act as one. The platform pushes events into
// buffer_ and fills in states. It keeps a raw pointer to the object, whose destructor calls back,
// so the objects must be destroyed before the platform.
class EvdevDevice final : public Device {
 public:
  EvdevDevice(EvdevPlatform* platform, int kind, std::string name)
      : platform_(platform), kind_(kind), name_(std::move(name)) {}
  ~EvdevDevice() override;
  HResult SetDataFormat(DataFormat format) override {
    // kNone is stored as well as refused, so Acquire fails afterwards even if a format had been
    // set before.
    format_ = format;
    return format == DataFormat::kNone ? kErrInvalidParam : kOk;
  }
  HResult SetCooperativeLevel(WindowId, uint32_t flags) override {
    flags_ = flags;
    return kOk;
  }
  HResult SetBufferSize(uint32_t records) override {
    bufferSize_ = records;
    return kOk;
  }
  HResult SetRange(uint32_t objectOffset, int32_t minimum, int32_t maximum) override {
    // Offsets 0, 4 and so on up to 28 name the eight 32-bit axes at the head of a pad's state.
    if (objectOffset >= 32 || objectOffset % 4 != 0) return kErrInvalidParam;
    ranges_[objectOffset] = {minimum, maximum};
    return kOk;
  }
  HResult Acquire() override;
  HResult Unacquire() override {
    acquired_ = false;
    buffer_.clear();
    return kOk;
  }
  HResult Poll() override {
    if (lost_) return kErrInputLost;
    return acquired_ ? kOk : kErrNotAcquired;
  }
  HResult GetDeviceData(DeviceObjectData* records, uint32_t* count) override {
    if (count == nullptr) return kErrInvalidParam;
    // The loss is reported once here; clearing the flag makes the next call answer "not acquired"
    // until Acquire succeeds. Poll reports it too but leaves the flag set.
    if (lost_) {
      lost_ = false;
      *count = 0;
      return kErrInputLost;
    }
    if (!acquired_) {
      *count = 0;
      return kErrNotAcquired;
    }
    uint32_t n = 0;
    while (n < *count && !buffer_.empty()) {
      if (records != nullptr) records[n] = buffer_.front();
      buffer_.pop_front();
      ++n;
    }
    // Without a records array the call flushes: with five events held and a count of 2 it reports
    // 2 and still leaves the buffer empty.
    if (records == nullptr) buffer_.clear();
    *count = n;
    return kOk;
  }
  HResult GetDeviceState(uint32_t size, void* state) override;

  int Kind() const { return kind_; }
  // When the buffer is full the new event is dropped and the older ones are kept. With the default
  // size of 0 nothing is buffered, and the caller can only read states.
  void Push(const TranslatedEvent& event, uint32_t tick, uint32_t sequence) {
    if (!acquired_ || bufferSize_ == 0 || buffer_.size() >= bufferSize_) return;
    DeviceObjectData record{event.offset, event.data, tick, sequence, 0};
    // Absolute events bring a fraction, because each object may have set its own range for the
    // same axis.
    if (event.absolute) record.data = static_cast<uint32_t>(Scale(event.offset, event.fraction));
    buffer_.push_back(record);
  }
  int32_t Scale(uint32_t offset, float fraction) const {
    int32_t minimum = 0, maximum = 65535;
    auto it = ranges_.find(offset);
    if (it != ranges_.end()) {
      minimum = it->second.first;
      maximum = it->second.second;
    }
    return ScaleFraction(fraction, minimum, maximum);
  }
  void Lose() {
    // An object that was not acquired has nothing to lose, so its next data call says "not
    // acquired" rather than "lost".
    if (!acquired_) return;
    acquired_ = false;
    lost_ = true;
    buffer_.clear();
  }

 private:
  EvdevPlatform* platform_;
  int kind_;
  std::string name_;
  DataFormat format_ = DataFormat::kNone;
  uint32_t flags_ = 0;
  uint32_t bufferSize_ = 0;
  std::map<uint32_t, std::pair<int32_t, int32_t>> ranges_;
  bool acquired_ = false;
  bool lost_ = false;
  std::deque<DeviceObjectData> buffer_;
};

// Pad kinds count up from 0 as indexes into pads_, so the shared system devices take negative
// values.
constexpr int kEvdevMouse = -2;
constexpr int kEvdevKeyboard = -1;

// Owns the opened nodes and turns their events into device object data, polled pad states and
// window messages. Rescan opens and retires nodes, Pump reads them, and the state calls answer
// from what Pump last gathered, so input advances only when Pump runs. Nothing takes a lock: calls
// must not overlap.
class EvdevPlatform final : public Platform {
 public:
  EvdevPlatform(const std::string& layout) : keyboard_(calls_, layout) {
    udev_ = udev_new();
    if (udev_ != nullptr) {
      // The "udev" source reports a device after the udev rules have run, when its node is ready
      // to open. Without a monitor Pump still notices removals through read errors, but new
      // devices are found only by CreateDirectInput.
      monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
      if (monitor_ != nullptr) {
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
        if (udev_monitor_enable_receiving(monitor_) < 0) {
          udev_monitor_unref(monitor_);
          monitor_ = nullptr;
        }
      }
    }
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (xkb_ == nullptr) {
      error_ = "evdev: the keyboard layout library could not start";
    } else {
      // Compose tables belong to a character locale, looked up in the usual order with an empty
      // value counting as unset. The C and POSIX locales are replaced by en_US.UTF-8, and so is
      // one for which no table is found.
      const char* locale = std::getenv("LC_ALL");
      if (locale == nullptr || locale[0] == '\0') locale = std::getenv("LC_CTYPE");
      if (locale == nullptr || locale[0] == '\0') locale = std::getenv("LANG");
      if (locale == nullptr || locale[0] == '\0' || std::strcmp(locale, "C") == 0 ||
          std::strcmp(locale, "POSIX") == 0) {
        locale = "en_US.UTF-8";
      }
      composeTable_ = xkb_compose_table_new_from_locale(xkb_, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
      if (composeTable_ == nullptr)
        composeTable_ = xkb_compose_table_new_from_locale(xkb_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
      // Without a table both compose states stay null, and Translate skips composing.
      if (composeTable_ != nullptr) {
        typingCompose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
        queryCompose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
      }
      current_ = keyboard_.CurrentLayout();
      loaded_.push_back(current_);
      xkb_keymap* keymap = KeymapOf(LanguageOf(current_));
      // If the layout has no keymap, typing_ stays null: Key then posts key messages but no
      // characters.
      if (keymap != nullptr) typing_ = xkb_state_new(keymap);
    }
  }
  ~EvdevPlatform() override {
    // Nodes already gone are closed a second time here, which Close allows. The xkb and udev
    // objects are reference-counted; each unref gives back the one reference taken by the
    // constructor or by KeymapOf.
    for (auto& node : nodes_) Close(*node);
    if (typing_ != nullptr) xkb_state_unref(typing_);
    for (auto& entry : keymaps_) xkb_keymap_unref(entry.second);
    if (typingCompose_ != nullptr) xkb_compose_state_unref(typingCompose_);
    if (queryCompose_ != nullptr) xkb_compose_state_unref(queryCompose_);
    if (composeTable_ != nullptr) xkb_compose_table_unref(composeTable_);
    if (xkb_ != nullptr) xkb_context_unref(xkb_);
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
  }

  HResult CreateDirectInput() override {
    calls_.Add("CreateDirectInput");
    // The constructor opens no device, so this scan is what first fills nodes_. Being the initial
    // one, it posts no device change message.
    Rescan(true);
    return kOk;
  }
  HResult EnumDevices(uint32_t devType, EnumDevicesCallback callback, void* context) override {
    calls_.Add("EnumDevices " + std::to_string(devType));
    std::vector<DeviceInstance> list;
    bool keyboard = false, mouse = false;
    for (auto& node : nodes_) {
      if (!node->present) continue;
      keyboard = keyboard || node->kind == EventTranslator::Kind::kKeyboard;
      mouse = mouse || node->kind == EventTranslator::Kind::kMouse;
    }
    // However many mice or keyboards are plugged in, each sort is listed once, as the system
    // device, and ahead of the pads.
    if (mouse) list.push_back(SystemInstance(kGuidSysMouse, kDevTypeMouse, "Mouse"));
    if (keyboard) list.push_back(SystemInstance(kGuidSysKeyboard, kDevTypeKeyboard, "Keyboard"));
    for (Node* pad : pads_) {
      if (!pad->present) continue;
      DeviceInstance instance;
      instance.instance = pad->instance;
      instance.product = pad->product;
      instance.devType = kDevTypeGamepad;
      std::snprintf(instance.instanceName, kMaxNameChars, "%s", pad->name.c_str());
      std::snprintf(instance.productName, kMaxNameChars, "%s", pad->name.c_str());
      list.push_back(instance);
    }
    // The list is complete before the first callback, so a callback may create devices without
    // disturbing the loop. A devType of 0 lists everything; otherwise it is compared with the low
    // byte of the type. A callback returning false ends the listing.
    for (const DeviceInstance& instance : list) {
      if (devType != 0 && (instance.devType & 0xFFu) != devType) continue;
      if (!callback(instance, context)) break;
    }
    return kOk;
  }
  HResult CreateDevice(const Guid& instance, std::unique_ptr<Device>* out) override {
    // Stands for "no match", so it must stay clear of pad indexes and of the two system kinds.
    int kind = -100;
    std::string name;
    if (instance == kGuidSysMouse) {
      kind = kEvdevMouse;
      name = "Mouse";
    } else if (instance == kGuidSysKeyboard) {
      kind = kEvdevKeyboard;
      name = "Keyboard";
    } else {
      for (Node* pad : pads_) {
        if (pad->present && pad->instance == instance) {
          kind = pad->padIndex;
          name = pad->name;
        }
      }
    }
    calls_.Add("CreateDevice " + (kind == -100 ? std::string("unknown") : name));
    if (kind == -100) {
      out->reset();
      return kErrDeviceNotFound;
    }
    auto device = std::make_unique<EvdevDevice>(this, kind, name);
    // Ownership goes to the caller; this pointer serves delivery only and is taken out again by
    // Forget.
    devices_.push_back(device.get());
    *out = std::move(device);
    return kOk;
  }
  bool QueryInstances(const char* nameSpace, const char* className, const char* property, uint32_t, uint32_t,
                      std::vector<std::string>* values) override {
    calls_.Add(std::string("QueryInstances ") + (className != nullptr ? className : ""));
    values->clear();
    // One query is answered, the device ids of plug-and-play entities. False means the query is
    // not supported, while true with an empty list means no device is present.
    if (nameSpace == nullptr || className == nullptr || property == nullptr ||
        std::strcmp(className, "Win32_PNPEntity") != 0 || std::strcmp(property, "DeviceID") != 0) {
      return false;
    }
    for (auto& node : nodes_) {
      if (node->present) values->push_back(node->deviceId);
    }
    return true;
  }

  uint32_t XInputGetState(uint32_t user, XInputState* state) override {
    Node* pad = PolledPad(user);
    if (pad == nullptr) return kErrorDeviceNotConnected;
    if (state != nullptr) *state = pad->gamepad.State();
    return kErrorSuccess;
  }
  uint32_t XInputSetState(uint32_t user, const XInputVibration* vibration) override {
    Node* pad = PolledPad(user);
    if (pad == nullptr || vibration == nullptr) return kErrorDeviceNotConnected;
    // Callers may repeat the same speeds every frame; only a changed pair is recorded and sent to
    // the kernel.
    if (vibration->leftMotorSpeed != pad->lastStrong || vibration->rightMotorSpeed != pad->lastWeak) {
      calls_.Add("XInputSetState " + std::to_string(user) + " " + std::to_string(vibration->leftMotorSpeed) + " " +
                 std::to_string(vibration->rightMotorSpeed));
      Rumble(*pad, vibration->leftMotorSpeed, vibration->rightMotorSpeed);
    }
    return kErrorSuccess;
  }

  bool GetKeyboardState(uint8_t state[256]) override { return keyboard_.GetKeyboardState(state); }
  LayoutHandle GetKeyboardLayout() override { return current_ != 0 ? current_ : keyboard_.CurrentLayout(); }
  uint32_t MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout) override {
    // A layout without a built-in table is mapped as US English, 0x0409 in both halves of the
    // handle.
    const uint32_t mapped =
        keyboard_.MapVirtualKey(code, mapType, FindBuiltInLayout(LanguageOf(layout)) != nullptr ? layout : 0x04090409u);
    return mapped;
  }
  int32_t ToUnicode(uint32_t vk, uint32_t scan, const uint8_t keyState[256], char16_t* buffer, int32_t capacity,
                    uint32_t, LayoutHandle layout) override {
    if (buffer == nullptr || capacity <= 0 || keyState == nullptr) return 0;
    xkb_keymap* keymap = KeymapOf(LanguageOf(layout != 0 ? layout : current_));
    if (scan == 0) scan = keyboard_.MapVirtualKey(vk, kMapVkToVsc, 0x04090409u);
    const uint32_t code = LinuxKeyOfScanCode(scan);
    if (keymap == nullptr || code == 0) return 0;
    // A fresh state takes its modifiers from keyState alone and leaves typing_, which follows the
    // real keys, untouched.
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) return 0;
    auto down = [keyState](uint32_t v) { return (keyState[v] & 0x80u) != 0; };
    const struct {
      uint32_t vk;
      uint32_t code;
    } modifiers[] = {{kVkLShift, KEY_LEFTSHIFT},   {kVkRShift, KEY_RIGHTSHIFT}, {kVkLControl, KEY_LEFTCTRL},
                     {kVkRControl, KEY_RIGHTCTRL}, {kVkLMenu, KEY_LEFTALT},     {kVkRMenu, KEY_RIGHTALT}};
    // An xkb key code is the kernel's code plus 8, here and wherever a key is handed to xkb.
    for (const auto& m : modifiers) {
      if (down(m.vk)) xkb_state_update_key(state, m.code + 8, XKB_KEY_DOWN);
    }
    // A caller may set only the side-neutral entry; the left key then stands in for it. If a side
    // is set, it was already pressed above.
    if (down(kVkShift) && !down(kVkLShift) && !down(kVkRShift))
      xkb_state_update_key(state, KEY_LEFTSHIFT + 8, XKB_KEY_DOWN);
    if (down(kVkControl) && !down(kVkLControl) && !down(kVkRControl))
      xkb_state_update_key(state, KEY_LEFTCTRL + 8, XKB_KEY_DOWN);
    if (down(kVkMenu) && !down(kVkLMenu) && !down(kVkRMenu)) xkb_state_update_key(state, KEY_LEFTALT + 8, XKB_KEY_DOWN);
    // Bit 0 is the toggle, not the key being held. A press and a release leave the lock on in xkb
    // with the key up.
    if ((keyState[kVkCapital] & 1u) != 0) {
      xkb_state_update_key(state, KEY_CAPSLOCK + 8, XKB_KEY_DOWN);
      xkb_state_update_key(state, KEY_CAPSLOCK + 8, XKB_KEY_UP);
    }
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code + 8);
    const uint32_t utf32 = xkb_state_key_get_utf32(state, code + 8);
    xkb_state_unref(state);
    return Translate(queryCompose_, sym, utf32, buffer, capacity);
  }
  int32_t ToAscii(uint32_t vk, uint32_t scan, const uint8_t keyState[256], uint16_t* out, uint32_t flags,
                  LayoutHandle layout) override {
    char16_t text[2] = {0, 0};
    const int32_t n = ToUnicode(vk, scan, keyState, text, 2, flags, layout);
    if (n == 0 || out == nullptr) return 0;
    // A dead key gives -1 but has its character in text[0], so one character is packed and -1 is
    // passed on. Two characters pack low byte first: 0xB4 and 0x78 become 0x78B4. One character
    // above 0xFF makes the whole result 0.
    const int32_t count = n < 0 ? 1 : n;
    for (int32_t i = 0; i < count; ++i) {
      if (text[i] > 0xFF) return 0;
    }
    *out = static_cast<uint16_t>(text[0] | (count > 1 ? (text[1] << 8) : 0));
    return n < 0 ? -1 : count;
  }
  int32_t GetKeyboardLayoutList(int32_t max, LayoutHandle* list) override {
    calls_.Add("GetKeyboardLayoutList");
    const int32_t count = static_cast<int32_t>(loaded_.size());
    // Without room for handles the call only tells how many there are, so a caller can size its
    // array first.
    if (list == nullptr || max <= 0) return count;
    const int32_t n = std::min(count, max);
    for (int32_t i = 0; i < n; ++i) list[i] = loaded_[static_cast<size_t>(i)];
    return n;
  }
  LayoutHandle LoadKeyboardLayout(const char* identifier, uint32_t) override {
    calls_.Add(std::string("LoadKeyboardLayout ") + (identifier != nullptr ? identifier : ""));
    // Eight hexadecimal digits whose upper half is zero: "00000407" gives language 0x0407 and the
    // handle 0x04070407. Loading a layout twice keeps one entry, and current_ does not change, so
    // typing goes on in the old layout.
    if (identifier == nullptr || std::strlen(identifier) != 8) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(identifier, &end, 16);
    if (end == nullptr || *end != '\0' || (value >> 16) != 0) return 0;
    const uint16_t language = static_cast<uint16_t>(value);
    if (KeymapOf(language) == nullptr) return 0;
    const LayoutHandle handle = (static_cast<LayoutHandle>(language) << 16) | language;
    if (std::find(loaded_.begin(), loaded_.end(), handle) == loaded_.end()) loaded_.push_back(handle);
    return handle;
  }
  bool UnloadKeyboardLayout(LayoutHandle layout) override {
    calls_.Add("UnloadKeyboardLayout");
    auto it = std::find(loaded_.begin(), loaded_.end(), layout);
    // The current layout cannot be unloaded. For others the compiled keymap stays cached and
    // serves a later load.
    if (it == loaded_.end() || layout == current_) return false;
    loaded_.erase(it);
    return true;
  }
  int32_t LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity) override {
    return keyboard_.LocaleNameOf(language, buffer, capacity);
  }
  uint32_t LanguageOfLocaleName(const char16_t* name) override { return keyboard_.LanguageOfLocaleName(name); }
  uint32_t GetTickCount() override { return MonotonicMs(); }
  bool SwapMouseButtons() override { return false; }
  bool ApplicationHasFocus() override { return true; }

  void Pump(float) override {
    if (monitor_ != nullptr) {
      bool changed = false;
      // The queue is drained first, so a burst of events leads to a single rescan.
      while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* node = udev_device_get_devnode(device);
        if (node != nullptr && std::strncmp(node, "/dev/input/event", 16) == 0) changed = true;
        udev_device_unref(device);
      }
      if (changed) Rescan(false);
    }
    struct Pending {
      Node* node;
      KernelEvent event;
    };
    std::vector<Pending> pending;
    bool gone = false;
    for (auto& node : nodes_) {
      if (!node->present) continue;
      input_event ev{};
      int status = libevdev_next_event(node->dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
      while (status == LIBEVDEV_READ_STATUS_SUCCESS || status == LIBEVDEV_READ_STATUS_SYNC) {
        // A SYNC status means the kernel's queue overflowed and events were lost. Reading on with
        // the SYNC flag makes libevdev report the differences to the present state, so a key
        // released meanwhile is not left down.
        const uint32_t flag = status == LIBEVDEV_READ_STATUS_SYNC ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL;
        const uint64_t micros =
            static_cast<uint64_t>(ev.input_event_sec) * 1000000u + static_cast<uint64_t>(ev.input_event_usec);
        pending.push_back({node.get(), {micros, ev.type, ev.code, ev.value}});
        status = libevdev_next_event(node->dev, flag, &ev);
      }
      // The usual end is -EAGAIN, no more events for now. On -ENODEV the Node is closed but not
      // deleted, so the pointers already in pending stay valid.
      if (status == -ENODEV) {
        MarkGone(*node);
        gone = true;
      }
    }
    if (gone) Post(kWmDeviceChange, kDbtDevNodesChanged, 0);
    // Nodes were read one after another, so their events are merged by time: a key at 4000
    // microseconds is handled before a click at 5000 even if the mouse was read first. Events of
    // one report share a time stamp, and only a stable sort keeps their order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.event.microseconds < b.event.microseconds; });
    std::vector<TranslatedEvent> out;
    for (const Pending& p : pending) {
      out.clear();
      p.node->translator.Feed(p.event, &out);
      if (p.node->standard) p.node->gamepad.Feed(p.event);
      if (p.node->kind == EventTranslator::Kind::kKeyboard && p.event.type == kEvKey) Key(p.event);
      for (const TranslatedEvent& t : out) Deliver(*p.node, t);
    }
  }
  void SetStateQuery(StateQuery, void*) override {}
  const char* BackendName() const override { return "evdev"; }
  std::string Error() const override { return error_; }

  void Forget(EvdevDevice* device) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
  }
  bool Present(int kind) const {
    // A slot can hold a pad that is gone, so the index alone is not enough. For the system devices
    // below, one present mouse or keyboard suffices.
    if (kind >= 0) return static_cast<size_t>(kind) < pads_.size() && pads_[static_cast<size_t>(kind)]->present;
    for (const auto& node : nodes_) {
      if (!node->present) continue;
      if (kind == kEvdevMouse && node->kind == EventTranslator::Kind::kMouse) return true;
      if (kind == kEvdevKeyboard && node->kind == EventTranslator::Kind::kKeyboard) return true;
    }
    return false;
  }
  void FillState(int kind, EvdevDevice& device, uint8_t* state) {
    if (kind == kEvdevMouse) {
      // The buttons take bytes 12 to 19; the bytes before them stay 0.
      std::memset(state, 0, 20);
      std::memcpy(state + 12, mouseButtons_, 8);
    } else if (kind == kEvdevKeyboard) {
      std::memcpy(state, keys_, 256);
    } else {
      const Node& pad = *pads_[static_cast<size_t>(kind)];
      // The 80 bytes are eight 32-bit axes, 16 bytes of hats from 32 and 32 bytes of buttons from
      // 48. Axes are scaled with the asking object's ranges, so two objects on one pad may read
      // different numbers.
      std::memset(state, 0, 80);
      for (uint32_t a = 0; a < 8; ++a) {
        const int32_t v = device.Scale(4 * a, pad.translator.AxisFractions()[a]);
        std::memcpy(state + 4 * a, &v, 4);
      }
      std::memcpy(state + 32, pad.translator.Hats(), 16);
      std::memcpy(state + 48, pad.translator.Buttons(), 32);
    }
  }

 private:
  static DeviceInstance SystemInstance(const Guid& guid, uint32_t type, const char* name) {
    DeviceInstance instance;
    instance.instance = guid;
    instance.product = guid;
    instance.devType = type;
    std::snprintf(instance.instanceName, kMaxNameChars, "%s", name);
    std::snprintf(instance.productName, kMaxNameChars, "%s", name);
    return instance;
  }

  Node* PolledPad(uint32_t user) {
    for (Node* pad : pads_) {
      if (pad->present && pad->standard && pad->user == user) return pad;
    }
    return nullptr;
  }

  xkb_keymap* KeymapOf(uint16_t language) {
    if (xkb_ == nullptr) return nullptr;
    // Each language is compiled once and owned by keymaps_ until the destructor, so callers must
    // not release the result. A failed compile is not cached and is tried again on the next call.
    auto it = keymaps_.find(language);
    if (it != keymaps_.end()) return it->second;
    const char* name = XkbLayoutOf(language);
    if (name == nullptr) return nullptr;
    xkb_rule_names names{};
    names.model = "pc105";
    names.layout = name;
    xkb_keymap* keymap = xkb_keymap_new_from_names(xkb_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap != nullptr) keymaps_[language] = keymap;
    return keymap;
  }

  // The text of a key symbol through a compose state: -1 for a dead key
  // (its character written), else the characters written.
  int32_t Translate(xkb_compose_state* compose, xkb_keysym_t sym, uint32_t utf32, char16_t* buffer, int32_t capacity) {
    const char16_t dead = DeadKeyCharacter(sym);
    // A dead key starts a sequence, and while one is under way ordinary keys go through it too.
    // Outside a sequence they skip the compose state.
    if (compose != nullptr && (dead != 0 || xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSING)) {
      const char16_t pendingDead = pendingDead_;
      xkb_compose_state_feed(compose, sym);
      switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING:
          pendingDead_ = dead;
          buffer[0] = dead;
          return -1;
        // For example a dead acute and then e: the first call returned -1, and this one writes
        // 0xE9 and returns 1.
        case XKB_COMPOSE_COMPOSED: {
          char text[64];
          xkb_compose_state_get_utf8(compose, text, sizeof(text));
          xkb_compose_state_reset(compose);
          pendingDead_ = 0;
          return Utf8ToUtf16(text, buffer, capacity);
        }
        case XKB_COMPOSE_CANCELLED:
        default: {
          xkb_compose_state_reset(compose);
          pendingDead_ = 0;
          int32_t n = 0;
          // Nothing matches the sequence, so both keys come out by themselves: a pending acute and
          // then x, if the table has no such pair, give 0xB4 and 0x78 and the result 2.
          if (pendingDead != 0) buffer[n++] = pendingDead;
          if (utf32 != 0 && utf32 < 0x10000 && n < capacity) buffer[n++] = static_cast<char16_t>(utf32);
          return n;
        }
      }
    }
    if (utf32 == 0 || utf32 >= 0x10000) return 0;
    buffer[0] = static_cast<char16_t>(utf32);
    return 1;
  }

  void Key(const KernelEvent& event) {
    // The kernel sends 0 for a release, 1 for a press and 2 for a repeat. A repeat posts its
    // messages again but must leave the counts and the xkb state alone, since no release of its
    // own will follow.
    if (event.value < 0 || event.value > 2) return;
    const uint32_t scan = ScanCodeOfLinuxKey(event.code);
    if (scan == 0) return;
    const bool down = event.value != 0;
    if (event.value != 2) {
      // All keyboards share one table, so presses are counted: a key held on two of them has count
      // 2 and stays down after the first release. The count stops at 0 when a release arrives
      // whose press was not seen.
      keyDownCount_[scan] = static_cast<uint16_t>(std::max(0, keyDownCount_[scan] + (down ? 1 : -1)));
      keys_[scan] = keyDownCount_[scan] != 0 ? 0x80 : 0;
      // The key table takes the code that tells left from right, while the message below carries
      // the side-neutral one.
      const uint32_t vk = keyboard_.MapVirtualKey(scan, kMapVscToVkEx, 0x04090409u);
      keyboard_.SetKey(vk, keys_[scan] != 0);
      if (typing_ != nullptr) xkb_state_update_key(typing_, event.code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    const uint32_t generic = keyboard_.MapVirtualKey(scan, kMapVscToVk, 0x04090409u);
    const bool alt = keyboard_.IsKeyDown(kVkMenu), control = keyboard_.IsKeyDown(kVkControl);
    // Alt without control makes a system key, which gives no text. With control held as well it is
    // an ordinary key.
    const bool system = alt && !control;
    // Bit 0 is a repeat count of 1, bits 16 to 22 hold the scan code and bit 24 marks an extended
    // key. Scan code 0x9D gives 0x011D0001, and its release, with bits 30 and 31 added,
    // 0xC11D0001.
    intptr_t lParam = static_cast<intptr_t>(1 | ((scan & 0x7Fu) << 16) | ((scan & 0x80u) != 0 ? (1u << 24) : 0u));
    if (!down) lParam |= static_cast<intptr_t>(0xC0000000u);
    Post(down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp), generic, lParam);
    if (!down || typing_ == nullptr || system) return;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(typing_, event.code + 8);
    const uint32_t utf32 = xkb_state_key_get_utf32(typing_, event.code + 8);
    char16_t text[8];
    const int32_t n = Translate(typingCompose_, sym, utf32, text, 8);
    // For a dead key n is -1 and nothing is posted; its character comes with a later key.
    for (int32_t i = 0; i < n; ++i) Post(kWmChar, text[i], lParam);
  }

  void Deliver(const Node& node, const TranslatedEvent& event) {
    const int kind = node.kind == EventTranslator::Kind::kKeyboard ? kEvdevKeyboard
                     : node.kind == EventTranslator::Kind::kMouse  ? kEvdevMouse
                                                                   : node.padIndex;
    // Recorded even while no device object is acquired, so FillState has the right buttons
    // straight after an Acquire.
    if (kind == kEvdevMouse && event.offset >= kMouseButton0 && event.offset < kMouseButton0 + 8) {
      mouseButtons_[event.offset - kMouseButton0] = static_cast<uint8_t>(event.data);
    }
    const uint32_t tick = static_cast<uint32_t>(event.microseconds / 1000u);
    // One number per event, the same for every object it reaches, so a caller can merge the
    // records of several devices in order.
    const uint32_t sequence = sequence_++;
    for (EvdevDevice* device : devices_) {
      if (device->Kind() == kind) device->Push(event, tick, sequence);
    }
  }

  void Rumble(Node& pad, uint16_t strong, uint16_t weak) {
    // Stored before the checks below, so a pad that cannot rumble is not tried again until the
    // speeds change.
    pad.lastStrong = strong;
    pad.lastWeak = weak;
    if (pad.fd < 0 || !libevdev_has_event_code(pad.dev, EV_FF, FF_RUMBLE)) return;
    // Playing with value 0 stops the effect, which stays uploaded under its id for the next start.
    if (strong == 0 && weak == 0) {
      if (pad.ffEffect >= 0) {
        input_event stop{};
        stop.type = EV_FF;
        stop.code = static_cast<uint16_t>(pad.ffEffect);
        stop.value = 0;
        (void)!write(pad.fd, &stop, sizeof(stop));
      }
      return;
    }
    ff_effect effect{};
    effect.type = FF_RUMBLE;
    effect.id = static_cast<int16_t>(pad.ffEffect);
    effect.u.rumble.strong_magnitude = strong;
    effect.u.rumble.weak_magnitude = weak;
    effect.replay.length = 0;
    // The kernel writes the id it assigned back into effect, and the play event must name that id.
    // A replay length of 0 sets no end, so the motors run until the stop above.
    if (ioctl(pad.fd, EVIOCSFF, &effect) < 0) return;
    pad.ffEffect = effect.id;
    input_event play{};
    play.type = EV_FF;
    play.code = static_cast<uint16_t>(effect.id);
    play.value = 1;
    (void)!write(pad.fd, &play, sizeof(play));
  }

  std::vector<std::string> ListNodes() {
    std::vector<std::string> paths;
    if (udev_ != nullptr) {
      udev_enumerate* enumerate = udev_enumerate_new(udev_);
      if (enumerate != nullptr) {
        udev_enumerate_add_match_subsystem(enumerate, "input");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
          udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
          if (device == nullptr) continue;
          const char* node = udev_device_get_devnode(device);
          if (node != nullptr && std::strncmp(node, "/dev/input/event", 16) == 0) paths.push_back(node);
          udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
      }
    }
    // Covers systems where udev is missing or lists nothing.
    if (paths.empty()) {
      if (DIR* dir = opendir("/dev/input")) {
        while (dirent* entry = readdir(dir)) {
          if (std::strncmp(entry->d_name, "event", 5) == 0) paths.push_back(std::string("/dev/input/") + entry->d_name);
        }
        closedir(dir);
      }
    }
    // The order decides how pads are numbered, so it must not depend on how the directory was
    // read. It goes by text: event10 comes before event2.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  void Rescan(bool initial) {
    bool changed = false;
    const std::vector<std::string> paths = ListNodes();
    for (auto& node : nodes_) {
      if (node->present && std::find(paths.begin(), paths.end(), node->path) == paths.end()) {
        MarkGone(*node);
        changed = true;
      }
    }
    for (const std::string& path : paths) {
      bool known = false;
      // A path counts as known only while its Node is present, so a device that comes back under
      // the same path is opened anew.
      for (auto& node : nodes_) known = known || (node->present && node->path == path);
      if (known) continue;
      if (Open(path)) changed = true;
    }
    if (changed && !initial) Post(kWmDeviceChange, kDbtDevNodesChanged, 0);
  }

  bool Open(const std::string& path) {
    // Rumble needs write access; read-only still delivers input where writing is not permitted.
    // Without O_NONBLOCK, Pump would hang on the first quiet device.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) < 0) {
      close(fd);
      return false;
    }
    libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
    EventTranslator::Kind kind;
    // The order of the tests decides for devices that fit several kinds: a pad wins over a mouse,
    // a mouse over a keyboard. Nodes that fit none, such as power buttons, are closed and tried
    // again at each rescan.
    if (libevdev_has_event_code(dev, EV_ABS, ABS_X) &&
        (libevdev_has_event_code(dev, EV_KEY, BTN_JOYSTICK) || libevdev_has_event_code(dev, EV_KEY, BTN_GAMEPAD) ||
         libevdev_has_event_code(dev, EV_KEY, BTN_TRIGGER) || libevdev_has_event_code(dev, EV_KEY, BTN_SOUTH))) {
      kind = EventTranslator::Kind::kPad;
    } else if (libevdev_has_event_code(dev, EV_REL, REL_X) && libevdev_has_event_code(dev, EV_KEY, BTN_LEFT)) {
      kind = EventTranslator::Kind::kMouse;
    } else if (libevdev_has_event_code(dev, EV_KEY, KEY_A) && libevdev_has_event_code(dev, EV_KEY, KEY_SPACE)) {
      kind = EventTranslator::Kind::kKeyboard;
    } else {
      libevdev_free(dev);
      close(fd);
      return false;
    }
    auto node = std::make_unique<Node>();
    node->path = path;
    node->fd = fd;
    node->dev = dev;
    node->kind = kind;
    node->translator = EventTranslator(kind);
    node->present = true;
    const char* name = libevdev_get_name(dev);
    node->name = name != nullptr ? name : "evdev device";
    const uint32_t vendor = static_cast<uint32_t>(libevdev_get_id_vendor(dev)) & 0xFFFFu;
    const uint32_t product = static_cast<uint32_t>(libevdev_get_id_product(dev)) & 0xFFFFu;
    // Laid out like a DirectInput product GUID: vendor 0x1234 and product 0x5678 give 0x56781234,
    // with PIDVID at the end.
    node->product.data1 = (product << 16) | vendor;
    const uint8_t pidvid[8] = {0x00, 0x00, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::memcpy(node->product.data4, pidvid, 8);
    uint32_t hash = 2166136261u;
    const char* phys = libevdev_get_phys(dev);
    // The port tells two equal pads apart and stays the same over a replug. Where the device has
    // none, the node path takes its place.
    const std::string key = node->name + "|" + (phys != nullptr ? phys : path);
    for (char c : key) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    node->instance.data1 = hash;
    node->instance.data2 = static_cast<uint16_t>(vendor);
    node->instance.data3 = static_cast<uint16_t>(product);
    std::memcpy(node->instance.data4, "EVDEVDEV", 8);
    if (kind == EventTranslator::Kind::kPad) {
      bool keys[KEY_MAX + 1] = {};
      bool axes[ABS_CNT] = {};
      for (uint32_t code = 0; code <= KEY_MAX; ++code) keys[code] = libevdev_has_event_code(dev, EV_KEY, code) != 0;
      for (uint32_t code = 0; code < ABS_CNT && code < kAbsCodeCount; ++code) {
        axes[code] = libevdev_has_event_code(dev, EV_ABS, code) != 0;
        // Axis limits differ from device to device, so both readers get them before the first
        // event is fed.
        if (const input_absinfo* info = libevdev_get_abs_info(dev, code)) {
          const AxisRange range{info->minimum, info->maximum};
          node->translator.SetAxisRange(static_cast<uint16_t>(code), range);
          node->gamepad.SetAxisRange(static_cast<uint16_t>(code), range);
        }
      }
      node->standard = GamepadState::IsStandardLayout(keys, KEY_MAX + 1, axes);
      // A returning pad keeps its place.
      Node* returning = nullptr;
      for (Node* pad : pads_) {
        if (!pad->present && pad->instance == node->instance) returning = pad;
      }
      if (returning != nullptr) {
        node->padIndex = returning->padIndex;
        node->user = returning->user;
      } else {
        node->padIndex = static_cast<int32_t>(pads_.size());
        // Pads that are away still count, so their numbers stay reserved. With a standard, a
        // non-standard and another standard pad, the standard ones get users 0 and 1; the number
        // of the middle one is not used, as PolledPad skips it.
        uint32_t polled = 0;
        for (Node* pad : pads_) polled += pad->standard ? 1 : 0;
        node->user = polled;
      }
    }
    char id[128];
    // Shaped like a Windows device id. There, IG_ in the id marks an XInput device, so only
    // standard pads carry it here.
    std::snprintf(id, sizeof(id), "HID\\VID_%04X&PID_%04X%s\\%08X", vendor, product, node->standard ? "&IG_00" : "",
                  hash);
    node->deviceId = id;
    calls_.Add("Opened " + path + " " + node->name);
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    if (kind == EventTranslator::Kind::kPad) {
      // Keeps pads_[i]->padIndex equal to i. A returning pad replaces the old Node in its slot, so
      // device objects made before the loss can be acquired again.
      if (static_cast<size_t>(raw->padIndex) < pads_.size()) {
        pads_[static_cast<size_t>(raw->padIndex)] = raw;
      } else {
        pads_.push_back(raw);
      }
    }
    return true;
  }

  void MarkGone(Node& node) {
    calls_.Add("Gone " + node.path);
    // Only pads lose their device objects. The system mouse and keyboard stand for all such nodes,
    // so one unplugged device does not take them away.
    const int kind = node.kind == EventTranslator::Kind::kPad ? node.padIndex : -100;
    Close(node);
    node.present = false;
    if (kind >= 0) {
      for (EvdevDevice* device : devices_) {
        if (device->Kind() == kind) device->Lose();
      }
    }
  }

  static void Close(Node& node) {
    // libevdev_free leaves the descriptor open, so it is closed separately and after it. The
    // resets make a second Close do nothing.
    if (node.dev != nullptr) libevdev_free(node.dev);
    if (node.fd >= 0) close(node.fd);
    node.dev = nullptr;
    node.fd = -1;
  }

  KeyboardServices keyboard_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  xkb_context* xkb_ = nullptr;
  std::map<uint16_t, xkb_keymap*> keymaps_;
  xkb_state* typing_ = nullptr;
  xkb_compose_table* composeTable_ = nullptr;
  xkb_compose_state* typingCompose_ = nullptr;
  xkb_compose_state* queryCompose_ = nullptr;
  char16_t pendingDead_ = 0;
  LayoutHandle current_ = 0;
  std::vector<LayoutHandle> loaded_;
  // Entries are not erased, even for devices that are gone: pads_ and Pump's pending events hold
  // raw pointers to them.
  std::vector<std::unique_ptr<Node>> nodes_;
  // Slots are reused but not removed, since device objects remember their index.
  std::vector<Node*> pads_;
  std::vector<EvdevDevice*> devices_;
  // Indexed by scan code and read through GetDeviceState; GetKeyboardState goes by virtual key and
  // is kept in keyboard_.
  uint8_t keys_[256] = {};
  uint16_t keyDownCount_[256] = {};
  uint8_t mouseButtons_[8] = {};
  uint32_t sequence_ = 1;
  std::string error_;
};

// Defined after EvdevPlatform, as are the two methods below, because they call into the complete
// class.
EvdevDevice::~EvdevDevice() { platform_->Forget(this); }

HResult EvdevDevice::Acquire() {
  // The format fixes the size of the state and must be set first. After a loss this keeps failing
  // until the pad is back in its slot.
  if (format_ == DataFormat::kNone) return kErrInvalidParam;
  if (!platform_->Present(kind_)) return kErrDeviceNotFound;
  acquired_ = true;
  lost_ = false;
  return kOk;
}

HResult EvdevDevice::GetDeviceState(uint32_t size, void* state) {
  // A lost pad is no longer acquired, so this answers "not acquired"; the loss itself shows in
  // Poll and GetDeviceData.
  if (!acquired_) return kErrNotAcquired;
  if (state == nullptr || size != DataFormatSize(format_)) return kErrInvalidParam;
  platform_->FillState(kind_, *this, static_cast<uint8_t*>(state));
  return kOk;
}

}  // namespace

// The platform is returned even if the layout library could not start; Error() tells the caller.
std::unique_ptr<Platform> CreateEvdevPlatform(const std::string& layout) {
  return std::make_unique<EvdevPlatform>(layout);
}

}  // namespace sinput

#endif  // SINPUT_HAVE_EVDEV
