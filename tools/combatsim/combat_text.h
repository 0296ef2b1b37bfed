// The combat simulator's text helpers, shared by its modes: printf-style
// lines, the frame a simulated time falls in and numbers read whole from
// their arguments.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/combatsim/combat_world.h"

namespace combat_text {

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

// The frame a simulated time falls in, at the world's fixed step.
inline int64_t FrameAt(double seconds) { return std::llround(seconds / CombatWorld::kFrameSeconds); }

// A finite number that is the whole text.
inline bool ParseDouble(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(*out);
}

// A time of 0 to 3,600 s that is the whole text.
inline bool ParseSeconds(const std::string& text, double* out) {
  return ParseDouble(text, out) && *out >= 0.0 && *out <= 3600.0;
}

}  // namespace combat_text
