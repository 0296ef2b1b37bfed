/*
 * Formats animation log lines into one shared store, made on first use and never freed, until
 * TakeAnimLogLines takes them out.
 */
#include "engine/animation/anim_log.h"

#include <cstdarg>

#include "src/core/diagnostics/kept_log_lines.h"

namespace {

KeptLogLines& Lines() {
  static KeptLogLines* lines = new KeptLogLines();
  return *lines;
}

}  // namespace

void AnimLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Lines().WriteFormatted(format, args);
  va_end(args);
}

std::vector<std::string> TakeAnimLogLines() { return Lines().Take(); }
