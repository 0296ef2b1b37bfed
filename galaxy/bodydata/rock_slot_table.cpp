/*
 * Groups the placed spheres into runs of equal size and hands each slot out at most once per
 * BuildRuns.
 */
#include "galaxy/bodydata/rock_slot_table.h"

RockSlotTable::RockSlotTable(const std::vector<oVector4>& spheres)
    : slots_(spheres), count_(static_cast<uint32_t>(spheres.size())) {
  BuildRuns();
}

void RockSlotTable::BuildRuns() {
  runStarts_.clear();
  runLengths_.clear();
  runSizes_.clear();
  for (uint32_t i = 0; i < count_; ++i) {
    const float size = slots_[i].w();
    // Only neighbours are compared: sizes 5, 5, 3, 5 give three runs, starting at 0, 2 and 3.
    if (i == 0 || size != slots_[i - 1].w()) {
      runStarts_.push_back(i);
      runLengths_.push_back(0);
      runSizes_.push_back(oVector4::Splat(size));
    }
    ++runLengths_.back();
  }
  used_.assign((count_ + 31) / 32, 0u);
}

oVector4 RockSlotTable::Take(float s) {
  for (uint32_t run = RunCount(); run-- > 0;) {
    // Negated so that a NaN size skips every run. A full run falls through to the one before it.
    if (!(s <= runSizes_[run].x())) continue;
    const uint32_t end = runStarts_[run] + runLengths_[run];
    for (uint32_t slot = runStarts_[run]; slot < end; ++slot) {
      uint32_t& word = used_[slot >> 5];
      const uint32_t bit = 1u << (slot & 31);
      if ((word & bit) != 0) continue;
      word |= bit;
      return slots_[slot];
    }
  }
  return oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
}
