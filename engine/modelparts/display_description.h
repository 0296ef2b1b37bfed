// DisplayDescription: a display description of a model part of a kinematic
// rig, as the rig's model set-up hands it to the second-format model
// renderer when it asks for a view mask filter: a first word (0: no first
// region), a second flag (0: no second region) and the two regions of
// four values each. Plain data from the part's item data.
#pragma once

#include <cstdint>

struct DisplayDescription {
  uint32_t firstWord = 0;
  uint32_t secondFlag = 0;
  int32_t firstRegion[4] = {0, 0, 0, 0};
  int32_t secondRegion[4] = {0, 0, 0, 0};
};
