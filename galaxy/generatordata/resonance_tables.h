// The resonance tables of the generator data: the three planet resonances
// (2:1, 3:1, 3:2) and the seventeen ring resonances, each sorted by
// descending inner ratio, and the zones between neighbouring planet
// resonances on the inner and the outer side.
//
// BuildRatioTables runs once at start-up (generator data registration) and
// FreeRatioTables at shutdown; the tables are read-only in between and read
// from any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/resonance_factors.h"

// The zone between two neighbouring resonances of the resonance table.
struct ResonanceZone {
  WideFloat spread;
  WideFloat offset;
  WideFloat scale;
  WideFloat ratio;
  WideFloat neighbourRatio;
  WideFloat centre;

  enum Side { kInner = 0, kOuter = 1 };

  ResonanceZone() = default;
  // From entries index - 1 and index of the sorted table (index >= 1).
  ResonanceZone(const ResonanceFactors* table, uint32_t index, Side side);
};

inline constexpr uint32_t kResonanceCount = 3;
inline constexpr uint32_t kRingResonanceCount = 17;

extern ResonanceFactors ResonanceTable[kResonanceCount];
extern ResonanceFactors RingResonanceTable[kRingResonanceCount];
// [side][zone]: zone 0 all zero, zones 1 and 2 between the table's entries.
extern ResonanceZone ResonanceZoneTables[2][kResonanceCount];

void BuildRatioTables();
void FreeRatioTables();

// The table steps of the generator data registration (step 4 of its order:
// the ratio tables) and of its mirror at shutdown.
inline void RegisterGeneratorDataTables() { BuildRatioTables(); }
inline void UnregisterGeneratorDataTables() { FreeRatioTables(); }
