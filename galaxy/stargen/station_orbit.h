// The orbit radius of a station placed at a site: a whole number of metres
// drawn from the site's orbit zone with a MINSTD state seeded by the hash of
// the site's seed id, so the same site always gets the same radius. Zones
// whose outer radius fits 32 bits draw once; wider zones draw the low and
// the high word apart (no draw for a word whose bounds agree) and clamp the
// result into the zone.
//
// Pure function; any thread. A zone whose bounds are reversed or negative
// still answers a radius without failing (the draw wraps as unsigned).
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

// lo + x mod (hi - lo) with x the state's next MINSTD step; lo + x when the
// bounds agree.
uint32_t MinstdUniformInt(uint32_t* state, uint32_t lo, uint32_t hi);

WideFloat StationOrbitRadius(uint64_t seedId, const WideFloat& inner, const WideFloat& outer);
