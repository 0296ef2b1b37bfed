// GraphicsViewRecord: the graphics manager's interface record of one view
// (0 "Primary", 1 "Secondary", 2 "Aux"), handed with the view to the frame
// view list as its view parameters. Its three consecutive switch bytes
// become bits of the frame view entry's switch byte: the first 4, the
// second 1, the third 2.
//
// Plain value; RunLoop thread.
#pragma once

#include <cstdint>

struct GraphicsViewRecord {
  uint8_t switches[3] = {0, 0, 0};
  // 1 while the second view's outputs are on (view 0's record only).
  uint8_t outputMode = 0;
};
