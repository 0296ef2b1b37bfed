// PlanetClassRecord: the labels of a completed planet (planet class,
// atmosphere thickness and class, volcanism strength and class, tidal lock)
// with copies of the composition fractions, geology and atmosphere they were
// decided from. A plain value built once and copied whole by its readers;
// owned by one generation job. Class codes index the class tables and are
// not checked here.
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/wide_float.h"

struct PlanetClassRecord {
  int32_t planetClass = 0;
  WideFloat gasFraction;
  WideFloat iceFraction;
  WideFloat rockFraction;
  WideFloat metalFraction;
  GeologyState geology{};
  BodyAtmosphere atmosphere{};
  int32_t atmosphereThickness = 0;  // 0 none, 1 thin, 2 normal, 3 thick
  int32_t atmosphereClass = 0;
  int32_t volcanismStrength = 0;  // 0 none, 1 minor, 2 normal, 3 major
  int32_t volcanismClass = 0;
  uint8_t tidallyLocked = 0;

  PlanetClassRecord() = default;
  // Stores every value in field order; the two records are copied whole.
  PlanetClassRecord(int32_t planetClass_, const WideFloat& gas, const WideFloat& ice, const WideFloat& rock,
                    const WideFloat& metal, const GeologyState* geology_, const BodyAtmosphere* atmosphere_,
                    int32_t thickness, int32_t atmosphereClass_, int32_t volcanismStrength_, int32_t volcanismClass_,
                    bool locked)
      : planetClass(planetClass_),
        gasFraction(gas),
        iceFraction(ice),
        rockFraction(rock),
        metalFraction(metal),
        geology(*geology_),
        atmosphere(*atmosphere_),
        atmosphereThickness(thickness),
        atmosphereClass(atmosphereClass_),
        volcanismStrength(volcanismStrength_),
        volcanismClass(volcanismClass_),
        tidallyLocked(locked ? 1 : 0) {}

  // Planet classes 8 to 18 are the giants.
  bool IsGiant() const { return planetClass >= 8 && planetClass <= 18; }
};
