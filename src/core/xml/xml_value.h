// XmlValue: the text of an element or the value of an attribute, with its
// typed readers and writers.
//
// Readers take an optional "parsed" flag. The checks that decide it run only
// when the flag is asked for; a failed check then gives 0 (false).
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct oVector4;

class XmlValue {
 public:
  XmlValue() = default;
  explicit XmlValue(const oStringA& text) : text_(text) {}
  XmlValue(const XmlValue&) = default;
  XmlValue& operator=(const XmlValue&) = default;
  virtual ~XmlValue() = default;

  // --- Readers ---------------------------------------------------------------
  // The text itself; always parsed.
  const oStringA& AsString(bool* parsed = nullptr) const {
    if (parsed != nullptr) *parsed = true;
    return text_;
  }
  // "true"/"1" true, "false"/"0" false (letter case ignored); anything else
  // false and not parsed.
  bool AsBool(bool* parsed = nullptr) const;
  // atoi (clamped to the 32-bit range); parsed unless the conversion leaves
  // the 32-bit range or a character is not a decimal digit ("-" allowed first).
  int32_t AsInt(bool* parsed = nullptr) const;
  // strtoul with base 0 on a 32-bit unsigned long; parsed unless the
  // conversion leaves the range or a character is not a decimal digit ("x"
  // allowed second, and after it the hexadecimal letters).
  uint32_t AsUInt(bool* parsed = nullptr) const;
  // strtoll with base 0; parsed when the conversion used the whole, non-empty
  // text.
  int64_t AsInt64(bool* parsed = nullptr) const;
  // strtoull with base 0; parsed when the conversion used the whole, non-empty
  // text.
  uint64_t AsUInt64(bool* parsed = nullptr) const;
  // strtod; 0 and not parsed unless the whole, non-empty text is one number.
  double AsDouble(bool* parsed = nullptr) const;
  float AsFloat(bool* parsed = nullptr) const { return static_cast<float>(AsDouble(parsed)); }
  // "x, y, z": a number, spaces, ",", a number, spaces, ",", a number,
  // spaces, end. (0, 0, 0) and not parsed otherwise. W is 0.
  oVector4 AsVector3(bool* parsed = nullptr) const;

  // --- Writers ---------------------------------------------------------------
  void SetString(const oStringA& text) { text_ = text; }
  // "true" or "false".
  void SetBool(bool value);
  // "%i" and "%u".
  void SetInt(int32_t value);
  void SetUInt(uint32_t value);
  // "%f"; negative zero is written as 0.
  void SetFloat(float value);
  // Fixed point with the given number of decimals; a text that reads back as
  // 0 (negative zero, values that round to zero) or not as one number (NaN,
  // infinities) is written as 0 with that many decimals.
  void SetFloat(float value, uint32_t decimals);
  // "%f, %f, %f".
  void SetVector3(oVector4 value);

  const oStringA& Text() const { return text_; }
  bool IsEmpty() const { return text_.IsEmpty(); }

 protected:
  friend class XmlParser;
  oStringA text_;
};

// Conversions of the readers on plain C text, shared with callers that read
// numbers the same way.
namespace XmlConvert {
// The C library's atoi, clamped to the 32-bit range (rangeError set when it
// had to be clamped).
int32_t Atoi32(const char* text, bool* rangeError);
// The C library's strtoul with base 0 as it behaves with a 32-bit unsigned
// long (out of range: 0xFFFFFFFF and rangeError set).
uint32_t Strtoul32(const char* text, bool* rangeError);
}  // namespace XmlConvert
