/*
 * Turns raw kernel input events into buffered device changes and into a polled pad state.
 * EventTranslator::Feed branches on the device kind and appends to the caller's vector, while
 * GamepadState::Feed folds pad events into one XInput state and reports whether it changed. Both
 * keep their own axis ranges, which have to be set before axis events arrive, because an unset
 * range reads as its middle. Both also depend on event order, and neither locks, so calls on one
 * object must not overlap.
 */
#include "platform/input/sinput_evdev_translate.h"

#include <algorithm>
#include <cmath>

namespace sinput {

namespace {

// Linux key codes beyond 83 and their scan codes.
struct KeyPair {
  uint16_t code;
  uint8_t scan;
};
// Searched in both directions with the first match winning, so each code and each scan code may
// appear only once; otherwise the way back would give a different key. 103 becomes 0xC8, and 0xC8
// becomes 103.
constexpr KeyPair kExtraKeys[] = {
    {86, 0x56},  {87, 0x57},  {88, 0x58},  {89, 0x73},  {92, 0x79},  {93, 0x70},  {94, 0x7B},  {96, 0x9C},  {97, 0x9D},
    {98, 0xB5},  {99, 0xB7},  {100, 0xB8}, {102, 0xC7}, {103, 0xC8}, {104, 0xC9}, {105, 0xCB}, {106, 0xCD}, {107, 0xCF},
    {108, 0xD0}, {109, 0xD1}, {110, 0xD2}, {111, 0xD3}, {113, 0xA0}, {114, 0xAE}, {115, 0xB0}, {116, 0xDE}, {117, 0x8D},
    {119, 0xC5}, {121, 0xB3}, {124, 0x7D}, {125, 0xDB}, {126, 0xDC}, {127, 0xDD}, {128, 0x95}, {140, 0xA1}, {142, 0xDF},
    {143, 0xE3}, {155, 0xEC}, {156, 0xE6}, {157, 0xEB}, {158, 0xEA}, {159, 0xE9}, {163, 0x99}, {164, 0xA2}, {165, 0x90},
    {166, 0xA4}, {172, 0xB2}, {173, 0xE7}, {183, 0x64}, {184, 0x65}, {185, 0x66}, {217, 0xE5}, {226, 0xED},
};

// Pad axis codes in the joystick format's order (X Y Z RX RY RZ, sliders).
int32_t AxisSlotOf(uint16_t code) {
  // The slot indexes axes_ and, times 4, gives the offset that EventTranslator::Feed reports:
  // kAbsRudder is slot 7, offset 28. On -1 that method drops the event.
  switch (code) {
    case kAbsX:
      return 0;
    case kAbsY:
      return 1;
    case kAbsZ:
      return 2;
    case kAbsRx:
      return 3;
    case kAbsRy:
      return 4;
    case kAbsRz:
      return 5;
    case kAbsThrottle:
      return 6;
    case kAbsRudder:
      return 7;
    default:
      return -1;
  }
}

}  // namespace

uint32_t ScanCodeOfLinuxKey(uint32_t code) {
  // Codes 1 to 83 equal their scan codes and skip the table: 30 stays 30.
  if (code >= 1 && code <= 83) return code;
  for (const KeyPair& pair : kExtraKeys) {
    if (pair.code == code) return pair.scan;
  }
  return 0;
}

uint32_t LinuxKeyOfScanCode(uint32_t scan) {
  // Normalised first, so that the range test and the table search both see the form the table
  // uses.
  scan = NormaliseScanCode(scan);
  if (scan >= 1 && scan <= 83) return scan;
  for (const KeyPair& pair : kExtraKeys) {
    if (pair.scan == scan) return pair.code;
  }
  return 0;
}

float AxisFraction(int32_t raw, const AxisRange& range) {
  if (range.minimum >= range.maximum) return 0.5f;
  // Computed in double because maximum - minimum can overflow int32_t when a range spans most of
  // it. Raw 64 in 0..255 gives about 0.251; values outside the range clamp to 0 or 1.
  const double span = static_cast<double>(range.maximum) - range.minimum;
  const double t = (static_cast<double>(raw) - range.minimum) / span;
  return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

int32_t ScaleFraction(float t, int32_t minimum, int32_t maximum) {
  if (minimum >= maximum) return 0;
  // The span is taken in double for the same overflow reason, and clamping t keeps the result
  // inside the range. 0.25 in 0..10000 gives 2500; 0.5 in -1000..1000 gives 0.
  const double value =
      minimum + static_cast<double>(std::clamp(t, 0.0f, 1.0f)) * (static_cast<double>(maximum) - minimum);
  return static_cast<int32_t>(std::lround(value));
}

uint32_t HatAngle(int32_t x, int32_t y) {
  // Only the signs count, so a hat that reports larger steps gives the same eight directions. x =
  // 1, y = -1 picks row 0, column 2: 4500, up and right.
  const int32_t sx = (x > 0) - (x < 0);
  const int32_t sy = (y > 0) - (y < 0);  // the kernel's y grows downwards
  if (sx == 0 && sy == 0) return kPovCentred;
  static const uint32_t kAngles[3][3] = {
      // sy = -1 (up), 0, 1 (down); by sx = -1, 0, 1
      {31500, 0, 4500},
      {27000, kPovCentred, 9000},
      {22500, 18000, 13500},
  };
  return kAngles[sy + 1][sx + 1];
}

// Joystick and gamepad codes share indices from 0, while the trigger-happy block starts at 16:
// 0x131 gives 1 and 0x2C3 gives 19. No result exceeds 31, which Feed relies on when it indexes
// buttons_.
int32_t PadButtonOfCode(uint32_t code) {
  if (code >= kBtnJoystick && code < kBtnJoystick + 16) return static_cast<int32_t>(code - kBtnJoystick);
  if (code >= kBtnGamepad && code < kBtnGamepad + 15) return static_cast<int32_t>(code - kBtnGamepad);
  if (code >= kBtnTriggerHappy && code < kBtnTriggerHappy + 16)
    return static_cast<int32_t>(16 + code - kBtnTriggerHappy);
  return -1;
}

void EventTranslator::SetAxisRange(uint16_t absCode, const AxisRange& range) {
  if (absCode >= kAbsCodeCount) return;
  ranges_[absCode] = range;
  hasRange_[absCode] = true;
}

void EventTranslator::Feed(const KernelEvent& event, std::vector<TranslatedEvent>* out) {
  switch (kind_) {
    case Kind::kKeyboard:
      // Auto-repeat arrives with value 2, so accepting just 0 and 1 drops it.
      if (event.type == kEvKey && (event.value == 0 || event.value == 1)) {
        const uint32_t scan = ScanCodeOfLinuxKey(event.code);
        if (scan != 0) out->push_back({scan, event.value != 0 ? 0x80u : 0u, 0.0f, false, event.microseconds});
      }
      return;
    case Kind::kMouse:
      if (event.type == kEvRel) {
        if (event.code == kRelX || event.code == kRelY) {
          // Motion is signed but travels in an unsigned field: -1 is stored as 0xFFFFFFFF and must
          // be read back as signed.
          out->push_back({event.code == kRelX ? kMouseX : kMouseY, static_cast<uint32_t>(event.value), 0.0f, false,
                          event.microseconds});
        } else if (event.code == kRelWheel) {
          // One wheel notch is 120 units, the Windows wheel step, so -2 notches become -240.
          out->push_back({kMouseZ, static_cast<uint32_t>(event.value * 120), 0.0f, false, event.microseconds});
        }
      } else if (event.type == kEvKey && event.code >= kBtnMouse && event.code < kBtnMouse + 8 &&
                 (event.value == 0 || event.value == 1)) {
        out->push_back(
            {kMouseButton0 + (event.code - kBtnMouse), event.value != 0 ? 0x80u : 0u, 0.0f, false, event.microseconds});
      }
      return;
    case Kind::kPad:
      break;
  }
  if (event.type == kEvAbs && event.code < kAbsCodeCount) {
    if (event.code >= kAbsHat0X && event.code <= kAbsHat3Y) {
      // Hat codes come in x, y pairs: 0x13 is 3 past the first, so hat 1, y. The value is only
      // stored here, because a diagonal arrives as two events and reporting each would show a
      // direction the hat never had.
      const uint32_t hat = (event.code - kAbsHat0X) / 2;
      hatXY_[hat][(event.code - kAbsHat0X) % 2] = event.value;
      hatDirty_[hat] = true;
      return;
    }
    const int32_t slot = AxisSlotOf(event.code);
    if (slot < 0) return;
    const float t = AxisFraction(event.value, ranges_[event.code]);
    axes_[slot] = t;
    out->push_back({static_cast<uint32_t>(4 * slot), 0, t, true, event.microseconds});
  } else if (event.type == kEvKey && (event.value == 0 || event.value == 1)) {
    const int32_t button = PadButtonOfCode(event.code);
    if (button < 0) return;
    buttons_[button] = event.value != 0 ? 0x80 : 0;
    // Uses the stored byte, so the reported data and Buttons() agree.
    out->push_back({kJoyButton0 + static_cast<uint32_t>(button), buttons_[button], 0.0f, false, event.microseconds});
  } else if (event.type == kEvSyn && event.code == 0) {
    // The report is complete, so x and y now belong together. Only touched hats are looked at, and
    // one that ends at its former angle adds no event. The change carries the SYN event's time.
    for (uint32_t hat = 0; hat < 4; ++hat) {
      if (!hatDirty_[hat]) continue;
      hatDirty_[hat] = false;
      const uint32_t angle = HatAngle(hatXY_[hat][0], hatXY_[hat][1]);
      if (angle == hats_[hat]) continue;
      hats_[hat] = angle;
      out->push_back({kJoyPov0 + 4 * hat, angle, 0.0f, false, event.microseconds});
    }
  }
}

void GamepadState::SetAxisRange(uint16_t absCode, const AxisRange& range) {
  if (absCode < kAbsCodeCount) ranges_[absCode] = range;
}

int16_t GamepadState::Stick(uint16_t code, int32_t raw, bool invert) const {
  const float t = AxisFraction(raw, ranges_[code]);
  // Scaling by 32767 on both sides of the centre keeps negation in range: full travel gives -32767
  // or 32767 and the middle gives 0. Inversion is needed because the kernel's y grows downwards
  // while the pad state has up positive.
  double v = (static_cast<double>(t) * 2.0 - 1.0) * 32767.0;
  if (invert) v = -v;
  v = std::clamp(v, -32768.0, 32767.0);
  return static_cast<int16_t>(std::lround(v));
}

bool GamepadState::Feed(const KernelEvent& event) {
  // A copy, not a reference: it is compared with the updated state at the end.
  XInputGamepad before = state_.gamepad;
  XInputGamepad& g = state_.gamepad;
  auto setButton = [&g](uint16_t mask, bool down) {
    g.buttons = static_cast<uint16_t>(down ? (g.buttons | mask) : (g.buttons & ~mask));
  };
  if (event.type == kEvKey && (event.value == 0 || event.value == 1)) {
    const bool down = event.value != 0;
    switch (event.code) {
      case kBtnSouth:
        setButton(kPadA, down);
        break;
      case kBtnEast:
        setButton(kPadB, down);
        break;
      case kBtnWest:
        setButton(kPadX, down);
        break;
      case kBtnNorth:
        setButton(kPadY, down);
        break;
      case kBtnTl:
        setButton(kPadLeftShoulder, down);
        break;
      case kBtnTr:
        setButton(kPadRightShoulder, down);
        break;
      case kBtnSelect:
        setButton(kPadBack, down);
        break;
      case kBtnStart:
        setButton(kPadStart, down);
        break;
      case kBtnThumbL:
        setButton(kPadLeftThumb, down);
        break;
      case kBtnThumbR:
        setButton(kPadRightThumb, down);
        break;
      case kBtnDpadUp:
        setButton(kPadDPadUp, down);
        break;
      case kBtnDpadDown:
        setButton(kPadDPadDown, down);
        break;
      case kBtnDpadLeft:
        setButton(kPadDPadLeft, down);
        break;
      case kBtnDpadRight:
        setButton(kPadDPadRight, down);
        break;
      case kBtnTl2:
        g.leftTrigger = down ? 255 : 0;
        break;
      case kBtnTr2:
        g.rightTrigger = down ? 255 : 0;
        break;
      default:
        break;
    }
  } else if (event.type == kEvAbs && event.code < kAbsCodeCount) {
    switch (event.code) {
      case kAbsX:
        g.thumbLX = Stick(kAbsX, event.value, false);
        break;
      case kAbsY:
        g.thumbLY = Stick(kAbsY, event.value, true);
        break;
      case kAbsRx:
        g.thumbRX = Stick(kAbsRx, event.value, false);
        break;
      case kAbsRy:
        g.thumbRY = Stick(kAbsRy, event.value, true);
        break;
      case kAbsZ:
        // The fraction is at most 1, so the product fits a byte. With no range set it is 0.5, and
        // 127.5 rounds to 128.
        g.leftTrigger = static_cast<uint8_t>(std::lround(AxisFraction(event.value, ranges_[kAbsZ]) * 255.0f));
        break;
      case kAbsRz:
        g.rightTrigger = static_cast<uint8_t>(std::lround(AxisFraction(event.value, ranges_[kAbsRz]) * 255.0f));
        break;
      case kAbsHat0X:
        hatX_ = event.value;
        // Both bits are written each time, so a jump from -1 to 1 clears left as it sets right,
        // and 0 clears both.
        setButton(kPadDPadLeft, hatX_ < 0);
        setButton(kPadDPadRight, hatX_ > 0);
        break;
      case kAbsHat0X + 1:
        hatY_ = event.value;
        setButton(kPadDPadUp, hatY_ < 0);
        setButton(kPadDPadDown, hatY_ > 0);
        break;
      default:
        break;
    }
  }
  const bool changed = before.buttons != g.buttons || before.leftTrigger != g.leftTrigger ||
                       before.rightTrigger != g.rightTrigger || before.thumbLX != g.thumbLX ||
                       before.thumbLY != g.thumbLY || before.thumbRX != g.thumbRX || before.thumbRY != g.thumbRY;
  // The packet number moves only on a real difference, so a poller can compare it to detect
  // change; a repeated value leaves it alone.
  if (changed) ++state_.packetNumber;
  return changed;
}

bool GamepadState::IsStandardLayout(const bool* keys, uint32_t keyCount, const bool* absAxes) {
  const uint16_t needed[] = {kBtnSouth, kBtnEast, kBtnNorth, kBtnWest, kBtnTl, kBtnTr, kBtnSelect, kBtnStart};
  for (uint16_t code : needed) {
    // The bound is tested before the array is read, so a short key array counts as lacking the
    // button.
    if (code >= keyCount || !keys[code]) return false;
  }
  // absAxes has no length argument and must hold at least kAbsRy + 1 entries. Triggers are not
  // required.
  return absAxes[kAbsX] && absAxes[kAbsY] && absAxes[kAbsRx] && absAxes[kAbsRy];
}

}  // namespace sinput
