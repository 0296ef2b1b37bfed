#include "galaxy/generatordata/solid_atmosphere.h"

#include "galaxy/generator/atmosphere_physics.h"
#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"

namespace {
using W = WideFloat;
}  // namespace

void OutgasAtmosphere(BodyContext& ctx, const WideFloat& stripping, MassTypeComposition& removed, WideFloat loss[13]) {
  BodyAtmosphere& a = ctx.atmosphere;
  const W t = a.surfaceTemperature;
  JeansEscapeFluxes(t, ctx.escapeVelocity, loss);
  AddStrippingLoss(stripping, loss);

  // Earth masses to Earth atmosphere masses.
  const W k = W::Divide(EarthMass, EarthAtmosphereMass);
  const W keep = W::Divide(W::FromInt(99), W::FromInt(100));
  const W pressure = W::FromInt64(1, 3);
  for (int32_t c = 0; c < eMaterials_Count; ++c) {
    const MaterialProperties& material = MaterialTable[c];
    const MaterialState& s = ctx.geology->materials.entries[c];
    MaterialAmounts& m = a.materials[c];
    W melting, boiling;
    MaterialPhaseTemperatures(material, pressure, &melting, &boiling);

    // Released: a share of the dominant mass type's amount growing with the
    // material's vaporisation (all of it for a major material), and all of
    // the other mass types' amount.
    W released = W::Multiply(k, s.primaryAmount);
    if (!s.isMajor && W::Less(s.vaporisation, W::FromInt(50))) {
      const W held = W::Multiply(W::Pow(EulerE, W::Multiply(W::FromInt(-2), s.vaporisation)), keep);
      released = W::Multiply(W::Subtract(WideFloatOne, held), released);
    }
    const W g = W::Add(released, W::Multiply(s.secondaryAmount, k));

    if (W::Greater(t, boiling)) {
      m.gas = g;
      m.surface = WideFloatZero;
      m.total = g;
    } else if (W::Less(t, melting)) {
      m.gas = WideFloatZero;
      m.surface = WideFloatZero;
      m.total = g;
    } else {
      const W vapour = LiquidVapourAmount(material, g, t, ctx.gravityEarth, ctx.radiusEarth);
      W phi = WideFloatZero;
      if (W::Greater(g, WideFloatZero)) {
        phi = W::Divide(vapour, g);
        if (W::Greater(phi, WideFloatOne)) phi = WideFloatOne;
      }
      m.gas = W::Multiply(phi, g);
      m.surface = W::Multiply(W::Subtract(WideFloatOne, phi), g);
      m.total = g;
    }

    const W kept = GasRetentionFraction(loss[c]);
    const W lost = W::Multiply(m.gas, W::Subtract(WideFloatOne, kept));
    if (kept.IsZero() && W::Greater(lost, WideFloatZero)) {
      // Nothing of the gas stays: the whole material goes, frozen and
      // liquid parts with it.
      AddRemovedMass(removed, c, m.total);
      m.gas = WideFloatZero;
      m.surface = WideFloatZero;
      m.total = WideFloatZero;
    } else {
      AddRemovedMass(removed, c, lost);
      m.total = W::Subtract(m.total, lost);
      m.gas = W::Subtract(m.gas, lost);
    }
  }
}
