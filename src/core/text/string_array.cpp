// Splitting strings into arrays of strings.
#include "src/core/text/string_array.h"

namespace {

template <class Array, class String, class C>
Array StringArraySplitPieces(const String& string, C separator) {
  Array pieces;
  const C* text = string.Text();
  const uint32_t length = static_cast<uint32_t>(string.Length());
  uint32_t start = 0;
  for (;;) {
    uint32_t end = start;
    while (end < length && text[end] != separator) ++end;
    if (end > start) pieces.Append(String::Substring(string, start, end - start));
    if (end >= length) break;  // no further separator
    start = end + 1;
  }
  return pieces;
}

}  // namespace

oArrayStringA SplitString(const oStringA& string, char separator) {
  return StringArraySplitPieces<oArrayStringA>(string, separator);
}

oArrayStringW SplitStringW(const oStringW& string, char16_t separator) {
  return StringArraySplitPieces<oArrayStringW>(string, separator);
}
