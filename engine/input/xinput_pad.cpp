#include "engine/input/xinput_pad.h"

#include <algorithm>
#include <cmath>

#include "engine/input/control_code.h"

XInputPad::XInputPad(sinput::Platform& platform, uint32_t slotBits, uint32_t user,
                     const sinput::DeviceInstance& instance)
    : InputDevice(ControlCode::kXB360PadControls),
      platform_(platform),
      slotBits_(slotBits),
      user_(user),
      instance_(instance.instance) {
  const uint32_t word = instance.product.data1;
  vendorProduct_ = (word << 16) | (word >> 16);
  SetValue(ControlCode::kPadUnplugged, 1.0f);
}

void XInputPad::SquareStick(int16_t rawX, int16_t rawY, int16_t* x, int16_t* y) {
  float fx = static_cast<float>(rawX) / kFullScale;
  float fy = static_cast<float>(rawY) / kFullScale;
  const float length = std::sqrt(fx * fx + fy * fy);
  if (length > 0.0f) {
    const float scale = length / std::max(std::fabs(fx), std::fabs(fy));
    fx *= scale;
    fy *= scale;
  }
  fx = std::clamp(fx * kOverdrive, -1.0f, 1.0f);
  fy = std::clamp(fy * kOverdrive, -1.0f, 1.0f);
  *x = static_cast<int16_t>(fx * 32767.0f);
  *y = static_cast<int16_t>(fy * 32767.0f);
}

float XInputPad::DeadZone(int16_t value) {
  const float v = static_cast<float>(value);
  if (v > kDeadZone) return (v - kDeadZone) / (32767.0f - kDeadZone);
  if (v < -kDeadZone) return (v + kDeadZone) / (32768.0f - kDeadZone);
  return 0.0f;
}

void XInputPad::Poll() {
  sinput::XInputState state;
  const bool connected = platform_.XInputGetState(user_, &state) == sinput::kErrorSuccess;
  if (connected != connected_) {
    SetValue(ControlCode::kPadUnplugged, connected ? 0.0f : 1.0f);
    connected_ = connected;
  }
  if (!connected) return;
  sinput::XInputVibration vibration;
  vibration.leftMotorSpeed = static_cast<uint16_t>(left_ * 65535.0f);
  vibration.rightMotorSpeed = static_cast<uint16_t>(right_ * 65535.0f);
  platform_.XInputSetState(user_, &vibration);
  static const uint16_t kMasks[14] = {sinput::kPadDPadUp,
                                      sinput::kPadDPadDown,
                                      sinput::kPadDPadLeft,
                                      sinput::kPadDPadRight,
                                      sinput::kPadStart,
                                      sinput::kPadBack,
                                      sinput::kPadLeftThumb,
                                      sinput::kPadRightThumb,
                                      sinput::kPadLeftShoulder,
                                      sinput::kPadRightShoulder,
                                      sinput::kPadA,
                                      sinput::kPadB,
                                      sinput::kPadX,
                                      sinput::kPadY};
  for (uint32_t i = 0; i < 14; ++i) SetValue(i, (state.gamepad.buttons & kMasks[i]) != 0 ? 1.0f : 0.0f);
  int16_t lx, ly, rx, ry;
  SquareStick(state.gamepad.thumbLX, state.gamepad.thumbLY, &lx, &ly);
  SquareStick(state.gamepad.thumbRX, state.gamepad.thumbRY, &rx, &ry);
  SetValue(ControlCode::kPadLStickX, DeadZone(lx));
  SetValue(ControlCode::kPadLStickY, DeadZone(ly));
  SetValue(ControlCode::kPadRStickX, DeadZone(rx));
  SetValue(ControlCode::kPadRStickY, DeadZone(ry));
  SetValue(ControlCode::kPadLTrigger, static_cast<float>(state.gamepad.leftTrigger) / 255.0f);
  SetValue(ControlCode::kPadRTrigger, static_cast<float>(state.gamepad.rightTrigger) / 255.0f);
}
