// ScriptNumber: conversions between the interpreter's 32-bit float numbers
// and text. Number to text widens to double and prints with "%.14g"; text to
// number reads a decimal number in double precision (rounded to float), or a
// hexadecimal integer when an "x" follows the decimal prefix (unsigned 32-bit,
// saturating). Pure functions, callable from any thread; bad text fails
// (returns false), it never raises.
#pragma once

#include <cstddef>

// Longest text ScriptNumberToText writes, terminator included.
constexpr size_t kScriptNumberTextSize = 32;

// Writes the text of n into `out` (at least kScriptNumberTextSize bytes);
// returns its length.
size_t ScriptNumberToText(float n, char* out);

// Reads a whole zero-terminated text as a number; surrounding white space is
// allowed, anything else fails.
bool ScriptTextToNumber(const char* text, float* result);

// Nearest integer (ties to even) of a float, clamped to the int range.
int ScriptNumberToInt(float n);
