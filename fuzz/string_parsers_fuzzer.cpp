// libFuzzer target for the text parsers: the decimal number parsers and the
// UTF-8 <-> UTF-16 codec. Every input is copied into a heap block of exactly
// its size (plus the NUL the parsers need), so any read past the input is a
// read past the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "src/core/memory/early_setup.h"
#include "src/core/text/string.h"
#include "src/core/text/utf.h"

namespace {

[[noreturn]] void FuzzFail() { std::abort(); }

void Check(bool condition) {
  if (!condition) FuzzFail();
}

// Recomputes an unsigned parse from the digits it took, with room to spare,
// and checks the stop rule: the value fits and the next digit (if any) would
// have passed the limit.
template <class C>
void CheckDigits(const C* text, const C* start, const C* stop, unsigned __int128 value, unsigned __int128 limit) {
  Check(stop >= start);
  unsigned __int128 recomputed = 0;
  for (const C* p = start; p < stop; ++p) {
    Check(*p >= C('0') && *p <= C('9'));
    recomputed = recomputed * 10 + static_cast<unsigned>(*p - C('0'));
  }
  Check(recomputed == value);
  Check(value <= limit);
  if (*stop >= C('0') && *stop <= C('9')) Check(value * 10 + static_cast<unsigned>(*stop - C('0')) > limit);
  (void)text;
}

template <class C>
const C* SkipBlanks(const C* p) {
  while (*p == C(' ') || *p == C('\t')) ++p;
  return p;
}

void FuzzNumbers(const char* text, size_t size) {
  const char* end = text + size;
  const char* stop = nullptr;
  const char* digits = SkipBlanks(text);

  const uint32_t u32 = ParseDecimalU32(text, &stop);
  Check(stop >= text && stop <= end);
  CheckDigits(text, digits, stop, u32, 0xFFFFFFFFu);

  const uint64_t u64 = ParseUInt64(text, &stop);
  Check(stop >= text && stop <= end);
  CheckDigits(text, digits, stop, u64, 0xFFFFFFFFFFFFFFFFull);

  const char* signedDigits = (*digits == '+' || *digits == '-') ? digits + 1 : digits;
  const bool negative = *digits == '-';
  const int32_t i32 = ParseInt32(text, &stop);
  Check(stop >= text && stop <= end);
  const unsigned __int128 magnitude32 =
      negative ? static_cast<unsigned __int128>(-static_cast<int64_t>(i32)) : static_cast<unsigned __int128>(i32);
  Check(negative || i32 >= 0);
  CheckDigits(text, signedDigits, stop, magnitude32, negative ? 0x80000000u : 0x7FFFFFFFu);

  const int64_t i64 = ParseInt64(text, &stop);
  Check(stop >= text && stop <= end);
  const unsigned __int128 magnitude64 =
      negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(static_cast<__int128>(i64))
               : static_cast<unsigned __int128>(i64);
  Check(negative || i64 >= 0);
  CheckDigits(text, signedDigits, stop, magnitude64, negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);

  ParseDouble(text, &stop);
  Check(stop >= text && stop <= end);
}

void FuzzWideNumbers(const char16_t* text, size_t units) {
  const char16_t* end = text + units;
  const char16_t* stop = nullptr;
  const uint32_t u32 = ParseDecimalU32W(text, &stop);
  Check(stop >= text && stop <= end);
  CheckDigits(text, SkipBlanks(text), stop, u32, 0xFFFFFFFFu);
  ParseDoubleW(text, &stop);
  Check(stop >= text && stop <= end);
}

// Decoding then encoding then decoding again gives the first decoding: every
// ill-formed piece became U+FFFD, which encodes and decodes unchanged.
void FuzzUtf8(const char* bytes, size_t size) {
  const size_t units = Utf8ToUtf16(bytes, size, nullptr, 0);
  Check(units <= size);
  std::unique_ptr<char16_t[]> wide(new char16_t[units + 1]);
  Check(Utf8ToUtf16(bytes, size, wide.get(), units) == units);
  const size_t back = Utf16ToUtf8(wide.get(), units, nullptr, 0);
  Check(back <= 3 * units);
  std::unique_ptr<char[]> narrow(new char[back + 1]);
  Check(Utf16ToUtf8(wide.get(), units, narrow.get(), back) == back);
  const size_t again = Utf8ToUtf16(narrow.get(), back, nullptr, 0);
  Check(again == units);
  std::unique_ptr<char16_t[]> wideAgain(new char16_t[again + 1]);
  Utf8ToUtf16(narrow.get(), back, wideAgain.get(), again);
  Check(std::memcmp(wide.get(), wideAgain.get(), units * sizeof(char16_t)) == 0);
}

// Encoding then decoding 16-bit text gives it back with every unpaired
// surrogate replaced by U+FFFD.
void FuzzUtf16(const char16_t* units, size_t count) {
  const size_t bytes = Utf16ToUtf8(units, count, nullptr, 0);
  std::unique_ptr<char[]> narrow(new char[bytes + 1]);
  Check(Utf16ToUtf8(units, count, narrow.get(), bytes) == bytes);
  const size_t back = Utf8ToUtf16(narrow.get(), bytes, nullptr, 0);
  Check(back == count);
  std::unique_ptr<char16_t[]> wide(new char16_t[back + 1]);
  Utf8ToUtf16(narrow.get(), bytes, wide.get(), back);
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      Check(wide[i] == u && wide[i + 1] == units[i + 1]);
      ++i;
    } else if (high || low) {
      Check(wide[i] == kReplacementCharacter);
    } else {
      Check(wide[i] == u);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies: the parsers read NUL-terminated text, the codec a
  // counted one.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = 0;
  const size_t textLength = std::strlen(text.get());
  FuzzNumbers(text.get(), textLength);

  std::unique_ptr<char[]> exact(new char[size ? size : 1]);
  std::memcpy(exact.get(), data, size);
  FuzzUtf8(exact.get(), size);

  const size_t units = size / 2;
  std::unique_ptr<char16_t[]> wide(new char16_t[units + 1]);
  std::memcpy(wide.get(), data, units * sizeof(char16_t));
  wide[units] = 0;
  FuzzUtf16(wide.get(), units);
  size_t wideLength = 0;
  while (wide[wideLength]) ++wideLength;
  FuzzWideNumbers(wide.get(), wideLength);

  // The string-level conversions on the same bytes.
  const oStringA narrow = oStringA::FromCharsMax(exact.get(), static_cast<uint32_t>(size));
  const oStringW decoded = oStringW::FromUtf8(narrow);
  const oStringA encoded = decoded.ToUtf8();
  Check(oStringW::FromUtf8(encoded).CompareCString(decoded.Text()) == 0);
  return 0;
}
