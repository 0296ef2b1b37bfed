/*
 * Finds the surface temperature, pressure and gas-liquid split of a body's atmosphere, then may
 * pull a nearly Earth-like one into Earth-like ranges. SettleSurface alternates between
 * GreenhouseFactor, which turns gas amounts into warming and pressure, and GasPhaseSplit, which
 * turns temperature and pressure back into gas amounts. RegulateAtmosphere needs the settled state
 * and its gas total; it scales a copy, settles that again and keeps it only if the result stays
 * close.
 */
#include "galaxy/generatordata/surface_equilibrium.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"

namespace {

using W = WideFloat;

// The life kind whose survival needs each material's liquid.
constexpr uint32_t kLifeKind[13] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};

// How far below the Earth-like minimum and above its maximum a partial
// pressure may lie and still be regulated, as {lower, upper} factors.
void RegulationFactors(int32_t i, W* lower, W* upper) {
  switch (i) {
    case eMaterials_Oxygen:
      *lower = W::FromInt64(1, -1);
      *upper = W::FromInt(10);
      return;
    case eMaterials_CarbonDioxide:
      *lower = WideFloatOne;
      *upper = W::FromInt(100);
      return;
    case eMaterials_Nitrogen:
      *lower = W::FromInt64(1, -2);
      *upper = W::FromInt(50);
      return;
    // Other materials get no margin: their partial pressure must already lie within the Earth-like
    // range.
    default:
      *lower = WideFloatOne;
      *upper = WideFloatOne;
      return;
  }
}

bool InRange(const W& x, const W& lo, const W& hi) { return !W::Less(x, lo) && !W::Greater(x, hi); }

}  // namespace

// Pressure grows with amount and gravity and falls with the square of the radius. Amount, gravity
// and radius of 1 give one standard atmosphere; doubling only the radius gives a quarter of it.
WideFloat PressureForAmount(const WideFloat& amount, const WideFloat& gravityEarth, const WideFloat& radiusEarth) {
  return W::Divide(W::Multiply(W::Multiply(StandardAtmosphere, amount), gravityEarth),
                   W::Multiply(radiusEarth, radiusEarth));
}

void GreenhouseFactor(const MaterialAmounts materials[13], const WideFloat& gravityEarth, const WideFloat& radiusEarth,
                      WideFloat* factor, WideFloat* gasTotal, WideFloat* pressure, const WideFloat& scale) {
  W g = WideFloatZero;
  for (int32_t i = 0; i < eMaterials_Count; ++i) g += materials[i].gas;
  // Without gas there is no warming, and the shares below would divide by zero.
  if (g.IsZero()) {
    *factor = WideFloatOne;
    *gasTotal = WideFloatZero;
    return;
  }
  const W p = PressureForAmount(g, gravityEarth, radiusEarth);
  W tau = WideFloatZero;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    // `scale` acts as if every gas amount were multiplied by it, while the materials themselves
    // stay unchanged. Each gas adds its coefficient times the square root of its partial pressure.
    // A tau of 20 gives (1 + 15)^(1/4) = 2, doubling the equilibrium temperature.
    const W partial = W::Multiply(W::Multiply(scale, W::Divide(materials[i].gas, g)), p);
    tau += W::Multiply(MaterialTable[i].greenhouse, W::Sqrt(partial));
  }
  *factor = W::Pow(W::Add(WideFloatOne, W::Multiply(W::FromRatio<0>(3, 4), tau)), W::FromRatio<0>(1, 4));
  *gasTotal = W::Multiply(scale, g);
  *pressure = W::Multiply(scale, p);
}

void GasPhaseSplit(MaterialAmounts materials[13], int32_t i, const WideFloat& temperature, const WideFloat& pressure,
                   const WideFloat& gravityEarth, const WideFloat& radiusEarth) {
  MaterialAmounts& m = materials[i];
  // The zero test also protects the division by the total further down.
  if (m.total.IsZero()) {
    m.gas = WideFloatZero;
    m.surface = WideFloatZero;
    return;
  }
  W melting, boiling;
  MaterialPhaseTemperatures(MaterialTable[i], pressure, &melting, &boiling);
  if (W::Greater(temperature, boiling)) {
    m.gas = m.total;
    m.surface = WideFloatZero;
  } else if (W::Less(temperature, melting)) {
    // Frozen material counts as neither gas nor surface liquid. Its total is kept, so a warmer
    // later pass can release it again.
    m.gas = WideFloatZero;
    m.surface = WideFloatZero;
  } else {
    W x = W::Divide(LiquidVapourAmount(MaterialTable[i], m.total, temperature, gravityEarth, radiusEarth), m.total);
    // Vapour cannot exceed what exists. With a total of 4, a vapour amount of 1 gives gas 1 and
    // surface 3, while 6 is capped to gas 4 and surface 0.
    if (W::Greater(x, WideFloatOne)) x = WideFloatOne;
    m.gas = W::Multiply(x, m.total);
    m.surface = W::Multiply(W::Subtract(WideFloatOne, x), m.total);
  }
}

