// Small text helpers the galaxy dump's reports share: printf-style appends,
// a decimal number's raw mantissa and exponent, quantiles of timings.
// Any thread; they touch only their arguments.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "galaxy/generator/wide_float.h"

namespace dump_text {

// Appends the formatted text (cut at 1023 bytes).
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Append(std::string* out, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n > 0) out->append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}

// " name=mantissa:exponent", the number's exact parts.
inline void Raw(std::string* out, const char* name, const WideFloat& v) {
  char text[64];
  std::snprintf(text, sizeof text, " %s=%d:%d", name, v.mantissa, v.exponent);
  *out += text;
}

// The value at per100 percent of the sorted values (the largest at 100), 0
// for none.
inline double Quantile(std::vector<double> values, size_t per100) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * per100 / 100)];
}

}  // namespace dump_text
