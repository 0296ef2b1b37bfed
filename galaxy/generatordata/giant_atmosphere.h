// The atmosphere of a planet without a solid surface: hydrogen and helium
// from its gas envelope, temperatures from the stars' heating and its own
// internal heat, escaping hydrogen taken from the composition, a trace of
// oxygen from floating life in a temperate envelope, and the scale height.
// When helium escapes too fast the envelope is lost: the gas leaves the
// composition and the caller is asked to build the body again.
//
// Runs on the generation job thread that completes the planet; reads the
// planet class table (between StartClassTables and StopClassTables) and
// draws from the job's random source in a fixed order.
#pragma once

#include <cstdint>

#include "galaxy/generator/material_table.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"
#include "galaxy/generatordata/uniform_draws.h"

struct GiantAtmosphereInputs {
  WideFloat hydrogenShare;           // the hydrogen share of the system's mass
  WideFloat equilibriumTemperature;  // K, the stars' heating at albedo 0.4
  int32_t authoredClass = -1;        // the authored planet class, -1 when not authored
};

// The envelope, temperatures and losses (everything before the life draws).
// False when the helium loss is above 0.1: ctx.composition has lost its gas
// and the body must be built again. Otherwise the hydrogen that escapes has
// been taken from ctx.composition and `envelope` holds hydrogen plus helium.
bool GiantEnvelope(BodyContext& ctx, const GiantAtmosphereInputs& in, WideFloat* envelope);

// The chance of floating life of kind `kind` (1 water, 2 ammonia) in a
// planet of authored class `authoredClass` (the record's own chance when not
// authored): 1 when the class's life mask is nonzero and equals the kind's
// bits in it, else 0.
WideFloat GiantLifeChance(uint32_t recordIndex, int32_t authoredClass);
// The temperature window (exclusive) of life record 0 or 1.
void GiantLifeWindow(uint32_t recordIndex, WideFloat* low, WideFloat* high);
// Oxygen share bounds of record 0 or 1, and its kind.
void GiantLifeOxygen(uint32_t recordIndex, WideFloat* lo, WideFloat* hi, uint32_t* kind);
// Mean molecular mass, zero pressure, scale height and no ocean.
void FinishGiantAtmosphere(BodyContext& ctx, const WideFloat& total);

// The whole model. `again` is set (and nothing drawn) when the envelope is
// lost; the caller then marks the body's radius unset and builds it again.
void GenerateGiantAtmosphere(UniformDraws& draws, BodyContext& ctx, const GiantAtmosphereInputs& in, bool* again);
