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

namespace disc_step {

// IsolationMass with r^3 given.
W IsolationMassCubed(const W& rCubed, const W& sigma, const W& centralMass) {
  // Density enters to the power 3/2 and central mass to the power -1/2. Four times sigma makes the
  // cube 64 times larger and the result 8 times larger, while four times the central mass halves
  // it.
  const W s = W::Multiply(W::Multiply(TwoPi, sigma), TwoRootThree);
  const W cube = W::Multiply(W::Multiply(s, s), s);
  return W::Multiply(rCubed, W::Sqrt(W::Divide(cube, centralMass)));
}

}  // namespace disc_step

WideFloat IsolationMass(const WideFloat& r, const WideFloat& sigma, const WideFloat& centralMass) {
  return disc_step::IsolationMassCubed(WideFloat::Multiply(WideFloat::Multiply(r, r), r), sigma, centralMass);
}

// The cache holds one exponent at a time, keyed on n and the exact mantissa and exponent of
// midRadius, so moving the ring refreshes it without an explicit reset. The reference points into
// the ring, and a later call with another n overwrites what it shows.
const DiscRing::Derived& DiscRing::DerivedFor(int32_t n) const {
  Derived& d = derived;
  if (!d.formed || d.n != n || d.midRadius.mantissa != midRadius.mantissa ||
      d.midRadius.exponent != midRadius.exponent) {
    d.midRadius = midRadius;
    d.n = n;
    d.formed = true;
    d.profile = WideFloat::PowFixed(midRadius, -n);
    // This is the same power law with the radius counted in astronomical units: for n equal to
    // one, a ring at 2 AU gets 1/2.
    d.profileAu = WideFloat::PowFixed(WideFloat::Divide(midRadius, AstronomicalUnit), -n);
    d.midCubed = WideFloat::Multiply(WideFloat::Multiply(midRadius, midRadius), midRadius);
  }
  return d;
}

// The share is sqrt(inner / mid), so a ring at four times the disc's inner radius gets 1/2. It has
// its own key because it depends on the disc's inner edge and not on n.
const WideFloat& DiscRing::HeatingShare(const WideFloat& discInner) const {
  Derived& d = derived;
  if (!d.heatingFormed || d.heatingMid.mantissa != midRadius.mantissa || d.heatingMid.exponent != midRadius.exponent ||
      d.heatingInner.mantissa != discInner.mantissa || d.heatingInner.exponent != discInner.exponent) {
    d.heatingMid = midRadius;
    d.heatingInner = discInner;
    d.heatingFormed = true;
    d.heating = WideFloat::Sqrt(WideFloat::Divide(discInner, midRadius));
  }
  return d.heating;
}

// The area is that of an annulus: radii 1 and 2 give pi * (4 - 1) = 3 pi. Changing either edge
// forces a new value on the next call.
const WideFloat& DiscRing::Area() const {
  Derived& d = derived;
  if (!d.areaFormed || d.areaInner.mantissa != innerRadius.mantissa || d.areaInner.exponent != innerRadius.exponent ||
      d.areaOuter.mantissa != outerRadius.mantissa || d.areaOuter.exponent != outerRadius.exponent) {
    d.areaInner = innerRadius;
    d.areaOuter = outerRadius;
    d.areaFormed = true;
    d.area = WideFloat::Multiply(Pi, WideFloat::Subtract(WideFloat::Multiply(outerRadius, outerRadius),
                                                         WideFloat::Multiply(innerRadius, innerRadius)));
  }
  return d.area;
}

WideFloat DiscRing::SurfaceDensity(uint32_t mask) const {
  return WideFloat::Divide(MassTypeComposition::SumSelected(mass, mask), Area());
}

// Neither factor depends on a ring, so Step forms them once and hands them to each ring.
// context.elapsed must already include the current step.
void EmbryoFrontFactors(const DiscStepContext& context, WideFloat factors[2]) {
  factors[0] = WideFloat::Pow(WideFloat::Multiply(WideFloatLiterals::k3, context.elapsed), DiscTimeExponent);
  factors[1] = WideFloat::Multiply(WideFloat::Sqrt(WideFloat::Divide(context.centralMass, SolarMass)), DiscGrowthScale);
}

