// oStringA: 8-bit counted strings.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "src/core/text/string.h"
#include "src/core/text/string_buffer.h"

using text_internal::BufferA;

namespace {

unsigned char StringAFoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Compares at most n characters with ASCII letters folded; stops at a NUL.
int StringACompareNoCaseBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = StringAFoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char cb = StringAFoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

// --- Lifetime and storage ---------------------------------------------------

oStringA::oStringA(const char* text) : buffer_(BufferA::FromSpan(text, BufferA::Length(text))) {}

oStringA::oStringA(const oStringA& other) : buffer_(other.buffer_) { BufferA::AddRef(buffer_); }

oStringA::~oStringA() { BufferA::Release(buffer_); }

oStringA& oStringA::operator=(const oStringA& other) {
  BufferA::Assign(buffer_, other.buffer_);
  return *this;
}

oStringA& oStringA::operator=(oStringA&& other) noexcept {
  BufferA::MoveAssign(buffer_, other.buffer_);
  return *this;
}

bool oStringA::SetLength(uint32_t n) { return BufferA::SetLength(buffer_, n); }

bool oStringA::Reserve(uint32_t n) { return BufferA::Reserve(buffer_, n); }

void oStringA::MakeUnique() { BufferA::MakeUnique(buffer_); }

uint32_t oStringA::CopyTo(char* destination, uint32_t count, uint32_t position) const {
  return BufferA::CopyTo(buffer_, destination, count, position);
}

// --- Construction -----------------------------------------------------------

oStringA oStringA::FromCharsMax(const char* text, uint32_t n) {
  return Adopt(BufferA::FromSpan(text, BufferA::LengthMax(text, n)));
}

oStringA oStringA::Substring(const oStringA& string, uint32_t start, uint32_t count) {
  return Adopt(BufferA::Substring(string.buffer_, start, count));
}

oStringA oStringA::FromWide(const char16_t* text) {
  const uint32_t n = text_internal::BufferW::Length(text);
  oStringA result;
  if (result.SetLength(n)) {
    for (uint32_t i = 0; i < n; ++i) result.Chars()[i] = static_cast<char>(text[i] & 0xFF);
  }
  return result;
}

oStringA oStringA::FromWideLowBytes(const oStringW& string) {
  const uint32_t n = static_cast<uint32_t>(string.Length());
  const char16_t* text = string.Text();
  oStringA result;
  if (result.SetLength(n)) {
    for (uint32_t i = 0; i < n; ++i) result.Chars()[i] = static_cast<char>(text[i] & 0xFF);
  }
  return result;
}

oStringA oStringA::FromFormat(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  oStringA result = FromFormatV(format, arguments);
  va_end(arguments);
  return result;
}

// Measures the output first, then formats straight into an exact-fit buffer.
oStringA oStringA::FromFormatV(const char* format, va_list arguments) {
  if (!format) return oStringA();
  va_list measure;
  va_copy(measure, arguments);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return oStringA();
  oStringBufferHeader* h = BufferA::Make(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
  if (!h) return oStringA();
  std::vsnprintf(BufferA::Chars(h), static_cast<size_t>(n) + 1, format, arguments);
  return Adopt(h);
}

// --- Assignment -------------------------------------------------------------

oStringA& oStringA::AssignCString(const char* text) {
  oStringBufferHeader* h = BufferA::FromSpan(text, BufferA::Length(text));
  BufferA::Release(buffer_);
  buffer_ = h;
  return *this;
}

oStringA& oStringA::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatV(format, arguments);
  va_end(arguments);
  return *this;
}

// The new text is built before the old buffer is released, so the arguments
// may refer to this string.
oStringA& oStringA::FormatV(const char* format, va_list arguments) {
  oStringA formatted = FromFormatV(format, arguments);
  *this = static_cast<oStringA&&>(formatted);
  return *this;
}

// --- Appending --------------------------------------------------------------

oStringA& oStringA::Append(const oStringA& other) {
  // Appending the string to itself takes its characters after the growth.
  if (other.buffer_ == buffer_ && buffer_) {
    const uint32_t n = static_cast<uint32_t>(buffer_->length);
    if (n > text_internal::kMaxStringLength - n || !SetLength(2 * n)) return *this;
    std::memcpy(Chars() + n, Chars(), n);
    return *this;
  }
  BufferA::AppendSpan(buffer_, other.Text(), static_cast<uint32_t>(other.Length()));
  return *this;
}

oStringA& oStringA::AppendChar(char ch) {
  BufferA::AppendSpan(buffer_, &ch, 1);
  return *this;
}

oStringA& oStringA::AppendCString(const char* text) {
  BufferA::AppendSpan(buffer_, text, BufferA::Length(text));
  return *this;
}

oStringA& oStringA::AppendChars(const char* text, uint32_t n) {
  BufferA::AppendSpan(buffer_, text, BufferA::LengthMax(text, n));
  return *this;
}

void oStringA::AppendNumber(const char* format, ...) {
  char scratch[256];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(scratch, sizeof(scratch), format, arguments);
  va_end(arguments);
  if (n <= 0) return;
  const uint32_t length = static_cast<uint32_t>(n) < sizeof(scratch) ? static_cast<uint32_t>(n) : sizeof(scratch) - 1;
  BufferA::AppendSpan(buffer_, scratch, length);
}

oStringA& oStringA::AppendInt(int32_t value) {
  AppendNumber("%i", value);
  return *this;
}

oStringA& oStringA::AppendUInt(uint32_t value) {
  AppendNumber("%u", value);
  return *this;
}

oStringA& oStringA::AppendInt64(int64_t value) {
  AppendNumber("%" PRIi64, value);
  return *this;
}

oStringA& oStringA::AppendUInt64(uint64_t value) {
  AppendNumber("%" PRIu64, value);
  return *this;
}

oStringA& oStringA::AppendFloat(float value) {
  double d = value;
  if (d == 0.0) d = 0.0;  // negative zero is written as positive zero
  AppendNumber("%f", d);
  return *this;
}

// --- Concatenation ----------------------------------------------------------

oStringA oStringA::operator+(const oStringA& other) const {
  return Adopt(
      BufferA::Concat(Text(), static_cast<uint32_t>(Length()), other.Text(), static_cast<uint32_t>(other.Length())));
}

oStringA oStringA::PlusCString(const char* text) const {
  return Adopt(BufferA::Concat(Text(), static_cast<uint32_t>(Length()), text, BufferA::Length(text)));
}

oStringA oStringA::PlusChar(char ch) const {
  return Adopt(BufferA::Concat(Text(), static_cast<uint32_t>(Length()), &ch, 1));
}

oStringA oStringA::ConcatCString(const char* text, const oStringA& string) {
  return Adopt(BufferA::Concat(text, BufferA::Length(text), string.Text(), static_cast<uint32_t>(string.Length())));
}

// --- Insertion, erasure, replacement ----------------------------------------

void oStringA::InsertChar(uint32_t pos, uint32_t count, char ch) {
  if (count == 0) return;
  const int64_t at = BufferA::OpenGap(buffer_, pos, count);
  if (at >= 0) std::memset(Chars() + at, static_cast<unsigned char>(ch), count);
}

void oStringA::InsertCString(uint32_t pos, const char* text) {
  BufferA::InsertSpan(buffer_, pos, text, BufferA::Length(text));
}

void oStringA::InsertChars(uint32_t pos, const char* text, uint32_t n) {
  BufferA::InsertSpan(buffer_, pos, text, BufferA::LengthMax(text, n));
}

void oStringA::Erase(uint32_t pos, uint32_t count) { BufferA::Erase(buffer_, pos, count); }

void oStringA::ReplaceRange(const char* text, uint32_t pos, uint32_t count, uint32_t textStart, uint32_t textCount) {
  BufferA::ReplaceRange(buffer_, text, pos, count, textStart, textCount);
}

int32_t oStringA::ReplaceChar(char ch, char with, uint32_t start, uint32_t end) {
  const uint32_t length = static_cast<uint32_t>(Length());
  if (end > length) end = length;
  if (start >= end) return 0;
  int32_t replaced = 0;
  for (uint32_t i = start; i < end; ++i) {
    if (Chars()[i] != ch) continue;
    if (replaced == 0 && !BufferA::MakeUnique(buffer_)) return 0;
    Chars()[i] = with;
    ++replaced;
  }
  return replaced;
}

void oStringA::ReplaceAll(const char* find, const char* replacement) {
  BufferA::ReplaceAll(buffer_, find, BufferA::Length(find), replacement, BufferA::Length(replacement));
}

void oStringA::ReplaceAll(const oStringA& find, const oStringA& replacement) {
  BufferA::ReplaceAllHeld(buffer_, find, replacement);
}

// --- Search -----------------------------------------------------------------

int32_t oStringA::Find(const oStringA& text, uint32_t from) const {
  return BufferA::Find(buffer_, text.Text(), static_cast<uint32_t>(text.Length()), from, false);
}

int32_t oStringA::FindCString(const char* text, uint32_t from) const {
  return BufferA::Find(buffer_, text ? text : "", BufferA::Length(text), from, false);
}

int32_t oStringA::FindNoCase(const oStringA& text, uint32_t from) const {
  return FindTextNoCase(Text(), static_cast<uint32_t>(Length()), text.Text(), static_cast<uint32_t>(text.Length()),
                        from);
}

int32_t oStringA::FindCStringNoCase(const char* text, uint32_t from) const {
  return FindTextNoCase(Text(), static_cast<uint32_t>(Length()), text ? text : "", BufferA::Length(text), from);
}

int32_t oStringA::FindLastCString(const char* text, uint32_t before) const {
  const uint32_t length = static_cast<uint32_t>(Length());
  const uint32_t n = BufferA::Length(text);
  if (n > length) return -1;
  uint32_t i = length - n;
  if (before < i) i = before;
  if (n == 0) return static_cast<int32_t>(i);
  const char* chars = Text();
  for (;;) {
    if (std::memcmp(chars + i, text, n) == 0) return static_cast<int32_t>(i);
    if (i == 0) return -1;
    --i;
  }
}

// --- Comparison -------------------------------------------------------------

bool oStringA::Less(const oStringA& a, const oStringA& b) {
  if (a.buffer_ == b.buffer_) return false;
  return std::strncmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1) < 0;
}

