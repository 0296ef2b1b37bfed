// UTF-8 <-> UTF-16 codec.
#include "src/core/text/utf.h"

namespace {

// Decodes one code point starting at source[i] (i < length); answers it, or
// the replacement character for a maximal ill-formed subsequence, and moves i
// past what it consumed (at least one byte). Never reads at or past length.
uint32_t UtfDecodeOne(const unsigned char* source, size_t length, size_t& i) {
  const unsigned char b0 = source[i++];
  if (b0 < 0x80) return b0;
  int need;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0)
      low = 0xA0;  // no overlong forms
    else if (b0 == 0xED)
      high = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0)
      low = 0x90;  // no overlong forms
    else if (b0 == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacementCharacter;  // continuation byte, C0, C1 or F5-FF
  }
  for (int k = 0; k < need; ++k) {
    if (i >= length) return kReplacementCharacter;  // truncated
    const unsigned char b = source[i];
    if (b < low || b > high) return kReplacementCharacter;  // the byte starts the next sequence
    cp = (cp << 6) | (b & 0x3F);
    ++i;
    low = 0x80;
    high = 0xBF;
  }
  return cp;
}

}  // namespace

size_t Utf8ToUtf16(const char* source, size_t length, char16_t* destination, size_t capacity) {
  if (!source) return 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(source);
  size_t needed = 0;
  for (size_t i = 0; i < length;) needed += UtfDecodeOne(bytes, length, i) > 0xFFFF ? 2 : 1;
  if (!destination || capacity < needed) return needed;
  size_t out = 0;
  for (size_t i = 0; i < length;) {
    const uint32_t cp = UtfDecodeOne(bytes, length, i);
    if (cp > 0xFFFF) {
      destination[out++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      destination[out++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      destination[out++] = static_cast<char16_t>(cp);
    }
  }
  return needed;
}

namespace {

// Reads one code point from source[i] (i < length), pairing surrogates;
// an unpaired surrogate gives the replacement character.
uint32_t UtfReadUnit(const char16_t* source, size_t length, size_t& i) {
  const uint32_t u = source[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < length && source[i] >= 0xDC00 && source[i] <= 0xDFFF) {
    const uint32_t low = source[i++];
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  return kReplacementCharacter;
}

size_t UtfEncodedSize(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

size_t Utf16ToUtf8(const char16_t* source, size_t length, char* destination, size_t capacity) {
  if (!source) return 0;
  size_t needed = 0;
  for (size_t i = 0; i < length;) needed += UtfEncodedSize(UtfReadUnit(source, length, i));
  if (!destination || capacity < needed) return needed;
  unsigned char* out = reinterpret_cast<unsigned char*>(destination);
  for (size_t i = 0; i < length;) {
    const uint32_t cp = UtfReadUnit(source, length, i);
    switch (UtfEncodedSize(cp)) {
      case 1:
        *out++ = static_cast<unsigned char>(cp);
        break;
      case 2:
        *out++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
      case 3:
        *out++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
      default:
        *out++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
    }
  }
  return needed;
}
