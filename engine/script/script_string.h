// ScriptString: an interned, immutable byte string of a script state, and the
// state's string table that interns them (one object per distinct byte
// sequence). Strings are created only through ScriptStringNew, which returns
// the existing object for equal bytes. Used by the thread running the state.
// Lengths beyond the size range raise the memory error of the state.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/script/script_object.h"

struct ScriptState;

struct ScriptString : ScriptObject {
  uint8_t reserved;  // token number - 256 of a reserved word, else 0
  uint32_t hash;
  size_t length;
  // The bytes follow the header, with a terminating zero.
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

// The table of interned strings: an array of chains.
struct ScriptStringTable {
  ScriptObject** slots = nullptr;
  uint32_t count = 0;
  int size = 0;
};

// The string hash: starts at the length and folds in every
// ((length >> 5) + 1)-th byte from the last one backwards.
uint32_t ScriptStringHash(const char* bytes, size_t length);

// Finds or creates the interned string for the bytes.
ScriptString* ScriptStringNew(ScriptState* L, const char* bytes, size_t length);
ScriptString* ScriptStringNew(ScriptState* L, const char* text);

// Re-links every chain of the string table into an array of the new size
// (a power of two). Does nothing while the collector sweeps strings.
void ScriptStringResize(ScriptState* L, int newSize);

// Formats as the interpreter's messages do (%d, %s, %f (a number), %c, %p,
// %%) and interns the result.
ScriptString* ScriptStringFormatV(ScriptState* L, const char* format, va_list args);
ScriptString* ScriptStringFormat(ScriptState* L, const char* format, ...);
