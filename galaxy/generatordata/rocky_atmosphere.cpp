/*
 * Grows the gas of a rocky planet in steps and lets the surface temperature reshape it on the way.
 * EvolveRockyAtmosphere picks the fractions and calls BuildUpStep, which first settles phases and
 * losses, then life, then dissolution and oxidation, all on the shared material entries in the
 * context. A step that reports a change ends the current run, and the next run measures the gas
 * again and starts from the amount just reached. The order of the random draws depends on the
 * material order and on which tests pass.
 */
#include "galaxy/generatordata/rocky_atmosphere.h"

#include "galaxy/generator/atmosphere_physics.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"

namespace {

using W = WideFloat;

// A kind of 0 marks a material that carries no life.
struct LifeParameters {
  W chance;
  W oxygenLow, oxygenHigh;      // per Earth radius squared
  W nitrogenLow, nitrogenHigh;  // share of nitrogen kept
  uint32_t kind = 0;
};

// The default products equal the material count and are no valid index, so enabled must be tested
// before they are used.
struct OxidationReaction {
  bool enabled = false;
  W threshold;
  int32_t product1 = eMaterials_Count;
  int32_t product2 = eMaterials_Count;
  W ratio1;
  W ratio2;
};

W Ratio(int64_t num, int64_t den) { return W::FromRatio<0>(num, den); }

void BuildTables(int32_t authoredClass, LifeParameters life[13], OxidationReaction reactions[13]) {
  life[eMaterials_Water] = {Ratio(1, 2), Ratio(5, 100), Ratio(3, 10), Ratio(15, 100), Ratio(35, 100), 1};
  life[eMaterials_Ammonia] = {Ratio(25, 100), Ratio(5, 100), Ratio(2, 10), Ratio(5, 100), Ratio(1, 4), 2};
  if (authoredClass >= 0) {
    const uint32_t mask = PlanetClassTable[authoredClass].lifeTest.mask;
    for (int32_t c = 0; c < eMaterials_Count; ++c) {
      const uint32_t kind = life[c].kind;
      // An authored class replaces chance by certainty: mask 1 admits water life and rules out
      // ammonia life, mask 3 admits both. A zero chance is skipped before its draw, so the mask
      // also alters how many draws are consumed.
      life[c].chance = kind != 0 && (mask & kind) == kind ? WideFloatOne : WideFloatZero;
    }
  }
  // Amounts are per unit oxidised: 2 units of ammonia add 1 of nitrogen and 3 of water.
  reactions[eMaterials_Ammonia] = {true,        W::FromInt(350), eMaterials_Nitrogen, eMaterials_Water,
                                   Ratio(1, 2), Ratio(3, 2)};
  reactions[eMaterials_Methane] = {true,          W::FromInt(170), eMaterials_CarbonDioxide, eMaterials_Water,
                                   W::FromInt(1), W::FromInt(2)};
}

// Exact comparison without tolerance: the smallest shift in a gas amount counts as a change and
// restarts the build-up.
bool Same(const W& a, const W& b) { return a.mantissa == b.mantissa && a.exponent == b.exponent; }

// One step of the build-up at fraction q of the gas; true when anything
// changed. `grown` receives the partial gas amount.
bool BuildUpStep(UniformDraws& draws, BodyContext& ctx, const W& stripping, MassTypeComposition& removed,
                 const LifeParameters life[13], const OxidationReaction reactions[13], const W& q, bool* lifeStarted,
                 W* grown) {
  BodyAtmosphere& a = ctx.atmosphere;
  MaterialAmounts* m = a.materials;
  W factor, partialPressure;
  GreenhouseFactor(m, ctx.gravityEarth, ctx.radiusEarth, &factor, grown, &partialPressure, q);
  const W t = W::Multiply(factor, a.equilibriumTemperature);
  W loss[13];
  JeansEscapeFluxes(t, ctx.escapeVelocity, loss);
  AddStrippingLoss(stripping, loss);

  bool changed = false;
  W liquid = WideFloatZero;
  W ocean = WideFloatZero;
  for (int32_t c = 0; c < eMaterials_Count; ++c) {
    MaterialAmounts& x = m[c];
    // Also keeps the division by the total further down away from zero.
    if (x.total.IsZero()) continue;
    W melting, boiling;
    MaterialPhaseTemperatures(MaterialTable[c], partialPressure, &melting, &boiling);
    if (W::Greater(t, boiling)) {
      const W kept = GasRetentionFraction(loss[c]);
      if (W::Less(kept, WideFloatOne)) changed = true;
      const W lost = W::Multiply(W::Subtract(WideFloatOne, kept), x.total);
      AddRemovedMass(removed, c, lost);
      x.total = W::Multiply(kept, x.total);
      x.gas = x.total;
      x.surface = WideFloatZero;
    } else if (W::Less(t, melting)) {
      // The frozen amount stays in the total, so a later, warmer step can release it again.
      // Freezing counts as a change only if there was gas to lose.
      if (W::Greater(x.gas, WideFloatZero)) changed = true;
      x.gas = WideFloatZero;
      x.surface = WideFloatZero;
    } else {
      // With a total of 4 and a vapour amount of 1, phi is 0.25, leaving 1 as gas and 3 as liquid.
      // A vapour amount above the total is capped, and nothing stays on the surface.
      W phi = W::Divide(LiquidVapourAmount(MaterialTable[c], x.total, t, ctx.gravityEarth, ctx.radiusEarth), x.total);
      if (W::Greater(phi, WideFloatOne)) phi = WideFloatOne;
      const W g = W::Multiply(phi, x.total);
      if (!Same(g, x.gas)) changed = true;
      x.gas = g;
      x.surface = W::Multiply(W::Subtract(WideFloatOne, phi), x.total);
      liquid += x.surface;
      if (MaterialTable[c].flag2) ocean += x.surface;
    }
  }

  // The flag is set at the first liquid of any material, before the chances are tried. A liquid
  // that cannot carry life, or a failed draw, therefore uses up the one opportunity.
  if (W::Greater(liquid, WideFloatZero) && !*lifeStarted) {
    *lifeStarted = true;
    for (int32_t c = 0; c < eMaterials_Count; ++c) {
      const LifeParameters& p = life[c];
      if (!W::Greater(m[c].surface, WideFloatZero) || !W::Greater(p.chance, WideFloatZero)) continue;
      if (!W::Less(draws.Between(WideFloatZero, WideFloatOne), p.chance)) continue;
      a.liquidFlags |= p.kind;
      changed = true;
      // Scales with the surface area: at 2 Earth radii, water life yields between 0.2 and 1.2. The
      // draw order is chance, oxygen, nitrogen and must stay so for a seed to give the same
      // planet.
      const W oxygen =
          W::Multiply(draws.Between(p.oxygenLow, p.oxygenHigh), W::Multiply(ctx.radiusEarth, ctx.radiusEarth));
      m[eMaterials_Oxygen].total += oxygen;
      m[eMaterials_Oxygen].gas += oxygen;
      // One share scales all three amounts, which keeps gas and surface consistent with the total.
      // If both kinds of life start, nitrogen is reduced twice.
      const W kept = draws.Between(p.nitrogenLow, p.nitrogenHigh);
      m[eMaterials_Nitrogen].total = W::Multiply(m[eMaterials_Nitrogen].total, kept);
      m[eMaterials_Nitrogen].gas = W::Multiply(m[eMaterials_Nitrogen].gas, kept);
      m[eMaterials_Nitrogen].surface = W::Multiply(m[eMaterials_Nitrogen].surface, kept);
    }
  }

  // A separate pass because it needs the complete ocean sum, and it sees the oxygen that life has
  // just added.
  for (int32_t c = 0; c < eMaterials_Count; ++c) {
    MaterialAmounts& x = m[c];
    // Dissolution in the oceans of other materials.
    const W otherOcean = W::Subtract(ocean, x.surface);
    if (MaterialTable[c].flag1 && W::Greater(otherOcean, WideFloatZero)) {
      changed = true;
      const W g = W::Multiply(x.gas, DissolutionKeptShare(otherOcean));
      const W dissolved = W::Subtract(x.gas, g);
      x.gas = g;
      x.total = W::Subtract(x.total, dissolved);
      if (!W::Greater(x.total, WideFloatZero)) x = MaterialAmounts{};
    }
    const OxidationReaction& r = reactions[c];
    if (W::Greater(m[eMaterials_Oxygen].gas, WideFloatZero) && r.enabled && W::Greater(t, r.threshold)) {
      changed = true;
      // Only the products' totals grow; the phase pass of a later step splits them into gas and
      // liquid. They must be added before x is cleared, as they are computed from its total.
      m[r.product1].total += W::Multiply(r.ratio1, x.total);
      m[r.product2].total += W::Multiply(r.ratio2, x.total);
      x = MaterialAmounts{};
    }
  }
  return changed;
}

}  // namespace

