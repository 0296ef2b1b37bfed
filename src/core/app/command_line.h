// The process's command line: split once at start-up into a fixed store of
// at most 128 arguments in 2048 characters, and the interactive-debugging
// flag that "-noninteractive" clears.
#pragma once

#include <cstdint>

#include "src/core/diagnostics/interactive_debugging.h"

class CommandLine {
 public:
  static constexpr uint32_t kMaxArguments = 128;
  static constexpr uint32_t kBufferBytes = 2048;

  // Splits text at blanks (" " only: tabs and quotes are ordinary
  // characters) into the store, replacing what an earlier call stored. A
  // token that begins with "-noninteractive" (any case) clears
  // InteractiveDebuggingFlag and is not stored. Any other token is copied
  // into the buffer, NUL-terminated, when it still fits (else dropped); its
  // pointer is kept while fewer than 128 are kept. Null is an empty line.
  static void Parse(const char* text);

  static uint32_t Count();
  // The i-th argument; null when i is not below Count().
  static const char* Get(uint32_t i);
  // The argument pointers (Count() of them).
  static const char* const* Arguments();
  // Index of the first argument at or after start equal to text, ignoring
  // ASCII case; Count() when there is none.
  static uint32_t Find(const char* text, uint32_t start);

  // Bytes of the buffer in use: every stored token and its NUL, including
  // tokens kept beyond the 128th pointer.
  static uint32_t BufferBytesUsed();
};
