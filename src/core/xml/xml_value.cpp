#include "src/core/xml/xml_value.h"

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "src/core/maths/vector.h"

namespace XmlConvert {

int32_t Atoi32(const char* text, bool* rangeError) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  bool outOfRange = errno == ERANGE;
  int32_t result;
  if (value > INT32_MAX) {
    result = INT32_MAX;
    outOfRange = true;
  } else if (value < INT32_MIN) {
    result = INT32_MIN;
    outOfRange = true;
  } else {
    result = static_cast<int32_t>(value);
  }
  if (rangeError != nullptr) *rangeError = outOfRange;
  return result;
}

uint32_t Strtoul32(const char* text, bool* rangeError) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 0);
  bool outOfRange = errno == ERANGE;
  uint32_t result = 0xFFFFFFFFu;
  if (!outOfRange) {
    // strtoull negates a "-" text in its own width; the magnitude must fit
    // in 32 bits, and the negation then wraps in 32 bits.
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (magnitude > 0xFFFFFFFFull) {
      outOfRange = true;
    } else {
      result = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    }
  }
  if (rangeError != nullptr) *rangeError = outOfRange;
  return result;
}

}  // namespace XmlConvert

namespace {

// strtod over the whole text: false for an empty text or one with anything
// after the number.
bool XmlValueWholeDouble(const char* text, double* out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0') return false;
  *out = value;
  return true;
}

}  // namespace

bool XmlValue::AsBool(bool* parsed) const {
  const char* text = text_.Text();
  bool result = false;
  bool recognised = true;
  if (strcasecmp(text, "true") == 0 || strcasecmp(text, "1") == 0) {
    result = true;
  } else if (strcasecmp(text, "false") == 0 || strcasecmp(text, "0") == 0) {
    result = false;
  } else {
    recognised = false;
  }
  if (parsed != nullptr) *parsed = recognised;
  return result;
}

int32_t XmlValue::AsInt(bool* parsed) const {
  const char* text = text_.Text();
  bool rangeError = false;
  const int32_t value = XmlConvert::Atoi32(text, &rangeError);
  if (parsed == nullptr) return value;
  bool ok = !rangeError;
  for (int32_t i = 0; ok && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c == '-' && i == 0))) ok = false;
  }
  *parsed = ok;
  return ok ? value : 0;
}

uint32_t XmlValue::AsUInt(bool* parsed) const {
  const char* text = text_.Text();
  bool rangeError = false;
  const uint32_t value = XmlConvert::Strtoul32(text, &rangeError);
  if (parsed == nullptr) return value;
  bool ok = !rangeError;
  bool hex = false;
  for (int32_t i = 0; ok && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (c == 'x' && i == 1) {
      hex = true;
      continue;
    }
    if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) continue;
    ok = false;
  }
  *parsed = ok;
  return ok ? value : 0;
}

int64_t XmlValue::AsInt64(bool* parsed) const {
  const char* text = text_.Text();
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (parsed == nullptr) return value;
  const bool ok = end != text && *end == '\0';
  *parsed = ok;
  return ok ? value : 0;
}

uint64_t XmlValue::AsUInt64(bool* parsed) const {
  const char* text = text_.Text();
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (parsed == nullptr) return value;
  const bool ok = end != text && *end == '\0';
  *parsed = ok;
  return ok ? value : 0;
}

double XmlValue::AsDouble(bool* parsed) const {
  double value = 0.0;
  const bool ok = XmlValueWholeDouble(text_.Text(), &value);
  if (parsed != nullptr) *parsed = ok;
  return ok ? value : 0.0;
}

oVector4 XmlValue::AsVector3(bool* parsed) const {
  const char* p = text_.Text();
  float components[3] = {};
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) {
      ok = false;
      break;
    }
    components[i] = static_cast<float>(value);
    p = end;
    while (*p == ' ') ++p;
    if (i < 2) {
      if (*p != ',') {
        ok = false;
        break;
      }
      ++p;
    }
  }
  if (ok && *p != '\0') ok = false;
  if (parsed != nullptr) *parsed = ok;
  if (!ok) return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  return oVector4(components[0], components[1], components[2], 0.0f);
}

void XmlValue::SetBool(bool value) { text_ = value ? "true" : "false"; }

void XmlValue::SetInt(int32_t value) { text_.Format("%i", value); }

void XmlValue::SetUInt(uint32_t value) { text_.Format("%u", value); }

void XmlValue::SetFloat(float value) {
  double d = value;
  if (d == 0.0) d = 0.0;  // no "-0.000000"
  text_.Format("%f", d);
}

void XmlValue::SetFloat(float value, uint32_t decimals) {
  char format[32];
  std::snprintf(format, sizeof(format), "%%.%uf", decimals);
  char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
  double back = 0.0;
  if (!XmlValueWholeDouble(buffer, &back) || back == 0.0 || !std::isfinite(back)) {
    std::snprintf(buffer, sizeof(buffer), format, 0.0);
  }
#pragma GCC diagnostic pop
  text_ = buffer;
}

void XmlValue::SetVector3(oVector4 value) {
  text_.Format("%f, %f, %f", static_cast<double>(value.x()), static_cast<double>(value.y()),
               static_cast<double>(value.z()));
}