// An ocean of 0.5 keeps 0.2 of the gas; one of 0.05 would give 2 and is capped at 1. Zero must be
// excluded by the caller.
WideFloat DissolutionKeptShare(const WideFloat& otherOcean) {
  // At most all of the gas: a thin ocean cannot give gas back.
  const W k = W::Divide(WideFloatOne, W::Multiply(W::FromInt(10), otherOcean));
  return W::Greater(k, WideFloatOne) ? WideFloatOne : k;
}

void EvolveRockyAtmosphere(UniformDraws& draws, BodyContext& ctx, const WideFloat& stripping,
                           MassTypeComposition& removed, int32_t authoredClass) {
  LifeParameters life[13];
  OxidationReaction reactions[13];
  BuildTables(authoredClass, life, reactions);
  MaterialAmounts* m = ctx.atmosphere.materials;
  W previous = W::FromInt64(1, -3);
  // Lives outside the loop so that a restart does not give life a second chance.
  bool lifeStarted = false;
  for (;;) {
    W s = WideFloatZero;
    for (int32_t c = 0; c < eMaterials_Count; ++c) s += m[c].gas;
    if (s.IsZero()) return;
    const W ratio = W::Divide(s, previous);
    // Ends the evolution once the gas is less than twice the amount already reached. A run that
    // finishes without a change arrives at the full gas, so the next ratio is about 1 and stops
    // here.
    if (W::Less(ratio, W::FromInt(2))) return;
    // About one step per factor of ten, at least two. A gas of 1.3 against the initial 0.001 gives
    // ratio 1300, three steps of about 10.9, and fractions q of about 0.0084, 0.092 and 1.
    int32_t n = W::Divide(W::Ln(ratio), WideFloatLnTen).ToInt();
    if (n < 2) n = 2;
    const W step = W::Pow(ratio, W::Divide(WideFloatOne, W::FromUInt32(static_cast<uint32_t>(n))));
    W grown;
    for (int32_t i = 1; i <= n; ++i) {
      const W q = W::Divide(W::Pow(step, W::FromUInt32(static_cast<uint32_t>(i))), ratio);
      if (BuildUpStep(draws, ctx, stripping, removed, life, reactions, q, &lifeStarted, &grown)) break;
    }
    previous = grown;
  }
}
