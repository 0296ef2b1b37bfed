// The first atmosphere model of a planet with a solid surface: what its
// interior releases of each of the thirteen materials, whether that sits in
// the air, stands on the surface as liquid or lies frozen, and how much of
// the gas escapes to space or is stripped by the stellar wind.
//
// Runs on the generation job thread that completes the planet; writes only
// the records handed in.
#pragma once

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"

// Fills the material entries of ctx.atmosphere (overwritten) from ctx's
// geology at the atmosphere's surface temperature; adds each material's
// escape and stripping loss (stripping value x) to `loss` and the water,
// silicates and iron that leave to `removed` (both accumulate: the caller
// zeroes them).
void OutgasAtmosphere(BodyContext& ctx, const WideFloat& stripping, MassTypeComposition& removed, WideFloat loss[13]);
