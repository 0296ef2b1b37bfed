// SiteRecord: one candidate station site of the final stage: the body and
// orbit zone it belongs to, its category and share weights, and what the
// placement and settlement steps write into it. The empty record has its
// qualifying index, its three 64-bit identifiers and its station type at
// -1 (no station); everything else is zero. Plain value; copied whole.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

class BodyData;

struct SiteRecord {
  BodyData* body = nullptr;
  WideFloat innerRadius;
  WideFloat outerRadius;
  // Categories 0 to 3: the first is the site's first weight, the last its
  // second weight.
  WideFloat categoryWeights[4];
  WideFloat shareWeight;
  int32_t qualifyingIndex = -1;
  uint64_t seedId = ~uint64_t{0};
  uint64_t stationId = ~uint64_t{0};
  uint64_t factionId = ~uint64_t{0};
  uint64_t population = 0;
  int16_t stationType = -1;
  // The economies decided for the site (the name inputs of its station).
  uint32_t economy = 0;
  uint32_t secondaryEconomy = 0;
  // The authored station entry placed here: its index, values and bytes
  // 24 to 27, the government code handed over.
  uint32_t stationIndex = 0;
  uint32_t stationValue = 0;
  uint64_t stationValue64 = 0;
  uint8_t stationBytes[4] = {0, 0, 0, 0};
  uint32_t government = 0;
};
