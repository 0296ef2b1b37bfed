// The vocabulary of the input platform layer: result codes, device and
// object records of the buffered device interface, the pad state records
// of the polled pad interface, the window messages the layer posts, the
// virtual-key and scan-code numbers, and the small helpers over them.
//
// Plain data: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sinput {

// --- Results of the buffered device interface --------------------------------
using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kBufferOverflow = 1;  // the buffer held more than was read
constexpr HResult kErrInputLost = static_cast<int32_t>(0x8007001Eu);
constexpr HResult kErrNotAcquired = static_cast<int32_t>(0x8007000Cu);
constexpr HResult kErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr HResult kErrNotInitialized = static_cast<int32_t>(0x80070015u);
constexpr HResult kErrDeviceNotFound = static_cast<int32_t>(0x80040154u);
constexpr HResult kErrOtherAppHasPriority = static_cast<int32_t>(0x80070005u);
constexpr HResult kErrGeneric = static_cast<int32_t>(0x80004005u);
inline bool Succeeded(HResult result) { return result >= 0; }

// --- Results of the polled pad interface --------------------------------------
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorDeviceNotConnected = 1167;
constexpr uint32_t kMaxPadUsers = 4;

// A 16-byte identifier. The product identifier's first word holds the
// product id in its high half and the vendor id in its low half.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
static_assert(sizeof(Guid) == 16);
bool operator==(const Guid& a, const Guid& b);
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

// The instance identifiers of the system keyboard and the system mouse (the
// devices that aggregate every keyboard and every mouse).
extern const Guid kGuidSysKeyboard;
extern const Guid kGuidSysMouse;

// Device types (low byte of the device type word).
enum : uint32_t {
  kDevTypeMouse = 0x12,
  kDevTypeKeyboard = 0x13,
  kDevTypeJoystick = 0x14,
  kDevTypeGamepad = 0x15,
  kDevTypeDriving = 0x16,
  kDevTypeFlight = 0x17,
  kDevTypeFirstPerson = 0x18,
};

constexpr uint32_t kMaxNameChars = 260;

struct DeviceInstance {
  Guid instance;
  Guid product;
  uint32_t devType = 0;
  char instanceName[kMaxNameChars] = {};
  char productName[kMaxNameChars] = {};
};

// One buffered record: object offset in the data format, data, time stamp
// (milliseconds of the system tick), sequence number (one counter for every
// device; it may wrap), application data. 20 bytes.
struct DeviceObjectData {
  uint32_t offset;
  uint32_t data;
  uint32_t timeStamp;
  uint32_t sequence;
  uint32_t appData;
};
static_assert(sizeof(DeviceObjectData) == 20);

// The data formats a device can be given.
enum class DataFormat : uint8_t {
  kNone = 0,
  kMouse = 1,     // 3 relative axes and 8 buttons: 20 bytes
  kKeyboard = 2,  // 256 key bytes
  kJoystick = 3,  // 6 axes, 2 sliders, 4 hats, 32 buttons: 80 bytes
};
// The state size of a format.
uint32_t DataFormatSize(DataFormat format);

// Object offsets of the formats.
enum : uint32_t {
  kMouseX = 0,
  kMouseY = 4,
  kMouseZ = 8,
  kMouseButton0 = 12,  // buttons 1-8 at 12-19
  kJoyX = 0,
  kJoyY = 4,
  kJoyZ = 8,
  kJoyRx = 12,
  kJoyRy = 16,
  kJoyRz = 20,
  kJoySlider0 = 24,
  kJoySlider1 = 28,
  kJoyPov0 = 32,     // hats 1-4 at 32, 36, 40, 44
  kJoyButton0 = 48,  // buttons 1-32 at 48-79
};
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// Cooperative levels.
enum : uint32_t {
  kCoopExclusive = 1,
  kCoopNonExclusive = 2,
  kCoopForeground = 4,
  kCoopBackground = 8,
};

// --- The polled pad interface -------------------------------------------------
struct XInputGamepad {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0;
  int16_t thumbLY = 0;
  int16_t thumbRX = 0;
  int16_t thumbRY = 0;
};
struct XInputState {
  uint32_t packetNumber = 0;
  XInputGamepad gamepad;
};
struct XInputVibration {
  uint16_t leftMotorSpeed = 0;
  uint16_t rightMotorSpeed = 0;
};
enum : uint16_t {
  kPadDPadUp = 0x0001,
  kPadDPadDown = 0x0002,
  kPadDPadLeft = 0x0004,
  kPadDPadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

// --- Window messages the layer posts -----------------------------------------
enum : uint32_t {
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmInputLangChange = 0x0051,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmDeviceChange = 0x0219,
};
constexpr uintptr_t kDbtDevNodesChanged = 0x0007;

// A message for the application's window: the key messages carry the
// virtual key in wParam and the scan code in bits 16-23 of lParam (bit 24
// for extended keys); WM_CHAR carries one UTF-16 code unit;
// WM_INPUTLANGCHANGE the new layout in lParam.
struct Message {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  // The modifier keys down when the message was posted (kModifier bits);
  // GetKeyState answers from them while the message is handled.
  uint16_t modifiers = 0;
};
enum : uint16_t {
  kModifierLShift = 0x01,
  kModifierRShift = 0x02,
  kModifierLControl = 0x04,
  kModifierRControl = 0x08,
  kModifierLAlt = 0x10,
  kModifierRAlt = 0x20,
  kModifierCapsLock = 0x40,  // toggled on
};

// --- Virtual keys -----------------------------------------------------------------
enum : uint32_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSnapshot = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkNumpad0 = 0x60,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkF12 = 0x7B,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
  kVkOem1 = 0xBA,
  kVkOemPlus = 0xBB,
  kVkOemComma = 0xBC,
  kVkOemMinus = 0xBD,
  kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF,
  kVkOem3 = 0xC0,
  kVkOem4 = 0xDB,
  kVkOem5 = 0xDC,
  kVkOem6 = 0xDD,
  kVkOem7 = 0xDE,
  kVkOem102 = 0xE2,
};

// Translation kinds of MapVirtualKey.
enum : uint32_t {
  kMapVkToVsc = 0,
  kMapVscToVk = 1,
  kMapVkToChar = 2,
  kMapVscToVkEx = 3,
};

// Scan codes are those of the buffered keyboard: set-1 codes, extended keys
// with bit 7 set (0x9D right control, 0xC8 up). An 0xE0 prefix in the high
// byte (0xE01D) is taken as bit 7.
inline uint32_t NormaliseScanCode(uint32_t scan) {
  if ((scan & 0xFF00u) == 0xE000u) return (scan & 0x7Fu) | 0x80u;
  return scan & 0xFFu;
}

// A keyboard layout handle: the language identifier in the low word, the
// layout in the high word.
using LayoutHandle = uintptr_t;
inline uint16_t LanguageOf(LayoutHandle layout) { return static_cast<uint16_t>(layout & 0xFFFFu); }

// The scan code of a buffered-keyboard key name ("W", "LCONTROL", "UP",
// "F1", "NUMPAD7", or "0x1D"); 0 for an unknown name.
uint32_t ScanCodeOfKeyName(const char* name);
// The name of a scan code ("" when it has none).
const char* KeyNameOfScanCode(uint32_t scan);

}  // namespace sinput