bool oStringA::Equals(const oStringA& a, const oStringA& b) {
  if (a.buffer_ == b.buffer_) return true;
  return std::strncmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1) == 0;
}

int oStringA::CompareNoCase(const oStringA& a, const oStringA& b) {
  if (a.buffer_ == b.buffer_) return 0;
  return StringACompareNoCaseBytes(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1);
}

bool oStringA::EqualsNoCase(const oStringA& a, const oStringA& b) { return CompareNoCase(a, b) == 0; }

int oStringA::CompareNoCaseCString(const char* text) const {
  return StringACompareNoCaseBytes(Text(), text ? text : "", SIZE_MAX);
}

int oStringA::CompareCString(const char* text) const {
  const size_t textLength = BufferA::Length(text);
  const size_t length = static_cast<size_t>(Length());
  return std::strncmp(Text(), text ? text : "", length > textLength ? length : textLength);
}

bool oStringA::EqualsCString(const char* text) const { return CompareCString(text) == 0; }

int oStringA::CompareNoCaseAt(uint32_t pos, uint32_t count, const oStringA& other) const {
  const uint32_t n =
      text_internal::ClipCompareAt(static_cast<uint32_t>(Length()), pos, count, static_cast<uint32_t>(other.Length()));
  return StringACompareNoCaseBytes(Text() + pos, other.Text(), n);
}

