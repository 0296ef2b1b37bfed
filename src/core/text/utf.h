// UTF-8 <-> UTF-16 codec behind the counted strings' conversions.
//
// Both directions are strict: each maximal ill-formed subsequence of the
// input (overlong forms, encoded surrogates, values above U+10FFFF, truncated
// sequences, unpaired surrogates) becomes one U+FFFD. Neither direction reads
// past the given input length.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Decodes length bytes of UTF-8. Answers the number of 16-bit units the text
// needs; writes them when destination is not null and capacity is at least
// that number (otherwise nothing is written). No NUL is added.
size_t Utf8ToUtf16(const char* source, size_t length, char16_t* destination, size_t capacity);

// Encodes length 16-bit units as UTF-8. Answers the number of bytes the text
// needs; writes them when destination is not null and capacity is at least
// that number (otherwise nothing is written). No NUL is added.
size_t Utf16ToUtf8(const char16_t* source, size_t length, char* destination, size_t capacity);
