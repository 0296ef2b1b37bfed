// oStringW: 16-bit counted strings.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "src/core/text/string.h"
#include "src/core/text/string_buffer.h"
#include "src/core/text/utf.h"

using text_internal::BufferW;

// --- Lifetime and storage ---------------------------------------------------

oStringW::oStringW(const char16_t* text) : buffer_(BufferW::FromSpan(text, BufferW::Length(text))) {}

// Both strings now hold the same buffer, and the added reference balances the Release in the
// destructor. No characters are copied here.
oStringW::oStringW(const oStringW& other) : buffer_(other.buffer_) { BufferW::AddRef(buffer_); }

oStringW::~oStringW() { BufferW::Release(buffer_); }

oStringW& oStringW::operator=(const oStringW& other) {
  BufferW::Assign(buffer_, other.buffer_);
  return *this;
}

// Hands both buffer pointers to MoveAssign, which may change the source's pointer too, so don't
// rely on what the source string holds afterwards.
oStringW& oStringW::operator=(oStringW&& other) noexcept {
  BufferW::MoveAssign(buffer_, other.buffer_);
  return *this;
}

bool oStringW::SetLength(uint32_t n) { return BufferW::SetLength(buffer_, n); }

bool oStringW::Reserve(uint32_t n) { return BufferW::Reserve(buffer_, n); }

void oStringW::Detach() { BufferW::MakeUnique(buffer_); }

uint32_t oStringW::CopyTo(char16_t* destination, uint32_t count, uint32_t position) const {
  return BufferW::CopyTo(buffer_, destination, count, position);
}

uint32_t WideLength(const char16_t* text) { return BufferW::Length(text); }

// --- Construction -----------------------------------------------------------

oStringW oStringW::FromCharsMax(const char16_t* text, uint32_t n) {
  return Adopt(BufferW::FromSpan(text, BufferW::LengthMax(text, n)));
}

oStringW oStringW::Substring(const oStringW& string, uint32_t start, uint32_t count) {
  return Adopt(BufferW::Substring(string.buffer_, start, count));
}

namespace {

// Widens bytes with sign extension: 0x80-0xFF become 0xFF80-0xFFFF.
void StringWWidenBytes(char16_t* out, const char* text, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  }
}

}  // namespace

// Each byte becomes one 16-bit unit with no decoding, so the length in units equals the length in
// bytes. Because of the sign extension, 0xE9 arrives as 0xFFE9 and not as U+00E9; text that is
// UTF-8 has to go through FromUtf8 instead.
oStringW oStringW::FromNarrow(const char* text) {
  const uint32_t n = text_internal::BufferA::Length(text);
  oStringW result;
  // Characters are written only once SetLength has succeeded, and an empty source skips the write.
  if (result.SetLength(n) && n) StringWWidenBytes(result.Chars(), text, n);
  return result;
}

oStringW oStringW::FromStringA(const oStringA& string) {
  const uint32_t n = static_cast<uint32_t>(string.Length());
  oStringW result;
  if (result.SetLength(n) && n) StringWWidenBytes(result.Chars(), string.Text(), n);
  return result;
}

// Converts in two passes: the first call has no output buffer and only measures, the second fills
// a string of exactly that size. The two bytes C3 A9, for instance, measure as one unit. Both
// calls must get the same source and length, or the measured size would not fit.
oStringW oStringW::FromUtf8(const oStringA& string) {
  const size_t n = Utf8ToUtf16(string.Text(), static_cast<size_t>(string.Length()), nullptr, 0);
  oStringW result;
  // The limit is tested while n is still a size_t; narrowing to 32 bits first could turn an
  // oversized count into a small one that passes.
  if (n == 0 || n > text_internal::kMaxStringLength || !result.SetLength(static_cast<uint32_t>(n))) return result;
  Utf8ToUtf16(string.Text(), static_cast<size_t>(string.Length()), result.Chars(), n);
  return result;
}

