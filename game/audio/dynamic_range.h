// The dynamic ranges of the game's sound, as the player picks them in the
// audio options and the audio settings store them by name: 0 "Default",
// 1 "Wide", 2 "NightTime"; 3 is no range.
#pragma once

#include <cstdint>

class NamedValueTable;

constexpr uint32_t kDynamicRangeModes = 3;
constexpr uint32_t kNoDynamicRangeMode = 3;

// The ranges' names and descriptions (default 3 for a name not in it).
const NamedValueTable& DynamicRangeTable();
// The name of a range, "UNKNOWN_VALUE" for a value without one.
const char* DynamicRangeModeName(uint32_t mode);
// The range a name matches (case-insensitively; a null name counts as
// empty), kNoDynamicRangeMode when it matches none.
uint32_t DynamicRangeModeOf(const char* name);
