/*
 * Fills a StationItemValues from one station item's record in a single pass. The fields are read
 * independently of each other, so one that is absent or unusable keeps its default while the rest
 * still load.
 */
#include "game/stations/modules/station_item_record.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/module_item_layout.h"

bool ReadStationItem(const ItemHandle& item, StationItemValues* out) {
  using namespace StationItemLayout;
  *out = StationItemValues();
  const ModuleItemRecord record(item);
  if (!record.IsPresent()) return false;
  uint32_t count = 0;
  if (record.ReadWord(kControlCount, &count) && count > 0) {
    if (count > kMaxControls) count = kMaxControls;
    for (uint32_t i = 0; i < count; ++i) {
      // With a count of 3, entry 2 is read at byte 8 of a 12-byte block. An entry without text is
      // skipped, so later names move up and list positions need not match record slots.
      if (const char* name = record.BlockText(kControlNames, 4 * i, 4 * count)) out->controlNames.emplace_back(name);
    }
  }
  uint32_t flag = 0, bits = 0;
  if (record.ReadWord(kRotationFlag, &flag) && flag != 0 && record.ReadWord(kRotationSpeed, &bits)) {
    float speed = 0.0f;
    std::memcpy(&speed, &bits, 4);
    // A set flag with a NaN speed ends as no rotation, while a finite speed of 0 still counts as
    // rotating.
    out->rotates = std::isfinite(speed);
    out->revolutionsPerMinute = out->rotates ? speed : 0.0f;
  }
  if (const char* faction = record.Text(kDefaultFaction)) out->defaultFaction = oStringA(faction);
  if (record.ReadWord(kListedCount, &count) && count > 0) {
    if (count > kMaxControls) count = kMaxControls;
    for (uint32_t i = 0; i < count; ++i) {
      if (const char* name = record.BlockText(kListedNames, 4 * i, 4 * count)) out->listedNames.emplace_back(name);
    }
  }
  if (const uint8_t* vector = record.Block(kVector, 16)) {
    float values[4];
    std::memcpy(values, vector, sizeof values);
    if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]) && std::isfinite(values[3])) {
      std::memcpy(out->vector, values, sizeof values);
      out->hasVector = true;
    }
  }
  return true;
}
