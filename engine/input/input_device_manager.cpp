/*
 * Finds the input devices, reads them once per frame and merges their buffered events into one
 * ordered stream for the control watchers. Create publishes a single manager, which discovers
 * devices and then registers a window filter; Destroy undoes this. On the update thread Frame
 * calls Update, which delivers window messages, settles the focus, collects events and advances
 * the watchers between them; Frame then hands over the leftover time and the typed text. The
 * device arrays only grow while the manager lives, and each count is stored after the pointer it
 * covers.
 */
#include "engine/input/input_device_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/input/keyboard_device.h"
#include "engine/input/xinput_pad.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"

namespace {

std::atomic<InputDeviceManager*> gManager{nullptr};

// The signed order of two sequence numbers (they may wrap).
bool SequenceBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

InputDeviceManager* InputDeviceManager::Get() { return gManager.load(std::memory_order_acquire); }

InputDeviceManager* InputDeviceManager::Create(std::unique_ptr<sinput::Platform> platform) {
  if (InputDeviceManager* existing = Get()) return existing;
  if (platform == nullptr) return nullptr;
  // Read before Init, because afterwards the answer would be true either way; Destroy shuts the
  // window system down only when it was started here.
  const bool startWindows = !WindowSystem::IsInitialised();
  if (startWindows) WindowSystem::Init(nullptr);
  auto* manager = new InputDeviceManager(std::move(platform));
  manager->ownsWindowSystem_ = startWindows;
  // Get finds the manager from here on, before its devices exist. The filter is added after
  // Initialise, so its messages meet a manager whose first enumeration is over.
  gManager.store(manager, std::memory_order_release);
  manager->Initialise();
  WindowSystem::AddMessageFilter(&WindowFilter);
  return manager;
}

void InputDeviceManager::Destroy() {
  InputDeviceManager* manager = Get();
  if (manager == nullptr) return;
  // The filter goes first, the flag is copied while the object still exists, and the pointer is
  // cleared before the delete so that Get answers null during destruction.
  WindowSystem::RemoveMessageFilter(&WindowFilter);
  const bool stopWindows = manager->ownsWindowSystem_;
  gManager.store(nullptr, std::memory_order_release);
  delete manager;
  if (stopWindows) WindowSystem::Shutdown();
}

InputDeviceManager::InputDeviceManager(std::unique_ptr<sinput::Platform> platform) : platform_(std::move(platform)) {
  lastTick_ = platform_->GetTickCount();
}

InputDeviceManager::~InputDeviceManager() {
  const uint32_t xinputs = xinputCount_.load(std::memory_order_acquire);
  // These two arrays own the devices between them. keyboard_, mouse_, pcPads_ and pads_ point at
  // the same objects and must not be deleted too. platform_ is a member and outlives this body.
  for (uint32_t i = 0; i < xinputs; ++i) delete xinputPads_[i];
  const uint32_t buffered = diCount_.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < buffered; ++i) delete diDevices_[i];
}

void InputDeviceManager::Initialise() {
  directInput_ = sinput::Succeeded(platform_->CreateDirectInput());
  // Polled pads are discovered through this enumeration as well, so without the buffered interface
  // the manager has no devices at all.
  if (directInput_) EnumerateDevices();
  // Focus at creation: the foreground window is the game window itself
  // (without a game window: the platform's word).
  const WindowHandle game = WindowSystem::GetMainWindowHandle();
  const bool focus =
      platform_->ApplicationHasFocus() && (game == nullptr || HeadlessDisplay::GetForegroundWindow() == game);
  SetFocus(focus);
  focusAtPreviousUpdate_ = focus;
}

void InputDeviceManager::EnumerateDevices() {
  if (!directInput_) return;
  oScopedLock<oCriticalSection> guard(lock_);
  const sinput::HResult result = platform_->EnumDevices(
      0,
      [](const sinput::DeviceInstance& instance, void* context) {
        static_cast<InputDeviceManager*>(context)->Discover(instance);
        return true;  // always ask to go on
      },
      this);
  // A failed enumeration switches discovery off for good: the test at the top turns later calls
  // away, while devices already found stay in use.
  if (!sinput::Succeeded(result)) directInput_ = false;
}

