/*
 * Moves a planet's thirteen material amounts towards an authored set, then derives its climate
 * figures from the result. State and liquid flag depend only on the share and the earthlike byte,
 * but temperature, scale height and ocean measure build on each other and on the blended amounts.
 * The blend loop therefore has to run before the sums, and the surface temperature has to be set
 * before the scale height.
 */
#include "galaxy/generatordata/authored_blend.h"

#include "galaxy/generator/material_table.h"
#include "src/core/platform/engine_assert.h"

namespace {

// Linear step from q to target: with q = 2, target = 10 and x = 0.25 the result is 2 + 8 x 0.25 =
// 4.
WideFloat Blend(const WideFloat& q, const WideFloat& target, const WideFloat& x) {
  return WideFloat::Add(q, WideFloat::Multiply(WideFloat::Subtract(target, q), x));
}

}  // namespace

void BlendAuthoredComposition(BodyAtmosphere* atmosphere, const WideFloat& bodyMass, const WideFloat& bodyRadius,
                              const MaterialAmounts authored[13], const WideFloat& x,
                              AtmosphereSurfaceFactors factors) {
  ENGINE_ASSERT(atmosphere != nullptr && authored != nullptr && factors != nullptr);
  BodyAtmosphere& a = *atmosphere;
  if (a.earthlike != 0) {
    a.state = 0;
  } else {
    // The comparison is strict, so a share of exactly 0.99 already gives state 3.
    a.state = WideFloat::Less(x, WideFloat::FromMixedExp(-2, 99, 0, 1)) ? 2u : 3u;
  }
  if (WideFloat::Greater(x, kAuthoredShareThreshold)) a.liquidFlags = 1;
  for (int i = 0; i < 13; ++i) {
    a.materials[i].gas = Blend(a.materials[i].gas, authored[i].gas, x);
    a.materials[i].surface = Blend(a.materials[i].surface, authored[i].surface, x);
    a.materials[i].total = Blend(a.materials[i].total, authored[i].total, x);
  }

  const WideFloat gravitation = WideFloat::FromMixedExp(-11, 6, 67398, 100000);
  // Kept in m/s^2 because the scale height needs the absolute value; only the factor model takes
  // the ratio to 9.81.
  const WideFloat g =
      WideFloat::Divide(WideFloat::Multiply(gravitation, bodyMass), WideFloat::Multiply(bodyRadius, bodyRadius));
  const WideFloat relativeGravity = WideFloat::Divide(g, WideFloat::FromMixedExp(0, 9, 81, 100));
  const WideFloat earthRadius = WideFloat::FromMixedExp(0, 6370999, 8, 10);
  const WideFloat relativeRadius = WideFloat::Divide(bodyRadius, earthRadius);
  WideFloat f1, f2;
  factors(relativeGravity, relativeRadius, &f1, &f2);
  a.surfaceTemperature = WideFloat::Multiply(f1, a.equilibriumTemperature);

  WideFloat molar;
  WideFloat surface;
  for (int i = 0; i < 13; ++i) {
    molar = WideFloat::Add(molar, WideFloat::Multiply(MaterialTable[i].molarMass, a.materials[i].gas));
    surface = WideFloat::Add(surface, a.materials[i].surface);
  }
  const WideFloat m = WideFloat::Divide(molar, f2);
  const WideFloat boltzmann = WideFloat::FromMixedExp(-23, 1, 3806486, 10000000);
  const WideFloat atomicMass = WideFloat::FromMixedExp(-27, 1, 6605377, 10000000);
  // Divide answers 0 for a zero divisor: no mass, radius or molecular mass
  // leaves the height at 0.
  a.scaleHeight = WideFloat::Divide(WideFloat::Multiply(boltzmann, a.surfaceTemperature),
                                    WideFloat::Multiply(WideFloat::Multiply(m, g), atomicMass));
  // Dividing by the squared relative radius spreads the surface amounts over the body's area:
  // twice Earth's radius gives a quarter of the measure.
  a.oceanMeasure =
      WideFloat::Divide(WideFloat::Divide(WideFloat::Multiply(surface, WideFloat::FromMixedExp(18, 5, 15, 100)),
                                          WideFloat::FromMixedExp(21, 1, 4, 10)),
                        WideFloat::Multiply(relativeRadius, relativeRadius));
}
