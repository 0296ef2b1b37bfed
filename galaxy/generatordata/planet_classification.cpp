/*
 * Labels bodies by scoring every row of a class table with a fresh RowScore and keeping the index
 * of the best. ClassifyPlanet ranks the gases first, since the planet class and the atmosphere
 * class both test the dominant gas, and the planet class is then an input to the atmosphere class.
 * Volcanism stands apart: it picks one material from the geology and matches its table against
 * that material and its phase. A table search that finds no positive score falls back to a fixed
 * index.
 */
#include "galaxy/generatordata/planet_classification.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"

namespace {

using W = WideFloat;

// The geometric mean of a row's contributions; a zero contribution rejects
// the row.
class RowScore {
 public:
  void Add(const W& contribution) {
    if (rejected_) return;
    if (contribution.IsZero()) {
      // The rejecting contribution is not counted, so a caller looking for untested rows must ask
      // Rejected() as well as Count().
      rejected_ = true;
      return;
    }
    product_ = W::Multiply(product_, contribution);
    ++count_;
  }
  // A criterion counts only when its band is set.
  void AddCriterion(const ClassBand& band, const W& x) {
    if (band.set) Add(band.Evaluate(x));
  }
  // A passed flag multiplies by 1 but still counts, which lifts the mean: a band value of 0.25
  // scores 0.25 alone, and its square root, 0.5, beside one passed flag.
  void AddFlag(bool passed) { Add(passed ? WideFloatOne : WideFloatZero); }
  void Reject() { rejected_ = true; }
  bool Rejected() const { return rejected_; }
  // 0 for a rejected row and for a row without any test.
  W Value() const {
    if (rejected_ || count_ == 0) return WideFloatZero;
    return W::Pow(product_, W::Divide(WideFloatOne, W::FromUInt32(count_)));
  }
  uint32_t Count() const { return count_; }

