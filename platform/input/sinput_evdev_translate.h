// The evdev back end's translation of kernel input events into what the
// layer hands out: Linux key codes to buffered-keyboard scan codes, mouse
// motion and buttons, pad axes (normalised from the device's own range),
// hats (angles in hundredths of a degree), buttons, and the polled pad
// state of a pad with the standard gamepad layout. Pure functions and small
// state machines over recorded event arrays, so tests need no device.
//
// Bad input: unknown codes are ignored; an axis whose range has minimum at
// or above maximum reads the middle of its range (0 on a centred axis).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input/sinput_types.h"

namespace sinput {

// A kernel event as read: time in microseconds of the monotonic clock, type,
// code, value.
struct KernelEvent {
  uint64_t microseconds;
  uint16_t type;
  uint16_t code;
  int32_t value;
};

// Event types and codes the translation reads (the kernel's numbers).
enum : uint16_t {
  kEvSyn = 0x00,
  kEvKey = 0x01,
  kEvRel = 0x02,
  kEvAbs = 0x03,
  kEvFf = 0x15,
  kRelX = 0x00,
  kRelY = 0x01,
  kRelHWheel = 0x06,
  kRelWheel = 0x08,
  kAbsX = 0x00,
  kAbsY = 0x01,
  kAbsZ = 0x02,
  kAbsRx = 0x03,
  kAbsRy = 0x04,
  kAbsRz = 0x05,
  kAbsThrottle = 0x06,
  kAbsRudder = 0x07,
  kAbsHat0X = 0x10,
  kAbsHat3Y = 0x17,
  kBtnMouse = 0x110,     // left, right, middle, side, extra, forward, back, task
  kBtnJoystick = 0x120,  // trigger .. dead: 0x120-0x12F
  kBtnGamepad = 0x130,   // south .. thumbr: 0x130-0x13E
  kBtnSouth = 0x130,
  kBtnEast = 0x131,
  kBtnNorth = 0x133,
  kBtnWest = 0x134,
  kBtnTl = 0x136,
  kBtnTr = 0x137,
  kBtnTl2 = 0x138,
  kBtnTr2 = 0x139,
  kBtnSelect = 0x13A,
  kBtnStart = 0x13B,
  kBtnMode = 0x13C,
  kBtnThumbL = 0x13D,
  kBtnThumbR = 0x13E,
  kBtnDpadUp = 0x220,
  kBtnDpadDown = 0x221,
  kBtnDpadLeft = 0x222,
  kBtnDpadRight = 0x223,
  kBtnTriggerHappy = 0x2C0,
  kAbsCodeCount = 0x40,
};

// The scan code of a Linux key code (0: none) and back (0: none).
uint32_t ScanCodeOfLinuxKey(uint32_t code);
uint32_t LinuxKeyOfScanCode(uint32_t scan);

// An absolute axis as the device reports it.
struct AxisRange {
  int32_t minimum = 0;
  int32_t maximum = 0;
};
// A raw value's place in its range, 0..1 (0.5 when minimum >= maximum).
float AxisFraction(int32_t raw, const AxisRange& range);
// A fraction mapped into an application range (minimum + t * span, rounded;
// 0 when the application range is empty).
int32_t ScaleFraction(float t, int32_t minimum, int32_t maximum);
// The hat angle of hat x and y values (each below, at or above 0):
// hundredths of a degree clockwise from up, or kPovCentred.
uint32_t HatAngle(int32_t x, int32_t y);

// What a translated event changes: an object of the device's data format
// (offset), with the value as the format wants it: for keys and buttons
// 0x80 or 0, for relative axes the motion, for hats the angle, and for
// absolute axes the fraction of the range in `fraction` (the device scales
// it into the range the application set).
struct TranslatedEvent {
  uint32_t offset;
  uint32_t data;
  float fraction;
  bool absolute;
  uint64_t microseconds;
};

// One device's translator: feed it every event in order; it appends what
// changed. Keyboards report keys by scan code (auto-repeat is not a
// change), mice their motion and buttons, pads their axes, hats and
// buttons (hats are reported once per report, on SYN).
class EventTranslator {
 public:
  enum class Kind : uint8_t { kKeyboard, kMouse, kPad };
  explicit EventTranslator(Kind kind) : kind_(kind) {}
  void SetAxisRange(uint16_t absCode, const AxisRange& range);
  void Feed(const KernelEvent& event, std::vector<TranslatedEvent>* out);

  // The pad's state so far (axes as fractions, hats, buttons).
  const float* AxisFractions() const { return axes_; }
  const uint32_t* Hats() const { return hats_; }
  const uint8_t* Buttons() const { return buttons_; }

 private:
  Kind kind_;
  AxisRange ranges_[kAbsCodeCount] = {};
  bool hasRange_[kAbsCodeCount] = {};
  float axes_[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
  int32_t hatXY_[4][2] = {};
  uint32_t hats_[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  bool hatDirty_[4] = {};
  uint8_t buttons_[32] = {};
};

// The pad button index (0-31) of a key code on a pad (-1: none).
int32_t PadButtonOfCode(uint32_t code);

// The polled pad state of a pad with the standard gamepad layout, kept from
// its events: south A, east B, west X, north Y, shoulders, select Back,
// start, thumbs, the d-pad from the first hat or the d-pad buttons; sticks
// from X/Y and RX/RY (up positive), triggers from Z/RZ or the second
// shoulder buttons.
class GamepadState {
 public:
  void SetAxisRange(uint16_t absCode, const AxisRange& range);
  // True when the event changed the state.
  bool Feed(const KernelEvent& event);
  const XInputState& State() const { return state_; }
  // Whether a device's keys and axes make it a standard gamepad.
  static bool IsStandardLayout(const bool* keys, uint32_t keyCount, const bool* absAxes);

 private:
  int16_t Stick(uint16_t code, int32_t raw, bool invert) const;
  AxisRange ranges_[kAbsCodeCount] = {};
  int32_t hatX_ = 0;
  int32_t hatY_ = 0;
  XInputState state_;
};

}  // namespace sinput