// Looks for the product number among the plug-and-play ids that contain "IG_". The product id
// forms the high half and the vendor id the low half: VID_1234 with PID_ABCD gives 0xABCD1234. A
// failed query answers false, and Discover then treats the controller as a buffered pad.
bool InputDeviceManager::IsXInputDevice(uint32_t vendorProduct) {
  std::vector<std::string> ids;
  if (!platform_->QueryInstances("\\\\.\\root\\cimv2", "Win32_PNPEntity", "DeviceID", 20, 10000, &ids)) return false;
  for (const std::string& id : ids) {
    if (id.find("IG_") == std::string::npos) continue;
    unsigned vendor = 0, product = 0;
    const size_t v = id.find("VID_");
    if (v == std::string::npos || std::sscanf(id.c_str() + v, "VID_%4X", &vendor) != 1) vendor = 0;
    const size_t p = id.find("PID_");
    if (p == std::string::npos || std::sscanf(id.c_str() + p, "PID_%4X", &product) != 1) product = 0;
    if (((product << 16) | vendor) == vendorProduct) return true;
  }
  return false;
}

void InputDeviceManager::Discover(const sinput::DeviceInstance& instance) {
  const uint32_t type = instance.devType & 0xFFu;
  const bool gameController = type >= sinput::kDevTypeJoystick && type <= sinput::kDevTypeFirstPerson;
  // Relaxed loads suffice here, because EnumerateDevices holds the lock around this method and
  // nothing else changes the counts.
  const uint32_t pads = padCount_.load(std::memory_order_relaxed);
  // 1. Controllers of the polled pad interface.
  if (gameController && IsXInputDevice(instance.product.data1)) {
    // Every way out of this branch returns, so such a controller is not opened again through the
    // buffered interface, even when all pad slots are taken.
    if (pads >= kMaxPads) return;
    const uint32_t xinputs = xinputCount_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < xinputs; ++i) {
      if (xinputPads_[i]->InstanceGuid() == instance.instance) return;
    }
    // The slot counts pads of both kinds, the index only the polled ones. With one PC pad already
    // present, the first polled pad gets slot bits 0x200000 and index 0.
    auto* pad = new XInputPad(*platform_, (pads + 1) << 20, xinputs, instance);
    xinputPads_[xinputs] = pad;
    pads_[pads] = pad;
    // The pointers are stored before the counts, so a reader that acquires the new count finds the
    // array entry filled.
    xinputCount_.store(xinputs + 1, std::memory_order_release);
    padCount_.store(pads + 1, std::memory_order_release);
    return;
  }
  // 2. By type.
  const uint32_t buffered = diCount_.load(std::memory_order_relaxed);
  if (buffered >= kMaxBufferedDevices) return;
  if (type == sinput::kDevTypeMouse) {
    if (mouse_ != nullptr || instance.instance != sinput::kGuidSysMouse) return;
  } else if (type == sinput::kDevTypeKeyboard) {
    if (keyboard_ != nullptr || instance.instance != sinput::kGuidSysKeyboard) return;
  } else if (!gameController || pads >= kMaxPads) {
    return;
  }
  // 3. A device already made.
  for (uint32_t i = 0; i < buffered; ++i) {
    if (diDevices_[i]->InstanceGuid() == instance.instance) return;
  }
  // 4. The buffered device.
  DirectInputDeviceSetup setup;
  setup.instance = instance;
  if (!sinput::Succeeded(platform_->CreateDevice(instance.instance, &setup.device)) || setup.device == nullptr) return;
  if (type == sinput::kDevTypeMouse) {
    setup.format = sinput::DataFormat::kMouse;
    setup.cooperativeFlags = kMouseFlags;
  } else if (type == sinput::kDevTypeKeyboard) {
    setup.format = sinput::DataFormat::kKeyboard;
    setup.cooperativeFlags = kKeyboardFlags;
  } else {
    setup.format = sinput::DataFormat::kJoystick;
    setup.cooperativeFlags = kPadFlags;
  }
  const sinput::WindowId window =
      type == sinput::kDevTypeMouse || type == sinput::kDevTypeKeyboard ? TopLevelWindowId() : GameWindowId();
  // The steps stop at the first failure. Format and buffer size have to be set while the device is
  // not yet acquired. No array or count has changed so far, so a later enumeration can try this
  // device again.
  if (!sinput::Succeeded(setup.device->SetDataFormat(setup.format)) ||
      !sinput::Succeeded(setup.device->SetCooperativeLevel(window, setup.cooperativeFlags)) ||
      !sinput::Succeeded(setup.device->SetBufferSize(DirectInputDevice::kMaxEvents))) {
    return;  // the device is released with the setup
  }
  // 5. The device object.
  DirectInputDevice* device = nullptr;
  if (type == sinput::kDevTypeMouse) {
    setup.slotBits = ControlCode::kSlotMouse << 20;
    mouse_ = new MouseDevice(std::move(setup), platform_->SwapMouseButtons());
    device = mouse_;
  } else if (type == sinput::kDevTypeKeyboard) {
    setup.slotBits = ControlCode::kSlotKeyboard << 20;
    keyboard_ = new KeyboardDevice(std::move(setup), *platform_);
    device = keyboard_;
  } else {
    setup.slotBits = (pads + 1) << 20;
    device = new PCPadDevice(std::move(setup));
    const uint32_t pcPads = pcPadCount_.load(std::memory_order_relaxed);
    pcPads_[pcPads] = device;
    // A PC pad is entered in three arrays: pcPads_ serves codes that name only the class, pads_
    // serves codes with a slot, and diDevices_ below serves reading and ownership.
    pads_[pads] = device;
    pcPadCount_.store(pcPads + 1, std::memory_order_release);
    padCount_.store(pads + 1, std::memory_order_release);
  }
  // SetFocus reaches only devices already counted, so a newcomer has to be given the present state
  // before it is published.
  device->SetFocus(focus_.load(std::memory_order_acquire));
  diDevices_[buffered] = device;
  diCount_.store(buffered + 1, std::memory_order_release);
}

