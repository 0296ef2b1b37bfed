// Percentile and per-level tables of sector-cell generation and stellar
// set-up.
//
// Percentile tables hold 100 entries indexed by p = (uniform draw) mod 100:
// the distribution of the drawn values follows the table (an inverse
// distribution function sampled at whole percent steps). Per-level tables are
// indexed by the octree level L (0 to 7) of the cell being generated.
//
// All tables are zero until start-up writes them (BuildLevelTables,
// BuildAgeTables, BuildCompositionTables, in the galaxy module's start-up)
// and are read without locks afterwards; shutdown leaves them in place.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPercentileCount = 100;

// Ages in millions of years, entry 0 the oldest: [0] population 0,
// [1] population 1, [2] population 2 away from the disc, [3] population 2 on
// the disc.
extern uint16_t AgePercentiles[4][kPercentileCount];
// Ages of stars inside large nebulae and clusters (odd multiples of 66 Myr).
extern uint16_t YoungAgePercentiles[kPercentileCount];
// Chemical composition, signed with 8 fraction bits, per population 0, 1, 2;
// low indices of tables 0 and 2 are the metal-poor end.
extern int16_t CompositionTables[3][kPercentileCount];
// Pre-main-sequence durations, looked up by mass.
extern uint16_t PreMainSequenceDurations[36];

// Level L generates masses in [CellMassBounds[L], CellMassBounds[L + 1]),
// in 1/256 solar mass.
extern uint16_t CellMassBounds[9];
// Per-level factors on a cell's mass, 24 fraction bits: [0] population 0,
// [1] the other populations.
extern uint64_t CellPopulationFactors[2][8];
// The share of a catalogue cluster's mass per level, 24 fraction bits.
extern uint64_t ClusterLevelShares[8];

// Writes AgePercentiles, YoungAgePercentiles and PreMainSequenceDurations.
void BuildAgeTables();
// Writes CellMassBounds, CellPopulationFactors and ClusterLevelShares.
void BuildLevelTables();
// Writes CompositionTables from fractions given as an integer part plus
// hundredths (see HundredthsToFixed8).
void BuildCompositionTables();

// A fraction written as an integer part and hundredths, each part signed.
struct HundredthsFraction {
  int32_t whole;
  int32_t hundredths;
};
// whole x 256 plus hundredths x 256 / 100 truncated toward zero.
int16_t HundredthsToFixed8(HundredthsFraction fraction);
