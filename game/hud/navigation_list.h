// The navigation list of the external movie's navigation tab: the
// locations of the current system nearest first, each followed by its
// sub-locations, then the star systems within the drive's maximum range,
// nearest first and at most fifty. Each row says why it cannot be picked:
// a missing permit first, then too little fuel, then too much mass (the
// system lies beyond the current range). Rows stop at depth 10; a deeper
// one is left out with its sub-locations. Equal distances go by
// destination id. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_data_builders.h"

// What the list reads of one destination of the map, in map order.
struct NavigationDestinationView {
  uint32_t id = 0;
  int32_t kind = 0;  // 0 none, 2 a star system, else a location in a system
  uint64_t bodyAddress = 0;
  uint64_t systemAddress = 0;
  int32_t locationType = 0;
  int32_t parent = -1;  // index into the map; -1 for none
  float distance = 0.0f;
  bool known = false;  // the commander knows it; its label and shown type then
  oStringA label;
  int32_t shownType = 0;
  bool selected = false;  // its place is the selected navigation target's
  bool permitted = true;  // the commander holds what its system needs
  float fuelCost = 0.0f;  // of a jump to its system
};

struct NavigationRecord {
  uint32_t destination = 0;  // index into the map
  float distance = 0.0f;
  std::vector<uint32_t> children;  // record indices
  bool currentLocation = false;
  bool current = false;
  bool child = false;
  bool onRoute = false;
};

struct NavigationListTexts {
  oStringA requirePermit{"$EXT_PANEL_location_require_permit;"};
  oStringA insufficientFuel{"$EXT_PANEL_location_insufficient_fuel;"};
  oStringA tooMuchMass{"$EXT_PANEL_location_too_much_mass;"};
};

class NavigationList {
 public:
  static constexpr uint32_t kMaxSystems = 50;
  static constexpr uint32_t kMaxDepth = 10;

  // The records of the map; *matched is the last record of the selected
  // target, -1 for none.
  static std::vector<NavigationRecord> Build(const std::vector<NavigationDestinationView>& map, float maxRange,
                                             uint64_t shipBody, uint64_t nextSystem, int32_t* matched);
  // The rows, depth first.
  static std::vector<UIData::LocationEntry> Rows(const std::vector<NavigationDestinationView>& map,
                                                 const std::vector<NavigationRecord>& records, float fuel,
                                                 float jumpRange, const NavigationListTexts& texts);
};
