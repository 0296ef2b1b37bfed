// The accretion disc's step: the clock, the step context, ring temperatures,
// embryo growth, the phases in order and the step the disc asks for next.
#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_step {

using W = WideFloat;

// A number of years as the product of that number and one year.
W Years(const W& count) { return W::Multiply(count, SecondsPerYear); }

}  // namespace disc_step

WideFloat IsolationMass(const WideFloat& r, const WideFloat& sigma, const WideFloat& centralMass) {
  const WideFloat s = WideFloat::Multiply(WideFloat::Multiply(TwoPi, sigma), TwoRootThree);
  const WideFloat cube = WideFloat::Multiply(WideFloat::Multiply(s, s), s);
  return WideFloat::Multiply(WideFloat::Multiply(WideFloat::Multiply(r, r), r), WideFloat::Sqrt(WideFloat::Divide(cube, centralMass)));
}

void EmbryoFrontFactors(const DiscStepContext& context, WideFloat factors[2]) {
  factors[0] = WideFloat::Pow(WideFloat::Multiply(WideFloatLiterals::k3, context.elapsed), DiscTimeExponent);
  factors[1] = WideFloat::Multiply(WideFloat::Sqrt(WideFloat::Divide(context.centralMass, SolarMass)), DiscGrowthScale);
}

void DiscRing::GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n) {
  WideFloat factors[2];
  EmbryoFrontFactors(context, factors);
  GrowEmbryo(context, mask, n, factors);
}

void DiscRing::GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n, const WideFloat factors[2]) {
  const WideFloat sigma = AnnulusSurfaceDensity(mass, innerRadius, outerRadius, mask);
  const WideFloat iso = IsolationMass(midRadius, sigma, context.centralMass);
  const WideFloat sigma1 = WideFloat::Divide(sigma, WideFloat::PowFixed(WideFloat::Divide(midRadius, AstronomicalUnit), -n));
  // 1 / (n + 1) in 8.24, truncated.
  const int32_t k = static_cast<int32_t>((int64_t(1) << 48) / (int64_t(n) + WideFloat::kOne));
  const WideFloat rate = WideFloat::Multiply(factors[1], sigma1);
  const WideFloat front = WideFloat::Multiply(AstronomicalUnit, WideFloat::PowFixed(WideFloat::Multiply(factors[0], rate), k));
  embryoFlag = WideFloat::Less(midRadius, front) ? WideFloatOne : WideFloatZero;
  embryoMass = WideFloat::Multiply(embryoFlag, iso);
}

WideFloat AccretionDisc::RingTemperature(const DiscStepContext& context, const WideFloat& r) const {
  return WideFloat::Add(WideFloat::Multiply(context.innerEdgeTemperature, WideFloat::Sqrt(WideFloat::Divide(innerRadius, r))),
                context.ambientTemperature);
}

WideFloat AccretionDisc::Step(SystemGenerator& generator, const WideFloat& dt) {
  using namespace WideFloatLiterals;
  if (state == kDiscFinished) return kMinus1;
  if (state >= kDiscGasPhase && state <= kDiscLateStage) ++generator.discSteps[state];
  elapsed += dt;

  DiscStepContext context;
  context.dt = dt;
  context.elapsed = elapsed;
  context.centralMass = owner->GetMass(false);
  context.ambientTemperature = k30;
  owner->AddAncestorHeating(WideFloatZero, k0p1, k0p9, &context.ambientTemperature, nullptr);
  context.innerEdgeTemperature = owner->EquilibriumTemperature(innerRadius, k0p1, k0p9);

  WideFloat frontFactors[2];
  EmbryoFrontFactors(context, frontFactors);
  for (uint32_t i = 0; i < ringCount; ++i) {
    DiscRing& ring = rings[i];
    const WideFloat t = RingTemperature(context, ring.midRadius);
    ring.GrowEmbryo(context, CondensedMassTypes(t, generator.constants.condensationTemperature), densityIndex,
                    frontFactors);
  }

  EvolveSolids(generator, context);
  Migrate(generator, context);
  ResolveEncounters(generator, context);
  EvolveGas(generator, context);

  return StepFor(state, elapsed);
}

WideFloat AccretionDisc::StepFor(int32_t discState, const WideFloat& clock) {
  using namespace WideFloatLiterals;
  switch (discState) {
    case kDiscGasPhase:
      return disc_step::Years(k1e5);
    case kDiscGrowth: {
      const WideFloat floor = disc_step::Years(k1e7);
      const WideFloat left = WideFloat::Subtract(disc_step::Years(k1e8), clock);
      return WideFloat::Less(floor, left) ? left : floor;
    }
    case kDiscLateStage:
      return disc_step::Years(k1e7);
    default:
      return kMinus1;
  }
}
