// The pure rules of a hold's starting cargo, and the cargo load set-up
// handler (type key 96150145): its record is {groups, group count}, each
// group {min, max, entries, entry count}, each entry {commodity name, item
// name (null: the commodity's), unowned byte}.
//
// Bad input: a group or entry list that does not lie in the resource arena
// is skipped, as is an entry whose names are not terminated there.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class GameObjectHandle;

constexpr uint32_t kCargoLoadSetupKey = 96150145u;

struct CargoLoadGroup {
  uint32_t min;
  uint32_t max;
  uint32_t entries;  // arena slot of the entries
  uint32_t entryCount;
};
struct CargoLoadEntry {
  uint32_t commodity;  // arena slot of a text
  uint32_t item;       // arena slot of a text, 0: the commodity's name
  uint8_t unowned;
  uint8_t reserved[3];
};
static_assert(sizeof(CargoLoadGroup) == 16 && sizeof(CargoLoadEntry) == 12);

// The event commodities of a minor faction state (any letter case) when
// the coin toss is below 0.5; otherwise none.
std::vector<const char*> EventCommodities(const oStringA& state, float coin);

struct InitialFillCounts {
  int32_t total = 0;    // ceil(fillFraction x capacity)
  int32_t exports = 0;  // trunc(total x share), as the others
  int32_t illegal = 0;
  int32_t unowned = 0;
};
InitialFillCounts InitialFillCountsOf(float fillFraction, uint32_t capacity, float exportShare, float illegalShare,
                                      float unownedShare);

bool CargoLoadSetup(const GameObjectHandle& object, const void* record, uint32_t bytes);
