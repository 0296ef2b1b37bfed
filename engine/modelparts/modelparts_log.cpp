#include "engine/modelparts/modelparts_log.h"

#include <cstdarg>
#include <cstdio>

#include "src/core/diagnostics/kept_log_lines.h"

namespace {

KeptLogLines& ModelPartsLines() {
  static KeptLogLines* lines = new KeptLogLines();
  return *lines;
}

}  // namespace

void ModelPartsLog(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ModelPartsLines().Write(text);
}

std::vector<std::string> TakeModelPartsLogLines() { return ModelPartsLines().Take(); }
