// The "none" and "scripted" back ends.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/input/sinput_keyboard.h"
#include "platform/input/sinput_platform.h"
#include "platform/input/sinput_script.h"

namespace sinput {

namespace {

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Callers should compare
// ticks by their difference, not by size.
uint32_t MonotonicMilliseconds() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// --- "none": no devices, a fixed US layout -----------------------------------------

class NullPlatform final : public Platform {
 public:
  NullPlatform() : keyboard_(calls_, std::string()) {}

  HResult CreateDirectInput() override {
    calls_.Add("CreateDirectInput");
    return kOk;
  }
  HResult EnumDevices(uint32_t, EnumDevicesCallback, void*) override { return kOk; }
  HResult CreateDevice(const Guid&, std::unique_ptr<Device>* out) override {
    out->reset();
    return kErrDeviceNotFound;
  }
  bool QueryInstances(const char*, const char*, const char*, uint32_t, uint32_t,
                      std::vector<std::string>* values) override {
    // An empty list with success means "asked, and nothing is there", which differs from a failed
    // query.
    values->clear();
    return true;
  }
  uint32_t XInputGetState(uint32_t, XInputState*) override { return kErrorDeviceNotConnected; }
  uint32_t XInputSetState(uint32_t, const XInputVibration*) override { return kErrorDeviceNotConnected; }
  bool GetKeyboardState(uint8_t state[256]) override { return keyboard_.GetKeyboardState(state); }
  LayoutHandle GetKeyboardLayout() override { return keyboard_.CurrentLayout(); }
  uint32_t MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout) override {
    return keyboard_.MapVirtualKey(code, mapType, layout);
  }
  int32_t ToUnicode(uint32_t vk, uint32_t scan, const uint8_t keyState[256], char16_t* buffer, int32_t capacity,
                    uint32_t, LayoutHandle layout) override {
    return keyboard_.ToUnicode(vk, scan, keyState, buffer, capacity, layout);
  }
  int32_t ToAscii(uint32_t vk, uint32_t scan, const uint8_t keyState[256], uint16_t* out, uint32_t,
                  LayoutHandle layout) override {
    return keyboard_.ToAscii(vk, scan, keyState, out, layout);
  }
  int32_t GetKeyboardLayoutList(int32_t max, LayoutHandle* list) override { return keyboard_.GetLayoutList(max, list); }
  // The layout is fixed: no other can be loaded.
  LayoutHandle LoadKeyboardLayout(const char* identifier, uint32_t) override {
    calls_.Add(std::string("LoadKeyboardLayout ") + (identifier != nullptr ? identifier : ""));
    // Asking for the layout already in use returns its handle; any other identifier, or null,
    // gives 0.
    return identifier != nullptr && std::strcmp(identifier, "00000409") == 0 ? keyboard_.CurrentLayout() : 0;
  }
  bool UnloadKeyboardLayout(LayoutHandle) override { return false; }
  int32_t LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity) override {
    return keyboard_.LocaleNameOf(language, buffer, capacity);
  }
  uint32_t LanguageOfLocaleName(const char16_t* name) override { return keyboard_.LanguageOfLocaleName(name); }
  uint32_t GetTickCount() override { return MonotonicMilliseconds(); }
  bool SwapMouseButtons() override { return false; }
  bool ApplicationHasFocus() override { return true; }
  void Pump(float) override {}
  void SetStateQuery(StateQuery, void*) override {}
  const char* BackendName() const override { return "none"; }
  std::string Error() const override { return std::string(); }

 private:
  KeyboardServices keyboard_;
};

// --- "scripted" -----------------------------------------------------------------------

constexpr uint32_t kStartTick = 1000;
// Negative so that they cannot collide with pads, whose kind is their index from 0 up. Tests such
// as kind < 0 rely on this.
constexpr int kKindMouse = -2;
constexpr int kKindKeyboard = -1;

// Playback state of one controller, found by its pad index. A non-empty deviceId marks that it has
// arrived at least once, and present says whether it is plugged in now. PC pads use axes, povs and
// buttons; polled pads use user and state.
struct ScriptPad {
  bool present = false;
  bool xinput = false;
  uint32_t user = 0;
  Guid instance;
  Guid product;
  std::string name;
  std::string deviceId;
  float axes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t povs[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  uint8_t buttons[32] = {};
  XInputState state;
};

class ScriptedPlatform;

// One opened mouse, keyboard or PC pad. It keeps only its own settings, such as format, ranges and
// acquisition, and reads the actual key, button and axis values from the platform. The platform
// pointer is used even in the destructor, so the platform must outlive its devices.
class ScriptedDevice final : public BufferedDevice {
 public:
  ScriptedDevice(ScriptedPlatform* platform, int kind, std::string name)
      : platform_(platform), kind_(kind), name_(std::move(name)) {}
  ~ScriptedDevice() override;

