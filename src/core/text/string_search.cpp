// Text helpers shared by the counted strings: hashing, set searches and
// case-insensitive search.
#include <cstring>

#include "src/core/memory/allocator.h"
#include "src/core/text/string.h"

// DJB2 step: h * 33 plus the byte, wrapping modulo 2^32, so "a" gives 5381 * 33 + 97 = 177670.
// Null hashes like "" and gives 5381.
uint32_t HashString(const char* text) {
  uint32_t h = 5381;
  if (!text) return h;
  for (const char* p = text; *p; ++p) {
    // The byte is sign-extended first, so the result does not depend on whether plain char is
    // signed: 0xE9 counts as -23, not 233.
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return h;
}

// Must stay in step with HashString apart from the folding: "A" and "a" both give 177670. Bytes
// from 0x80 up are negative here, so they miss the A-Z test and are hashed unfolded.
uint32_t HashStringNoCase(const char* text) {
  uint32_t h = 5381;
  if (!text) return h;
  for (const char* p = text; *p; ++p) {
    signed char c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<signed char>(c + 32);
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return h;
}

namespace {

inline unsigned char StringSearchFold(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

template <class C>
bool StringSearchInSet(C c, const C* set) {
  // A zero character is refused because zero ends the set and so can't be a member of it.
  if (!set || c == 0) return false;
  for (const C* s = set; *s; ++s) {
    if (*s == c) return true;
  }
  return false;
}

template <class C>
int32_t StringSearchFirstOf(const C* text, uint32_t pos, uint32_t length, const C* set) {
  if (!text || !set || !*set) return -1;
  for (uint32_t i = pos; i < length; ++i) {
    if (StringSearchInSet(text[i], set)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

int32_t FindTextNoCase(const char* text, uint32_t textLength, const char* needle, uint32_t needleLength,
                       uint32_t from) {
  // A start past the end is pulled back to the end, so an empty needle with from 9 in a text of 5
  // answers 5.
  if (from > textLength) from = textLength;
  if (needleLength == 0) return static_cast<int32_t>(from);
  if (needleLength > textLength - from) return -1;
  // Cannot wrap, since the check above ensures the needle fits. With text length 10 and needle
  // length 3, the last start tried is 7.
  const uint32_t last = textLength - needleLength;
  for (uint32_t i = from; i <= last; ++i) {
    uint32_t k = 0;
    while (k < needleLength && StringSearchFold(text[i + k]) == StringSearchFold(needle[k])) ++k;
    if (k == needleLength) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t FindFirstOf(const char* text, uint32_t pos, uint32_t length, const char* set) {
  return StringSearchFirstOf(text, pos, length, set);
}

int32_t FindFirstOfW(const char16_t* text, uint32_t pos, uint32_t length, const char16_t* set) {
  return StringSearchFirstOf(text, pos, length, set);
}

int32_t FindLastOf(const char* text, int32_t last, const char* set) {
  if (!text || last < 0 || !set || !*set) return -1;
  // Never look beyond the text's own end.
  const size_t length = std::strlen(text);
  if (length == 0) return -1;
  if (static_cast<size_t>(last) >= length) last = static_cast<int32_t>(length - 1);
  for (int32_t i = last; i >= 0; --i) {
    if (StringSearchInSet(text[i], set)) return i;
  }
  return -1;
}

void FreeStringNodeChain(oStringNode* first, oStringNode* end) {
  oStringNode* node = first;
  while (node && node != end) {
    // The link is read before the node is freed. The end node itself is kept; a null end frees the
    // chain to its tail.
    oStringNode* next = node->next;
    node->string.~oStringA();
    EngineHeapFree(node);
    node = next;
  }
}
