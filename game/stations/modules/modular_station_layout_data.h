// The prototype data of ModularStationLayoutComponent: a slot to the module
// item names (text slots), their count, the minimum module count and the
// (exclusive) maximum, four u32. The reader takes at most kMaxNames names;
// a list that does not lie in the arena reads as empty, a name that does
// not as absent. Any thread while the arena stays up.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

namespace ModularStationLayoutData {
inline constexpr uint32_t kModuleNames = 0;
inline constexpr uint32_t kModuleCount = 4;
inline constexpr uint32_t kMinimum = 8;
inline constexpr uint32_t kMaximum = 12;
inline constexpr uint32_t kBytes = 16;
inline constexpr uint32_t kMaxNames = 256;
}  // namespace ModularStationLayoutData

struct ModularStationLayoutSettings {
  std::vector<oStringA> names;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
};

ModularStationLayoutSettings ReadModularStationLayoutData(const void* data, uint32_t bytes);