 private:
  W product_ = WideFloatOne;
  uint32_t count_ = 0;
  bool rejected_ = false;
};

bool LifeTestPasses(const LifeTest& test, uint32_t liquidFlags) {
  // An empty mask demands a body with no liquid flags; otherwise one shared bit is enough. Mask 3
  // with flags 2 passes, mask 1 with flags 2 fails.
  return (test.mask == 0 && liquidFlags == 0) || (liquidFlags & test.mask) != 0;
}

bool MaterialAllowed(const MaterialTest& test, int32_t material) {
  // The index that stands for no material is not below the count, so it fails the test instead of
  // reading past the allowed bytes.
  return material < eMaterials_Count && test.allowed[material] != 0;
}

int32_t PlanetClass(const W& gasFraction, const W& iceFraction, const W& rockFraction, const W& metalFraction,
                    const BodyAtmosphere& a, const GasRanking& gases) {
  const W h = a.materials[eMaterials_Hydrogen].gas;
  const W he = a.materials[eMaterials_Helium].gas;
  const W envelope = W::Add(h, he);
  // Helium's part of hydrogen plus helium only, not of all gases; a body with neither gets 0
  // rather than a division by zero.
  const W heliumShare = W::Greater(envelope, WideFloatZero) ? W::Divide(he, envelope) : WideFloatZero;
  const uint8_t earthlike = a.earthlike != 0 || a.state == 3 ? 1 : 0;
  W best = WideFloatZero;
  int32_t chosen = -1;
  for (uint32_t k = 0; k < kPlanetClassCount; ++k) {
    const PlanetClassInfo& row = PlanetClassTable[k];
    RowScore score;
    score.AddCriterion(row.gasFraction, gasFraction);
    score.AddCriterion(row.heliumFraction, heliumShare);
    score.AddCriterion(row.iceFraction, iceFraction);
    score.AddCriterion(row.rockFraction, rockFraction);
    score.AddCriterion(row.metalFraction, metalFraction);
    score.AddCriterion(row.temperature, a.surfaceTemperature);
    if (row.lifeTest.enabled) score.AddFlag(LifeTestPasses(row.lifeTest, a.liquidFlags));
    if (row.lifeTest2.enabled) score.AddFlag(LifeTestPasses(row.lifeTest2, a.liquidFlags));
    // This works both ways: an earthlike body matches only rows that require it, and any other
    // body only rows that do not.
    if (row.requiresEarthlike != earthlike) score.Reject();
    if (row.dominantMaterial.enabled) score.AddFlag(MaterialAllowed(row.dominantMaterial, gases.dominant));
    score.AddCriterion(row.pressure, a.surfacePressure);
    // The weight is applied after the mean, so it can tip the choice between matching rows but
    // cannot revive a rejected one, whose score is 0.
    const W value = W::Multiply(score.Value(), PlanetClassWeights[k]);
    if (W::Greater(value, best)) {
      best = value;
      chosen = static_cast<int32_t>(k);
    }
  }
  // Class 5 is the fallback when no row has a weighted score above 0.
  return chosen < 0 ? 5 : chosen;
}

int32_t AtmosphereClass(int32_t planetClass, const BodyAtmosphere& a, const GasRanking& gases) {
  // A second gas exists only if some amount was above zero, so the total can be divided by here.
  const W secondShare =
      gases.second < eMaterials_Count ? W::Divide(a.materials[gases.second].gas, gases.total) : WideFloatZero;
  W best = WideFloatZero;
  int32_t chosen = -1;
  for (uint32_t k = 0; k < kAtmosphereClassCount; ++k) {
    const AtmosphereClassInfo& row = AtmosphereClassTable[k];
    RowScore score;
    if (row.planetClassTest.enabled) {
      score.AddFlag(planetClass >= 0 && planetClass < 19 && row.planetClassTest.allowed[planetClass] != 0);
    }
    if (row.dominantMaterial.enabled) score.AddFlag(MaterialAllowed(row.dominantMaterial, gases.dominant));
    if (row.secondMaterial.enabled) score.AddFlag(MaterialAllowed(row.secondMaterial, gases.second));
    score.AddCriterion(row.secondShare, secondShare);
    // A row with no enabled test says nothing about the body and is passed over.
    if (score.Count() == 0 && !score.Rejected()) continue;
    const W value = score.Value();
    if (W::Less(best, value)) {
      best = value;
      chosen = static_cast<int32_t>(k);
    }
  }
  return chosen < 0 ? 0 : chosen;
}

void Volcanism(const W& massEarth, const GeologyState& geology, int32_t* strength, int32_t* volcanismClass) {
  W best = WideFloatZero;
  int32_t bestMaterial = eMaterials_Count;
  int32_t bestPhase = 2;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const MaterialState& s = geology.materials.entries[i];
    const W intensity = SaturationCurve(s.activity, s.primaryAmount, massEarth);
    if (W::Less(intensity, VolcanismStrengthBounds[0])) continue;
    bool take = false;
    // Phase 1 takes priority over phase 2: the first such material replaces a phase 2 best even if
    // that was stronger, and from then on only a stronger phase 1 material can win. With 0.9 in
    // phase 2 and then 0.4 in phase 1, both above the lowest bound, 0.4 is kept.
    if (s.phase == 1) {
      take = bestPhase == 2 || W::Less(best, intensity);
      if (take) bestPhase = 1;
    } else if (s.phase == 2) {
      take = bestPhase == 2 && W::Less(best, intensity);
    }
    if (take) {
      best = intensity;
      bestMaterial = i;
    }
  }
  *strength = 0;
  // The strength is the index of the first bound above the best intensity. If no material was
  // kept, the intensity compared is still zero.
  for (int32_t b = 0; b < 4; ++b) {
    if (W::Less(best, VolcanismStrengthBounds[b])) {
      *strength = b;
      break;
    }
  }
  *volcanismClass = 0;
  // At strength 0 the class is 0 as well, and the table is not searched.
  if (*strength == 0) return;
  W bestScore = WideFloatZero;
  int32_t chosen = -1;
  for (uint32_t k = 0; k < kVolcanismClassCount; ++k) {
    const VolcanismClassInfo& row = VolcanismClassTable[k];
    RowScore score;
    if (row.materialTest.enabled) score.AddFlag(MaterialAllowed(row.materialTest, bestMaterial));
    if (row.kindTest.enabled) score.AddFlag(bestPhase < 3 && row.kindTest.allowed[bestPhase] != 0);
    if (score.Count() == 0 && !score.Rejected()) continue;
    const W value = score.Value();
    if (W::Greater(value, bestScore)) {
      bestScore = value;
      chosen = static_cast<int32_t>(k);
    }
  }
  *volcanismClass = chosen < 0 ? 0 : chosen;
}

}  // namespace

