// The record of a station item (its fitting record in the item data): the
// rig controls that show the station's turn (a slot to text slots and
// their count), the rotation flag and speed in revolutions per minute (the
// third and fourth words) and the default faction's name (a text slot);
// words 5 to 8 are empty (word 8 is the fitting record's class text).
// Reads go through ModuleItemRecord's checks; a speed that is not finite
// reads as no rotation, and more than kMaxControls controls keep the
// first kMaxControls. Game thread, or any thread while the item data stays
// loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

namespace StationItemLayout {
inline constexpr uint32_t kControlNames = 0;
inline constexpr uint32_t kControlCount = 4;
inline constexpr uint32_t kRotationFlag = 8;
inline constexpr uint32_t kRotationSpeed = 12;
inline constexpr uint32_t kDefaultFaction = 16;
// Word 8 of every fitting record is its class text (null for stations).
inline constexpr uint32_t kClassText = 32;
inline constexpr uint32_t kRecordBytes = 36;
inline constexpr uint32_t kMaxControls = 64;
}  // namespace StationItemLayout

struct StationItemValues {
  std::vector<oStringA> controlNames;
  bool rotates = false;
  float revolutionsPerMinute = 0.0f;
  oStringA defaultFaction;
};

// False when the item has no record.
bool ReadStationItem(const ItemHandle& item, StationItemValues* out);
