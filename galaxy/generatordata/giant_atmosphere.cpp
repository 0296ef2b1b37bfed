#include "galaxy/generatordata/giant_atmosphere.h"

#include "galaxy/generator/atmosphere_physics.h"
#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"

namespace {

using W = WideFloat;

struct GiantLifeRecord {
  uint32_t kind;
  uint32_t planetClass;  // the class whose temperature band is the window
  W chance;
  W lo;
  W hi;
};

// x / 100 x 10^-2.
W Hundredths(int64_t x) { return W::FromRatioExp(-2, x, 100); }

GiantLifeRecord Record(uint32_t index) {
  if (index == 0) return {1, 13, W::FromRatio<0>(1, 2), Hundredths(2), Hundredths(8)};
  return {2, 12, W::FromRatio<0>(1, 4), Hundredths(1), Hundredths(5)};
}

}  // namespace

bool GiantEnvelope(BodyContext& ctx, const GiantAtmosphereInputs& in, WideFloat* envelope) {
  BodyAtmosphere& a = ctx.atmosphere;
  const W g = W::Divide(MassTypeComposition::SumSelected(ctx.composition, 1u << eMassTypes_Gas), EarthAtmosphereMass);
  const W h = W::Multiply(in.hydrogenShare, g);
  const W he = W::Multiply(W::Subtract(WideFloatOne, in.hydrogenShare), g);
  a.materials[eMaterials_Hydrogen].gas = h;
  a.materials[eMaterials_Hydrogen].total = h;
  a.materials[eMaterials_Helium].gas = he;
  a.materials[eMaterials_Helium].total = he;

  a.equilibriumTemperature = in.equilibriumTemperature;
  a.surfaceTemperature = W::Add(a.equilibriumTemperature, GiantInternalTemperature(ctx.composition));

  W loss[13];
  JeansEscapeFluxes(a.surfaceTemperature, ctx.escapeVelocity, loss);
  if (W::Greater(loss[eMaterials_Helium], W::FromInt64(1, -1))) {
    ctx.composition[eMassTypes_Gas] = WideFloatZero;
    return false;
  }
  const W kept = GasRetentionFraction(loss[eMaterials_Hydrogen]);
  if (W::Less(kept, WideFloatOne)) {
    const W lost = W::Subtract(h, W::Multiply(h, kept));
    MassTypeComposition escaped{};
    escaped[eMassTypes_Gas] = W::Multiply(lost, EarthAtmosphereMass);
    MassTypeComposition::SubtractClamped(ctx.composition, escaped);
  }
  *envelope = W::Add(h, he);
  return true;
}

WideFloat GiantLifeChance(uint32_t recordIndex, int32_t authoredClass) {
  const GiantLifeRecord r = Record(recordIndex);
  if (authoredClass < 0) return r.chance;
  const uint32_t mask = PlanetClassTable[authoredClass].lifeTest.mask;
  return mask != 0 && (r.kind & mask) == mask ? WideFloatOne : WideFloatZero;
}

void GiantLifeWindow(uint32_t recordIndex, WideFloat* low, WideFloat* high) {
  const ClassBand& band = PlanetClassTable[Record(recordIndex).planetClass].temperature;
  *low = band.low;
  *high = band.high;
}

void GiantLifeOxygen(uint32_t recordIndex, WideFloat* lo, WideFloat* hi, uint32_t* kind) {
  const GiantLifeRecord r = Record(recordIndex);
  *lo = r.lo;
  *hi = r.hi;
  *kind = r.kind;
}

void FinishGiantAtmosphere(BodyContext& ctx, const WideFloat& total) {
  BodyAtmosphere& a = ctx.atmosphere;
  const W h = a.materials[eMaterials_Hydrogen].total;
  const W he = a.materials[eMaterials_Helium].total;
  const W o = a.materials[eMaterials_Oxygen].total;
  const W mu = W::Add(W::Add(W::Multiply(W::Divide(h, total), MaterialTable[eMaterials_Hydrogen].molarMass),
                             W::Multiply(W::Divide(he, total), MaterialTable[eMaterials_Helium].molarMass)),
                      W::Multiply(W::Divide(o, total), MaterialTable[eMaterials_Oxygen].molarMass));
  a.surfacePressure = WideFloatZero;
  a.scaleHeight = W::Divide(W::Multiply(a.surfaceTemperature, BoltzmannConstant),
                            W::Multiply(W::Multiply(ctx.gravity, mu), AtomicMassUnit));
  a.oceanMeasure = WideFloatZero;
}

void GenerateGiantAtmosphere(UniformDraws& draws, BodyContext& ctx, const GiantAtmosphereInputs& in, bool* again) {
  W total;
  if (!GiantEnvelope(ctx, in, &total)) {
    *again = true;
    return;
  }
  BodyAtmosphere& a = ctx.atmosphere;
  MaterialAmounts& oxygen = a.materials[eMaterials_Oxygen];
  for (uint32_t record = 0; record < 2; ++record) {
    const W t = a.surfaceTemperature;
    W low, high;
    GiantLifeWindow(record, &low, &high);
    if (!(W::Less(low, t) && W::Less(W::FromInt(100), t) && W::Less(t, high))) continue;
    if (!W::Less(draws.Between(WideFloatZero, WideFloatOne), GiantLifeChance(record, in.authoredClass))) continue;
    W lo, hi;
    uint32_t kind;
    GiantLifeOxygen(record, &lo, &hi, &kind);
    a.liquidFlags |= kind;
    oxygen.total = W::Multiply(draws.Between(lo, hi), total);
    oxygen.gas = oxygen.total;
    total = W::Add(total, oxygen.total);
  }
  FinishGiantAtmosphere(ctx, total);
}
