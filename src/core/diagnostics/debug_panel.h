// DebugPanel: where a debug view writes its lines. The drawing of a panel
// is the UI's; headless nothing draws. A panel belongs to the thread that
// draws the debug view; Printf takes no locks.
//
// The context word travels with each line; the streaming views pass the
// line's colour (0xAARRGGBB) as the context.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class DebugPanel {
 public:
  virtual ~DebugPanel() = default;
  // A two-value float editor: shows values and, when the user changed them,
  // writes the new values back and answers true.
  virtual bool EditFloat2(const char* label, float values[2]) = 0;
  virtual void BeginView(const char* title) { (void)title; }
  virtual void EndView() {}
  // Adds one line of text with the caller's context word.
  virtual void AddText(uint64_t context, const oStringA& text) = 0;

  // Formats at most 1023 characters (longer output is cut), adds the text
  // (an empty expansion adds the empty string) and answers the context.
  static uint64_t Printf(DebugPanel* panel, uint64_t context, const char* format, ...) O_PRINTF_FORMAT(3, 4);
};