void DiscRing::GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n) {
  WideFloat factors[2];
  EmbryoFrontFactors(context, factors);
  GrowEmbryo(context, mask, n, factors);
}

// Nothing accumulates here: flag and mass are formed afresh from the present density and clock. A
// ring inside the growth front holds the full isolation mass, and one outside holds zero.
void DiscRing::GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n, const WideFloat factors[2]) {
  const Derived& d = DerivedFor(n);
  const WideFloat sigma = SurfaceDensity(mask);
  const WideFloat iso = disc_step::IsolationMassCubed(d.midCubed, sigma, context.centralMass);
  // Dividing by the profile carries the ring's density back to 1 AU, which is why the front below
  // comes out in astronomical units.
  const WideFloat sigma1 = WideFloat::Divide(sigma, d.profileAu);
  // 1 / (n + 1) in 8.24, truncated.
  const int32_t k = static_cast<int32_t>((int64_t(1) << 48) / (int64_t(n) + WideFloat::kOne));
  const WideFloat rate = WideFloat::Multiply(factors[1], sigma1);
  // With n equal to one, k is 2^48 / 2^25 = 2^23, or 0.5. A product of 4 then puts the front at 2
  // AU.
  const WideFloat front =
      WideFloat::Multiply(AstronomicalUnit, WideFloat::PowFixed(WideFloat::Multiply(factors[0], rate), k));
  // The comparison is strict, so a ring exactly on the front has no embryo yet.
  embryoFlag = WideFloat::Less(midRadius, front) ? WideFloatOne : WideFloatZero;
  embryoMass = WideFloat::Multiply(embryoFlag, iso);
}

// With an inner edge at 1000, an ambient of 30 and r at four times the inner radius, the result is
// 1000 * 0.5 + 30 = 530.
WideFloat AccretionDisc::RingTemperature(const DiscStepContext& context, const WideFloat& r) const {
  return WideFloat::Add(
      WideFloat::Multiply(context.innerEdgeTemperature, WideFloat::Sqrt(WideFloat::Divide(innerRadius, r))),
      context.ambientTemperature);
}

// The formula is the one for a plain radius, but the square root comes from the ring's cache.
WideFloat AccretionDisc::RingTemperature(const DiscStepContext& context, const DiscRing& ring) const {
  return WideFloat::Add(WideFloat::Multiply(context.innerEdgeTemperature, ring.HeatingShare(innerRadius)),
                        context.ambientTemperature);
}

// Returns the length of the next step, or minus one once the disc is finished, in which case the
// clock and the rings stay untouched.
WideFloat AccretionDisc::Step(SystemGenerator& generator, const WideFloat& dt) {
  using namespace WideFloatLiterals;
  if (state == kDiscFinished) return kMinus1;
  if (state >= kDiscGasPhase && state <= kDiscLateStage) ++generator.discSteps[state];
  // The clock moves before the context is filled, so the growth front and the next step length
  // both see the time at the end of this step.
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
  // Each embryo is set from its ring's temperature, which decides the mass types that count as
  // condensed, before any phase below runs.
  for (uint32_t i = 0; i < ringCount; ++i) {
    DiscRing& ring = rings[i];
    const WideFloat t = RingTemperature(context, ring);
    ring.GrowEmbryo(context, CondensedMassTypes(t, generator.constants.condensationTemperature), densityIndex,
                    frontFactors);
  }

  EvolveSolids(generator, context);
  Migrate(generator, context);
  ResolveEncounters(generator, context);
  EvolveGas(generator, context);

  // The state is read after the phases, so a change made by one of them already decides the next
  // step.
  return StepFor(state, elapsed);
}

WideFloat AccretionDisc::StepFor(int32_t discState, const WideFloat& clock) {
  using namespace WideFloatLiterals;
  switch (discState) {
    case kDiscGasPhase:
      return disc_step::Years(k1e5);
    case kDiscGrowth: {
      // In the growth phase the step runs to the 1e8 year mark but is never below 1e7 years. At
      // 2e7 years it is 8e7; at 9.5e7 only 5e6 remain, so it is 1e7 and passes the mark.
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
