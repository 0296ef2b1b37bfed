// Input devices: one physical device as an array of float values, one per
// control index of its class (ControlCode), and the timestamped events that
// change them.
//
// InputDevice is the base of every device; DirectInputDevice the buffered
// device that the mouse, the keyboard (keyboard_device.h) and the PC pads
// derive from: it reads up to 64 buffered records a call, acquires the
// device again (with a full state read applied as resync records) when it
// was lost, and drops its buffer while the game has no focus. The polled
// pads are in xinput_pad.h.
//
// Devices are made and owned by the input device manager and used on the
// thread that updates the input. A device whose values were never set
// reads 0; an index at or above the count reads 0.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/input/sinput_platform.h"

// The application's game window and its top-level ancestor, as the
// platform names windows (0: none).
sinput::WindowId GameWindowId();
sinput::WindowId TopLevelWindowId();

// The controls one event changed: the device class (bits 24-31 of its
// codes, shifted down) and up to eight control indices (overflowing: every
// control of the class may have changed).
struct ChangedControls {
  uint32_t deviceClass = 0;
  uint32_t count = 0;
  uint16_t indices[8] = {};
  bool overflow = false;
};

class InputDevice {
 public:
  static constexpr uint32_t kMaxControls = 147;

  explicit InputDevice(uint32_t count) : count_(count > kMaxControls ? kMaxControls : count) {}
  virtual ~InputDevice() = default;
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // Slot 0: answered by every device with 0 and called by nobody.
  virtual uint32_t Reserved() const { return 0; }
  // Vendor id in the high half, product id in the low half.
  virtual uint32_t GetVendorProduct() const { return 0; }
  virtual const char* GetInstanceName() const { return ""; }
  virtual const char* GetProductName() const { return ""; }
  // Slots 5 and 6: nothing but on the polled pads (their motors).
  virtual void SetLeftMotorSpeed(float speed) { (void)speed; }
  virtual void SetRightMotorSpeed(float speed) { (void)speed; }
  // The device class in bits 24-31.
  virtual uint32_t GetClassCode() const = 0;

  float GetValue(uint32_t index) const { return index < count_ ? values_[index] : 0.0f; }
  uint32_t Count() const { return count_; }
  // The controls changed since ForgetChanges.
  const ChangedControls& Changes() const { return changes_; }
  void ForgetChanges() {
    changes_.count = 0;
    changes_.overflow = false;
    changes_.deviceClass = GetClassCode() >> 24;
  }

 protected:
  void SetValue(uint32_t index, float value) {
    if (index >= count_ || values_[index] == value) return;
    values_[index] = value;
    if (changes_.count < 8) {
      changes_.indices[changes_.count++] = static_cast<uint16_t>(index);
    } else {
      changes_.overflow = true;
    }
  }
  void ClearValues() {
    for (uint32_t i = 0; i < count_; ++i) SetValue(i, 0.0f);
  }

 private:
  float values_[kMaxControls] = {};
  uint32_t count_;
  ChangedControls changes_;
};

// What a buffered device is made with.
struct DirectInputDeviceSetup {
  std::unique_ptr<sinput::Device> device;
  sinput::DeviceInstance instance;
  uint32_t slotBits = 0;
  sinput::DataFormat format = sinput::DataFormat::kNone;
  uint32_t cooperativeFlags = 0;
};

class DirectInputDevice : public InputDevice {
 public:
  static constexpr uint32_t kMaxEvents = 64;

  DirectInputDevice(uint32_t count, DirectInputDeviceSetup setup);
  // Unacquires and releases the device.
  ~DirectInputDevice() override;

  uint32_t GetVendorProduct() const override { return vendorProduct_; }
  const char* GetInstanceName() const override { return instanceName_; }
  const char* GetProductName() const override { return productName_; }

  // Fills up to 64 records and answers their number; 0 on every failure.
  virtual uint32_t ReadEvents(sinput::DeviceObjectData* buffer);
  // Once per update before ReadEvents (the mouse clears its axes).
  virtual void BeginUpdate() {}
  // Changes the values by one record; resync: the record was made from the
  // full state after an acquisition.
  virtual void ApplyEvent(const sinput::DeviceObjectData& event, bool resync) = 0;

  void SetFocus(bool focus) { focus_ = focus; }
  bool HasFocus() const { return focus_; }
  bool IsAcquired() const { return acquired_; }
  uint32_t SlotBits() const { return slotBits_; }
  const sinput::Guid& InstanceGuid() const { return instance_; }
  sinput::Device* Native() const { return device_.get(); }

 protected:
  // The records of the full state, one per object of the data format.
  virtual uint32_t StateRecords(const uint8_t* state, sinput::DeviceObjectData* out) const;

 private:
  std::unique_ptr<sinput::Device> device_;
  sinput::Guid instance_;
  uint32_t slotBits_;
  uint32_t vendorProduct_;
  char instanceName_[sinput::kMaxNameChars];
  char productName_[sinput::kMaxNameChars];
  sinput::DataFormat format_;
  uint32_t cooperativeFlags_;
  bool acquired_ = false;
  bool focus_ = false;
};

// The mouse: 11 controls (buttons 1-8, X, Y, wheel), slot 7; its axes hold
// the movement of one update.
class MouseDevice final : public DirectInputDevice {
 public:
  MouseDevice(DirectInputDeviceSetup setup, bool swapButtons);
  uint32_t GetClassCode() const override { return 0x1000000u; }
  void BeginUpdate() override;
  void ApplyEvent(const sinput::DeviceObjectData& event, bool resync) override;

 private:
  bool swap_;
  float factors_[3] = {1.0f, 1.0f, 1.0f};
};

// A PC pad: 56 controls (32 buttons, 4 hats of 4 directions, 8 axes);
// axes read -1..1 (its axis ranges are set to -1000..1000 and its sliders
// to 0..1000).
class PCPadDevice final : public DirectInputDevice {
 public:
  explicit PCPadDevice(DirectInputDeviceSetup setup);
  uint32_t GetClassCode() const override { return 0x3000000u; }
  void ApplyEvent(const sinput::DeviceObjectData& event, bool resync) override;
};
