/*
 * Passes printf-style lines to one shared KeptLogLines, made on first use and never deleted, so it
 * still exists while static objects are destroyed.
 */
#include "engine/modelparts/modelparts_log.h"

#include <cstdarg>

#include "src/core/diagnostics/kept_log_lines.h"

namespace {

KeptLogLines& ModelPartsLines() {
  static KeptLogLines* lines = new KeptLogLines();
  return *lines;
}

}  // namespace

void ModelPartsLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ModelPartsLines().WriteFormatted(format, args);
  va_end(args);
}

std::vector<std::string> TakeModelPartsLogLines() { return ModelPartsLines().Take(); }
