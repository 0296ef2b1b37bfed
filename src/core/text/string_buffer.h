// Buffer management shared by oStringA and oStringW: allocation, reference
// counting, the growth rule and the length-changing edits. Internal to the
// text library.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/core/memory/allocator.h"
#include "src/core/text/string.h"

namespace text_internal {

// Largest length or capacity a buffer may have (its header words are i32).
constexpr uint32_t kMaxStringLength = 0x7FFFFF00u;

// CompareNoCaseAt's range: clips pos to the length and answers how many
// characters to compare, the longer of the rest of the string and the other
// string's length, but at most count.
inline uint32_t ClipCompareAt(uint32_t length, uint32_t& pos, uint32_t count, uint32_t otherLength) {
  if (pos > length) pos = length;
  uint32_t n = length - pos;
  if (otherLength > n) n = otherLength;
  if (count < n) n = count;
  return n;
}

template <class C>
struct StringBuffer {
  using Header = oStringBufferHeader;

  // Header + capacity characters + one NUL.
  static size_t Bytes(int32_t capacity) { return sizeof(Header) + (static_cast<size_t>(capacity) + 1) * sizeof(C); }
  static C* Chars(Header* h) { return reinterpret_cast<C*>(h + 1); }

  static uint32_t Length(const C* text) {
    if (!text) return 0;
    const C* p = text;
    while (*p) ++p;
    return static_cast<uint32_t>(p - text);
  }
  static uint32_t LengthMax(const C* text, uint32_t n) {
    if (!text) return 0;
    uint32_t i = 0;
    while (i < n && text[i]) ++i;
    return i;
  }

  // A new private buffer; character[length] is NUL. Null when the size is out
  // of range or the heap is exhausted.
  static Header* Make(uint32_t capacity, uint32_t length) {
    if (capacity > kMaxStringLength) return nullptr;
    Header* h = static_cast<Header*>(EngineAlloc(Bytes(static_cast<int32_t>(capacity))));
    if (!h) return nullptr;
    h->refCount = 1;
    h->length = static_cast<int32_t>(length);
    h->capacity = static_cast<int32_t>(capacity);
    Chars(h)[length] = 0;
    return h;
  }

  static void AddRef(Header* h) {
    if (h) __atomic_add_fetch(&h->refCount, 1, __ATOMIC_RELAXED);
  }
  // A sole holder (count 1) frees without the atomic decrement: no other
  // holder exists that could add a reference meanwhile.
  static void Release(Header* h) {
    if (!h) return;
    if (__atomic_load_n(&h->refCount, __ATOMIC_ACQUIRE) == 1 ||
        __atomic_sub_fetch(&h->refCount, 1, __ATOMIC_ACQ_REL) == 0) {
      EngineFree(h, Bytes(h->capacity));
    }
  }
  static bool Shared(const Header* h) { return __atomic_load_n(&h->refCount, __ATOMIC_ACQUIRE) > 1; }

  // Copy assignment: shares other's buffer, referencing it before the old
  // buffer is released.
  static void Assign(Header*& b, Header* other) {
    if (b == other) return;
    AddRef(other);
    Release(b);
    b = other;
  }

  // Move assignment: takes other's buffer and leaves other empty.
  static void MoveAssign(Header*& b, Header*& other) {
    if (&b == &other) return;
    Release(b);
    b = other;
    other = nullptr;
  }

  // Exact-fit copy of n characters; null for n = 0.
  static Header* FromSpan(const C* text, uint32_t n) {
    if (n == 0) return nullptr;
    Header* h = Make(n, n);
    if (h) std::memcpy(Chars(h), text, n * sizeof(C));
    return h;
  }

  static bool SetLength(Header*& b, uint32_t n) {
    if (n > kMaxStringLength) return false;
    if (!b) {
      if (n == 0) return true;
      Header* h = Make(n, n);
      if (!h) return false;
      Chars(h)[0] = 0;
      b = h;
      return true;
    }
    const uint32_t length = static_cast<uint32_t>(b->length);
    if (n == length) return true;
    const uint32_t capacity = static_cast<uint32_t>(b->capacity);
    if (Shared(b)) {
      Header* h = Make(n > capacity ? n : capacity, n);
      if (!h) return false;
      const uint32_t copy = n < length + 1 ? n : length + 1;
      std::memcpy(Chars(h), Chars(b), copy * sizeof(C));
      Chars(h)[n] = 0;
      Release(b);
      b = h;
      return true;
    }
    if (capacity < n) {
      uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2;
      if (grown > kMaxStringLength) grown = kMaxStringLength;
      const uint32_t newCapacity = n > grown ? n : static_cast<uint32_t>(grown);
      void* p = EngineRealloc(b, Bytes(static_cast<int32_t>(capacity)), Bytes(static_cast<int32_t>(newCapacity)));
      if (!p) return false;
      b = static_cast<Header*>(p);
      b->capacity = static_cast<int32_t>(newCapacity);
    }
    b->length = static_cast<int32_t>(n);
    Chars(b)[n] = 0;
    return true;
  }

