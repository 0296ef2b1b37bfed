// A planet's atmosphere generated on the body tree: temperatures from the
// heating of its ancestors, the stellar wind weakened by magnetic fields,
// the outgassing and build-up models (or the envelope of a gas-rich body),
// the composition reduced by what escaped, then the settled surface, the
// regulation of a living planet, the derived values and the Earth-like
// test.
//
// Called on the generation job thread that owns the tree; draws from the
// generation state's random source in a fixed order.
#pragma once

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"

class PlanetData;
class SystemGenerator;

// The planet's atmosphere. `geology` is the planet's working geology (its
// internal heat index and temperature are updated). *again is set when the
// composition changed (the caller computes the geology again; the planet's
// radius is unset), *giveUp when the planet is too strongly irradiated or
// lost nearly all its mass. Authored atmospheres are not realised here: the
// authored records carry no atmosphere yet.
BodyAtmosphere GenerateAtmosphere(SystemGenerator& state, PlanetData& body, GeologyState& geology, bool* again,
                                  bool* giveUp);
