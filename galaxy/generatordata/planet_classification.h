// The labels of a completed planet and of a belt or ring: the planet class
// (19 rows), atmosphere thickness and class (21 rows), volcanism strength
// and class (15 rows) and the tidal lock of a planet; the ring class
// (4 rows) of a disc. Every row is scored as the geometric mean of its
// enabled tests; the best row wins, the lower row on a tie.
//
// Pure functions over the class tables: call them between StartClassTables
// and StopClassTables, from any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_formulas.h"

// The largest and second-largest gas amounts of an atmosphere (material
// indices, 13 when none) and the sum of all gas amounts. On equal amounts
// the earlier material ranks higher.
struct GasRanking {
  int32_t dominant = 13;
  int32_t second = 13;
  WideFloat total;
};
GasRanking RankGases(const BodyAtmosphere& atmosphere);

// Classifies a planet from its mass (Earth masses), composition fractions,
// rotations per orbit (1000 without a primary orbit), geology and
// atmosphere (both only read; the record holds copies).
PlanetClassRecord ClassifyPlanet(WideFloat massEarth, WideFloat gasFraction, WideFloat iceFraction,
                                 WideFloat rockFraction, WideFloat metalFraction, WideFloat rotationsPerOrbit,
                                 const GeologyState* geology, const BodyAtmosphere* atmosphere);

// The three largest gas amounts, and the three largest surface amounts, of
// a class record's atmosphere copy, as shares of their totals.
TopMaterials TopGases(const PlanetClassRecord& record);
TopMaterials TopSurfaceMaterials(const PlanetClassRecord& record);

// The ring class of a disc: -1 when every row is rejected.
struct RingClassRecord {
  int32_t ringClass = -1;
  WideFloat ice;
  WideFloat rock;
  WideFloat metal;
  WideFloat x;
};
static_assert(sizeof(RingClassRecord) == 36, "nine 32-bit words");
RingClassRecord ClassifyRing(const WideFloat* ice, const WideFloat* rock, const WideFloat* metal, const WideFloat* x);
