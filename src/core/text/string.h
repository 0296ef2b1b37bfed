// Counted strings: oStringA (8-bit text) and oStringW (16-bit text).
//
// A string is one pointer to a shared, reference-counted buffer
// {reference count, length, capacity, characters..., NUL}; the null pointer is
// the empty string. Copying shares the buffer; the first write to a shared
// buffer gives the writer a private copy (copy on write). Buffers come from
// EngineAlloc and are sized exactly: 12-byte header + capacity characters +
// one NUL character.
//
// Positions are character indices; searches answer -1 when nothing is found.
// Start positions beyond the length are clipped to it, counts to what remains.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define O_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define O_PRINTF_FORMAT(fmt, args)
#endif

class oStringW;

// Header of a string buffer; the characters follow it directly.
struct oStringBufferHeader {
  int32_t refCount;  // strings sharing the buffer (interlocked)
  int32_t length;    // characters in use
  int32_t capacity;  // characters the buffer holds without growing
};
static_assert(sizeof(oStringBufferHeader) == 12, "string buffer header is three 32-bit words");

// "Up to the end" for the counts of ReplaceRange.
constexpr uint32_t kStringToEnd = 0xFFFFFFFFu;

class oStringA {
 public:
  // --- Lifetime and storage ------------------------------------------------
  oStringA() = default;
  oStringA(const char* text);  // NOLINT: implicit from C text; null or "" gives the null string
  oStringA(const oStringA& other);
  oStringA(oStringA&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  ~oStringA();

  oStringA& operator=(const oStringA& other);
  oStringA& operator=(oStringA&& other) noexcept;
  oStringA& operator=(const char* text) { return AssignCString(text); }

  // Sets the length to n (see the growth rule in string_buffer.h); the
  // characters between the old and the new length are for the caller to
  // fill. False (string unchanged) when the buffer could not be had.
  bool SetLength(uint32_t n);
  // Makes the capacity at least n without changing the text.
  bool Reserve(uint32_t n);
  // Gives the string a private copy of its buffer when it is shared.
  void MakeUnique();
  // Copies min(count, length - p) characters from p = min(position, length);
  // adds no NUL; returns the number copied.
  uint32_t CopyTo(char* destination, uint32_t count, uint32_t position) const;

  // Reading. A null string reads as "" with length 0.
  const char* Text() const { return buffer_ ? Chars() : ""; }
  int32_t Length() const { return buffer_ ? buffer_->length : 0; }
  int32_t Capacity() const { return buffer_ ? buffer_->capacity : 0; }
  bool IsEmpty() const { return Length() == 0; }
  char operator[](uint32_t index) const { return Text()[index]; }
  // Writable characters of a private buffer (after SetLength or MakeUnique);
  // null for the null string.
  char* Data() { return buffer_ ? Chars() : nullptr; }
  // True when both strings hold the same buffer (both null included).
  bool SharesBufferWith(const oStringA& other) const { return buffer_ == other.buffer_; }

  // --- Construction --------------------------------------------------------
  static oStringA FromCharsMax(const char* text, uint32_t n);
  static oStringA Substring(const oStringA& string, uint32_t start, uint32_t count);
  static oStringA FromWide(const char16_t* text);
  static oStringA FromWideLowBytes(const oStringW& string);
  static oStringA FromFormat(const char* format, ...) O_PRINTF_FORMAT(1, 2);
  // first + ":" + second.
  static oStringA JoinWithColon(const oStringA& first, const oStringA& second);
  static oStringA FromFormatV(const char* format, va_list arguments);

  // --- Assignment ----------------------------------------------------------
  oStringA& AssignCString(const char* text);
  oStringA& Format(const char* format, ...) O_PRINTF_FORMAT(2, 3);
  oStringA& FormatV(const char* format, va_list arguments);

  // --- Appending -----------------------------------------------------------
  oStringA& operator+=(const oStringA& other) { return Append(other); }
  oStringA& Append(const oStringA& other);
  oStringA& AppendChar(char ch);
  oStringA& AppendCString(const char* text);
  oStringA& AppendChars(const char* text, uint32_t n);
  oStringA& AppendInt(int32_t value);
  oStringA& AppendUInt(uint32_t value);
  oStringA& AppendInt64(int64_t value);
  oStringA& AppendUInt64(uint64_t value);
  oStringA& AppendFloat(float value);

  // --- Concatenation into a new string (exact capacity) --------------------
  oStringA operator+(const oStringA& other) const;
  oStringA PlusCString(const char* text) const;
  oStringA PlusChar(char ch) const;
  static oStringA ConcatCString(const char* text, const oStringA& string);

  // --- Insertion, erasure, replacement -------------------------------------
  void InsertChar(uint32_t pos, uint32_t count, char ch);
  void InsertCString(uint32_t pos, const char* text);
  void InsertChars(uint32_t pos, const char* text, uint32_t n);
  void Erase(uint32_t pos, uint32_t count);
  // Replaces [pos, pos + count) by [textStart, textStart + textCount) of text;
  // kStringToEnd for either count means up to the end. Nothing happens when
  // pos is not below the length, when a nonzero textStart is not below the
  // text's length, or when either range runs past its end.
  void ReplaceRange(const char* text, uint32_t pos, uint32_t count, uint32_t textStart, uint32_t textCount);
  // Replaces every ch in [start, end) (clipped) by with; answers how many.
  int32_t ReplaceChar(char ch, char with, uint32_t start, uint32_t end);
  void ReplaceAll(const char* find, const char* replacement);
  void ReplaceAll(const oStringA& find, const oStringA& replacement);

  // --- Search --------------------------------------------------------------
  int32_t Find(const oStringA& text, uint32_t from = 0) const;
  int32_t FindCString(const char* text, uint32_t from = 0) const;
  int32_t FindNoCase(const oStringA& text, uint32_t from = 0) const;
  int32_t FindCStringNoCase(const char* text, uint32_t from = 0) const;
  // Last occurrence starting at or before `before`.
  int32_t FindLastCString(const char* text, uint32_t before) const;

  // --- Comparison ----------------------------------------------------------
  static bool Less(const oStringA& a, const oStringA& b);
  static bool Equals(const oStringA& a, const oStringA& b);
  static bool NotEqual(const oStringA& a, const oStringA& b) { return !Equals(a, b); }
  static int CompareNoCase(const oStringA& a, const oStringA& b);
  static bool EqualsNoCase(const oStringA& a, const oStringA& b);
  int CompareNoCaseCString(const char* text) const;
  bool EqualsCString(const char* text) const;
  bool NotEqualsCString(const char* text) const { return !EqualsCString(text); }
  int CompareCString(const char* text) const;
  int CompareNoCaseAt(uint32_t pos, uint32_t count, const oStringA& other) const;
  bool StartsWith(const char* text) const;
  bool StartsWithNoCase(const oStringA& other) const;
  bool EndsWithNoCase(const oStringA& other) const;

  bool operator<(const oStringA& other) const { return Less(*this, other); }
  bool operator==(const oStringA& other) const { return Equals(*this, other); }
  bool operator!=(const oStringA& other) const { return !Equals(*this, other); }

  // --- Case mapping (ASCII letters only) -----------------------------------
  // When no character changes the result shares this string's buffer.
  oStringA ToLower() const;
  oStringA ToUpper() const;

  // --- Hashing (DJB2 over the raw text) ------------------------------------
  static uint32_t Hash(const oStringA& string);

 private:
  friend class oStringW;
  char* Chars() const { return reinterpret_cast<char*>(buffer_ + 1); }
  // Takes over a buffer reference without adding one.
  static oStringA Adopt(oStringBufferHeader* buffer) {
    oStringA s;
    s.buffer_ = buffer;
    return s;
  }
  void AppendNumber(const char* format, ...) O_PRINTF_FORMAT(2, 3);

  oStringBufferHeader* buffer_ = nullptr;
};

class oStringW {
 public:
  // --- Lifetime and storage ------------------------------------------------
  oStringW() = default;
  oStringW(const char16_t* text);  // NOLINT: implicit from 16-bit C text
  oStringW(const oStringW& other);
  oStringW(oStringW&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  ~oStringW();

  oStringW& operator=(const oStringW& other);
  oStringW& operator=(oStringW&& other) noexcept;

  bool SetLength(uint32_t n);
  bool Reserve(uint32_t n);
  // Gives the string a private copy of its buffer when it is shared.
  void Detach();
  uint32_t CopyTo(char16_t* destination, uint32_t count, uint32_t position) const;

  const char16_t* Text() const { return buffer_ ? Chars() : u""; }
  int32_t Length() const { return buffer_ ? buffer_->length : 0; }
  int32_t Capacity() const { return buffer_ ? buffer_->capacity : 0; }
  bool IsEmpty() const { return Length() == 0; }
  char16_t operator[](uint32_t index) const { return Text()[index]; }
  char16_t* Data() { return buffer_ ? Chars() : nullptr; }
  bool SharesBufferWith(const oStringW& other) const { return buffer_ == other.buffer_; }

  // --- Construction --------------------------------------------------------
  static oStringW FromCharsMax(const char16_t* text, uint32_t n);
  static oStringW Substring(const oStringW& string, uint32_t start, uint32_t count);
  // Every byte widened with sign extension (0x80-0xFF become 0xFF80-0xFFFF).
  static oStringW FromNarrow(const char* text);
  static oStringW FromStringA(const oStringA& string);
  // UTF-8 decoded; invalid sequences become U+FFFD. Null when nothing results.
  static oStringW FromUtf8(const oStringA& string);
  // UTF-8 encoded; unpaired surrogates become U+FFFD.
  oStringA ToUtf8() const;

  // --- Assignment ----------------------------------------------------------
  oStringW& AssignFromStringA(const oStringA& string);

  // --- Appending -----------------------------------------------------------
  oStringW& Append(const oStringW& other);
  oStringW& AppendCString(const char16_t* text);
  oStringW& AppendChars(const char16_t* text, uint32_t n);
  oStringW& AppendRange(const oStringW& other, uint32_t start, uint32_t count);
  oStringW& AppendUInt(uint32_t value);
  oStringW& AppendUInt64(uint64_t value);
  oStringW& AppendFloat(float value);

  // --- Concatenation -------------------------------------------------------
  oStringW operator+(const oStringW& other) const;
  oStringW PlusCString(const char16_t* text) const;

  // --- Insertion, erasure, replacement -------------------------------------
  void InsertChars(uint32_t pos, const char16_t* text, uint32_t n);
  void Erase(uint32_t pos, uint32_t count);
  void ReplaceRange(const char16_t* text, uint32_t pos, uint32_t count, uint32_t textStart, uint32_t textCount);
  void ReplaceAll(const oStringW& find, const oStringW& replacement);

  // --- Search --------------------------------------------------------------
  int32_t Find(const oStringW& text, uint32_t from = 0) const;
  int32_t Find(const char16_t* text, uint32_t from = 0) const;
  int32_t FindChar(char16_t ch, uint32_t from = 0) const;

  // --- Comparison ----------------------------------------------------------
  int CompareCString(const char16_t* text) const;
  int CompareNoCaseAt(uint32_t pos, uint32_t count, const oStringW& other) const;
  bool StartsWithNoCase(const char16_t* text) const;
  // Compares up to n characters, folding 'A'-'Z' to lower case; stops at a
  // NUL in a; answers the difference of the last compared pair.
  static int CompareNoCaseN(const char16_t* a, const char16_t* b, uint32_t n);

 private:
  friend class oStringA;
  char16_t* Chars() const { return reinterpret_cast<char16_t*>(buffer_ + 1); }
  static oStringW Adopt(oStringBufferHeader* buffer) {
    oStringW s;
    s.buffer_ = buffer;
    return s;
  }
  void AppendAsciiNumber(const char* digits);

  oStringBufferHeader* buffer_ = nullptr;
};

// Length of a NUL-terminated 16-bit text (0 for null).
uint32_t WideLength(const char16_t* text);

// Compares up to n 16-bit characters; stops at a NUL in a; answers the
// difference of the last compared pair as unsigned 16-bit values.
int WideCompareN(const char16_t* a, const char16_t* b, uint32_t n);

// DJB2 (h = 5381; h = h x 33 + c, characters as signed bytes, 32-bit wrap).
uint32_t HashString(const char* text);
// The same with 'A'-'Z' taken as their lower-case values.
uint32_t HashStringNoCase(const char* text);

// First occurrence of needle (needleLength characters) in text
// (textLength characters) at or after from, ASCII letters compared without
// case; -1 when none. An empty needle is found at from.
int32_t FindTextNoCase(const char* text, uint32_t textLength, const char* needle, uint32_t needleLength, uint32_t from);

// First index in [pos, length) of text whose character is in the
// NUL-terminated set; -1 when none (an empty set finds nothing).
int32_t FindFirstOf(const char* text, uint32_t pos, uint32_t length, const char* set);
int32_t FindFirstOfW(const char16_t* text, uint32_t pos, uint32_t length, const char16_t* set);
// Last index at or before last of the NUL-terminated text whose character is
// in the set; last = -1 gives -1.
int32_t FindLastOf(const char* text, int32_t last, const char* set);

// Unicode normalisation of a NUL-terminated 16-bit text into destination
// (capacity in characters, room for the NUL included). Forms: 0 NFC, 1 NFD,
// 2 NFKC, 3 NFKD. Answers the normalised length without the NUL, or -1 when
// the form is unknown or normalisation failed (destination untouched).
int32_t NormalizeText(const char16_t* source, char16_t* destination, int32_t destinationCapacity, int32_t form);

// Decimal number parsers: skip leading blanks and tabs, take decimal digits
// only, stop at the first non-digit or before the digit that would overflow;
// `stop` (optional) receives the position where they stopped. Text without
// digits gives 0.
uint32_t ParseDecimalU32(const char* text, const char** stop = nullptr);
uint32_t ParseDecimalU32W(const char16_t* text, const char16_t** stop = nullptr);
int32_t ParseInt32(const char* text, const char** stop = nullptr);
int64_t ParseInt64(const char* text, const char** stop = nullptr);
uint64_t ParseUInt64(const char* text, const char** stop = nullptr);
double ParseDouble(const char* text, const char** stop = nullptr);
double ParseDoubleW(const char16_t* text, const char16_t** stop = nullptr);

// A list node that carries a string: {next, word, string}.
struct oStringNode {
  oStringNode* next;
  uintptr_t word;
  oStringA string;
};
// Frees the nodes from first up to (not including) end, releasing each
// node's string. Nodes come from EngineHeapAlloc.
void FreeStringNodeChain(oStringNode* first, oStringNode* end);