  HResult SetDataFormat(DataFormat format) override;
  HResult SetCooperativeLevel(WindowId window, uint32_t flags) override;
  HResult SetBufferSize(uint32_t records) override;
  HResult SetRange(uint32_t objectOffset, int32_t minimum, int32_t maximum) override;
  HResult Acquire() override;
  HResult Unacquire() override;
  HResult GetDeviceState(uint32_t size, void* state) override;

  int Kind() const { return kind_; }
  bool Acquired() const { return acquired_; }
  bool Foreground() const { return (flags_ & kCoopForeground) != 0; }
  void Push(const DeviceObjectData& record) { PushRecord(record); }
  // Maps a script value to the range set for that axis. With a range of -1000 to 1000, 0.5 on a
  // stick gives t = 0.75 and so 500; a slider starts at 0, so 0.25 in 0 to 1000 gives 250. An
  // empty or reversed range yields 0.
  int32_t Scale(uint32_t offset, float value, bool slider) const {
    int32_t minimum, maximum;
    RangeOf(offset, &minimum, &maximum);
    if (minimum >= maximum) return 0;
    const float lo = slider ? 0.0f : -1.0f;
    float t = (value - lo) / (1.0f - lo);
    t = std::clamp(t, 0.0f, 1.0f);
    return static_cast<int32_t>(
        std::lround(static_cast<double>(minimum) + t * (static_cast<double>(maximum) - minimum)));
  }

 private:
  ScriptedPlatform* platform_;
  int kind_;
  std::string name_;
  DataFormat format_ = DataFormat::kNone;
  uint32_t flags_ = 0;
};

// Plays a parsed script against a simulated clock that moves only in Pump. Each due line goes
// through Execute, which updates the stored device state, hands records to open devices and posts
// window messages. Everything a caller reads, from GetDeviceState to GetTickCount, reflects the
// lines executed so far.
class ScriptedPlatform final : public Platform {
 public:
  ScriptedPlatform(const std::string& text, const std::string& layout) : keyboard_(calls_, layout) {
    std::string error;
    // A refused script leaves the platform usable but without events; the reason stays available
    // through Error.
    if (!ParseInputScript(text, &script_, &error)) {
      error_ = error;
      script_ = InputScript();
    }
    // Must come before the loop below, because Execute indexes pads_ with the pad numbers stored
    // in the lines.
    pads_.resize(script_.padIds.size());
    // Lines before the first wait: the state the script starts in.
    while (next_ < script_.lines.size()) {
      const ScriptLine::Kind kind = script_.lines[next_].kind;
      if (kind == ScriptLine::Kind::kWait || kind == ScriptLine::Kind::kWaitState) break;
      // The initial flag sets up state silently: devices and layout change, but no window messages
      // are posted.
      Execute(script_.lines[next_], tick_, true);
      ++next_;
    }
  }