KeyboardText* InputDeviceManager::GetKeyboardText() const { return keyboard_; }

void InputDeviceManager::SetFocus(bool focus) {
  focus_.store(focus, std::memory_order_release);
  const uint32_t buffered = diCount_.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < buffered; ++i) diDevices_[i]->SetFocus(focus);
}

bool InputDeviceManager::ComputeFocus() const {
  if (!platform_->ApplicationHasFocus()) return false;
  const WindowHandle game = WindowSystem::GetMainWindowHandle();
  if (game == nullptr) return true;
  const WindowHandle foreground = HeadlessDisplay::GetForegroundWindow();
  return foreground != nullptr && (foreground == game || foreground == WindowSystem::GetRootWindow());
}

bool InputDeviceManager::MouseCountsAsActive() const {
  if (WindowSystem::WindowCount() == 0) return HasFocus();
  return WindowSystem::HasActiveWindow();
}

void InputDeviceManager::DispatchMessages() {
  sinput::Message message;
  const WindowHandle window = WindowSystem::GetMainWindowHandle();
  while (platform_->TakeMessage(&message)) {
    if (!HeadlessDisplay::InjectMessage(window, message.message, message.wParam, message.lParam)) {
      // No main thread serves requests: the filters run here.
      WindowSystem::DeliverMessage(window, message.message, message.wParam, message.lParam);
    }
  }
}

