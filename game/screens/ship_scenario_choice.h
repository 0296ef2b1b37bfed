// The ship and scenario choice of the stand-alone front end as its movie
// ("MultiplayerOptions") gets it with "SetData":
//   {"ships": [{"label", "description", "icon", "cost" (int)}],
//    "scenarios": [{"label", "description", "icon"}], "name" (the
//    commander's, empty when there is none), "credits" (Number: the 64-bit
//    balance as a 32-bit float), "shipsIndex", "scenariosIndex" (ints)}
// in that member order, the arrays in the lists' order. Each index is held
// inside its list first: below 0 gives 0, past the end the last entry (0
// for an empty list).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

class UIMovieProxy;

struct ShipChoiceEntry {
  oStringA label;
  oStringA description;
  oStringA icon;
  int32_t cost = 0;
};

struct ScenarioChoiceEntry {
  oStringA label;
  oStringA description;
  oStringA icon;
};

struct ShipScenarioChoice {
  std::vector<ShipChoiceEntry> ships;
  std::vector<ScenarioChoiceEntry> scenarios;
  oStringA name;
  int64_t credits = 0;
  int32_t shipIndex = 0;
  int32_t scenarioIndex = 0;
};

namespace ScreenPayloads {

// The index held inside a list of `count` entries.
int32_t ChoiceIndex(int32_t index, size_t count);
UIValueRef ShipScenarioChoicePayload(const ShipScenarioChoice& choice);
// "SetData" with the payload; false when there is no proxy or the call is
// refused.
bool SendShipScenarioChoice(UIMovieProxy* proxy, const ShipScenarioChoice& choice);

}  // namespace ScreenPayloads