GasRanking RankGases(const BodyAtmosphere& atmosphere) {
  GasRanking r;
  W dominantAmount = WideFloatZero;
  W secondAmount = WideFloatZero;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const W& g = atmosphere.materials[i].gas;
    r.total += g;
    if (W::Greater(g, dominantAmount)) {
      // The old leader must move to second place before it is overwritten. Amounts 2, 5, 3 make
      // material 0 dominant, then material 1 with 0 second, and last material 2 takes second place
      // from 0. Zero amounts are never ranked.
      r.second = r.dominant;
      secondAmount = dominantAmount;
      r.dominant = i;
      dominantAmount = g;
    } else if (W::Greater(g, secondAmount)) {
      r.second = i;
      secondAmount = g;
    }
  }
  return r;
}

TopMaterials TopGases(const PlanetClassRecord& record) {
  W amounts[eMaterials_Count];
  for (int32_t i = 0; i < eMaterials_Count; ++i) amounts[i] = record.atmosphere.materials[i].gas;
  return RankTopMaterials(amounts);
}

TopMaterials TopSurfaceMaterials(const PlanetClassRecord& record) {
  W amounts[eMaterials_Count];
  for (int32_t i = 0; i < eMaterials_Count; ++i) amounts[i] = record.atmosphere.materials[i].surface;
  return RankTopMaterials(amounts);
}

PlanetClassRecord ClassifyPlanet(WideFloat massEarth, WideFloat gasFraction, WideFloat iceFraction,
                                 WideFloat rockFraction, WideFloat metalFraction, WideFloat rotationsPerOrbit,
                                 const GeologyState* geology, const BodyAtmosphere* atmosphere) {
  const BodyAtmosphere& a = *atmosphere;
  const GasRanking gases = RankGases(a);
  const int32_t planetClass = PlanetClass(gasFraction, iceFraction, rockFraction, metalFraction, a, gases);

  int32_t thickness = 0;
  for (int32_t b = 0; b < 4; ++b) {
    if (W::Less(a.surfacePressure, ThicknessPressureBounds[b])) {
      thickness = b;
      break;
    }
  }
  // Thickness 0 fixes the atmosphere class at 0, whatever gases are present.
  const int32_t atmosphereClass = thickness == 0 ? 0 : AtmosphereClass(planetClass, a, gases);
  int32_t strength, volcanismClass;
  Volcanism(massEarth, *geology, &strength, &volcanismClass);

  // Locked means within 2/10 of one rotation per orbit, on either side: 1.15 is locked and 1.3 is
  // not. The value 1000 used without a primary orbit is far outside.
  W offset = W::Subtract(rotationsPerOrbit, WideFloatOne);
  if (W::Less(offset, WideFloatZero)) offset = W::Negate(offset);
  const bool locked = W::Less(offset, W::FromRatio<0>(2, 10));

  PlanetClassRecord record(planetClass, gasFraction, iceFraction, rockFraction, metalFraction, geology, atmosphere,
                           thickness, atmosphereClass, strength, volcanismClass, locked);
  // Done after classification, so the class tests saw the unblended surface temperature, and only
  // the record's copy changes. An equilibrium temperature of 100 and a surface temperature of 300
  // give 95 + 15 = 110.
  if (record.geology.hasSolidSurface && record.IsGiant()) {
    BodyAtmosphere& copy = record.atmosphere;
    W t = W::Multiply(copy.equilibriumTemperature, W::FromInt64(95, -2));
    t += W::Multiply(copy.surfaceTemperature, W::FromInt64(5, -2));
    copy.surfaceTemperature = t;
  }
  return record;
}

RingClassRecord ClassifyRing(const WideFloat* ice, const WideFloat* rock, const WideFloat* metal, const WideFloat* x) {
  // The class stays -1 unless some row scores above 0; the inputs are copied into the record
  // either way.
  RingClassRecord record{-1, *ice, *rock, *metal, *x};
  W best = WideFloatZero;
  for (uint32_t k = 0; k < kRingClassCount; ++k) {
    const RingClassInfo& row = RingClassTable[k];
    RowScore score;
    score.AddCriterion(row.iceFraction, *ice);
    score.AddCriterion(row.rockFraction, *rock);
    score.AddCriterion(row.metalFraction, *metal);
    score.AddCriterion(row.draw, *x);
    const W value = score.Value();
    if (W::Greater(value, best)) {
      best = value;
      record.ringClass = static_cast<int32_t>(k);
    }
  }
  return record;
}
