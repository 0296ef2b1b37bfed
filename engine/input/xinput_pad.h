// XInputPad: a controller read through the polled pad interface (21
// controls, XB360 pad indices; "Pad_Unplugged" reads 1.0 until the first
// poll that finds it connected). Polled once per update by the device
// manager before the buffered events are applied; drives the two motors
// with the speeds stored for it, on every poll while connected.
//
// Sticks pass a circle-to-square mapping, then a dead zone of 0.2 of full
// scale; triggers read 0..1 without a dead zone. An unplugged pad keeps its
// last values and its slot.
//
// Update thread, as every device.
#pragma once

#include <cstdint>

#include "engine/input/input_device.h"

class XInputPad final : public InputDevice {
 public:
  static constexpr float kDeadZone = 6553.4f;
  static constexpr float kFullScale = 29491.0f;
  static constexpr float kOverdrive = 1.1f;

  XInputPad(sinput::Platform& platform, uint32_t slotBits, uint32_t user, const sinput::DeviceInstance& instance);

  uint32_t GetVendorProduct() const override { return vendorProduct_; }
  const char* GetInstanceName() const override { return "XB360 Pad"; }
  const char* GetProductName() const override { return "XB360 Pad"; }
  void SetLeftMotorSpeed(float speed) override { left_ = speed; }
  void SetRightMotorSpeed(float speed) override { right_ = speed; }
  uint32_t GetClassCode() const override { return 0x7000000u; }

  void Poll();

  bool IsConnected() const { return connected_; }
  uint32_t User() const { return user_; }
  uint32_t SlotBits() const { return slotBits_; }
  const sinput::Guid& InstanceGuid() const { return instance_; }
  float LeftMotorSpeed() const { return left_; }
  float RightMotorSpeed() const { return right_; }

  // The two stick components after the square mapping (raw units), and a
  // component after the dead zone (-1..1).
  static void SquareStick(int16_t rawX, int16_t rawY, int16_t* x, int16_t* y);
  static float DeadZone(int16_t value);

 private:
  sinput::Platform& platform_;
  uint32_t vendorProduct_;
  uint32_t slotBits_;
  uint32_t user_;
  sinput::Guid instance_;
  bool connected_ = false;
  float left_ = 0.0f;
  float right_ = 0.0f;
};
