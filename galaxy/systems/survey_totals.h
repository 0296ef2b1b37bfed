// SurveyTotals: what the generator's survey of a finished body tree leaves
// for the star system: one score entry per body with a positive value, the
// named entries (filled by later stages), four sums over every surveyed
// node and the number of nodes. Plain value, copied whole; the generator
// writes it once before the system is published, readers take it after.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generator/wide_float.h"
#include "src/core/text/string.h"

struct ScoreEntry {
  WideFloat value;
  WideFloat settlementGrade;
  WideFloat capacity;
};

namespace systems {

struct NamedEntry {
  uint32_t word0 = 0;
  uint64_t value = 0;
  uint32_t word1 = 0;
  oStringA first;
  oStringA second;
  uint8_t flag = 0;
};

}  // namespace systems

struct SurveyTotals {
  std::vector<ScoreEntry> scoreEntries;
  std::vector<systems::NamedEntry> namedEntries;
  WideFloat sums[4];
  uint32_t nodeCount = 0;

  // Empty lists without storage, zero sums, count 0.
  void Clear() {
    std::vector<ScoreEntry>().swap(scoreEntries);
    std::vector<systems::NamedEntry>().swap(namedEntries);
    for (WideFloat& s : sums) s = WideFloat{};
    nodeCount = 0;
  }
};
