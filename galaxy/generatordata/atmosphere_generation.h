// The steps of a planet's atmosphere generation around the atmosphere
// models: the albedo and the stripping value of the stellar wind, the
// reduction of a composition by the mass the models removed, the dropping
// of traces, the derived values (scale height, ocean measure, the interior's
// warmth) and the Earth-like test.
//
// Plain functions on records owned by the generation job that completes
// the planet; the Earth-like test reads EarthlikeRules (between
// StartClassTables and StopClassTables).
#pragma once

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"

// 0.6 when the ice fraction is above 0.05, else 0.35.
WideFloat PlanetAlbedo(const WideFloat& iceFraction);

// The stellar wind's stripping value from the stars' flux at the planet
// (W/m^2, no 4 pi) and its magnetic shielding (the planet's own moment plus
// that of enclosing planets): the flux in Earth units, weakened by
// e^(-s^2) (not below 1e-5 of shielding) and times 2.717; 0 above a
// shielding of 10.
WideFloat StrippingValue(const WideFloat& flux, const WideFloat& shielding);

// Takes the removed mass (kg per mass type) out of `composition` where it is
// more than a tenth of the type (all of it above nine tenths). The
// composition is changed only when a type of more than 1 % of the body lost
// that much; then true, and *giveUp when less than 1e20 kg remain.
bool RemoveStrippedMass(MassTypeComposition& composition, const MassTypeComposition& removed, bool* giveUp);

// Materials with a total below 1e-5 Earth atmosphere masses are emptied;
// the sum of the remaining gas amounts.
WideFloat DropTraces(BodyAtmosphere& atmosphere);

// Scale height, ocean measure and pressure for gas total `gasTotal`, and the
// geology's internal heat index (0 without an ocean) and internal
// temperature (at least the surface temperature).
void DeriveAtmosphereValues(BodyContext& ctx, const WideFloat& gasTotal, GeologyState& geology);

// Sets atmosphere.earthlike and answers true when the surface gravity lies
// in [0.4 g, 2 g], the temperature in the Earth-like range, and every
// partial pressure in its range; otherwise leaves the flag as it is.
bool CheckEarthlike(BodyAtmosphere& atmosphere, const MassTypeComposition& composition, const WideFloat& radius);
