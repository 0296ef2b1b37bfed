// The Earth-similarity rating of a planet: on copies, the planet is given an
// Earth-like atmosphere by the Earth-like rule set (with an ocean drawn to
// its size and warmth); the realised amounts become its target amounts and
// the rating (0..1) says how close its own amounts lie to them.
//
// Runs on the generation job thread; reads EarthlikeRules (between
// StartClassTables and StopClassTables) and draws once from the job's
// random source for a planet that gets that far.
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/rocky_atmosphere.h"

// What the rating writes of a planet's description.
struct SimilarityDescription {
  uint32_t flags = 0;                // the life kinds of the atmosphere
  MaterialAmounts targets[13] = {};  // the Earth-like amounts
  WideFloat value;                   // the rating
};

// Rates the planet of atmosphere `atmosphere` (read only), geology, mass
// composition and radius (m). True when it qualifies; an authored planet
// or one without a solid surface never does.
bool RateEarthSimilarity(UniformDraws& draws, const BodyAtmosphere& atmosphere, const GeologyState& geology,
                         bool authored, const MassTypeComposition& composition, const WideFloat& radius,
                         SimilarityDescription& description);