void SettleSurface(BodyContext& ctx, WideFloat& gasTotal) {
  BodyAtmosphere& a = ctx.atmosphere;
  W factor;
  GreenhouseFactor(a.materials, ctx.gravityEarth, ctx.radiusEarth, &factor, &gasTotal, &a.surfacePressure,
                   WideFloatOne);
  a.surfaceTemperature = W::Multiply(factor, a.equilibriumTemperature);
  const W minimumPressure = W::FromInt(100);
  const W half = W::FromRatio<0>(1, 2);
  const W two = W::FromInt(2);
  // Gas sets temperature and temperature sets gas, so the two are repeated until the gas total
  // changes by less than a factor of 2, for at most ten passes. From 3 to 2 the ratio is 1.5 and
  // the loop stops; from 4 to 2 it is exactly 2 and another pass runs. If the limit is reached,
  // the last pass stands.
  for (int pass = 0; pass < 10; ++pass) {
    // The floor of 100 applies only to the phase temperatures; the stored pressure is not raised.
    const W p = W::Less(a.surfacePressure, minimumPressure) ? minimumPressure : a.surfacePressure;
    for (int32_t i = 0; i < eMaterials_Count; ++i) {
      GasPhaseSplit(a.materials, i, a.surfaceTemperature, p, ctx.gravityEarth, ctx.radiusEarth);
    }
    const W before = gasTotal;
    GreenhouseFactor(a.materials, ctx.gravityEarth, ctx.radiusEarth, &factor, &gasTotal, &a.surfacePressure,
                     WideFloatOne);
    a.surfaceTemperature = W::Multiply(factor, a.equilibriumTemperature);
    // Tested before the ratio, which would otherwise divide by zero.
    if (gasTotal.IsZero()) break;
    const W ratio = W::Divide(before, gasTotal);
    if (W::Less(half, ratio) && W::Less(ratio, two)) break;
  }

  // A life kind stays while its liquid stands on the surface, or while the
  // surface lies near the liquid's range under a real atmosphere.
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const uint32_t kind = kLifeKind[i];
    if (kind == 0 || (a.liquidFlags & kind) == 0) continue;
    if (W::Greater(a.materials[i].surface, WideFloatZero)) continue;
    bool keep = false;
    if (!W::Less(a.surfacePressure, minimumPressure)) {
      W melting, boiling;
      MaterialPhaseTemperatures(MaterialTable[i], a.surfacePressure, &melting, &boiling);
      // The margin is 0.9 times melting to 1.1 times boiling: for 273 and 373, temperatures from
      // 245.7 to 410.3 keep the kind.
      keep = InRange(a.surfaceTemperature, W::Multiply(W::FromInt64(9, -1), melting),
                     W::Multiply(W::FromInt64(11, -1), boiling));
    }
    if (!keep) a.liquidFlags &= ~kind;
  }
}

// Answers false when p lies outside the widened range; otherwise gives the factor that brings p
// into [lo, hi].
bool RegulationScale(int32_t i, const WideFloat& p, WideFloat* scale) {
  const W& lo = EarthlikeRules.minPartialPressure[i];
  const W& hi = EarthlikeRules.maxPartialPressure[i];
  W lowerFactor, upperFactor;
  RegulationFactors(i, &lowerFactor, &upperFactor);
  const W lower = W::Multiply(lowerFactor, lo);
  const W upper = W::Multiply(upperFactor, hi);
  if (W::Less(p, lower) || W::Greater(p, upper)) return false;
  // A zero p gets this far only if the lower bound allows it, and must leave here because the
  // scale divides by p. When both factors are 1 the two ranges coincide, so the mapping below is
  // not reached.
  if (p.IsZero() || InRange(p, lo, hi)) {
    *scale = WideFloatOne;
    return true;
  }
  // The same relative place inside the middle 90 % of [lo, hi] as p has
  // inside [lower, upper].
  const W position = W::Divide(W::Multiply(W::FromInt64(9, -1), W::Subtract(p, lower)), W::Subtract(upper, lower));
  // For oxygen with lo 10 and hi 20 the widened range is 1 to 200. A p of 100.5 lies halfway, so
  // position is 0.45, target 15 and scale about 0.149.
  const W target = W::Add(lo, W::Multiply(W::Subtract(hi, lo), W::Add(W::FromInt64(5, -2), position)));
  *scale = W::Divide(target, p);
  return true;
}

void RegulateAtmosphere(BodyContext& ctx, const WideFloat& gasTotal) {
  BodyAtmosphere& a = ctx.atmosphere;
  if ((a.liquidFlags & 1u) == 0) return;
  W scale[13];
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const W p = W::Multiply(W::Divide(a.materials[i].gas, gasTotal), a.surfacePressure);
    // All or nothing: one material out of reach leaves the whole atmosphere as it was.
    if (!RegulationScale(i, p, &scale[i])) return;  // too far from Earth-like
  }

  BodyContext pulled = ctx;
  BodyAtmosphere& b = pulled.atmosphere;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    MaterialAmounts& m = b.materials[i];
    m.gas = W::Multiply(m.gas, scale[i]);
    // The total must follow the scaled gas, because settling splits the total afresh and would
    // otherwise undo the scaling.
    m.total = W::Add(m.gas, m.surface);
  }
  W pulledTotal = gasTotal;
  SettleSurface(pulled, pulledTotal);
  const W dT = W::Subtract(b.surfaceTemperature, a.surfaceTemperature);
  // The copy is taken over only if some life kind survives and the temperature moved by -50 to
  // +100, ends included. From 288, a result of 330 is kept and one of 400 is dropped.
  if (b.liquidFlags != 0 && InRange(dT, W::FromInt(-50), W::FromInt(100))) a = b;
}