  // --- Buffered devices ---
  HResult CreateDirectInput() override {
    calls_.Add("CreateDirectInput");
    return kOk;
  }
  // Offers the mouse, then the keyboard, then the pads plugged in at this moment, in the order of
  // their first "pad add". A devType of 0 lets all of them through.
  HResult EnumDevices(uint32_t devType, EnumDevicesCallback callback, void* context) override {
    calls_.Add("EnumDevices " + std::to_string(devType));
    std::vector<DeviceInstance> list;
    DeviceInstance mouse;
    mouse.instance = kGuidSysMouse;
    mouse.product = kGuidSysMouse;
    mouse.devType = kDevTypeMouse | 0x100u;
    std::snprintf(mouse.instanceName, kMaxNameChars, "Mouse");
    std::snprintf(mouse.productName, kMaxNameChars, "Mouse");
    list.push_back(mouse);
    DeviceInstance keyboard;
    keyboard.instance = kGuidSysKeyboard;
    keyboard.product = kGuidSysKeyboard;
    keyboard.devType = kDevTypeKeyboard | 0x400u;
    std::snprintf(keyboard.instanceName, kMaxNameChars, "Keyboard");
    std::snprintf(keyboard.productName, kMaxNameChars, "Keyboard");
    list.push_back(keyboard);
    for (const ScriptPad& pad : pads_) {
      if (!pad.present) continue;
      DeviceInstance instance;
      instance.instance = pad.instance;
      instance.product = pad.product;
      instance.devType = kDevTypeGamepad | 0x100u;
      std::snprintf(instance.instanceName, kMaxNameChars, "%s", pad.name.c_str());
      std::snprintf(instance.productName, kMaxNameChars, "%s", pad.name.c_str());
      list.push_back(instance);
    }
    for (const DeviceInstance& instance : list) {
      // The low byte holds the device type and the bits above it a subtype, so only the low byte
      // is compared.
      if (devType != 0 && (instance.devType & 0xFFu) != devType) continue;
      if (!callback(instance, context)) break;
    }
    return kOk;
  }
  // The caller owns the new device, and devices_ keeps just a plain pointer to it for delivery.
  // The device's destructor calls Forget to take that pointer out again. An absent pad cannot be
  // opened, even if it was present earlier.
  HResult CreateDevice(const Guid& instance, std::unique_ptr<Device>* out) override {
    int kind = 0;
    std::string name;
    if (instance == kGuidSysMouse) {
      kind = kKindMouse;
      name = "Mouse";
    } else if (instance == kGuidSysKeyboard) {
      kind = kKindKeyboard;
      name = "Keyboard";
    } else {
      // Marks "no match"; it is distinct from the mouse and keyboard kinds and from every pad
      // index.
      kind = -100;
      for (size_t i = 0; i < pads_.size(); ++i) {
        if (pads_[i].present && pads_[i].instance == instance) {
          kind = static_cast<int>(i);
          name = script_.padIds[i];
        }
      }
      if (kind == -100) {
        calls_.Add("CreateDevice unknown");
        out->reset();
        return kErrDeviceNotFound;
      }
    }
    calls_.Add("CreateDevice " + name);
    auto device = std::make_unique<ScriptedDevice>(this, kind, name);
    devices_.push_back(device.get());
    *out = std::move(device);
    return kOk;
  }

  bool QueryInstances(const char* nameSpace, const char* className, const char* property, uint32_t batch,
                      uint32_t timeoutMs, std::vector<std::string>* values) override {
    // Logged before the checks, so a query that fails also shows up in the call log.
    calls_.Add(std::string("QueryInstances ") + (className != nullptr ? className : "") + " " + std::to_string(batch) +
               " " + std::to_string(timeoutMs));
    values->clear();
    // Once a "wmi fail" line has run, every later query fails, since nothing sets the flag back.
    if (wmiFails_ || nameSpace == nullptr || className == nullptr || property == nullptr) return false;
    if (std::strcmp(nameSpace, "\\\\.\\root\\cimv2") != 0 || std::strcmp(className, "Win32_PNPEntity") != 0 ||
        std::strcmp(property, "DeviceID") != 0) {
      return false;
    }
    values->push_back("ACPI\\PNP0303\\4&2F3B7A1&0");
    values->push_back("HID\\VID_046D&PID_C077\\7&1A2B3C4D&0&0000");
    // The ids of the pads present now, polled ones included, follow two fixed entries.
    for (const ScriptPad& pad : pads_) {
      if (pad.present) values->push_back(pad.deviceId);
    }
    return true;
  }

  // --- Polled pads ---
  uint32_t XInputGetState(uint32_t user, XInputState* state) override {
    const ScriptPad* pad = PolledPad(user);
    if (pad == nullptr || !pad->present) return kErrorDeviceNotConnected;
    // A null state is accepted and simply tests whether the pad is connected.
    if (state != nullptr) *state = pad->state;
    return kErrorSuccess;
  }
  uint32_t XInputSetState(uint32_t user, const XInputVibration* vibration) override {
    const ScriptPad* pad = PolledPad(user);
    const bool connected = pad != nullptr && pad->present;
    // Vibration has no other effect than this log entry, which is written for unconnected pads
    // too.
    calls_.Add("XInputSetState " + std::to_string(user) + " " +
               std::to_string(vibration != nullptr ? vibration->leftMotorSpeed : 0) + " " +
               std::to_string(vibration != nullptr ? vibration->rightMotorSpeed : 0) +
               (connected ? "" : " not connected"));
    return connected ? kErrorSuccess : kErrorDeviceNotConnected;
  }

