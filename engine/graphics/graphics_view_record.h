// GraphicsViewRecord: the graphics manager's interface record of one view
// (0 "Primary", 1 "Secondary", 2 "Aux"), handed with the view to the frame
// view list as its view parameters. Its three consecutive switch bytes
// become bits of the frame view entry's switch byte: the first 4, the
// second 1, the third 2.
//
// Plain value; RunLoop thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

// The view state every view record points to: four 32-bit words, all 0 at
// the start. The first is the view's flag word (zero: the radar display is
// placed in its own frame of the location, else it follows the cockpit
// frame); the fourth is non-zero while the point of view is inside (the
// frame then sets the named value "pov" to "in", else "out").
struct ViewStateRecord {
  uint32_t words[4] = {0, 0, 0, 0};
  uint32_t Flags() const { return words[0]; }
  bool IsInside() const { return words[3] != 0; }
};

// The view and projection rows of a view's frame camera, kept where the
// views' readers find them (`IGraphicsManager::GetViewMatrix` and
// `GetProjectionMatrix`); view 0's is the frame's shared camera record that
// the main views are registered with.
struct SharedCameraRecord {
  oMatrix44 view = oMatrix44::Identity();
  oMatrix44 projection = oMatrix44::Identity();
};

struct GraphicsViewRecord {
  uint8_t switches[3] = {0, 0, 0};
  // 1 while the second view's outputs are on (view 0's record only).
  uint8_t outputMode = 0;
  // What an environment-map capture asks of the Aux view (view 2's record
  // only): bits 4, 5 and 6 of its flag byte and its value (bits 0 and 1 are
  // the first two switches, the third switch is cleared).
  uint8_t captureFlags[3] = {0, 0, 0};
  uint32_t captureValue = 0;
  // The graphics manager's shared view state.
  ViewStateRecord* viewState = nullptr;
};