float InputDeviceManager::Update(float dt) {
  platform_->Pump(dt);
  DispatchMessages();
  // Taken after the messages are dispatched, as a device-change message takes the same lock to
  // enumerate. It is held to the end so that no device is added during the merge.
  oScopedLock<oCriticalSection> guard(lock_);
  // 1-2. Focus.
  const bool focus = ComputeFocus();
  SetFocus(focus);
  // Must run before the next line overwrites the old state. When the focus returns, wasUnfocused_
  // is true for that update and false in the next one if the focus stays.
  wasUnfocused_ = !focusAtPreviousUpdate_;
  focusAtPreviousUpdate_ = focus;
  // 3. The buffered devices.
  const uint32_t buffered = diCount_.load(std::memory_order_acquire);
  sinput::DeviceObjectData events[kMaxBufferedDevices][DirectInputDevice::kMaxEvents];
  uint32_t counts[kMaxBufferedDevices] = {};
  uint32_t next[kMaxBufferedDevices] = {};
  for (uint32_t i = 0; i < buffered; ++i) {
    diDevices_[i]->BeginUpdate();
    counts[i] = diDevices_[i]->ReadEvents(events[i]);
  }
  // 4. The polled pads.
  const uint32_t xinputs = xinputCount_.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < xinputs; ++i) xinputPads_[i]->Poll();
  // 5. The time of the update.
  const uint32_t now = platform_->GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps. A span of 0 gives scale 0, which
  // puts every event at time 0 and leaves the whole dt as the rest.
  const uint32_t span = now - lastTick_;
  const float scale = span != 0 ? 1.0f / static_cast<float>(span) : 0.0f;
  // 6. Merge in sequence order.
  float previous = 0.0f;
  bool applied = false;
  for (;;) {
    int32_t pick = -1;
    // Picks the lowest sequence number among the heads of the device queues, taking each queue to
    // be in order already. The signed difference survives wrapping: 0xFFFFFFFF comes before 1,
    // because the difference is -2.
    for (uint32_t i = 0; i < buffered; ++i) {
      if (next[i] >= counts[i]) continue;
      // On equal numbers the later device wins.
      if (pick < 0 || !SequenceBefore(events[pick][next[pick]].sequence, events[i][next[i]].sequence)) {
        pick = static_cast<int32_t>(i);
      }
    }
    if (pick < 0) break;
    const sinput::DeviceObjectData& record = events[pick][next[pick]++];
    DirectInputDevice* device = diDevices_[pick];
    // Cleared for each event, so that Changes() covers only what this record altered when the
    // watchers are given it below.
    device->ForgetChanges();
    device->ApplyEvent(record, false);
    // Maps the event's tick to a time within dt. With lastTick_ 1000, now 1016 and dt 0.016, an
    // event at 1004 gives 4 * 0.016 / 16 = 0.004. An event stamped before lastTick_ comes out
    // negative and is clamped to 0.
    float t = static_cast<float>(static_cast<int32_t>(record.timeStamp - lastTick_)) * dt * scale;
    if (!(t > 0.0f)) t = 0.0f;
    if (t > dt) t = dt;
    // The first advance of the update looks at everything (polled pads,
    // acquisitions, focus); the later ones at what their event changed.
    watchers_.Advance(t - previous > 0.0f ? t - previous : 0.0f, applied ? &device->Changes() : nullptr);
    applied = true;
    previous = t;
  }
  // 7. Without events the watchers still look once (polled pads).
  if (!applied) watchers_.Advance(0.0f);
  // 8.
  lastTick_ = now;
  // If the event at 0.004 was the last one, 0.012 remains; without events the whole dt does.
  return dt - previous;
}

// The order carries the data: Update advances the watchers up to the last event, AddRest supplies
// the remaining time, and only then are the physical controls and after them the control sets
// updated.
void InputDeviceManager::Frame(float dt) {
  watchers_.ResetFrameCounters();
  const float rest = Update(dt);
  watchers_.AddRest(rest);
  watchers_.UpdatePhysicalControls();
  watchers_.UpdateControlSets();
  uint32_t codes[KeyboardDevice::kQueueSlots + 1];
  TakeTextCodes(codes);
  watchers_.DeliverText(codes);
}

uint32_t InputDeviceManager::TakeTextCodes(uint32_t* out) {
  if (keyboard_ == nullptr) {
    out[0] = 0;
    return 0;
  }
  return keyboard_->TakeTextCodes(out);
}

InputDevice* InputDeviceManager::GetDevice(uint32_t selectorCode) const {
  const uint32_t slot = ControlCode::SlotOf(selectorCode);
  const uint32_t sub = ControlCode::SubDeviceOf(selectorCode);
  if (slot >= 1 && slot <= 4) {
    // Pads answer the same object for sub-device 0 and 1, while keyboard and mouse accept only 0.
    if (sub > 1) return nullptr;
    return slot <= padCount_.load(std::memory_order_acquire) ? pads_[slot - 1] : nullptr;
  }
  if (sub != 0) return nullptr;
  if (slot == ControlCode::kSlotKeyboard) return keyboard_;
  if (slot == ControlCode::kSlotMouse) return mouse_;
  return nullptr;
}

XInputPad* InputDeviceManager::GetXInputDevice(uint32_t selectorCode) const {
  const uint32_t slot = ControlCode::SlotOf(selectorCode);
  if (slot < 1 || slot > 4 || ControlCode::SubDeviceOf(selectorCode) > 1) return nullptr;
  InputDevice* device = slot <= padCount_.load(std::memory_order_acquire) ? pads_[slot - 1] : nullptr;
  // pads_ mixes both kinds of pad, so the class code must be tested before the cast; a PC pad in
  // this slot gives null.
  if (device == nullptr || device->GetClassCode() != 0x7000000u) return nullptr;
  return static_cast<XInputPad*>(device);
}