  // --- Keyboard and window services ---
  bool GetKeyboardState(uint8_t state[256]) override { return keyboard_.GetKeyboardState(state); }
  LayoutHandle GetKeyboardLayout() override { return keyboard_.CurrentLayout(); }
  uint32_t MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout) override {
    return keyboard_.MapVirtualKey(code, mapType, layout);
  }
  int32_t ToUnicode(uint32_t vk, uint32_t scan, const uint8_t keyState[256], char16_t* buffer, int32_t capacity,
                    uint32_t, LayoutHandle layout) override {
    return keyboard_.ToUnicode(vk, scan, keyState, buffer, capacity, layout);
  }
  int32_t ToAscii(uint32_t vk, uint32_t scan, const uint8_t keyState[256], uint16_t* out, uint32_t,
                  LayoutHandle layout) override {
    return keyboard_.ToAscii(vk, scan, keyState, out, layout);
  }
  int32_t GetKeyboardLayoutList(int32_t max, LayoutHandle* list) override { return keyboard_.GetLayoutList(max, list); }
  LayoutHandle LoadKeyboardLayout(const char* identifier, uint32_t) override {
    return keyboard_.LoadLayout(identifier);
  }
  bool UnloadKeyboardLayout(LayoutHandle layout) override { return keyboard_.UnloadLayout(layout); }
  int32_t LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity) override {
    return keyboard_.LocaleNameOf(language, buffer, capacity);
  }
  uint32_t LanguageOfLocaleName(const char16_t* name) override { return keyboard_.LanguageOfLocaleName(name); }
  uint32_t GetTickCount() override { return tick_; }
  bool SwapMouseButtons() override { return swap_; }
  bool ApplicationHasFocus() override { return focus_; }

  // Moves the clock by the elapsed time and runs the lines that fall due within it. Whole
  // milliseconds go to the tick and the fraction is carried over: two pumps of 16.6 ms advance it
  // by 16 and then 17.
  void Pump(float elapsedSeconds) override {
    // Written as a negated comparison so that NaN also becomes 0, along with negative times.
    if (!(elapsedSeconds > 0.0f)) elapsedSeconds = 0.0f;
    if (elapsedSeconds > 3600.0f) elapsedSeconds = 3600.0f;
    milliseconds_ += static_cast<double>(elapsedSeconds) * 1000.0;
    // A little slack so that 0.01f is 10 ms, not 9.99999977.
    const double whole = std::floor(milliseconds_ + 1e-6);
    milliseconds_ -= whole;
    const uint32_t target = tick_ + static_cast<uint32_t>(whole);
    while (next_ < script_.lines.size()) {
      const ScriptLine& line = script_.lines[next_];
      if (line.kind == ScriptLine::Kind::kWaitState) {
        // With no query set, or while the state is not reached, the script stops at this line and
        // asks again in the next pump. The clock still advances.
        if (query_ == nullptr || !query_(queryContext_, line.text.c_str(), line.text2.c_str())) break;
        // Seen now, at the end of the time this pump covers: the waits
        // after it count from here, however long the frame was.
        due_ = target;
        ++next_;
        continue;
      }
      if (line.kind == ScriptLine::Kind::kWait) {
        // Waits add to the previous due time, not to the current tick, so long frames cause no
        // drift. Starting at 1000, "wait 250" followed by "wait 100" puts the next line at 1350.
        due_ += static_cast<uint32_t>(line.a);
        ++next_;
        continue;
      }
      // Subtracting first and then testing the sign keeps the order right when the 32-bit tick
      // wraps around.
      if (static_cast<int32_t>(due_ - target) > 0) break;
      // Events carry their own due time, not the end of the frame. With the tick at 1000 and a 50
      // ms pump, a line due at 1020 is stamped 1020; a stamp never lies before the old tick.
      const uint32_t at = static_cast<int32_t>(due_ - tick_) > 0 ? due_ : tick_;
      Execute(line, at, false);
      ++next_;
    }
    // Set last, because the stamps above are worked out against the tick at which this pump began.
    tick_ = target;
  }

  void SetStateQuery(StateQuery query, void* context) override {
    query_ = query;
    queryContext_ = context;
  }
  const char* BackendName() const override { return "scripted"; }
  std::string Error() const override { return error_; }

  // --- For the devices ---
  void Forget(ScriptedDevice* device) {
    // Without this, Deliver would go on using a pointer to a destroyed device.
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
  }
  bool HasFocus() const { return focus_; }
  // Mouse and keyboard count as always plugged in; only pads can go missing.
  bool Present(int kind) const {
    return kind < 0 || (static_cast<size_t>(kind) < pads_.size() && pads_[static_cast<size_t>(kind)].present);
  }
  // Writes the raw state block for a kind: 20 bytes for the mouse, 256 for the keyboard and 80 for
  // a pad. The caller must supply a buffer of that size, which GetDeviceState checks against the
  // device's format first.
  void FillState(int kind, ScriptedDevice& device, uint8_t* state) {
    if (kind == kKindMouse) {
      // The three axis words stay 0, as movement is not stored; it reaches a device only as
      // records. The eight buttons follow at byte 12.
      std::memset(state, 0, 20);
      for (int b = 0; b < 8; ++b) state[12 + b] = mouseButtons_[b];
    } else if (kind == kKindKeyboard) {
      std::memcpy(state, keys_, 256);
    } else {
      const ScriptPad& pad = pads_[static_cast<size_t>(kind)];
      std::memset(state, 0, 80);
      for (int a = 0; a < 8; ++a) {
        // Scaled at each read with the asking device's range, so two devices open on one pad can
        // report different numbers for the same position.
        const int32_t v = device.Scale(static_cast<uint32_t>(4 * a), pad.axes[a], a >= 6);
        std::memcpy(state + 4 * a, &v, 4);
      }
      // Eight 4-byte axes fill bytes 0 to 31, four hats 32 to 47 and 32 buttons 48 to 79.
      std::memcpy(state + 32, pad.povs, 16);
      std::memcpy(state + 48, pad.buttons, 32);
    }
  }
  CallLog& Log() { return calls_; }

 private:
  const ScriptPad* PolledPad(uint32_t user) const {
    for (const ScriptPad& pad : pads_) {
      // The kind has to be tested as well, since PC pads and pads that have not arrived also hold
      // the default user number 0.
      if (pad.xinput && pad.user == user) return &pad;
    }
    return nullptr;
  }

  // Hands a record to every acquired device of the kind (and, for pads, to
  // the devices made for that pad).
  void Deliver(int kind, uint32_t offset, uint32_t data, uint32_t at) {
    // One sequence number is taken per event, so devices that receive the same event see the same
    // number.
    DeviceObjectData record{offset, data, at, sequence_++, 0};
    for (ScriptedDevice* device : devices_) {
      if (device->Kind() != kind) continue;
      DeviceObjectData copy = record;
      if (kind >= 0 && offset < 32) {
        // Axes report in the device's own range.
        copy.data = static_cast<uint32_t>(
            device->Scale(offset, pads_[static_cast<size_t>(kind)].axes[offset / 4], offset >= 24));
      }
      device->Push(copy);
    }
  }

  // Applies one line at tick value at. State and device records come first; window messages follow
  // where the line has any, and not for lines that run at the start.
  void Execute(const ScriptLine& line, uint32_t at, bool initial) {
    using Kind = ScriptLine::Kind;
    switch (line.kind) {
      case Kind::kWait:
      case Kind::kWaitState:
        break;
      case Kind::kKey: {
        const uint32_t scan = static_cast<uint32_t>(line.a);
        keys_[scan & 0xFF] = line.down ? 0x80 : 0;
        // The extended mapping tells left and right modifier keys apart, which the key state and
        // the Alt test below need.
        const uint32_t vk = keyboard_.MapVirtualKey(scan, kMapVscToVkEx, 0);
        keyboard_.SetKey(vk, line.down);
        Deliver(kKindKeyboard, scan, line.down ? 0x80u : 0u, at);
        // Without focus the key still changes state and is still handed to the devices, but the
        // window gets no message.
        if (!focus_ || initial) break;
        const bool alt = keyboard_.IsKeyDown(kVkMenu);
        const bool control = keyboard_.IsKeyDown(kVkControl);
        // Alt together with Control is left out because that pair acts as AltGr and types
        // characters. The two Alt keys are named as well, since on release IsKeyDown no longer
        // reports Alt as held.
        const bool system = (alt && !control) || vk == kVkF1 + 9 || vk == kVkLMenu || vk == kVkRMenu;
        // Repeat count 1, scan code from bit 16, and bit 24 for an extended key. Scan 0x1E gives
        // 0x001E0001 and scan 0xC8 gives 0x01480001.
        intptr_t lParam = static_cast<intptr_t>(1 | ((scan & 0x7Fu) << 16) | ((scan & 0x80u) != 0 ? (1u << 24) : 0u));
        // The top two bits mark a release: the key was down before and is now going up.
        if (!line.down) lParam |= static_cast<intptr_t>(0xC0000000u);
        const uint32_t message = line.down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp);
        // The message carries the generic key where one exists; the side-specific vk is the
        // fallback.
        const uint32_t generic = keyboard_.MapVirtualKey(scan, kMapVscToVk, 0);
        Post(message, generic != 0 ? generic : vk, lParam);
        if (line.down && !(alt && !control)) {
          uint8_t state[256];
          keyboard_.GetKeyboardState(state);
          char16_t text[4];
          const int32_t n = keyboard_.ToUnicode(vk, scan, state, text, 4, 0);
          // A result of zero or below, as for a dead key, posts no characters.
          for (int32_t i = 0; i < n; ++i) Post(kWmChar, text[i], lParam);
        }
        break;
      }
      case Kind::kMouseMove: {
        const int32_t d[3] = {line.a, line.b, line.c};
        for (uint32_t axis = 0; axis < 3; ++axis) {
          // An axis that did not move makes no record, so "mouse move 5 0" delivers just one.
          if (d[axis] != 0) Deliver(kKindMouse, 4 * axis, static_cast<uint32_t>(d[axis]), at);
        }
        break;
      }
      case Kind::kMouseButton:
        mouseButtons_[line.a - 1] = line.down ? 0x80 : 0;
        Deliver(kKindMouse, kMouseButton0 + static_cast<uint32_t>(line.a - 1), line.down ? 0x80u : 0u, at);
        break;
      case Kind::kMouseSwap:
        // Nothing clears this again. The parser accepts the line only before the first wait, so
        // the value is settled during construction.
        swap_ = true;
        break;
      case Kind::kPadAdd: {
        ScriptPad& pad = pads_[line.pad];
        if (pad.present) break;
        // The identity is built on first arrival only. A pad that returns keeps its instance, user
        // number and name, so a new name= on the later line has no effect.
        if (pad.deviceId.empty()) {
          pad.xinput = line.xinput;
          uint32_t polled = 0;
          // User numbers follow arrival order among polled pads. If pads 0 and 2 are polled and
          // pad 1 is not, pad 2 becomes user 1.
          for (size_t i = 0; i < line.pad; ++i) polled += pads_[i].xinput && !pads_[i].deviceId.empty() ? 1 : 0;
          pad.user = polled;
          pad.instance.data1 = 0x5C0D0000u + line.pad;
          pad.instance.data2 = 0x1234;
          std::memcpy(pad.instance.data4, "SCRIPTED", 8);
          // Product id in the upper half and vendor id in the lower: vendor 0x1234 with product
          // 0x5678 gives 0x56781234.
          pad.product.data1 = (static_cast<uint32_t>(line.c) << 16) | static_cast<uint32_t>(line.b);
          const uint8_t pidvid[8] = {0x00, 0x00, 'P', 'I', 'D', 'V', 'I', 'D'};
          std::memcpy(pad.product.data4, pidvid, 8);
          pad.name =
              line.text2.empty() ? (line.xinput ? "Controller (XBOX 360 For Windows)" : "USB Joystick") : line.text2;
          char id[96];
          // The IG_ part is the usual sign by which programs tell an XInput pad from a plain
          // DirectInput one in a device id.
          std::snprintf(id, sizeof(id), "HID\\VID_%04X&PID_%04X%s\\7&%X&0&%04u", line.b, line.c,
                        line.xinput ? "&IG_00" : "", 0x1F00u + line.pad, line.pad);
          pad.deviceId = id;
        }
        pad.present = true;
        calls_.Add("PadArrived " + script_.padIds[line.pad]);
        if (!initial) Post(kWmDeviceChange, kDbtDevNodesChanged, 0);
        break;
      }
      case Kind::kPadRemove: {
        ScriptPad& pad = pads_[line.pad];
        if (!pad.present) break;
        // Cleared before the devices are told, so that an Acquire from now on answers "not found"
        // until the pad returns.
        pad.present = false;
        for (ScriptedDevice* device : devices_) {
          if (device->Kind() == static_cast<int>(line.pad)) device->Lose();
        }
        calls_.Add("PadRemoved " + script_.padIds[line.pad]);
        if (!initial) Post(kWmDeviceChange, kDbtDevNodesChanged, 0);
        break;
      }
      case Kind::kPadButton: {
        ScriptPad& pad = pads_[line.pad];
        if (pad.xinput) {
          const uint16_t mask = static_cast<uint16_t>(line.a);
          // Buttons of a polled pad share one word, so a line sets or clears just its own bit and
          // leaves other held buttons alone.
          pad.state.gamepad.buttons = static_cast<uint16_t>(line.down ? (pad.state.gamepad.buttons | mask)
                                                                      : (pad.state.gamepad.buttons & ~mask));
          // Pollers compare the packet number to notice a change. It rises for each line, even
          // when the button already had that state.
          ++pad.state.packetNumber;
        } else {
          pad.buttons[line.a - 1] = line.down ? 0x80 : 0;
          Deliver(static_cast<int>(line.pad), kJoyButton0 + static_cast<uint32_t>(line.a - 1), line.down ? 0x80u : 0u,
                  at);
        }
        break;
      }
      case Kind::kPadAxis: {
        ScriptPad& pad = pads_[line.pad];
        if (pad.xinput) {
          XInputGamepad& g = pad.state.gamepad;
          // The parser read a whole number of at most 16 bits, which a float holds exactly, so
          // nothing is lost on the way back.
          const int32_t v = static_cast<int32_t>(line.value);
          switch (line.a) {
            case 0:
              g.thumbLX = static_cast<int16_t>(v);
              break;
            case 1:
              g.thumbLY = static_cast<int16_t>(v);
              break;
            case 2:
              g.thumbRX = static_cast<int16_t>(v);
              break;
            case 3:
              g.thumbRY = static_cast<int16_t>(v);
              break;
            case 4:
              g.leftTrigger = static_cast<uint8_t>(v);
              break;
            default:
              g.rightTrigger = static_cast<uint8_t>(v);
              break;
          }
          ++pad.state.packetNumber;
        } else {
          pad.axes[line.a] = line.value;
          // The 0 is only a placeholder; Deliver fills in the value scaled for each device.
          Deliver(static_cast<int>(line.pad), static_cast<uint32_t>(4 * line.a), 0, at);
        }
        break;
      }
      case Kind::kPadHat: {
        ScriptPad& pad = pads_[line.pad];
        const uint32_t value = line.b < 0 ? kPovCentred : static_cast<uint32_t>(line.b);
        pad.povs[line.a - 1] = value;
        Deliver(static_cast<int>(line.pad), kJoyPov0 + 4u * static_cast<uint32_t>(line.a - 1), value, at);
        break;
      }
      case Kind::kPadLost:
        // The pad itself stays present, so unlike after a removal, a new Acquire can succeed at
        // once.
        for (ScriptedDevice* device : devices_) {
          if (device->Kind() == static_cast<int>(line.pad)) device->Lose();
        }
        break;
      case Kind::kFocus:
        // A repeated "focus on" or "focus off" is dropped, so neither the log nor the window sees
        // a change that did not happen.
        if (focus_ == line.down) break;
        focus_ = line.down;
        calls_.Add(focus_ ? "FocusGained" : "FocusLost");
        if (!focus_) {
          for (ScriptedDevice* device : devices_) {
            // Only devices opened for foreground use lose their input; background ones carry on
            // without focus.
            if (device->Foreground()) device->Lose();
          }
        }
        if (!initial) Post(focus_ ? kWmSetFocus : kWmKillFocus, 0, 0);
        break;
      case Kind::kLayout: {
        LayoutHandle layout = 0;
        // An unknown layout is logged and skipped, and the script goes on with the layout it had.
        if (!keyboard_.ActivateLayout(line.text.c_str(), &layout)) {
          calls_.Add("LayoutUnknown " + line.text);
          break;
        }
        if (!initial) Post(kWmInputLangChange, 0, static_cast<intptr_t>(layout));
        break;
      }
      case Kind::kText:
        if (!focus_ || initial) break;
        // One message per UTF-16 unit, so a character outside the 16-bit range arrives as two
        // messages, high surrogate first.
        for (char16_t c : line.chars) Post(kWmChar, c, 0);
        break;
      case Kind::kWmiFail:
        wmiFails_ = true;
        break;
    }
  }

  KeyboardServices keyboard_;
  InputScript script_;
  std::string error_;
  std::vector<ScriptPad> pads_;
  // Not owned: each entry is added by CreateDevice and removed by the device's own destructor.
  std::vector<ScriptedDevice*> devices_;
  size_t next_ = 0;
  uint32_t tick_ = kStartTick;
  // Time at which the next event line may run. It starts equal to the tick, so the first wait
  // counts from the start of the script.
  uint32_t due_ = kStartTick;
  // Fraction of a millisecond left over from earlier pumps.
  double milliseconds_ = 0.0;
  uint32_t sequence_ = 1;
  uint8_t keys_[256] = {};
  uint8_t mouseButtons_[8] = {};
  bool swap_ = false;
  bool focus_ = true;
  bool wmiFails_ = false;
  StateQuery query_ = nullptr;
  void* queryContext_ = nullptr;

  friend class ScriptedDevice;
};