// The reverse of FromUtf8, with the same measure-then-fill passes. The measured size is in bytes,
// so a single U+20AC unit needs three. An empty string, or a result above the length limit, gives
// an empty oStringA.
oStringA oStringW::ToUtf8() const {
  const size_t n = Utf16ToUtf8(Text(), static_cast<size_t>(Length()), nullptr, 0);
  oStringA result;
  if (n == 0 || n > text_internal::kMaxStringLength || !result.SetLength(static_cast<uint32_t>(n))) return result;
  Utf16ToUtf8(Text(), static_cast<size_t>(Length()), result.Data(), n);
  return result;
}

// --- Assignment -------------------------------------------------------------

oStringW& oStringW::AssignFromStringA(const oStringA& string) {
  // The widened text is built completely in a temporary before this string's buffer is replaced,
  // and the move then avoids a second copy of the characters.
  oStringW widened = FromStringA(string);
  *this = static_cast<oStringW&&>(widened);
  return *this;
}

// --- Appending --------------------------------------------------------------

oStringW& oStringW::Append(const oStringW& other) {
  BufferW::AppendSpan(buffer_, other.Text(), static_cast<uint32_t>(other.Length()));
  return *this;
}

oStringW& oStringW::AppendCString(const char16_t* text) {
  BufferW::AppendSpan(buffer_, text, BufferW::Length(text));
  return *this;
}

oStringW& oStringW::AppendChars(const char16_t* text, uint32_t n) {
  BufferW::AppendSpan(buffer_, text, BufferW::LengthMax(text, n));
  return *this;
}

oStringW& oStringW::AppendRange(const oStringW& other, uint32_t start, uint32_t count) {
  const uint32_t length = static_cast<uint32_t>(other.Length());
  // Clips the range to the other string. With length 5, start 3 and count 10 append 2 characters,
  // while start 9 becomes 5 and appends none. Comparing count with length - start, rather than
  // adding start and count, keeps a huge count such as 0xFFFFFFFF from wrapping.
  if (start > length) start = length;
  if (count > length - start) count = length - start;
  BufferW::AppendSpan(buffer_, other.Text() + start, count);
  return *this;
}

// Shared tail of the number appenders: grows the string by the digit count and widens the digits
// into the new space. The digits are plain ASCII, so the sign extension in StringWWidenBytes
// leaves them unchanged.
void oStringW::AppendAsciiNumber(const char* digits) {
  const uint32_t n = text_internal::BufferA::Length(digits);
  // The old length has to be read before SetLength changes it, because it marks where the digits
  // go.
  const uint32_t length = static_cast<uint32_t>(Length());
  if (n == 0 || !SetLength(length + n)) return;
  StringWWidenBytes(Chars() + length, digits, n);
}

oStringW& oStringW::AppendUInt(uint32_t value) {
  char scratch[256];
  std::snprintf(scratch, sizeof(scratch), "%u", value);
  AppendAsciiNumber(scratch);
  return *this;
}

oStringW& oStringW::AppendUInt64(uint64_t value) {
  char scratch[256];
  std::snprintf(scratch, sizeof(scratch), "%" PRIu64, value);
  AppendAsciiNumber(scratch);
  return *this;
}

// Writes fixed notation with six decimals, so 1.5 appends "1.500000". Even the largest float has
// only 39 digits before the point, which leaves the scratch buffer ample room.
oStringW& oStringW::AppendFloat(float value) {
  double d = value;
  // The test holds for -0.0 as well, as the two zeros compare equal; without the assignment "%f"
  // would print "-0.000000".
  if (d == 0.0) d = 0.0;  // negative zero is written as positive zero
  char scratch[256];
  std::snprintf(scratch, sizeof(scratch), "%f", d);
  AppendAsciiNumber(scratch);
  return *this;
}

// --- Concatenation ----------------------------------------------------------

oStringW oStringW::operator+(const oStringW& other) const {
  return Adopt(
      BufferW::Concat(Text(), static_cast<uint32_t>(Length()), other.Text(), static_cast<uint32_t>(other.Length())));
}

oStringW oStringW::PlusCString(const char16_t* text) const {
  return Adopt(BufferW::Concat(Text(), static_cast<uint32_t>(Length()), text, BufferW::Length(text)));
}

