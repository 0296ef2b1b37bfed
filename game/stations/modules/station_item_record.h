// The record of a station item (its fitting record in the item data): the
// rig controls that show the station's turn (a slot to text slots and
// their count), the rotation flag and speed in revolutions per minute (the
// third and fourth words) and the default faction's name (a text slot);
// then the names `NextListedName` cycles (a slot to text slots and their
// count) and the vector `GetItemVector` answers (a slot to four floats);
// word 8 is the fitting record's class text (null).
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
inline constexpr uint32_t kListedNames = 20;
inline constexpr uint32_t kListedCount = 24;
inline constexpr uint32_t kVector = 28;  // -> 4 f32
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
  std::vector<oStringA> listedNames;
  bool hasVector = false;
  float vector[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// False when the item has no record.
bool ReadStationItem(const ItemHandle& item, StationItemValues* out);
