#include "engine/script/script_number.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

size_t ScriptNumberToText(float n, char* out) {
  int length = std::snprintf(out, kScriptNumberTextSize, "%.14g", static_cast<double>(n));
  return static_cast<size_t>(length);
}

namespace {

// Reads a hexadecimal integer from text as the C library's unsigned
// conversion would on a 32-bit target: optional white space and sign, an
// optional "0x", the digits; saturates at 2^32 - 1. Returns the end.
const char* ReadHexInteger(const char* s, float* result) {
  const char* start = s;
  while (std::isspace(static_cast<unsigned char>(*s))) {
    ++s;
  }
  bool negative = false;
  if (*s == '-' || *s == '+') {
    negative = *s == '-';
    ++s;
  }
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
    s += 2;
  }
  uint64_t value = 0;
  bool overflow = false;
  const char* digits = s;
  while (std::isxdigit(static_cast<unsigned char>(*s))) {
    int c = static_cast<unsigned char>(*s);
    int d = std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10);
    value = value * 16 + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
    ++s;
  }
  if (s == digits) {
    *result = 0;
    return start;
  }
  uint32_t word = static_cast<uint32_t>(value);
  if (overflow) {
    word = 0xFFFFFFFFu;
  } else if (negative) {
    word = 0u - word;
  }
  *result = static_cast<float>(word);
  return s;
}

}  // namespace

bool ScriptTextToNumber(const char* text, float* result) {
  // The decimal prefix: a hexadecimal form is left to the integer reader.
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) {
    ++p;
  }
  if (*p == '-' || *p == '+') {
    ++p;
  }
  const char* end;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    end = p + 1;  // the decimal prefix is "0"; an "x" follows
  } else {
    char* e = nullptr;
    double d = std::strtod(text, &e);
    if (e == text) {
      return false;
    }
    *result = static_cast<float>(d);
    end = e;
  }
  if (*end == 'x' || *end == 'X') {
    end = ReadHexInteger(text, result);
    if (end == text) {
      return false;
    }
  }
  while (std::isspace(static_cast<unsigned char>(*end))) {
    ++end;
  }
  return *end == '\0';
}

int ScriptNumberToInt(float n) {
  if (!(n == n)) {
    return 0;
  }
  float r = std::nearbyint(n);
  if (r >= 2147483648.0f) {
    return INT_MAX;
  }
  if (r < -2147483648.0f) {
    return INT_MIN;
  }
  return static_cast<int>(r);
}