ScriptedDevice::~ScriptedDevice() { platform_->Forget(this); }

// The format must fit the device kind and cannot change while acquired. As in the other setters,
// the call is logged before any check, so refused calls are visible too.
HResult ScriptedDevice::SetDataFormat(DataFormat format) {
  platform_->Log().Add("SetDataFormat " + name_ + " " + std::to_string(static_cast<int>(format)));
  const DataFormat expected = kind_ == kKindMouse      ? DataFormat::kMouse
                              : kind_ == kKindKeyboard ? DataFormat::kKeyboard
                                                       : DataFormat::kJoystick;
  if (acquired_) return kErrInvalidParam;
  if (format != expected) return kErrInvalidParam;
  format_ = format;
  return kOk;
}

HResult ScriptedDevice::SetCooperativeLevel(WindowId window, uint32_t flags) {
  platform_->Log().Add("SetCooperativeLevel " + name_ + " " + std::to_string(flags) + (window != 0 ? " window" : ""));
  const bool exclusive = (flags & kCoopExclusive) != 0, shared = (flags & kCoopNonExclusive) != 0;
  const bool foreground = (flags & kCoopForeground) != 0, background = (flags & kCoopBackground) != 0;
  // Exactly one flag of each pair is required; giving both or neither is refused. An accepted
  // value is therefore never 0, which lets Acquire read 0 as "not set yet".
  if (exclusive == shared || foreground == background) return kErrInvalidParam;
  flags_ = flags;
  return kOk;
}

