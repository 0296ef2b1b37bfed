/*
 * Finds settings in a parsed XML tree and converts their text to plain values. The plain readers
 * look a value up through FindSettingValue, convert it into a local and store it in `out` only on
 * success, so a false result leaves `out` untouched. The clamped readers build on the plain ones,
 * so text that does not read is noted there, and a range note is added only for a number that did
 * read. Nothing is kept between calls except the lines appended to the section's notes.
 */
#include "src/core/xml/xml_settings.h"

#include <strings.h>

#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

const XmlElement* FindSettingsSection(const XmlElement* root, const char* name) {
  if (root == nullptr) return nullptr;
  // The root is tested before its children, so a root carrying the name hides a child of the same
  // name.
  if (strcasecmp(root->GetNameField().Text(), name) == 0) return root;
  return root->FindChild(name);
}

const XmlValue* FindSettingValue(const XmlElement* section, const char* name) {
  if (section == nullptr) return nullptr;
  // A child that is present decides the matter, even if its text does not read: with Width="800"
  // on the section and a Width child holding "wide", the reader fails and never falls back to 800.
  // The pointer leads into the tree and is good only while the element lives.
  if (const XmlElement* child = section->FindChild(name)) return &child->GetTextValue();
  XmlAttribute* attribute = nullptr;
  if (section->Attributes().Find(name, &attribute, true)) return &attribute->Value();
  return nullptr;
}

namespace {

void NoteLine(const SettingsSection& section, const oStringA& line) {
  if (section.notes == nullptr) return;
  *section.notes += line;
  section.notes->AppendChar('\n');
}

// A present value that does not read as its kind; the caller keeps its value.
void NoteUnread(const SettingsSection& section, const char* name, const XmlValue& value, const char* kind) {
  if (section.noted == SettingNotes::kClampsOnly) return;
  NoteLine(section, oStringA::FromFormat("%s \"%s\" is not %s; it is ignored", name, value.AsString().Text(), kind));
}

const char* WholeNumberKind(SettingNumbers numbers) {
  return numbers == SettingNumbers::kUnsigned32 ? "an unsigned number" : "a whole number";
}

// A whole number in the section's form, all of its bits (at most 32 in the
// unsigned form).
bool ParseWholeNumber(const XmlValue& value, SettingNumbers numbers, uint64_t& out) {
  if (value.IsEmpty()) return false;
  bool parsed = false;
  if (numbers == SettingNumbers::kUnsigned32) {
    const uint32_t number = value.AsUInt(&parsed);
    if (!parsed) return false;
    out = number;
    return true;
  }
  // Signed comes first so that a negative number keeps its two's complement bits: "-1" becomes 64
  // one bits. The unsigned attempt serves text the signed one refuses.
  const int64_t signedNumber = value.AsInt64(&parsed);
  if (parsed) {
    out = static_cast<uint64_t>(signedNumber);
    return true;
  }
  const uint64_t unsignedNumber = value.AsUInt64(&parsed);
  if (!parsed) return false;
  out = unsignedNumber;
  return true;
}

}  // namespace

bool ReadSettingString(const SettingsSection& section, const char* name, oStringA& out) {
  const XmlValue* value = FindSettingValue(section.element, name);
  if (value == nullptr) return false;
  // No conversion can fail here, so an empty value that is present still replaces `out`.
  out = value->AsString();
  return true;
}

bool ReadSettingUInt(const SettingsSection& section, const char* name, uint32_t& out) {
  const XmlValue* value = FindSettingValue(section.element, name);
  if (value == nullptr) return false;
  uint64_t number = 0;
  if (!ParseWholeNumber(*value, section.numbers, number)) {
    NoteUnread(section, name, *value, WholeNumberKind(section.numbers));
    return false;
  }
  // Loses nothing in the unsigned form; in the as-written form 4294967297 is stored as 1 and -1 as
  // 4294967295.
  out = static_cast<uint32_t>(number);
  return true;
}

bool ReadSettingBool(const SettingsSection& section, const char* name, bool& out) {
  const XmlValue* value = FindSettingValue(section.element, name);
  if (value == nullptr) return false;
  bool parsed = false;
  const bool flag = value->AsBool(&parsed);
  if (parsed) {
    out = flag;
    return true;
  }
  // Flags written as counts ("2") are set when not 0.
  uint64_t number = 0;
  if (!ParseWholeNumber(*value, section.numbers, number)) {
    NoteUnread(section, name, *value, "a flag");
    return false;
  }
  // Tests all 64 bits, so an as-written 4294967296 sets the flag although its low 32 bits are 0.
  out = number != 0;
  return true;
}

bool ReadSettingFloat(const SettingsSection& section, const char* name, float& out) {
  const XmlValue* value = FindSettingValue(section.element, name);
  if (value == nullptr) return false;
  bool parsed = false;
  const float number = value->AsFloat(&parsed);
  if (!parsed) {
    NoteUnread(section, name, *value, "a number");
    return false;
  }
  out = number;
  return true;
}

bool ReadSettingUIntClamped(const SettingsSection& section, const char* name, uint32_t& out, uint32_t minimum,
                            uint32_t maximum, uint32_t step) {
  uint32_t given = 0;
  if (!ReadSettingUInt(section, name, given)) return false;
  uint32_t value = given;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  if (step > 1) {
    // Computed in 64 bits because value + step - 1 can pass the 32-bit limit. With step 8, 1001
    // rounds up to 1008; if maximum is 1004, the next line gives 1000 instead.
    uint64_t rounded = (uint64_t{value} + step - 1) / step * step;
    if (rounded > maximum) rounded = uint64_t{maximum} / step * step;
    value = static_cast<uint32_t>(rounded);
  }
  // Compared with the number as read, so clamping and rounding together produce one note.
  if (value != given) {
    const oStringA multiple = step > 1 ? oStringA::FromFormat(" or not a multiple of %u", step) : oStringA();
    NoteLine(section, oStringA::FromFormat("%s %u is outside %u..%u%s; %u is used", name, given, minimum, maximum,
                                           multiple.Text(), value));
  }
  out = value;
  return true;
}

bool ReadSettingFloatClamped(const SettingsSection& section, const char* name, float& out, float minimum,
                             float maximum) {
  float given = 0.0f;
  if (!ReadSettingFloat(section, name, given)) return false;
  float value = given;
  // Written as a negation because every ordered comparison with a NaN is false; `value < minimum`
  // would let it through.
  if (!(value >= minimum)) value = minimum;
  if (value > maximum) value = maximum;
  // A NaN equals nothing, so its replacement by minimum is noted too.
  if (!(value == given)) {
    NoteLine(section, oStringA::FromFormat("%s %g is outside %g..%g; %g is used", name, static_cast<double>(given),
                                           static_cast<double>(minimum), static_cast<double>(maximum),
                                           static_cast<double>(value)));
  }
  out = value;
  return true;
}
