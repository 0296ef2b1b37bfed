/*
 * Turns thermal escape and stripping into one loss value per material, then into the fraction of
 * gas kept. JeansEscapeFluxes and AddStrippingLoss both add into a caller's array in the same
 * material order, so either may run first on a cleared array. GasRetentionFraction then reads one
 * entry at a time. The mass booking and the internal temperature stand apart, working on a body's
 * mass types in kg.
 */
#include "galaxy/generator/atmosphere_physics.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"

namespace {

using W = WideFloat;

// 1e-27 + 66e-27 / 100: the atomic mass unit as the escape formula writes it.
W EscapeMassUnit() { return W::Add(W::FromInt64(1, -27), W::Divide(W::FromInt64(66, -27), W::FromInt64(100, 0))); }

// e^x.
W Exp(const W& x) { return W::Pow(EulerE, x); }

}  // namespace

void JeansEscapeFluxes(const WideFloat& temperature, const WideFloat& escapeVelocity, WideFloat flux[13]) {
  const W exosphere = W::Multiply(W::FromInt(3), W::Add(temperature, W::FromInt(30)));
  const W unit = EscapeMassUnit();
  const W twoK = W::Multiply(W::FromInt(2), BoltzmannConstant);
  const W twoRootPi = W::Multiply(W::FromInt(2), W::Sqrt(Pi));
  const W limit = W::FromInt(1000);
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    // Mass of one particle in kg, so v below is the most probable thermal speed, sqrt(2kT/m).
    const W m = W::Multiply(MaterialTable[i].molarMass, unit);
    const W v = W::Sqrt(W::Divide(W::Multiply(twoK, exosphere), m));
    // Squared speed ratio: an escape velocity of 4v gives 16, and the flux then scales with 17 x
    // e^-16.
    const W lambda = W::Square(W::Divide(escapeVelocity, v));
    if (!W::Less(lambda, limit)) continue;
    W f = W::Multiply(Exp(W::Negate(lambda)), W::Multiply(W::Divide(v, twoRootPi), W::Add(lambda, WideFloatOne)));
    f = W::Multiply(W::FromInt64(1, 30), f);
    flux[i] += f;
  }
}

WideFloat GasRetentionFraction(const WideFloat& loss) {
  const W lo = W::FromInt(-10);
  const W hi = WideFloatZero;
  const W mid = W::Divide(W::Add(lo, hi), W::FromInt(2));
  // A loss of zero or less has no logarithm; -11 stands in, which the next test turns into full
  // retention.
  const W l = W::Greater(loss, WideFloatZero) ? W::Divide(W::Ln(loss), WideFloatLnTen) : W::Subtract(lo, WideFloatOne);
  if (W::Less(l, lo)) return WideFloatOne;
  if (W::Greater(l, hi)) return WideFloatZero;
  // k is 4.595 / 5 = 0.919, so the curve gives about 0.99 at log10 -10, 0.5 at -5 and 0.01 at 0,
  // leaving only small steps at both cut-offs.
  const W k = W::Divide(W::Add(W::FromInt(4), W::FromInt64(595, -3)), W::Negate(mid));
  return W::Divide(WideFloatOne, W::Add(WideFloatOne, Exp(W::Multiply(W::Subtract(l, mid), k))));
}

void AddStrippingLoss(const WideFloat& x, WideFloat loss[13]) {
  if (x.IsZero()) return;
  static constexpr int64_t kFactor[13][2] = {{3, 10}, {11, 128}, {1, 16},  {11, 256}, {3, 10},    {3, 10},  {11, 112},
                                             {11, 4}, {11, 16},  {11, 80}, {11, 160}, {11, 1024}, {11, 224}};
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const W factor = W::FromRatio<0>(kFactor[i][0], kFactor[i][1]);
    // 100 has log10 2, past the upper cut-off of GasRetentionFraction, so a stripped material
    // keeps nothing. A factor of 11/4 strips once x exceeds 4/11.
    if (W::Greater(W::Multiply(factor, x), WideFloatOne)) loss[i] += W::FromInt(100);
  }
}

void AddRemovedMass(MassTypeComposition& removed, int32_t material, const WideFloat& amount) {
  const W a = W::Multiply(EarthAtmosphereMass, amount);
  switch (material) {
    case eMaterials_Water:
      removed[eMassTypes_Ice] += a;
      break;
    case eMaterials_Silicates:
      removed[eMassTypes_Rock] += a;
      break;
    case eMaterials_Iron:
      removed[eMassTypes_Metal] += a;
      break;
    default:
      break;
  }
}

WideFloat GiantInternalTemperature(const MassTypeComposition& composition) {
  const W gas = MassTypeComposition::SumSelected(composition, 1u << eMassTypes_Gas);
  if (W::Less(gas, W::FromInt64(1, 10))) return WideFloatZero;
  // All four mass types count here, not just the gas tested above.
  const W mass = W::Divide(W::SumOfFour(composition.mass), JupiterMass);
  const W exponent = W::Add(WideFloatOne, W::FromRatio<0>(255, 1000));
  return W::Multiply(W::Pow(mass, exponent), W::FromInt(40));
}
