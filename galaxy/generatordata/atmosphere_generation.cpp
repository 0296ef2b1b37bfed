/*
 * Computes the steps around a planet's atmosphere models in WideFloat arithmetic, on records the
 * caller owns. DropTraces yields a gas total of the kind DeriveAtmosphereValues divides by, and
 * CheckEarthlike reads the surface temperature, pressure and gas amounts, so these must be final
 * before it runs. The steps share no state beyond the records passed in.
 */
#include "galaxy/generatordata/atmosphere_generation.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"

namespace {
using W = WideFloat;
}  // namespace

WideFloat PlanetAlbedo(const WideFloat& iceFraction) {
  return W::Greater(iceFraction, W::FromInt64(5, -2)) ? W::FromInt64(6, -1) : W::FromInt64(35, -2);
}

WideFloat StrippingValue(const WideFloat& flux, const WideFloat& shielding) {
  W u = W::Divide(W::Multiply(flux, W::Multiply(AstronomicalUnit, AstronomicalUnit)), SolarLuminosity);
  if (W::Greater(shielding, W::FromInt(10))) return WideFloatZero;
  // At a shielding of 1 and the flux of Earth's orbit, u is 1 and k about 0.368, so the result is
  // about 1.0.
  const W k = W::Less(shielding, W::FromInt64(1, -5)) ? WideFloatOne : W::Pow(EulerE, W::Negate(W::Square(shielding)));
  const W wind = W::Add(W::FromInt(2), W::FromRatio<0>(717, 1000));
  u = W::Multiply(W::Multiply(u, k), wind);
  return u;
}

// Works on a copy, so small losses are dropped too unless a type above 1 % of the body lost more
// than a tenth. *giveUp is only ever set to true; the caller must initialise it.
bool RemoveStrippedMass(MassTypeComposition& composition, const MassTypeComposition& removed, bool* giveUp) {
  MassTypeComposition reduced = composition;
  const W sum = W::SumOfFour(composition.mass);
  bool changed = false;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    const W n = composition[i];
    if (n.IsZero()) continue;
    W r = W::Divide(removed[i], n);
    if (!W::Greater(r, W::FromInt64(1, -1))) continue;
    // A ratio of 0.95 becomes 1 and empties the type, 0.5 takes half, and 0.1 or less was skipped
    // above.
    if (W::Greater(r, W::FromInt64(9, -1))) r = WideFloatOne;
    const W taken = W::Multiply(r, n);
    reduced[i] = W::Less(reduced[i], taken) ? WideFloatZero : W::Subtract(reduced[i], taken);
    // The share uses the masses from before any removal, so the order of the types does not
    // matter.
    if (W::Greater(W::Divide(n, sum), W::FromInt64(1, -2))) changed = true;
  }
  if (!changed) return false;
  composition = reduced;
  if (W::Less(W::SumOfFour(composition.mass), W::FromInt64(1, 20))) *giveUp = true;
  return true;
}

WideFloat DropTraces(BodyAtmosphere& atmosphere) {
  W gas = WideFloatZero;
  for (MaterialAmounts& m : atmosphere.materials) {
    // Resetting the whole record first makes a dropped material add zero gas below, and clears its
    // surface amount as well.
    if (W::Less(m.total, W::FromInt64(1, -5))) m = MaterialAmounts{};
    gas += m.gas;
  }
  return gas;
}

void DeriveAtmosphereValues(BodyContext& ctx, const WideFloat& gasTotal, GeologyState& geology) {
  BodyAtmosphere& a = ctx.atmosphere;
  // Guards the divisions by gasTotal and by the mean molar mass built from it.
  if (W::Greater(gasTotal, WideFloatZero)) {
    W mu = WideFloatZero;
    W surface = WideFloatZero;
    for (int32_t i = 0; i < eMaterials_Count; ++i) {
      // Mean molar mass weighted by gas share: equal amounts of gases of 28 and 44 give 36.
      mu += W::Multiply(W::Divide(a.materials[i].gas, gasTotal), MaterialTable[i].molarMass);
      surface += a.materials[i].surface;
    }
    a.scaleHeight = W::Divide(W::Multiply(a.surfaceTemperature, BoltzmannConstant),
                              W::Multiply(W::Multiply(ctx.gravity, mu), AtomicMassUnit));
    if (!surface.IsZero()) {
      // Surface material as a fraction of Earth's ocean mass, spread over the planet's area in
      // Earth units: the same ocean on twice the radius measures a quarter.
      a.oceanMeasure = W::Divide(W::Divide(W::Multiply(surface, EarthAtmosphereMass), EarthOceanMass),
                                 W::Multiply(ctx.radiusEarth, ctx.radiusEarth));
    } else {
      a.oceanMeasure = WideFloatZero;
      geology.internalHeatIndex = WideFloatZero;
    }
  } else {
    a.surfacePressure = WideFloatZero;
    a.scaleHeight = WideFloatZero;
    a.oceanMeasure = WideFloatZero;
    geology.internalHeatIndex = WideFloatZero;
  }
  if (W::Less(geology.internalTemperature, a.surfaceTemperature)) geology.internalTemperature = a.surfaceTemperature;
}

bool CheckEarthlike(BodyAtmosphere& atmosphere, const MassTypeComposition& composition, const WideFloat& radius) {
  const W g =
      W::Divide(W::Multiply(GravitationalConstant, W::SumOfFour(composition.mass)), W::Multiply(radius, radius));
  if (W::Greater(g, W::Multiply(W::FromInt(2), StandardGravity)) ||
      W::Less(g, W::Multiply(W::FromInt64(4, -1), StandardGravity))) {
    return false;
  }
  if (W::Less(atmosphere.surfaceTemperature, EarthlikeRules.minTemperature) ||
      W::Greater(atmosphere.surfaceTemperature, EarthlikeRules.maxTemperature)) {
    return false;
  }
  if (atmosphere.surfacePressure.IsZero()) return false;
  W total = WideFloatZero;
  for (const MaterialAmounts& m : atmosphere.materials) total += m.gas;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    // Partial pressure is the gas share times the surface pressure: a fifth of the gas at 100000
    // Pa gives 20000 Pa. A material without gas has 0, so it passes only if its minimum is not
    // above 0.
    const W p = W::Multiply(W::Divide(atmosphere.materials[i].gas, total), atmosphere.surfacePressure);
    if (W::Less(p, EarthlikeRules.minPartialPressure[i]) || W::Greater(p, EarthlikeRules.maxPartialPressure[i])) {
      return false;
    }
  }
  atmosphere.earthlike = 1;
  return true;
}
