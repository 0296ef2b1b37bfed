/*
 * Formats log lines, cut at 511 characters, into one shared store that TakeModelsLogLines reads.
 */
#include "engine/models/models_log.h"

#include <cstdarg>
#include <cstdio>

#include "src/core/diagnostics/kept_log_lines.h"

namespace {

// Never deleted, so logging during static destruction still finds it.
KeptLogLines& Lines() {
  static KeptLogLines* lines = new KeptLogLines();
  return *lines;
}

}  // namespace

void ModelsLog(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Lines().Write(text);
}

std::vector<std::string> TakeModelsLogLines() { return Lines().Take(); }
