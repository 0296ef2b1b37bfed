// InputDeviceManager: the one object that owns every input device, finds
// new devices, decides whether the game has the input focus, and once per
// frame reads every device, applies their events in the order in which
// they happened and advances the control watchers between events.
//
// Devices: the keyboard (slot 6) and the mouse (slot 7), each at most one;
// up to four pads in order of arrival (slots 1-4), PC pads read through the
// buffered interface and controllers that speak the polled pad interface
// (recognised by "IG_" in their device id) read as XB360 pads. Devices are
// never removed: an unplugged pad keeps its slot.
//
// Created at start-up (Create, with the input platform it then owns) and
// reachable through Get until Destroy. Frame, Update, GetValue and the
// watchers run on the thread that updates the input; the window filter
// (main thread) touches the keyboard's text queue, the focus flags, the
// layout handle and enumerates devices again on a device change, under the
// manager's lock. Without devices every code reads 0; nothing is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/control_watchers.h"
#include "engine/input/input_device.h"
#include "src/core/platform/locks.h"
#include "src/core/window/window_types.h"

class KeyboardDevice;
class KeyboardText;
class MouseDevice;
class XInputPad;

class InputDeviceManager {
 public:
  static constexpr uint32_t kMaxBufferedDevices = 7;
  static constexpr uint32_t kMaxPads = 4;
  // Cooperative levels: mouse non-exclusive and background, keyboard and
  // pads non-exclusive and foreground.
  static constexpr uint32_t kMouseFlags = 10;
  static constexpr uint32_t kKeyboardFlags = 6;
  static constexpr uint32_t kPadFlags = 6;

  // Starts the window system when nothing else did, makes the manager,
  // finds the devices, registers the window filter. Null without a
  // platform; the existing manager when there is one.
  static InputDeviceManager* Create(std::unique_ptr<sinput::Platform> platform);
  // Unregisters the filter, destroys the manager and its devices (watchers
  // are detached) and stops the window system when Create started it.
  static void Destroy();
  static InputDeviceManager* Get();

  // The per-frame entry (update thread).
  void Frame(float dt);
  // Reads the devices and applies their events; answers the part of dt
  // after the last applied event.
  float Update(float dt);

  TextEntryDevice* GetTextEntryDevice() { return &textEntry_; }
  // Null without a keyboard.
  KeyboardText* GetKeyboardText() const;
  KeyboardDevice* GetKeyboard() const { return keyboard_; }
  // The value of a control; 0 for a code that selects no device or control.
  float GetValue(uint32_t code) const;
  bool WasUnfocused() const { return wasUnfocused_; }
  bool HasFocus() const { return focus_.load(std::memory_order_acquire); }
  void SetFocus(bool focus);
  // Whether mouse codes may count as held in combinations: a window of the
  // application is active (without windows: while the game has the focus).
  bool MouseCountsAsActive() const;
  // Every control of the buffered devices whose |value| >= 0.01.
  uint32_t ListActiveControls(uint32_t* codes, float* values, uint32_t max) const;
  // The keyboard's queued text codes and a 0 (out holds 64).
  uint32_t TakeTextCodes(uint32_t* out);

  // The device selected by bits 16-23 of a code (null: none).
  InputDevice* GetDevice(uint32_t selectorCode) const;
  XInputPad* GetXInputDevice(uint32_t selectorCode) const;
  bool IsPadPresent(uint32_t code) const;
  uint32_t GetPadCount() const;
  struct DeviceEntry {
    uint32_t selector;
    InputDevice* device;
  };
  void ListDevices(std::vector<DeviceEntry>& list) const;

  ControlWatchers& Watchers() { return watchers_; }
  sinput::Platform& Platform() { return *platform_; }
  uint32_t BufferedDeviceCount() const { return diCount_.load(std::memory_order_acquire); }
  DirectInputDevice* BufferedDevice(uint32_t i) const { return i < BufferedDeviceCount() ? diDevices_[i] : nullptr; }
  bool HasDirectInput() const { return directInput_; }

  // Whether the pad query finds a controller of this product speaking the
  // polled pad interface ("IG_" in its device id).
  bool IsXInputDevice(uint32_t vendorProduct);
  // Device discovery over every attached device.
  void EnumerateDevices();
  // The window filter's body (main thread): true when it handled the
  // message.
  bool FilterMessage(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

 private:
  explicit InputDeviceManager(std::unique_ptr<sinput::Platform> platform);
  ~InputDeviceManager();
  void Initialise();
  void Discover(const sinput::DeviceInstance& instance);
  void DispatchMessages();
  bool ComputeFocus() const;

  static bool WindowFilter(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  std::unique_ptr<sinput::Platform> platform_;
  bool directInput_ = false;
  mutable oCriticalSection lock_;
  KeyboardDevice* keyboard_ = nullptr;
  MouseDevice* mouse_ = nullptr;
  // Fixed arrays: appended by discovery (count published last), read by
  // the update thread without the lock.
  DirectInputDevice* diDevices_[kMaxBufferedDevices] = {};
  std::atomic<uint32_t> diCount_{0};
  DirectInputDevice* pcPads_[kMaxPads] = {};
  std::atomic<uint32_t> pcPadCount_{0};
  XInputPad* xinputPads_[kMaxPads] = {};
  std::atomic<uint32_t> xinputCount_{0};
  InputDevice* pads_[kMaxPads] = {};
  std::atomic<uint32_t> padCount_{0};
  uint32_t lastTick_ = 0;
  std::atomic<bool> focus_{false};
  bool focusAtPreviousUpdate_ = false;
  bool wasUnfocused_ = false;
  ControlWatchers watchers_{*this};
  TextEntryDevice textEntry_;
  bool vibrationAllowed_ = true;
  bool ownsWindowSystem_ = false;
};
