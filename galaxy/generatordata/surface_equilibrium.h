// The settling of a solid planet's surface once its material amounts are
// known: the greenhouse factor of the gas, the split of each material
// between gas and surface liquid at a temperature and pressure, the
// iteration of the two, and the regulation that pulls the atmosphere of a
// planet with water-based life towards the Earth-like ranges.
//
// Runs on the generation job thread that completes the planet. The
// regulation reads EarthlikeRules (between StartClassTables and
// StopClassTables). Only the records handed in are written.
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"

// Surface pressure (Pa) of `amount` Earth atmosphere masses of gas:
// StandardAtmosphere x amount x gravityEarth / radiusEarth^2.
WideFloat PressureForAmount(const WideFloat& amount, const WideFloat& gravityEarth, const WideFloat& radiusEarth);

// The temperature factor (1 + 3/4 tau)^(1/4) of the gas scaled by `scale`,
// its amount and its pressure. Without gas: factor 1, gasTotal 0 and the
// pressure left as it is.
void GreenhouseFactor(const MaterialAmounts materials[13], const WideFloat& gravityEarth, const WideFloat& radiusEarth,
                      WideFloat* factor, WideFloat* gasTotal, WideFloat* pressure, const WideFloat& scale);

// Splits material i between gas and surface liquid at T (K) and P (Pa): all
// gas above boiling, neither below melting (frozen), by the vapour amount
// between (boiling included).
void GasPhaseSplit(MaterialAmounts materials[13], int32_t i, const WideFloat& temperature, const WideFloat& pressure,
                   const WideFloat& gravityEarth, const WideFloat& radiusEarth);

// Greenhouse and phase split iterated (at most ten passes) into
// ctx.atmosphere's surface temperature, pressure and split; then the life
// kinds whose liquid no longer stands on the surface are cleared.
void SettleSurface(BodyContext& ctx, WideFloat& gasTotal);

// The factor that pulls material i's partial pressure p (Pa) into its
// Earth-like range; false when p lies outside the widened range that can be
// regulated (then nothing is regulated).
bool RegulationScale(int32_t i, const WideFloat& p, WideFloat* scale);

// With water-based life: partial pressures near the Earth-like ranges are
// pulled into them and the settled result replaces the atmosphere when life
// remains and the surface temperature moves by -50 K to +100 K.
void RegulateAtmosphere(BodyContext& ctx, const WideFloat& gasTotal);