// --- Insertion, erasure, replacement ----------------------------------------

void oStringW::InsertChars(uint32_t pos, const char16_t* text, uint32_t n) {
  BufferW::InsertSpan(buffer_, pos, text, BufferW::LengthMax(text, n));
}

void oStringW::Erase(uint32_t pos, uint32_t count) { BufferW::Erase(buffer_, pos, count); }

void oStringW::ReplaceRange(const char16_t* text, uint32_t pos, uint32_t count, uint32_t textStart,
                            uint32_t textCount) {
  BufferW::ReplaceRange(buffer_, text, pos, count, textStart, textCount);
}

void oStringW::ReplaceAll(const oStringW& find, const oStringW& replacement) {
  BufferW::ReplaceAllHeld(buffer_, find, replacement);
}

// --- Search -----------------------------------------------------------------

int32_t oStringW::Find(const oStringW& text, uint32_t from) const {
  return BufferW::Find(buffer_, text.Text(), static_cast<uint32_t>(text.Length()), from, false);
}

int32_t oStringW::Find(const char16_t* text, uint32_t from) const {
  // A null text is searched for as the empty string, so Find receives a readable pointer.
  return BufferW::Find(buffer_, text ? text : u"", BufferW::Length(text), from, false);
}

// Bounded by the counted length rather than by a terminator, so a zero character inside the string
// can be found but the terminator after it cannot. A start at or past the end gives -1.
int32_t oStringW::FindChar(char16_t ch, uint32_t from) const {
  const uint32_t length = static_cast<uint32_t>(Length());
  const char16_t* chars = Text();
  for (uint32_t i = from; i < length; ++i) {
    if (chars[i] == ch) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- Comparison -------------------------------------------------------------

int oStringW::CompareCString(const char16_t* text) const {
  const char16_t* a = Text();
  const char16_t* b = text ? text : u"";
  const uint32_t length = static_cast<uint32_t>(Length());
  const uint32_t textLength = BufferW::Length(text);
  // Taking the longer length brings the shorter text's terminator into the comparison, which is
  // what orders a prefix first: "ab" against "abc" reaches index 2 and returns 0 - 99 = -99. The
  // loop never runs past that terminator, since there the texts either differ or both end.
  const uint32_t n = length > textLength ? length : textLength;
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0) break;  // both texts end here
  }
  return 0;
}

// Compares at most n units and stops early at a difference or a shared terminator. "abc" and "abd"
// give 0 for n = 2 and -1 for n = 3. With n = 0 neither pointer is read; otherwise both must be
// non-null.
int WideCompareN(const char16_t* a, const char16_t* b, uint32_t n) {
  int difference = 0;
  for (uint32_t i = 0; i < n; ++i) {
    difference = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (difference != 0 || a[i] == 0) break;
  }
  return difference;
}

// Same walk as WideCompareN, but on folded units, so the returned difference is between the folded
// values and not the stored ones.
int oStringW::CompareNoCaseN(const char16_t* a, const char16_t* b, uint32_t n) {
  int difference = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const char16_t ca = BufferW::Fold(a[i]);
    const char16_t cb = BufferW::Fold(b[i]);
    difference = static_cast<int>(ca) - static_cast<int>(cb);
    if (difference != 0 || ca == 0) break;
  }
  return difference;
}

// Compares the part of this string that begins at pos with the beginning of other; ClipCompareAt
// derives the number of units from both lengths and count.
int oStringW::CompareNoCaseAt(uint32_t pos, uint32_t count, const oStringW& other) const {
  const uint32_t n =
      text_internal::ClipCompareAt(static_cast<uint32_t>(Length()), pos, count, static_cast<uint32_t>(other.Length()));
  return CompareNoCaseN(Text() + pos, other.Text(), n);
}

bool oStringW::StartsWithNoCase(const char16_t* text) const {
  const uint32_t n = BufferW::Length(text);
  // The length test comes first, so a prefix longer than this string fails without any comparison.
  // An empty prefix matches every string.
  return static_cast<uint32_t>(Length()) >= n && CompareNoCaseN(Text(), text ? text : u"", n) == 0;
}
