/*
 * Keeps the names of the dynamic ranges in one constant table and converts between number and name
 * through it.
 */
#include "game/audio/dynamic_range.h"

#include "src/core/containers/named_value_table.h"

namespace {

constexpr NamedValueTable::Entry kEntries[] = {
    {"Default", 0, "Default - the default shipping dynamic range"},
    {"Wide", 1, "Wide - optimised for home theatre"},
    {"NightTime", 2, "NightTime - ultra low dynamic range for sneaky night time sessions"},
};
constexpr NamedValueTable kTable(kEntries, kDynamicRangeModes, kNoDynamicRangeMode);

}  // namespace

const NamedValueTable& DynamicRangeTable() { return kTable; }

const char* DynamicRangeModeName(uint32_t mode) {
  // The test keeps numbers of 3 and above, kNoDynamicRangeMode included, away from the table.
  return mode < kDynamicRangeModes ? kTable.NameOf(static_cast<int32_t>(mode)) : "UNKNOWN_VALUE";
}

uint32_t DynamicRangeModeOf(const char* name) {
  return static_cast<uint32_t>(kTable.ValueOf(name != nullptr ? name : ""));
}
