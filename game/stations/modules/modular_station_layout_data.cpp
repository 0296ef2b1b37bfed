/*
 * Decodes the layout's prototype data by copying each word out, so the block needs no alignment;
 * the minimum and maximum are passed on as read.
 */
#include "game/stations/modules/modular_station_layout_data.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

ModularStationLayoutSettings ReadModularStationLayoutData(const void* data, uint32_t bytes) {
  using namespace ModularStationLayoutData;
  ModularStationLayoutSettings out;
  uint32_t words[4] = {0, 0, 0, 0};
  // A short block fills only the leading words: with 8 bytes the slot and the count are read, and
  // both limits stay 0.
  if (data != nullptr) std::memcpy(words, data, bytes < sizeof words ? bytes : sizeof words);
  out.minimum = words[kMinimum / 4];
  out.maximum = words[kMaximum / 4];
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t count = words[kModuleCount / 4] > kMaxNames ? kMaxNames : words[kModuleCount / 4];
  const uint32_t at = words[kModuleNames / 4];
  const void* slots = arena != nullptr && at != 0 ? arena->PointerAt(at) : nullptr;
  if (slots != nullptr && arena->Contains(slots, 4ull * count)) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t slot = 0;
      std::memcpy(&slot, static_cast<const uint8_t*>(slots) + 4 * i, 4);
      // Absent names are left out, so the list can be shorter than the count.
      if (const char* name = slot != 0 ? arena->TextAt(slot, 256) : nullptr) out.names.emplace_back(name);
    }
  }
  return out;
}