  static bool Reserve(Header*& b, uint32_t n) {
    if (n > kMaxStringLength) return false;
    if (!b) {
      if (n == 0) return true;
      b = Make(n, 0);
      return b != nullptr;
    }
    const uint32_t capacity = static_cast<uint32_t>(b->capacity);
    if (Shared(b)) {
      Header* h = Make(n > capacity ? n : capacity, static_cast<uint32_t>(b->length));
      if (!h) return false;
      std::memcpy(Chars(h), Chars(b), (static_cast<size_t>(b->length) + 1) * sizeof(C));
      Release(b);
      b = h;
      return true;
    }
    if (capacity < n) {
      void* p = EngineRealloc(b, Bytes(static_cast<int32_t>(capacity)), Bytes(static_cast<int32_t>(n)));
      if (!p) return false;
      b = static_cast<Header*>(p);
      b->capacity = static_cast<int32_t>(n);
    }
    return true;
  }

  // A private copy with the same length and capacity when the buffer is shared.
  static bool MakeUnique(Header*& b) {
    if (!b || !Shared(b)) return true;
    Header* h = Make(static_cast<uint32_t>(b->capacity), static_cast<uint32_t>(b->length));
    if (!h) return false;
    std::memcpy(Chars(h), Chars(b), (static_cast<size_t>(b->length) + 1) * sizeof(C));
    Release(b);
    b = h;
    return true;
  }

  // True when text points into the buffer's characters.
  static bool Aliases(const Header* b, const C* text) {
    if (!b || !text) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(b + 1);
    const uintptr_t end = start + (static_cast<uintptr_t>(b->capacity) + 1) * sizeof(C);
    const uintptr_t p = reinterpret_cast<uintptr_t>(text);
    return p >= start && p < end;
  }

  // Appends n characters; text may point into the string's own buffer.
  static void AppendSpan(Header*& b, const C* text, uint32_t n) {
    if (n == 0) return;
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (n > kMaxStringLength - length) return;
    const bool alias = Aliases(b, text);
    const size_t offset = alias ? static_cast<size_t>(text - Chars(b)) : 0;
    if (!SetLength(b, length + n)) return;
    const C* source = alias ? Chars(b) + offset : text;
    std::memmove(Chars(b) + length, source, n * sizeof(C));
  }

  // Opens n characters before min(pos, length); answers the clipped position
  // or -1 when the string could not grow.
  static int64_t OpenGap(Header*& b, uint32_t pos, uint32_t n) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (pos > length) pos = length;
    if (n > kMaxStringLength - length) return -1;
    if (!SetLength(b, length + n)) return -1;
    C* chars = Chars(b);
    std::memmove(chars + pos + n, chars + pos, (length - pos) * sizeof(C));
    return pos;
  }

  static void InsertSpan(Header*& b, uint32_t pos, const C* text, uint32_t n) {
    if (n == 0) return;
    if (Aliases(b, text)) {
      Header* copy = FromSpan(text, n);
      if (!copy) return;
      InsertSpan(b, pos, Chars(copy), n);
      Release(copy);
      return;
    }
    const int64_t at = OpenGap(b, pos, n);
    if (at < 0) return;
    std::memcpy(Chars(b) + at, text, n * sizeof(C));
  }

