#include "src/core/diagnostics/debug_panel.h"

#include <cstdarg>
#include <cstdio>

uint64_t DebugPanel::Printf(DebugPanel* panel, uint64_t context, const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  uint32_t length = 0;
  if (written > 0)
    length = written >= static_cast<int>(sizeof(buffer)) ? sizeof(buffer) - 1 : static_cast<uint32_t>(written);
  const oStringA text = length == 0 ? oStringA() : oStringA::FromCharsMax(buffer, length);
  if (panel != nullptr) panel->AddText(context, text);
  return context;
}
