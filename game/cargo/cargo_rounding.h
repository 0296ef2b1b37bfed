// The rounding cargo counts use: the magnitude rounded to the nearest
// integer with ties to the even one, the sign restored (2.5 gives 2, 7.5
// gives 8, -2.5 gives -2); and the spill count range of a hold.
#pragma once

#include <cstdint>

int32_t RoundHalfEven(float value);

// A ship's spill record: fractions of the used slots and count limits.
struct SpillRecord {
  float minFraction = 0.0f;
  float maxFraction = 0.0f;
  uint32_t minCount = 0;
  uint32_t maxCount = 0;
};

struct SpillRange {
  int32_t lo = 0;
  int32_t hi = 0;
};

// lo and hi of usedSlots times the two fractions; fractions given min above
// max are taken the other way round.
SpillRange SpillCountRange(uint32_t usedSlots, const SpillRecord& record);