  static void Erase(Header*& b, uint32_t pos, uint32_t count) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (pos > length) pos = length;
    if (count > length - pos) count = length - pos;
    if (count == 0 || !MakeUnique(b)) return;
    C* chars = Chars(b);
    std::memmove(chars + pos, chars + pos + count, (length - pos - count + 1) * sizeof(C));
    b->length = static_cast<int32_t>(length - count);
  }

  // Replaces [pos, pos + count) (already inside the text) by n characters.
  static void ReplaceSpan(Header*& b, uint32_t pos, uint32_t count, const C* text, uint32_t n) {
    if (Aliases(b, text)) {
      Header* copy = FromSpan(text, n);
      if (!copy && n) return;
      ReplaceSpan(b, pos, count, copy ? Chars(copy) : text, n);
      Release(copy);
      return;
    }
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    const uint32_t tail = length - pos - count;
    if (n > count) {
      if (n - count > kMaxStringLength - length) return;
      if (!SetLength(b, length - count + n)) return;
      std::memmove(Chars(b) + pos + n, Chars(b) + pos + count, tail * sizeof(C));
    } else {
      if (!MakeUnique(b)) return;
      if (!b) return;
      if (n < count) {
        std::memmove(Chars(b) + pos + n, Chars(b) + pos + count, tail * sizeof(C));
        SetLength(b, length - count + n);
      }
    }
    if (n) std::memcpy(Chars(b) + pos, text, n * sizeof(C));
  }

  // ReplaceRange's checks: nothing happens when pos is not below the length,
  // when a nonzero textStart is not below the text's length, or when either
  // range runs past its end.
  static void ReplaceRange(Header*& b, const C* text, uint32_t pos, uint32_t count, uint32_t textStart,
                           uint32_t textCount) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (pos >= length) return;
    if (count == kStringToEnd) count = length - pos;
    if (count > length - pos) return;
    const uint32_t textLength = Length(text);
    if (textStart != 0 && textStart >= textLength) return;
    if (textCount == kStringToEnd) textCount = textLength - textStart;
    if (textCount > textLength - textStart) return;
    ReplaceSpan(b, pos, count, text ? text + textStart : text, textCount);
  }

  static C Fold(C c) { return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + 32) : c; }

  static int32_t Find(const Header* b, const C* text, uint32_t n, uint32_t from, bool noCase) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (from > length) from = length;
    if (n == 0) return static_cast<int32_t>(from);
    if (n > length - from) return -1;
    const C* chars = Chars(const_cast<Header*>(b));
    const uint32_t last = length - n;
    for (uint32_t i = from; i <= last; ++i) {
      uint32_t k = 0;
      if (noCase) {
        while (k < n && Fold(chars[i + k]) == Fold(text[k])) ++k;
      } else {
        while (k < n && chars[i + k] == text[k]) ++k;
      }
      if (k == n) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // Replaces every occurrence, searching on after each inserted replacement.
  static void ReplaceAll(Header*& b, const C* find, uint32_t findLength, const C* replacement,
                         uint32_t replacementLength) {
    if (findLength == 0 || !b) return;
    Header* findCopy = nullptr;
    Header* replacementCopy = nullptr;
    if (Aliases(b, find)) {
      findCopy = FromSpan(find, findLength);
      if (!findCopy) return;
      find = Chars(findCopy);
    }
    if (replacementLength && Aliases(b, replacement)) {
      replacementCopy = FromSpan(replacement, replacementLength);
      if (!replacementCopy) {
        Release(findCopy);
        return;
      }
      replacement = Chars(replacementCopy);
    }
    int32_t i = Find(b, find, findLength, 0, false);
    while (i >= 0) {
      const int32_t before = b->length;
      ReplaceSpan(b, static_cast<uint32_t>(i), findLength, replacement, replacementLength);
      if (b->length == before - static_cast<int32_t>(findLength) + static_cast<int32_t>(replacementLength)) {
        const uint64_t next = static_cast<uint64_t>(i) + replacementLength;
        const uint32_t newLength = static_cast<uint32_t>(b->length);
        i = Find(b, find, findLength, next < newLength ? static_cast<uint32_t>(next) : newLength, false);
      } else {
        break;  // the string could not grow
      }
    }
    Release(findCopy);
    Release(replacementCopy);
  }

  // ReplaceAll with the texts of two strings (of type S, whose buffers are of
  // this character type). Both are held so that neither can change under the
  // edits (either may be the string whose buffer is b).
  template <class S>
  static void ReplaceAllHeld(Header*& b, const S& find, const S& replacement) {
    const S findHeld(find);
    const S replacementHeld(replacement);
    ReplaceAll(b, findHeld.Text(), static_cast<uint32_t>(findHeld.Length()), replacementHeld.Text(),
               static_cast<uint32_t>(replacementHeld.Length()));
  }

  static uint32_t CopyTo(const Header* b, C* destination, uint32_t count, uint32_t position) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (position > length) position = length;
    if (count > length - position) count = length - position;
    if (count) std::memcpy(destination, Chars(const_cast<Header*>(b)) + position, count * sizeof(C));
    return count;
  }

  static Header* Substring(const Header* b, uint32_t start, uint32_t count) {
    const uint32_t length = b ? static_cast<uint32_t>(b->length) : 0;
    if (start > length) start = length;
    if (count > length - start) count = length - start;
    return FromSpan(b ? Chars(const_cast<Header*>(b)) + start : nullptr, count);
  }

  // Exact-fit concatenation; null when both parts are empty.
  static Header* Concat(const C* a, uint32_t aLength, const C* c, uint32_t cLength) {
    if (aLength + static_cast<uint64_t>(cLength) > kMaxStringLength) return nullptr;
    const uint32_t n = aLength + cLength;
    if (n == 0) return nullptr;
    Header* h = Make(n, n);
    if (!h) return nullptr;
    if (aLength) std::memcpy(Chars(h), a, aLength * sizeof(C));
    if (cLength) std::memcpy(Chars(h) + aLength, c, cLength * sizeof(C));
    return h;
  }
};

using BufferA = StringBuffer<char>;
using BufferW = StringBuffer<char16_t>;

}  // namespace text_internal
