// Settings in XML configuration documents: a named section, a setting's
// value in it, and the readers of one setting by the kind of its value.
//
// A setting is read only when it is present: as a child element of its
// section (first), else as an attribute of the section with the same name
// (names match case). Every reader answers true and stores the value when
// the setting is present and reads as its kind; otherwise it answers false
// and `out` keeps the value it had (the caller's default, or an earlier
// file's value). A null section has no settings.
//
// A section's reader names its section once, then reads a setting a line:
//
//   const SettingsSection display(FindSettingsSection(root, "Display"), notes);
//   ReadSettingUIntClamped(display, "Width", settings.width, 640, 7680);
//   ReadSettingBool(display, "Windowed", settings.windowed);
//
// Bad values: when the section is given notes, a reader says once what it
// did with a bad value, in one "\n"-terminated line that names the
// setting. A clamped reader notes a value it moved into its range
// ("Width 9000 is outside 640..7680; 7680 is used"); every reader notes a
// present value that does not read as its kind ("Width \"wide\" is not an
// unsigned number; it is ignored") unless the section asks for clamps
// only. The line is written where the value is read, so a section read
// once per load says it once per load.
//
// Read-only walks of a loaded document: any thread that may read it.
#pragma once

#include <cstdint>
#include <type_traits>

class XmlElement;
class XmlValue;
class oStringA;

// The section of that name: the root itself when it carries the name (any
// case), else the root's child of that name; null when there is none.
const XmlElement* FindSettingsSection(const XmlElement* root, const char* name);
// A setting's value: the child element's text first, else the attribute;
// null when the section has neither.
const XmlValue* FindSettingValue(const XmlElement* section, const char* name);

// How a section writes its whole numbers.
enum class SettingNumbers : uint8_t {
  // Unsigned, decimal or "0x" hexadecimal, within 32 bits and nothing else
  // in the text (XmlValue::AsUInt); a flag's number reads the same way.
  kUnsigned32,
  // Any integer the C library reads from the whole text: signed, octal or
  // hexadecimal, up to 64 bits. A flag is set by any such number but 0; the
  // number readers keep its low 32 bits.
  kAsWritten,
};

// Which bad values a section's readers note.
enum class SettingNotes : uint8_t {
  kBadValues,   // values moved into their range, and values that do not read
  kClampsOnly,  // values moved into their range; the others are ignored quietly
};

// A section as its readers see it. Made from the section's element alone
// (the conversion is implicit, so a reader takes the element itself) it
// reads unsigned 32-bit numbers and notes nothing.
struct SettingsSection {
  SettingsSection(const XmlElement* sectionElement, oStringA* noteLines = nullptr)
      : element(sectionElement), notes(noteLines) {}

  const XmlElement* element;
  oStringA* notes;  // null: bad values are handled quietly
  SettingNotes noted = SettingNotes::kBadValues;
  SettingNumbers numbers = SettingNumbers::kUnsigned32;
};

// --- Reading one setting --------------------------------------------------------
bool ReadSettingString(const SettingsSection& section, const char* name, oStringA& out);
// A whole number as the section writes them, kept to 32 bits.
bool ReadSettingUInt(const SettingsSection& section, const char* name, uint32_t& out);
// "true" or "1" set, "false" or "0" clear (any case); else a whole number,
// set when it is not 0.
bool ReadSettingBool(const SettingsSection& section, const char* name, bool& out);
// One number (strtod over the whole text; "nan" and "inf" read).
bool ReadSettingFloat(const SettingsSection& section, const char* name, float& out);

// A field of another integer type: ReadSettingUInt's 32 bits converted to
// it (a narrower field keeps the low bits, a signed one wraps).
template <typename T>
bool ReadSettingInteger(const SettingsSection& section, const char* name, T& out) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "an integer field");
  uint32_t value = 0;
  if (!ReadSettingUInt(section, name, value)) return false;
  out = static_cast<T>(value);
  return true;
}

// --- Clamped forms ----------------------------------------------------------------
// As ReadSettingUInt, then raised to minimum and lowered to maximum, in that
// order; with a step above 1, then rounded up to a multiple of the step
// (down when that would pass maximum). A changed value is noted
// ("<name> <given> is outside <min>..<max>[ or not a multiple of <step>];
// <used> is used").
bool ReadSettingUIntClamped(const SettingsSection& section, const char* name, uint32_t& out, uint32_t minimum,
                            uint32_t maximum, uint32_t step = 1);
// As ReadSettingFloat, then raised to minimum (a NaN too) and lowered to
// maximum; a changed value is noted as above.
bool ReadSettingFloatClamped(const SettingsSection& section, const char* name, float& out, float minimum,
                             float maximum);
