// Shared steps of the planet atmosphere models over the thirteen generator
// materials: thermal escape flux, the kept fraction for a loss value, the
// stripping loss of light materials, the booking of removed water,
// silicates and iron against a body's mass types, the internal temperature
// of a gas giant, and the 44-byte tally of the gas layers.
//
// Stateless functions of their arguments (the material table is constant
// data): callable from any generation job thread. Arrays are 13 entries in
// eMaterials order and belong to the caller; a material index outside 0..12
// books nothing.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

// Adds each material's Jeans escape flux at temperature T (K) and escape
// velocity vEscape (m/s) to flux[i]; a material whose escape parameter is
// 1000 or more adds 0. The array accumulates: clear it first.
void JeansEscapeFluxes(const WideFloat& temperature, const WideFloat& escapeVelocity, WideFloat flux[13]);

// The fraction (0..1) of a material the atmosphere keeps for loss value p
// (escape flux plus stripping loss): 1 for p up to 1e-10 (and for p <= 0),
// 0 once log10 p is above 0, a logistic curve in log10 p between.
WideFloat GasRetentionFraction(const WideFloat& loss);

// Adds 100 to the loss of every material whose stripping factor times x is
// above 1; x = 0 adds nothing.
void AddStrippingLoss(const WideFloat& x, WideFloat loss[13]);

// Books `amount` Earth atmosphere masses of material i as kg against the
// body: water to Ice, silicates to Rock, iron to Metal; other materials and
// the Gas entry are left alone.
void AddRemovedMass(MassTypeComposition& removed, int32_t material, const WideFloat& amount);

// The internal temperature (K) of a body with this composition: 0 when its
// gas is below 1e10 kg, else 40 x (mass in Jupiter masses)^1.255.
WideFloat GiantInternalTemperature(const MassTypeComposition& composition);

// Eleven 32-bit counters of the gas-layer build-up.
struct GasLayerTally {
  uint32_t words[11] = {};

  void Clear() {
    for (uint32_t& w : words) w = 0;
  }
};
static_assert(sizeof(GasLayerTally) == 44, "the tally is eleven 32-bit words");
