// The evolution of a solid planet's atmosphere after outgassing: the gas
// builds up from almost nothing in geometric steps; at every step the
// surface temperature of the partial atmosphere decides, per material, loss
// to space and stripping, freezing, evaporation, dissolution of carbon and
// sulphur dioxide in oceans, oxidation of ammonia and methane, and (once)
// the start of life on an ocean. Any change restarts the build-up from the
// current step, so the result is self-consistent.
//
// Runs on the generation job thread that completes the planet; reads the
// planet class table (between StartClassTables and StopClassTables) and
// draws from the job's random source in a fixed order.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"
#include "galaxy/generatordata/uniform_draws.h"

// The share of a dissolving gas (carbon or sulphur dioxide) kept in the air
// over `otherOcean` (> 0) Earth atmosphere masses of other ocean liquid:
// 1 / (10 x otherOcean), at most 1.
WideFloat DissolutionKeptShare(const WideFloat& otherOcean);

// Rewrites ctx.atmosphere's material entries and life kinds and adds the
// water, silicates and iron lost to space to `removed`. `stripping` is the
// value the outgassing model was given; `authoredClass` the authored planet
// class whose life mask decides life (-1 when not authored: life by chance).
void EvolveRockyAtmosphere(UniformDraws& draws, BodyContext& ctx, const WideFloat& stripping,
                           MassTypeComposition& removed, int32_t authoredClass);