HResult ScriptedDevice::SetBufferSize(uint32_t records) {
  platform_->Log().Add("SetBufferSize " + name_ + " " + std::to_string(records));
  bufferSize_ = records;
  return kOk;
}

HResult ScriptedDevice::SetRange(uint32_t objectOffset, int32_t minimum, int32_t maximum) {
  platform_->Log().Add("SetRange " + name_ + " " + std::to_string(objectOffset) + " " + std::to_string(minimum) + " " +
                       std::to_string(maximum));
  // Only pads have ranges, and only the eight axis offsets 0, 4, up to 28 are accepted.
  if (kind_ < 0 || objectOffset >= 32 || objectOffset % 4 != 0) return kErrInvalidParam;
  ranges_[objectOffset] = {minimum, maximum};
  return kOk;
}

// Needs a data format and a cooperative level first, then a plugged-in device, then focus if it is
// a foreground device; the first condition not met decides the error. A refusal leaves acquired_
// and lost_ as they were.
HResult ScriptedDevice::Acquire() {
  HResult result = kOk;
  if (format_ == DataFormat::kNone || flags_ == 0) {
    result = kErrInvalidParam;
  } else if (!platform_->Present(kind_)) {
    result = kErrDeviceNotFound;
  } else if (Foreground() && !platform_->HasFocus()) {
    result = kErrOtherAppHasPriority;
  } else {
    acquired_ = true;
    lost_ = false;
  }
  platform_->Log().Add("Acquire " + name_ + (result == kOk ? "" : " refused"));
  return result;
}

HResult ScriptedDevice::Unacquire() {
  platform_->Log().Add("Unacquire " + name_);
  Release();
  return kOk;
}

HResult ScriptedDevice::GetDeviceState(uint32_t size, void* state) {
  if (!acquired_) return kErrNotAcquired;
  // The size must match the chosen format exactly, because FillState writes a fixed number of
  // bytes without knowing the buffer's length.
  if (state == nullptr || size != DataFormatSize(format_)) return kErrInvalidParam;
  platform_->FillState(kind_, *this, static_cast<uint8_t*>(state));
  return kOk;
}

}  // namespace

std::unique_ptr<Platform> CreateNullPlatform() { return std::make_unique<NullPlatform>(); }

// Returns a platform even when the script is refused, so the caller has to look at Error to learn
// about it.
std::unique_ptr<Platform> CreateScriptedPlatform(const std::string& scriptText, const std::string& layout) {
  return std::make_unique<ScriptedPlatform>(scriptText, layout);
}

}  // namespace sinput
