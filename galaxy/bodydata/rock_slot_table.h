// RockSlotTable: the places a rock placement accepted (centre and size),
// grouped into runs of equal size in the order given, from which the rocks
// of a cell take free slots: the first free slot of the largest run whose
// size is at least the rock's.
//
// One owner thread. Bad input: a size larger than every run, or every
// qualifying slot taken, gives (-1, -1, -1, -1).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"

class RockSlotTable {
 public:
  RockSlotTable() = default;
  // Copies the centre-and-size vectors (size in w) and builds the runs.
  explicit RockSlotTable(const std::vector<oVector4>& spheres);

  // A run starts at slot 0 and wherever the size differs from the slot
  // before; clears every used bit.
  void BuildRuns();
  // Runs from the last to the first, the first whose size is at least s;
  // within it the first free slot, now marked used.
  oVector4 Take(float s);

  uint32_t SlotCount() const { return count_; }
  uint32_t RunCount() const { return static_cast<uint32_t>(runStarts_.size()); }
  uint32_t RunStart(uint32_t run) const { return runStarts_[run]; }
  uint32_t RunLength(uint32_t run) const { return runLengths_[run]; }
  float RunSize(uint32_t run) const { return runSizes_[run].x(); }
  bool IsUsed(uint32_t slot) const { return (used_[slot >> 5] >> (slot & 31)) & 1u; }

 private:
  std::vector<oVector4> slots_;
  std::vector<uint32_t> runStarts_;
  std::vector<uint32_t> runLengths_;
  std::vector<oVector4> runSizes_;
  uint32_t count_ = 0;
  std::vector<uint32_t> used_;
};