bool oStringA::StartsWith(const char* text) const {
  const uint32_t n = BufferA::Length(text);
  return static_cast<uint32_t>(Length()) >= n && std::memcmp(Text(), text ? text : "", n) == 0;
}

bool oStringA::StartsWithNoCase(const oStringA& other) const {
  const uint32_t n = static_cast<uint32_t>(other.Length());
  return static_cast<uint32_t>(Length()) >= n && StringACompareNoCaseBytes(Text(), other.Text(), n) == 0;
}

bool oStringA::EndsWithNoCase(const oStringA& other) const {
  const uint32_t n = static_cast<uint32_t>(other.Length());
  const uint32_t length = static_cast<uint32_t>(Length());
  return length >= n && StringACompareNoCaseBytes(Text() + (length - n), other.Text(), n) == 0;
}

// --- Case mapping -----------------------------------------------------------

namespace {

oStringA StringAMapCase(const oStringA& source, char from, char to) {
  const uint32_t n = static_cast<uint32_t>(source.Length());
  const char* text = source.Text();
  uint32_t first = 0;
  while (first < n && !(text[first] >= from && text[first] <= to)) ++first;
  if (first == n) return source;  // nothing changes: share the buffer
  oStringA result;
  if (!result.SetLength(n)) return source;
  char* out = result.Data();
  std::memcpy(out, text, first);
  const int shift = (from == 'A') ? 32 : -32;
  for (uint32_t i = first; i < n; ++i) {
    const char c = text[i];
    out[i] = (c >= from && c <= to) ? static_cast<char>(c + shift) : c;
  }
  return result;
}

}  // namespace

oStringA oStringA::ToLower() const { return StringAMapCase(*this, 'A', 'Z'); }

oStringA oStringA::ToUpper() const { return StringAMapCase(*this, 'a', 'z'); }

// --- Hashing ----------------------------------------------------------------

uint32_t oStringA::Hash(const oStringA& string) { return HashString(string.Text()); }

oStringA oStringA::JoinWithColon(const oStringA& first, const oStringA& second) {
  oStringA joined = first;
  joined.AppendChar(':');
  joined.Append(second);
  return joined;
}
