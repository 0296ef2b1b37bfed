// Decimal number parsers used by the configuration readers.
//
// All skip leading blanks and tabs and take decimal digits only. They stop at
// the first character that is not a digit, or before the digit that would
// take the value past its limit, so an overflowing number stops early
// instead of wrapping.
#include <cstdlib>
#include <cstring>

#include "src/core/memory/allocator.h"
#include "src/core/text/string.h"

namespace {

template <class C>
const C* StringParseSkipBlanks(const C* p) {
  while (*p == C(' ') || *p == C('\t')) ++p;
  return p;
}

// Takes digits while value x 10 + digit stays within limit.
template <class C, class U>
U StringParseDigits(const C*& p, U limit) {
  U value = 0;
  while (*p >= C('0') && *p <= C('9')) {
    const U digit = static_cast<U>(*p - C('0'));
    if (value > (limit - digit) / 10) break;
    value = value * 10 + digit;
    ++p;
  }
  return value;
}

template <class C, class U>
U StringParseUnsigned(const C* text, const C** stop, U limit) {
  static const C kEmpty[1] = {0};
  const C* p = StringParseSkipBlanks(text ? text : kEmpty);
  const U value = StringParseDigits(p, limit);
  if (stop) *stop = text ? p : text;
  return value;
}

// Signed parse: magnitude limits limit for '+' and limit + 1 for '-'.
template <class S, class U>
S StringParseSigned(const char* text, const char** stop, U positiveLimit) {
  if (!text) {
    if (stop) *stop = text;
    return 0;
  }
  const char* p = StringParseSkipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  const U magnitude = StringParseDigits(p, negative ? static_cast<U>(positiveLimit + 1) : positiveLimit);
  if (stop) *stop = p;
  // Two's complement negation of the magnitude: exact for the most negative
  // value as well.
  return negative ? static_cast<S>(static_cast<U>(0) - magnitude) : static_cast<S>(magnitude);
}

}  // namespace

uint32_t ParseDecimalU32(const char* text, const char** stop) {
  return StringParseUnsigned<char, uint32_t>(text, stop, 0xFFFFFFFFu);
}

uint32_t ParseDecimalU32W(const char16_t* text, const char16_t** stop) {
  return StringParseUnsigned<char16_t, uint32_t>(text, stop, 0xFFFFFFFFu);
}

int32_t ParseInt32(const char* text, const char** stop) {
  return StringParseSigned<int32_t, uint32_t>(text, stop, 0x7FFFFFFFu);
}

int64_t ParseInt64(const char* text, const char** stop) {
  return StringParseSigned<int64_t, uint64_t>(text, stop, 0x7FFFFFFFFFFFFFFFull);
}

uint64_t ParseUInt64(const char* text, const char** stop) {
  return StringParseUnsigned<char, uint64_t>(text, stop, 0xFFFFFFFFFFFFFFFFull);
}

double ParseDouble(const char* text, const char** stop) {
  if (!text) {
    if (stop) *stop = text;
    return 0.0;
  }
  const char* p = StringParseSkipBlanks(text);
  char* end = nullptr;
  const double value = std::strtod(p, &end);
  if (stop) *stop = end;
  return value;
}

// The 16-bit form reads the text's leading ASCII characters (a number never
// holds any other) with the same conversion; positions map one to one.
double ParseDoubleW(const char16_t* text, const char16_t** stop) {
  if (!text) {
    if (stop) *stop = text;
    return 0.0;
  }
  const char16_t* p = StringParseSkipBlanks(text);
  size_t n = 0;
  while (p[n] != 0 && p[n] < 0x80) ++n;
  char scratch[256];
  char* narrow = scratch;
  if (n >= sizeof(scratch)) {
    narrow = static_cast<char*>(EngineAlloc(n + 1));
    if (!narrow) {
      if (stop) *stop = p;
      return 0.0;
    }
  }
  for (size_t i = 0; i < n; ++i) narrow[i] = static_cast<char>(p[i]);
  narrow[n] = 0;
  char* end = nullptr;
  const double value = std::strtod(narrow, &end);
  if (stop) *stop = p + (end - narrow);
  if (narrow != scratch) EngineFree(narrow, n + 1);
  return value;
}
