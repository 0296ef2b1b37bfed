/*
 * Turns key names into scan codes and back, compares device identifiers and gives the byte size of
 * a data format. One constant table serves both directions: the name lookup ignores case and also
 * takes hexadecimal text, while the reverse lookup returns the table's own spelling. The data is
 * constant, so the functions need no lock and no order of calls.
 */
#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "platform/input/sinput_types.h"

namespace sinput {

// A bytewise comparison, which holds as long as Guid has no padding; a member that brings padding
// in could make equal values differ.
bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof(Guid)) == 0; }

const Guid kGuidSysKeyboard = {0x6F1D2B61u, 0xD5A0u, 0x11CFu, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const Guid kGuidSysMouse = {0x6F1D2B60u, 0xD5A0u, 0x11CFu, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

uint32_t DataFormatSize(DataFormat format) {
  switch (format) {
    case DataFormat::kMouse:
      return 20;
    case DataFormat::kKeyboard:
      return 256;
    case DataFormat::kJoystick:
      return 80;
    case DataFormat::kNone:
      break;
  }
  return 0;
}

namespace {

struct KeyName {
  const char* name;
  uint32_t scan;
};

// Some keys carry their counterpart's code plus 0x80: RETURN is 0x1C and NUMPADENTER 0x9C. Names
// and codes are unique here; with a duplicate, the lookups would return the first entry.
constexpr KeyName kKeyNames[] = {
    {"ESCAPE", 0x01},
    {"1", 0x02},
    {"2", 0x03},
    {"3", 0x04},
    {"4", 0x05},
    {"5", 0x06},
    {"6", 0x07},
    {"7", 0x08},
    {"8", 0x09},
    {"9", 0x0A},
    {"0", 0x0B},
    {"MINUS", 0x0C},
    {"EQUALS", 0x0D},
    {"BACK", 0x0E},
    {"TAB", 0x0F},
    {"Q", 0x10},
    {"W", 0x11},
    {"E", 0x12},
    {"R", 0x13},
    {"T", 0x14},
    {"Y", 0x15},
    {"U", 0x16},
    {"I", 0x17},
    {"O", 0x18},
    {"P", 0x19},
    {"LBRACKET", 0x1A},
    {"RBRACKET", 0x1B},
    {"RETURN", 0x1C},
    {"LCONTROL", 0x1D},
    {"A", 0x1E},
    {"S", 0x1F},
    {"D", 0x20},
    {"F", 0x21},
    {"G", 0x22},
    {"H", 0x23},
    {"J", 0x24},
    {"K", 0x25},
    {"L", 0x26},
    {"SEMICOLON", 0x27},
    {"APOSTROPHE", 0x28},
    {"GRAVE", 0x29},
    {"LSHIFT", 0x2A},
    {"BACKSLASH", 0x2B},
    {"Z", 0x2C},
    {"X", 0x2D},
    {"C", 0x2E},
    {"V", 0x2F},
    {"B", 0x30},
    {"N", 0x31},
    {"M", 0x32},
    {"COMMA", 0x33},
    {"PERIOD", 0x34},
    {"SLASH", 0x35},
    {"RSHIFT", 0x36},
    {"MULTIPLY", 0x37},
    {"LMENU", 0x38},
    {"SPACE", 0x39},
    {"CAPITAL", 0x3A},
    {"F1", 0x3B},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"F10", 0x44},
    {"NUMLOCK", 0x45},
    {"SCROLL", 0x46},
    {"NUMPAD7", 0x47},
    {"NUMPAD8", 0x48},
    {"NUMPAD9", 0x49},
    {"SUBTRACT", 0x4A},
    {"NUMPAD4", 0x4B},
    {"NUMPAD5", 0x4C},
    {"NUMPAD6", 0x4D},
    {"ADD", 0x4E},
    {"NUMPAD1", 0x4F},
    {"NUMPAD2", 0x50},
    {"NUMPAD3", 0x51},
    {"NUMPAD0", 0x52},
    {"DECIMAL", 0x53},
    {"OEM_102", 0x56},
    {"F11", 0x57},
    {"F12", 0x58},
    {"F13", 0x64},
    {"F14", 0x65},
    {"F15", 0x66},
    {"KANA", 0x70},
    {"ABNT_C1", 0x73},
    {"CONVERT", 0x79},
    {"NOCONVERT", 0x7B},
    {"YEN", 0x7D},
    {"ABNT_C2", 0x7E},
    {"NUMPADEQUALS", 0x8D},
    {"PREVTRACK", 0x90},
    {"AT", 0x91},
    {"COLON", 0x92},
    {"UNDERLINE", 0x93},
    {"KANJI", 0x94},
    {"STOP", 0x95},
    {"AX", 0x96},
    {"UNLABELED", 0x97},
    {"NEXTTRACK", 0x99},
    {"NUMPADENTER", 0x9C},
    {"RCONTROL", 0x9D},
    {"MUTE", 0xA0},
    {"CALCULATOR", 0xA1},
    {"PLAYPAUSE", 0xA2},
    {"MEDIASTOP", 0xA4},
    {"VOLUMEDOWN", 0xAE},
    {"VOLUMEUP", 0xB0},
    {"WEBHOME", 0xB2},
    {"NUMPADCOMMA", 0xB3},
    {"DIVIDE", 0xB5},
    {"SYSRQ", 0xB7},
    {"RMENU", 0xB8},
    {"PAUSE", 0xC5},
    {"HOME", 0xC7},
    {"UP", 0xC8},
    {"PRIOR", 0xC9},
    {"LEFT", 0xCB},
    {"RIGHT", 0xCD},
    {"END", 0xCF},
    {"DOWN", 0xD0},
    {"NEXT", 0xD1},
    {"INSERT", 0xD2},
    {"DELETE", 0xD3},
    {"LWIN", 0xDB},
    {"RWIN", 0xDC},
    {"APPS", 0xDD},
    {"POWER", 0xDE},
    {"SLEEP", 0xDF},
    {"WAKE", 0xE3},
    {"WEBSEARCH", 0xE5},
    {"WEBFAVORITES", 0xE6},
    {"WEBREFRESH", 0xE7},
    {"WEBSTOP", 0xE8},
    {"WEBFORWARD", 0xE9},
    {"WEBBACK", 0xEA},
    {"MYCOMPUTER", 0xEB},
    {"MAIL", 0xEC},
    {"MEDIASELECT", 0xED},
};

}  // namespace

uint32_t ScanCodeOfKeyName(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // Testing the second character keeps the plain name "0" out of this branch, so it reaches the
  // table and yields 0x0B. A bare digit is a key name, not a number: "1" gives 0x02, while "0x1"
  // gives 0x01.
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2] != '\0') {
    char* end = nullptr;
    const unsigned long value = std::strtoul(name + 2, &end, 16);
    // Refuses trailing text ("0x1G"), zero, which is the answer for no key, and codes above one
    // byte ("0x100"). An overflowing number comes back from strtoul as its largest value and fails
    // the range test too.
    if (end == nullptr || *end != '\0' || value == 0 || value > 0xFF) return 0;
    return static_cast<uint32_t>(value);
  }
  for (const KeyName& key : kKeyNames) {
    if (strcasecmp(key.name, name) == 0) return key.scan;
  }
  return 0;
}

// The result points to a string literal, so the caller must not free it. A code accepted as
// hexadecimal may have no name: 0x54 gives an empty string, not null.
const char* KeyNameOfScanCode(uint32_t scan) {
  for (const KeyName& key : kKeyNames) {
    if (key.scan == scan) return key.name;
  }
  return "";
}

}  // namespace sinput
