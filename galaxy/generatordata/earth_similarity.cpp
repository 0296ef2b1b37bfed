/*
 * Rates a planet by comparing its material amounts with those it would have under the Earth-like
 * rules. Unsuitable surface, authorship or gravity ends the rating early; otherwise a working
 * context receives a copy of the atmosphere, perhaps a larger ocean, and the realised rules. The
 * results become the targets, and each deviation from the untouched original shrinks a product
 * whose thirteenth root is the rating.
 */
#include "galaxy/generatordata/earth_similarity.h"

#include <utility>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_rules.h"
#include "galaxy/generatordata/body_context.h"

namespace {

using W = WideFloat;

// Weights of an amount above and below its target, {num, den} each.
constexpr int64_t kWeights[13][2][2] = {
    {{2, 1}, {1, 10}}, {{4, 10}, {3, 1}}, {{2, 10}, {2, 10}}, {{1, 10}, {3, 10}}, {{7, 10}, {2, 1}},
    {{4, 10}, {5, 1}}, {{1, 1}, {1, 1}},  {{1, 10}, {1, 10}}, {{1, 10}, {2, 10}}, {{2, 1}, {5, 10}},
    {{2, 1}, {1, 10}}, {{0, 1}, {0, 1}},  {{0, 1}, {0, 1}},
};

// The row is the material's number, so kWeights must follow the enum's order. Side 0 applies above
// the target, side 1 below.
W Weight(int32_t material, int32_t side) {
  return W::FromRatio<0>(kWeights[material][side][0], kWeights[material][side][1]);
}

}  // namespace

bool RateEarthSimilarity(UniformDraws& draws, const BodyAtmosphere& atmosphere, const GeologyState& geology,
                         bool authored, const MassTypeComposition& composition, const WideFloat& radius,
                         SimilarityDescription& description) {
  // Set before the rejections, so the flags are filled in even when the rating is 0.
  description.flags = atmosphere.liquidFlags;
  if (!geology.hasSolidSurface || authored) {
    description.value = WideFloatZero;
    return false;
  }
  const GeologyState geologyCopy = geology;
  BodyContext ctx(composition, radius, &geologyCopy);
  ctx.atmosphere = atmosphere;
  // Gravity from 0.4 to 2 times StandardGravity passes, both ends included.
  if (W::Greater(ctx.gravity, W::Multiply(W::FromInt(2), StandardGravity)) ||
      W::Less(ctx.gravity, W::Multiply(W::FromInt64(4, -1), StandardGravity))) {
    description.value = WideFloatZero;
    return false;
  }

  // An ocean to the planet's size, smaller when it is warm.
  const W warmth = Clamp(W::Divide(W::Subtract(W::Subtract(EarthlikeRules.maxTemperature, W::FromInt(10)),
                                               atmosphere.equilibriumTemperature),
                                   W::FromInt(40)),
                         WideFloatZero, WideFloatOne);
  // Despite its name, warmth grows as the planet cools: 30 K below maxTemperature gives (30 - 10)
  // / 40 = 0.5, so e = 0.75. The range is 0.5 (warm) to 1 (cool).
  const W e = W::Add(W::FromInt64(5, -1), W::Multiply(W::FromInt64(5, -1), warmth));
  const W ocean = W::Multiply(W::Multiply(W::Multiply(W::Divide(EarthOceanMass, EarthAtmosphereMass),
                                                      W::Multiply(ctx.radiusEarth, ctx.radiusEarth)),
                                          e),
                              draws.Between(W::FromInt64(5, -1), W::FromInt64(15, -1)));
  MaterialAmounts& water = ctx.atmosphere.materials[eMaterials_Water];
  // Water is only raised, and only from below a third of the drawn ocean. The draw has already
  // happened either way, so the random sequence does not depend on this test.
  if (W::Less(water.total, W::Divide(ocean, W::FromInt(3)))) water.total = ocean;

  W gasTotal = WideFloatZero;
  if (!RealiseAtmosphereRules(ctx, EarthlikeRules, 4, gasTotal, nullptr)) {
    description.value = WideFloatZero;
    return false;
  }
  // The targets are written from here on, even if the rating below still fails.
  for (int32_t i = 0; i < eMaterials_Count; ++i) std::swap(description.targets[i], ctx.atmosphere.materials[i]);

  W r = WideFloatOne;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const W d = W::Subtract(description.targets[i].total, atmosphere.materials[i].total);
    const W x = W::Multiply(W::FromInt64(1, -2), d);
    // For material 1, 50 below target gives 0.5 x 3 = 1.5 and a factor of about 0.22; 50 above
    // gives 0.5 x 0.4 = 0.2 and about 0.82.
    const W y = W::Less(x, WideFloatZero) ? W::Multiply(W::Negate(x), Weight(i, 0)) : W::Multiply(x, Weight(i, 1));
    // Past 100 the factor would be under 1e-43 and no other factor exceeds 1, so zeroing the
    // product leads to the same rejection below.
    if (W::Greater(y, W::FromInt(100))) {
      r = WideFloatZero;
    } else {
      r = W::Multiply(r, W::Pow(EulerE, W::Negate(y)));
    }
  }
  if (W::Less(r, W::FromInt64(1, -30))) {
    description.value = WideFloatZero;
    return false;
  }
  // This is the geometric mean of 13 factors, including the two zero-weight materials that
  // contribute 1. The 1e-30 cut-off makes the lowest accepted rating about 0.005.
  description.value = W::Pow(r, W::Divide(WideFloatOne, W::FromInt(13)));
  return true;
}
