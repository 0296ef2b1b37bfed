// The lighting of a location root at a glance: its star lights, point and
// spot lights (the location lighting's lists), the shadow slots in use
// (directional + spot, its shadow light assigner), the lens flare records
// (its lens flares) and the live fog volumes (its fog volumes). The
// location lighting writes the line once a second at log level 2:
//   "lighting: stars 1, point 2, spot 1, shadow slots 1+1, flares 3, fog 1"
// A part the root does not have counts 0.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class GameObject;

struct LightingCounts {
  uint32_t stars = 0;
  uint32_t point = 0;
  uint32_t spot = 0;
  uint32_t directionalSlots = 0;
  uint32_t spotSlots = 0;
  uint32_t flares = 0;
  uint32_t fog = 0;
};

LightingCounts CountLocationLighting(const GameObject& root);
oStringA LightingSummaryLine(const LightingCounts& counts);
