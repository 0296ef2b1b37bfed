// A planet's look: applying an authored override entry to its look record
// (PlanetVisualParams, the render values the generator keeps in the planet)
// and the 52-slot parameter block the planet's visual is drawn with
// (PlanetRenderParams), built from the look record and the flattening.
//
// Look record fields, by the names of the overrides: the group flags
// (giantFilled = group 1, surfaceFilled = group 2, atmosphereFilled =
// group 3), the seed override (unwrittenByte flag, unwrittenWord value),
// V0-V4 (the five vectors from unwrittenVector to meltLevel), the giant
// block (S0, C0-C6, S1-S9, C7 meanColour, C8 baseChroma), K
// (atmosphereColour), the atmosphere class and thickness, the material code
// (topSurfaceMaterial), W0 (liquidLevel) and W1 (surfaceTone2).
//
// Pure functions over checked records; any thread.
#pragma once

#include <cstdint>

#include "galaxy/bodydata/planet_data_formats.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/maths/vector.h"

struct PlanetRenderParams {
  static constexpr uint32_t kSlots = 52;
  float slots[kSlots][4] = {};
};

// Writes the entry's values into the look record (group by group, value by
// set flag bit); the view resolves the entry's slots.
void ApplyOverrideEntry(const RecordView& view, const PlanetVisOverrideEntry& entry, PlanetVisualParams* params);
// The conversion: slot 1 the squash scale of the flattening, then groups 1,
// 2 and 3 (C8 over K in slot 50).
void BuildPlanetRenderParams(PlanetRenderParams* params, const PlanetVisualParams& visual, double flattening);