// A code with device bits reads that one device. A code without them names only a class, and for
// the two pad classes the value of largest magnitude among their pads is the answer.
float InputDeviceManager::GetValue(uint32_t code) const {
  const uint32_t index = ControlCode::IndexOf(code);
  const uint32_t deviceClass = ControlCode::ClassOf(code);
  if ((code & 0x00FF0000u) != 0) {
    if (deviceClass == ControlCode::kClassXB360Pad) {
      const XInputPad* pad = GetXInputDevice(code);
      return pad != nullptr && pad->IsConnected() ? pad->GetValue(index) : 0.0f;
    }
    const InputDevice* device = GetDevice(code);
    return device != nullptr ? device->GetValue(index) : 0.0f;
  }
  switch (deviceClass) {
    case ControlCode::kClassMouse:
      return mouse_ != nullptr ? mouse_->GetValue(index) : 0.0f;
    case ControlCode::kClassKeyboard:
      return keyboard_ != nullptr ? keyboard_->GetValue(index) : 0.0f;
    case ControlCode::kClassPCPad: {
      const uint32_t n = pcPadCount_.load(std::memory_order_acquire);
      if (n == 1) return pcPads_[0]->GetValue(index);
      float best = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        const float v = pcPads_[i]->GetValue(index);
        // Magnitudes are compared but the sign is kept: -0.8 wins over 0.5. On equal magnitudes
        // the earlier pad stays.
        if (std::fabs(v) > std::fabs(best)) best = v;
      }
      return best;
    }
    case ControlCode::kClassXB360Pad: {
      const uint32_t n = xinputCount_.load(std::memory_order_acquire);
      float best = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        if (!xinputPads_[i]->IsConnected()) continue;
        const float v = xinputPads_[i]->GetValue(index);
        if (std::fabs(v) > std::fabs(best)) best = v;
      }
      return best;
    }
    default:
      return 0.0f;
  }
}

bool InputDeviceManager::IsPadPresent(uint32_t code) const {
  uint32_t slot = ControlCode::SlotOf(code);
  if (slot == 0) slot = 1;
  // Slots fill without gaps, so comparing with the count is enough. A pad that was found and later
  // unplugged still counts as present.
  return slot <= 4 && slot <= padCount_.load(std::memory_order_acquire);
}

uint32_t InputDeviceManager::GetPadCount() const {
  return pcPadCount_.load(std::memory_order_acquire) + xinputCount_.load(std::memory_order_acquire);
}

void InputDeviceManager::ListDevices(std::vector<DeviceEntry>& list) const {
  list.clear();
  const uint32_t pads = padCount_.load(std::memory_order_acquire);
  for (uint32_t n = 1; n <= pads; ++n) list.push_back({0x10000u | (n << 20), pads_[n - 1]});
  if (keyboard_ != nullptr) list.push_back({0x600000u, keyboard_});
  if (mouse_ != nullptr) list.push_back({0x700000u, mouse_});
}

uint32_t InputDeviceManager::ListActiveControls(uint32_t* codes, float* values, uint32_t max) const {
  uint32_t written = 0;
  const uint32_t buffered = diCount_.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < buffered && written < max; ++i) {
    const DirectInputDevice* device = diDevices_[i];
    // Both loops test max, so a full output array ends the listing without a write past its end.
    for (uint32_t index = 0; index < device->Count() && written < max; ++index) {
      const float v = device->GetValue(index);
      if (std::fabs(v) < 0.01f) continue;
      codes[written] = device->GetClassCode() | device->SlotBits() | index;
      values[written] = v;
      ++written;
    }
  }
  return written;
}

bool InputDeviceManager::FilterMessage(intptr_t* result, WindowHandle, uint32_t message, uintptr_t wParam,
                                       intptr_t lParam) {
  switch (message) {
    case sinput::kWmKeyDown:
    case sinput::kWmKeyUp:
    case sinput::kWmSysKeyDown:
    case sinput::kWmSysKeyUp:
    case sinput::kWmChar:
      return keyboard_ != nullptr && keyboard_->HandleMessage(message, wParam, lParam, result);
    case sinput::kWmKillFocus:
      // Drops the focus at once instead of waiting for the next update, which computes it afresh.
      SetFocus(false);
      return false;
    case sinput::kWmInputLangChange:
      if (keyboard_ != nullptr) keyboard_->SetCurrentLayout(static_cast<uintptr_t>(lParam));
      return false;
    case sinput::kWmDeviceChange:
      if (wParam == sinput::kDbtDevNodesChanged) EnumerateDevices();
      return false;
    default:
      return false;
  }
}

bool InputDeviceManager::WindowFilter(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
  InputDeviceManager* manager = Get();
  return manager != nullptr && manager->FilterMessage(result, window, message, wParam, lParam);
}
