// The accretion disc's step: the step each state asks for, the combination
// of steps through the body tree, embryo growth at the front, and the gas
// phase's decay, drain, end and gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_evolution_test {

using W = WideFloat;
double D(const W& x) { return WideFloatToDouble(x); }
constexpr double kYear = 3.15576e7;
constexpr double kAU = 1.49598e11;

// A body of given luminosity.
struct ShiningData : CometData {
  explicit ShiningData(double lum) : CometData(nullptr), luminosity(W::FromDouble(lum, 0)) {}
  W GetLuminosity() const override { return luminosity; }
  W luminosity;
};

class DiscEvolutionTest : public ::testing::Test {
 protected:
  DiscEvolutionTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    ::SetGenerationConstants(&state.constants);
    BuildRatioTables();
    state.random.reset(new MersenneTwister);
    state.random->SeedPair(12345, 678);
  }

  // A Sun-like star (2e30 kg of gas, solar luminosity).
  BodyNode* Star(double lum = 3.828e26, double mass = 2e30) {
    ShiningData* data = generator_pools::Make<ShiningData>(lum);
    data->composition.mass[eMassTypes_Gas] = W::FromDouble(mass, 0);
    return generator_pools::Make<BodyNode>(state, data);
  }
  BodyNode* Planet(double gasKg, double rockKg) {
    PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
    data->composition.mass[eMassTypes_Gas] = W::FromDouble(gasKg, 0);
    data->composition.mass[eMassTypes_Rock] = W::FromDouble(rockKg, 0);
    return generator_pools::Make<BodyNode>(state, data);
  }
  OrbitNode* Orbit(PrimaryNode* around, GenNode* payload, double a) {
    OrbitElements e;
    e.semiMajorAxis = W::FromDouble(a, 0);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(e);
    orbit->payload = payload;
    payload->parent = orbit;
    EXPECT_TRUE(around->AppendSatellite(orbit));
    return orbit;
  }
  // Lays the disc out between inner and outer (m) with the given shares;
  // then every ring's masses are replaced by `perRing` when given.
  static void StartDisc(PrimaryNode* node, double inner, double outer, const MassTypeComposition& perRing,
                        int32_t state, double elapsedYears = 0.0) {
    MassTypeComposition shares{};
    shares.mass[eMassTypes_Rock] = WideFloatOne;
    node->disc.Start(shares, W::FromDouble(inner, 0), W::FromDouble(outer, 0), W::kOne, W::FromInt(1, 3));
    for (uint32_t i = 0; i < node->disc.ringCount; ++i) node->disc.rings[i].mass = perRing;
    node->disc.state = state;
    node->disc.elapsed = W::FromDouble(elapsedYears * kYear, 0);
  }
  static MassTypeComposition Comp(double gas, double ice, double rock, double metal) {
    MassTypeComposition c;
    const double v[4] = {gas, ice, rock, metal};
    for (int i = 0; i < 4; ++i) c.mass[i] = W::FromDouble(v[i], 0);
    return c;
  }

  // The context a step of dt seconds would build for the node's disc.
  static DiscStepContext Context(PrimaryNode* node, double dt) {
    DiscStepContext context{};
    context.dt = W::FromDouble(dt, 0);
    context.elapsed = node->disc.elapsed;
    context.centralMass = node->GetMass(false);
    context.ambientTemperature = WideFloatLiterals::k30;
    node->AddAncestorHeating(WideFloatZero, WideFloatLiterals::k0p1, WideFloatLiterals::k0p9,
                             &context.ambientTemperature, nullptr);
    context.innerEdgeTemperature =
        node->EquilibriumTemperature(node->disc.innerRadius, WideFloatLiterals::k0p1, WideFloatLiterals::k0p9);
    return context;
  }
  static double Total(const MassTypeComposition& c) { return D(W::SumOfFour(c.mass)); }

  SystemGenerator state;
};

// --- Steps ---------------------------------------------------------------------------

TEST_F(DiscEvolutionTest, EachStateAsksForItsStep) {
  struct Case {
    int32_t state;
    double elapsedYears;
    double expectYears;  // < 0: no constraint
  } cases[] = {
      {kDiscGasPhase, 5e6, 1e5},  {kDiscGrowth, 0.0, 1e8},  // the time left to 1e8 years
      {kDiscGrowth, 8.0e7, 2e7},                            //
      {kDiscGrowth, 9.5e7, 1e7},                            // 0.5e7 left: the floor
      {kDiscGrowth, 1.2e8, 1e7},                            // past 1e8 years: still the floor
      {kDiscLateStage, 3e8, 1e7}, {kDiscFinished, 3e8, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedYears);
    const W step = AccretionDisc::StepFor(c.state, W::FromDouble(c.elapsedYears * kYear, 0));
    EXPECT_NEAR(D(step) / (c.expectYears < 0 ? 1.0 : kYear), c.expectYears, std::fabs(c.expectYears) * 1e-6);
  }
  // The floor and the time left at the floor are the very same number.
  const W floor = W::Multiply(WideFloatLiterals::k1e7, SecondsPerYear);
  const W atFloor = AccretionDisc::StepFor(kDiscGrowth, W::FromDouble(9.5e7 * kYear, 0));
  EXPECT_EQ(atFloor.mantissa, floor.mantissa);
  EXPECT_EQ(atFloor.exponent, floor.exponent);

  // Through the step: the clock advances unless the disc is finished, and
  // the step is that of the state the phases leave.
  struct StepCase {
    int32_t state;
    double elapsedYears, dtYears;
    int32_t stateAfter;
  } steps[] = {
      {kDiscGrowth, 5e7, 1e7, kDiscGrowth},
      // Late with nothing orbiting: no pair is close, so it finishes.
      {kDiscLateStage, 3e8, 1e7, kDiscFinished},
      {kDiscFinished, 3e8, 1e7, kDiscFinished},
  };
  for (const StepCase& c : steps) {
    SCOPED_TRACE(c.elapsedYears);
    BodyNode* star = Star();
    StartDisc(star, 1e10, 1e12, Comp(0, 1e18, 1e18, 1e18), c.state, c.elapsedYears);
    const W before = star->disc.elapsed;
    const W step = star->disc.Step(state, W::FromDouble(c.dtYears * kYear, 0));
    EXPECT_EQ(star->disc.state, c.stateAfter);
    const double expectElapsed = c.state == kDiscFinished ? D(before) : D(before) + c.dtYears * kYear;
    EXPECT_NEAR(D(star->disc.elapsed), expectElapsed, expectElapsed * 1e-6);
    const W expect = AccretionDisc::StepFor(c.stateAfter, star->disc.elapsed);
    EXPECT_EQ(step.mantissa, expect.mantissa);
    EXPECT_EQ(step.exponent, expect.exponent);
    delete star;
  }
}

TEST_F(DiscEvolutionTest, TheTreeTakesTheSmallestPositiveStep) {
  // A finished disc and a negative own step win over any child's step.
  BodyNode* star = Star();
  BodyNode* planet = Planet(1e27, 1e25);
  Orbit(star, planet, 1e11);
  StartDisc(planet, 1e7, 1e9, Comp(1e22, 1e15, 1e15, 0), kDiscGasPhase, 0.0);
  EXPECT_LT(D(star->Simulate(state, W::FromDouble(10.0, 0))), 0.0);

  // A growing disc (1e8 years at the start) under a child that is still in
  // the gas phase (1e5 years): the child's step.
  StartDisc(star, 1e10, 1e12, Comp(0, 1e22, 1e22, 0), kDiscGrowth, 0.0);
  EXPECT_NEAR(D(star->Simulate(state, W::FromDouble(10.0, 0))) / kYear, 1e5, 1e-1);
  // A child without a constraint changes nothing.
  planet->disc.state = kDiscFinished;
  EXPECT_NEAR(D(star->Simulate(state, W::FromDouble(10.0, 0))) / kYear, 1e8, 1e2);
  delete star;
}

// --- Embryos ---------------------------------------------------------------------------

TEST_F(DiscEvolutionTest, IsolationMassFollowsItsClosedForm) {
  const struct { double r, sigma, m; } cases[] = {{kAU, 10.0, 2e30}, {5 * kAU, 3.0, 2e30}, {1e8, 1e3, 2e27}};
  for (const auto& c : cases) {
    const double expect = std::pow(4 * std::sqrt(3.0) * M_PI * c.sigma * c.r * c.r, 1.5) / std::sqrt(c.m);
    const double got = D(IsolationMass(W::FromDouble(c.r, 0), W::FromDouble(c.sigma, 0), W::FromDouble(c.m, 0)));
    EXPECT_NEAR(got, expect, expect * 1e-5) << c.r;
  }
}

TEST_F(DiscEvolutionTest, EmbryosFormStrictlyInsideTheFrontAndOnlyFromSolids) {
  // n = 0: the front does not depend on the ring's radius, so the ring can
  // be put on it.
  DiscRing ring{};
  ring.innerRadius = W::FromDouble(0.95 * kAU, 0);
  ring.outerRadius = W::FromDouble(1.05 * kAU, 0);
  ring.mass = Comp(1e24, 1e24, 1e24, 1e24);
  DiscStepContext context{};
  context.centralMass = SolarMass;
  context.elapsed = W::FromDouble(1e6 * kYear, 0);
  const W sigma = AnnulusSurfaceDensity(ring.mass, ring.innerRadius, ring.outerRadius, 15);
  const W rate = W::Multiply(W::Multiply(W::Sqrt(W::Divide(SolarMass, SolarMass)), DiscGrowthScale), sigma);
  const W front = W::Multiply(
      AstronomicalUnit,
      W::PowFixed(W::Multiply(W::Pow(W::Multiply(WideFloatLiterals::k3, context.elapsed), DiscTimeExponent), rate),
                  W::kOne));
  // The front's closed form: AU (3t)^0.4587 sqrt(M / Msun) 2.78e-8 sigma.
  EXPECT_NEAR(D(front), kAU * std::pow(3e6 * kYear, 0.458741349) * 2.779629052e-8 * D(sigma), D(front) * 1e-4);

  struct Case {
    W mid;
    uint32_t mask;
    bool embryo;
  } cases[] = {
      {front, 15, false},                                          // on the front: none
      {W::Multiply(front, W::FromDouble(0.999999, 0)), 15, true},  // just inside
      {W::Multiply(front, W::FromDouble(0.999999, 0)), 0, false},  // nothing solid
  };
  for (const Case& c : cases) {
    ring.midRadius = c.mid;
    ring.GrowEmbryo(context, c.mask, 0);
    EXPECT_EQ(ring.embryoFlag.mantissa != 0, c.embryo) << c.mask;
    if (c.embryo) {
      const W iso = IsolationMass(c.mid, sigma, SolarMass);
      EXPECT_EQ(D(ring.embryoMass), D(iso));
      EXPECT_GT(D(iso), 0.0);
    } else {
      EXPECT_EQ(D(ring.embryoMass), 0.0);
    }
  }
}

TEST(DiscRingTest, DerivedValuesFollowTheRingAndTheDisc) {
  // Each value a ring keeps from one step to the next equals the value
  // formed afresh, after every change of what it was formed from.
  auto same = [](const W& a, const W& b) { return a.mantissa == b.mantissa && a.exponent == b.exponent; };
  DiscRing ring{};
  ring.mass.mass[eMassTypes_Ice] = W::FromDouble(3e22, 0);
  ring.mass.mass[eMassTypes_Rock] = W::FromDouble(5e22, 0);
  ring.innerRadius = W::FromDouble(0.9 * kAU, 0);
  ring.midRadius = W::FromDouble(1.0 * kAU, 0);
  ring.outerRadius = W::FromDouble(1.1 * kAU, 0);
  W discInner = W::FromDouble(0.1 * kAU, 0);
  int32_t n = W::kOne * 3 / 2;
  struct Change {
    const char* what;
    double inner, mid, outer, disc;
    int32_t n;
  } changes[] = {
      {"as laid out", 0.9, 1.0, 1.1, 0.1, W::kOne * 3 / 2},
      {"middle moved", 0.9, 1.05, 1.1, 0.1, W::kOne * 3 / 2},
      {"inner edge moved", 0.95, 1.05, 1.1, 0.1, W::kOne * 3 / 2},
      {"outer edge moved", 0.95, 1.05, 1.2, 0.1, W::kOne * 3 / 2},
      {"disc started again further out", 0.95, 1.05, 1.2, 0.2, W::kOne * 3 / 2},
      {"another density index", 0.95, 1.05, 1.2, 0.2, W::kOne},
  };
  for (const Change& c : changes) {
    ring.innerRadius = W::FromDouble(c.inner * kAU, 0);
    ring.midRadius = W::FromDouble(c.mid * kAU, 0);
    ring.outerRadius = W::FromDouble(c.outer * kAU, 0);
    discInner = W::FromDouble(c.disc * kAU, 0);
    n = c.n;
    for (int again = 0; again < 2; ++again) {
      const DiscRing::Derived& d = ring.DerivedFor(n);
      EXPECT_TRUE(same(d.profile, W::PowFixed(ring.midRadius, -n))) << c.what;
      EXPECT_TRUE(same(d.profileAu, W::PowFixed(W::Divide(ring.midRadius, AstronomicalUnit), -n))) << c.what;
      EXPECT_TRUE(same(d.midCubed, W::Multiply(W::Multiply(ring.midRadius, ring.midRadius), ring.midRadius))) << c.what;
      EXPECT_TRUE(same(ring.HeatingShare(discInner), W::Sqrt(W::Divide(discInner, ring.midRadius)))) << c.what;
      for (uint32_t mask : {0u, 2u, 6u, 15u}) {
        EXPECT_TRUE(
            same(ring.SurfaceDensity(mask), AnnulusSurfaceDensity(ring.mass, ring.innerRadius, ring.outerRadius, mask)))
            << c.what << " mask " << mask;
      }
    }
  }
}

TEST_F(DiscEvolutionTest, HotRingsGrowNoEmbryosAndColdOnesDo) {
  // From 0.002 AU (far above every condensation temperature) to 0.05 AU
  // (rock and metal solid).
  BodyNode* star = Star();
  StartDisc(star, 0.002 * kAU, 0.05 * kAU, Comp(0, 1e25, 1e25, 1e25), kDiscGrowth, 1e7);
  star->disc.Step(state, W::FromDouble(1e7 * kYear, 0));
  const DiscRing& hot = star->disc.rings[0];
  const DiscRing& cold = star->disc.rings[star->disc.ringCount - 1];
  EXPECT_EQ(D(hot.embryoMass), 0.0);
  EXPECT_EQ(D(hot.embryoFlag), 0.0);
  EXPECT_GT(D(cold.embryoMass), 0.0);
  EXPECT_EQ(D(cold.embryoFlag), 1.0);
  delete star;
}

// --- Gas -----------------------------------------------------------------------------

TEST_F(DiscEvolutionTest, TheGasTargetDecaysFromExactly1e20AndEndsBelow1e10) {
  const W h = W::FromDouble(1e5 * kYear / 3, 0);
  struct Case {
    double gas;
    bool continues;
    double target;
  } cases[] = {
      {0.0, false, 0.0},
      {9.99e9, false, 0.0},
      {1e10, true, 0.0},
      {9.99e19, true, 0.0},
      {1e20, true, 1e20 * std::exp(-5.107515454e-14 * 1e5 * kYear / 3)},
      {3e25, true, 3e25 * std::exp(-5.107515454e-14 * 1e5 * kYear / 3)},
  };
  for (const Case& c : cases) {
    W target = WideFloatOne;
    EXPECT_EQ(DiscGasTarget(W::FromDouble(c.gas, 0), h, &target), c.continues) << c.gas;
    EXPECT_NEAR(D(target), c.target, c.target * 1e-5) << c.gas;
  }
}

TEST_F(DiscEvolutionTest, GasPhaseDrainsOntoTheOwnerAndEndsWithTheGas) {
  struct Case {
    double gas;           // kg, all in one ring
    int32_t stateAfter;   //
    bool ringsUntouched;  // the rings are as they were, the owner too
  } cases[] = {
      {0.0, kDiscGrowth, true},     {9.9e9, kDiscGrowth, true},  // below 1e10 kg: ends before any ring is touched
      {5e19, kDiscGrowth, false},                                // a zero target drains everything, then ends
      {1e20, kDiscGrowth, false},                                // decays, then below 1e20 drains everything
      {1e24, kDiscGasPhase, false},                              // decays and drains, and stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gas);
    // A dark planet owns the disc (30 K throughout: only gas is vapour),
    // and it takes up what drains.
    BodyNode* star = Planet(1e22, 0);
    StartDisc(star, 1e9, 3e10, Comp(0, 1e20, 1e20, 1e20), kDiscGasPhase);
    star->disc.rings[10].mass.mass[eMassTypes_Gas] = W::FromDouble(c.gas, 0);
    const MassTypeComposition before = star->disc.rings[10].mass;
    const double ownBefore = D(star->GetMass(false));
    const double discBefore = D(star->disc.TotalMass());
    // A zero step loses no vapour, so only the sub-steps act.
    const W step = star->disc.Step(state, WideFloatZero);
    EXPECT_EQ(star->disc.state, c.stateAfter);
    EXPECT_NEAR(D(step) / kYear, c.stateAfter == kDiscGrowth ? 1e8 : 1e5, 1e2);
    const double gasAfter = D(star->disc.TotalComposition().mass[eMassTypes_Gas]);
    if (c.ringsUntouched) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(D(star->disc.rings[10].mass.mass[i]), D(before.mass[i]));
      EXPECT_EQ(D(star->GetMass(false)), ownBefore);
      continue;
    }
    if (c.stateAfter == kDiscGrowth) {
      EXPECT_EQ(gasAfter, 0.0);
    } else {
      EXPECT_GT(gasAfter, 0.0);
      EXPECT_LT(gasAfter, c.gas);
    }
    // What the disc lost, the owner took up.
    const double taken = D(star->GetMass(false)) - ownBefore;
    EXPECT_GT(taken, 0.0);
    EXPECT_NEAR(taken, discBefore - D(star->disc.TotalMass()), discBefore * 1e-5);
    delete star;
  }
}

TEST_F(DiscEvolutionTest, VapourLossTakesEverythingThatIsNotSolid) {
  // A bright star: the inner rings are hotter than every condensation
  // temperature (all four types are vapour), the outer ones keep their rock
  // and metal.
  BodyNode* star = Star(3.828e28);
  StartDisc(star, 0.02 * kAU, 0.5 * kAU, Comp(0, 0, 1e22, 1e22), kDiscGasPhase);
  star->disc.Step(state, W::FromDouble(1e9, 0));
  const DiscRing& hot = star->disc.rings[0];
  const DiscRing& cold = star->disc.rings[star->disc.ringCount - 1];
  EXPECT_LT(D(hot.mass.mass[eMassTypes_Rock]), 1e22);
  EXPECT_LT(D(hot.mass.mass[eMassTypes_Metal]), 1e22);
  EXPECT_EQ(D(cold.mass.mass[eMassTypes_Rock]), D(W::FromDouble(1e22, 0)));
  EXPECT_EQ(D(cold.mass.mass[eMassTypes_Metal]), D(W::FromDouble(1e22, 0)));
  // No gas at all: the phase ends in the same step.
  EXPECT_EQ(star->disc.state, kDiscGrowth);
  delete star;
}

TEST_F(DiscEvolutionTest, AHeavyPlanetOpensAGapEvenAsTheGasPhaseEnds) {
  // No gas: the phase ends, yet the gap pass runs. Ice is vapour at 1 AU
  // of the Sun, so the rings about a Jupiter there lose their ice to the
  // gap's edges.
  BodyNode* star = Star();
  StartDisc(star, 0.1 * kAU, 10 * kAU, Comp(0, 1e22, 0, 0), kDiscGasPhase);
  Orbit(star, Planet(1.9e27, 0), 3 * kAU);
  const W a = W::FromDouble(3 * kAU, 0);
  const uint32_t mid = star->disc.RingIndexAt(a);
  const double totalBefore = D(star->disc.TotalComposition().mass[eMassTypes_Ice]);
  star->disc.Step(state, WideFloatZero);
  EXPECT_EQ(star->disc.state, kDiscGrowth);
  const DiscRing* rings = star->disc.rings;
  // The gap is emptied: the middle ring gives half of its vapour to each
  // edge, the others all of it to their own side's edge.
  const auto empty = [&](uint32_t i) { return D(rings[i].mass.mass[eMassTypes_Ice]) < 1e16; };
  EXPECT_TRUE(empty(mid));
  uint32_t lo = mid, hi = mid;
  while (lo > 0 && empty(lo - 1)) --lo;
  while (hi + 1 < star->disc.ringCount && empty(hi + 1)) ++hi;
  ASSERT_GT(lo, 0u);
  ASSERT_LT(hi + 1, star->disc.ringCount);
  EXPECT_GT(D(rings[lo - 1].mass.mass[eMassTypes_Ice]), 1.4e22);
  EXPECT_GT(D(rings[hi + 1].mass.mass[eMassTypes_Ice]), 1.4e22);
  EXPECT_NEAR(D(star->disc.TotalComposition().mass[eMassTypes_Ice]), totalBefore, totalBefore * 1e-6);
  delete star;
}

// --- Solids ------------------------------------------------------------------------

TEST_F(DiscEvolutionTest, ErfIsOddAndCloseToTheErrorFunction) {
  EXPECT_EQ(D(Erf(WideFloatZero)), 0.0);
  for (double z : {0.01, 0.3, 1.0, 1.7, 2.5, 4.0, 12.0}) {
    const W plus = Erf(W::FromDouble(z, 0));
    const W minus = Erf(W::FromDouble(-z, 0));
    EXPECT_EQ(minus.mantissa, -plus.mantissa) << z;
    EXPECT_EQ(minus.exponent, plus.exponent) << z;
    EXPECT_NEAR(D(plus), std::erf(z), 1e-3) << z;
  }
}

TEST_F(DiscEvolutionTest, TheEndOfGrowthPassRunsOnceAt0p9e8Years) {
  const double threshold = 0.9e8 * kYear;
  BodyNode* star = Star();
  StartDisc(star, 0.5 * kAU, 40 * kAU, Comp(0, 1e19, 1e19, 1e19), kDiscGrowth);
  // Just below: nothing happens.
  star->disc.elapsed = W::FromDouble(threshold * 0.9999, 0);
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  EXPECT_EQ(star->disc.state, kDiscGrowth);
  EXPECT_EQ(D(star->disc.rings[10].mass.mass[eMassTypes_Rock]), D(W::FromDouble(1e19, 0)));
  // At the threshold: late stage, the disc depleted from 1 at the inner
  // edge to 0.3 at the outer, and planets in bands (too little mass here).
  star->disc.elapsed = W::Multiply(WideFloatLiterals::k0p9, W::Multiply(WideFloatLiterals::k1e8, SecondsPerYear));
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  EXPECT_EQ(star->disc.state, kDiscLateStage);
  const uint32_t last = star->disc.ringCount - 1;
  EXPECT_NEAR(D(star->disc.rings[0].mass.mass[eMassTypes_Rock]), 1e19, 0.05e19);
  EXPECT_NEAR(D(star->disc.rings[last].mass.mass[eMassTypes_Rock]), 0.3e19, 0.01e19);
  EXPECT_EQ(star->satellites.count, 0u);
  // Late: never again.
  const double before = D(star->disc.rings[last].mass.mass[eMassTypes_Rock]);
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  EXPECT_EQ(D(star->disc.rings[last].mass.mass[eMassTypes_Rock]), before);
  delete star;
}

TEST_F(DiscEvolutionTest, WithoutPlanetsBandsOfThreeToOneStartAtRingOne) {
  BodyNode* star = Star();
  StartDisc(star, 0.2 * kAU, 40 * kAU, Comp(0, 1e24, 1e24, 1e24), kDiscGrowth);
  star->disc.elapsed = W::FromDouble(1e8 * kYear, 0);
  const double start = D(star->disc.rings[1].innerRadius);
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  ASSERT_GT(star->satellites.count, 0u);
  // The first band's planets come first: [start, 2.080084085 start).
  const double a0 = D(star->satellites[0]->GetRadius());
  EXPECT_GE(a0, start);
  EXPECT_LT(a0, start * 2.080084085);
  for (uint32_t i = 0; i < star->satellites.count; ++i) {
    EXPECT_GE(D(star->satellites[i]->GetRadius()), start);
    EXPECT_LT(D(star->satellites[i]->GetRadius()), 40 * kAU);
    EXPECT_GE(D(star->satellites[i]->GetMass(true)), 1e21 / 4);
  }
  delete star;
}

TEST_F(DiscEvolutionTest, AHeavyInnermostPlanetKeepsTheInnerDiscFromFormingPlanets) {
  // m1 / J >= 100: keep >= 1 in both bands down to the inner edge, so no
  // planet forms inward.
  BodyNode* star = Star();
  StartDisc(star, 0.2 * kAU, 4 * kAU, Comp(0, 1e22, 1e22, 1e22), kDiscGrowth);
  Orbit(star, Planet(1e27, 1e27), 2 * kAU);
  star->disc.elapsed = W::FromDouble(1e8 * kYear, 0);
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  EXPECT_EQ(star->disc.state, kDiscLateStage);
  EXPECT_EQ(star->satellites.count, 1u);
  delete star;

  // A light planet far out: the inner disc is gathered into planets inward
  // of it.
  star = Star();
  StartDisc(star, 0.2 * kAU, 40 * kAU, Comp(0, 1e24, 1e24, 1e24), kDiscGrowth);
  Orbit(star, Planet(0, 1e22), 30 * kAU);
  star->disc.elapsed = W::FromDouble(1e8 * kYear, 0);
  star->disc.EvolveSolids(state, Context(star, 1e7 * kYear));
  EXPECT_GT(star->satellites.count, 1u);
  for (uint32_t i = 1; i < star->satellites.count; ++i) {
    EXPECT_LT(D(star->satellites[i]->GetRadius()), 30 * kAU * 0.4807496667);
  }
  delete star;
}

TEST_F(DiscEvolutionTest, FormPlanetsMakesOneToFourPlanetsByWholeUnits) {
  struct Case {
    double gathered;  // kg between the two radii
    uint32_t most;    // 0: the solids are lost
  } cases[] = {{0.9e21, 0}, {3.5e21, 3}, {1e23, 4}};
  for (const Case& c : cases) {
    uint32_t seen[5] = {};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      state.random->SeedPair(seed, 99);
      BodyNode* star = Star();
      // Twenty rings; rings 5 to 9 hold the solids, everything else nothing.
      StartDisc(star, 1 * kAU, 21 * kAU, Comp(0, 0, 0, 0), kDiscGrowth);
      for (uint32_t r = 5; r < 10; ++r)
        star->disc.rings[r].mass.mass[eMassTypes_Rock] = W::FromDouble(c.gathered / 5, 0);
      const W inner = star->disc.rings[5].innerRadius;
      const W outer = star->disc.rings[9].outerRadius;
      star->disc.FormPlanets(state, inner, outer, WideFloatZero, false);
      const uint32_t count = star->satellites.count;
      ASSERT_LE(count, c.most);
      ++seen[count];
      double total = 0;
      for (uint32_t i = 0; i < count; ++i) {
        total += D(star->satellites[i]->GetMass(true));
        EXPECT_GE(D(star->satellites[i]->GetRadius()), D(inner));
        EXPECT_LE(D(star->satellites[i]->GetRadius()), D(outer));
      }
      // The band is emptied either way; the planets share what it held.
      EXPECT_LT(D(star->disc.TotalMass()), c.gathered * 1e-5);
      if (count > 0) {
        EXPECT_NEAR(total, c.gathered, c.gathered * 1e-5);
      }
      delete star;
    }
    if (c.most == 0) {
      EXPECT_EQ(seen[0], 40u);
    } else {
      EXPECT_EQ(seen[0], 0u);
      EXPECT_GT(seen[c.most], 0u);
      EXPECT_GT(seen[1], 0u);
    }
  }
}

TEST_F(DiscEvolutionTest, EmbryosBecomePlanetsOnlyWhereSomethingIsSolid) {
  BodyNode* star = Star();
  // Ring 0 hotter than everything; ring 19 cold.
  StartDisc(star, 0.002 * kAU, 0.05 * kAU, Comp(0, 1e25, 1e25, 1e25), kDiscGrowth);
  const DiscStepContext context = Context(star, 1e5 * kYear);
  star->disc.rings[0].embryoMass = W::FromDouble(1e25, 0);
  star->disc.rings[0].embryoFlag = WideFloatOne;
  const uint64_t draws = state.twisterDraws;
  EXPECT_FALSE(star->disc.FormPlanetFromEmbryo(state, 0, context));
  EXPECT_EQ(state.twisterDraws, draws);
  EXPECT_EQ(star->satellites.count, 0u);
  delete star;

  // A feeding zone inside a wide ring: the planet is the embryo alone.
  star = Star();
  StartDisc(star, 1 * kAU, 400 * kAU, Comp(0, 1e26, 1e26, 1e26), kDiscGrowth);
  const DiscStepContext cold = Context(star, 1e5 * kYear);
  const uint32_t i = 2;
  const W embryo = W::Multiply(EarthMass, WideFloatLiterals::k2);
  star->disc.rings[i].embryoMass = embryo;
  const double neighbour = Total(star->disc.rings[i + 1].mass);
  ASSERT_TRUE(star->disc.FormPlanetFromEmbryo(state, i, cold));
  ASSERT_EQ(star->satellites.count, 1u);
  EXPECT_NEAR(D(star->satellites[0]->GetMass(true)), D(embryo), D(embryo) * 1e-6);
  EXPECT_EQ(Total(star->disc.rings[i + 1].mass), neighbour);
  EXPECT_GE(D(star->satellites[0]->GetRadius()), D(star->disc.rings[i].innerRadius));
  EXPECT_LE(D(star->satellites[0]->GetRadius()), D(star->disc.rings[i].outerRadius));
  // Half an Earth mass is not a planet.
  star->disc.rings[i + 4].embryoMass = W::Multiply(EarthMass, WideFloatLiterals::k0p5);
  EXPECT_FALSE(star->disc.FormPlanetFromEmbryo(state, i + 4, cold));
  delete star;

  // A zone wider than its ring gathers from the neighbours too.
  star = Star();
  StartDisc(star, 1 * kAU, 3 * kAU, Comp(0, 1e25, 1e25, 1e25), kDiscGrowth);
  star->disc.rings[10].embryoMass = W::FromDouble(2e26, 0);
  const double left = Total(star->disc.rings[9].mass);
  ASSERT_TRUE(star->disc.FormPlanetFromEmbryo(state, 10, Context(star, 1e5 * kYear)));
  EXPECT_LT(Total(star->disc.rings[9].mass), left);
  EXPECT_GT(D(star->satellites[0]->GetMass(true)), 2e25);
  delete star;
}

TEST_F(DiscEvolutionTest, BodiesFeedFromOneEarthMassInsideTheDisc) {
  struct Case {
    double gas, rock;  // the body
    double a;          // AU
    bool feeds;
  } cases[] = {
      {0, 5.97219e24, 5.0, true},  // exactly one Earth mass
      {0, 5.9e24, 5.0, false},     // just below
      {0, 1e25, 50.0, false},      // outside the disc
      {0, 1e25, 0.5, false},       // inside its inner edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rock);
    BodyNode* star = Star();
    StartDisc(star, 1 * kAU, 20 * kAU, Comp(1e25, 1e24, 1e24, 1e24), kDiscGasPhase);
    BodyNode* planet = Planet(c.gas, 0);
    planet->data->composition.mass[eMassTypes_Rock] = c.rock == 5.97219e24 ? EarthMass : W::FromDouble(c.rock, 0);
    OrbitNode* orbit = Orbit(star, planet, c.a * kAU);
    std::vector<MassTypeComposition> block(star->disc.ringCount);
    const double before = D(planet->GetMass(false));
    star->disc.FeedBody(state, block.data(), Context(star, 1e5 * kYear), *orbit, planet);
    double taken = 0;
    for (const MassTypeComposition& b : block) taken += Total(b);
    EXPECT_EQ(taken > 0, c.feeds);
    EXPECT_NEAR(D(planet->GetMass(false)) - before, taken, before * 1e-6 + 1);
    delete star;
  }
}

TEST_F(DiscEvolutionTest, ASmallSolidBodyTakesGasAtTheSlowRate) {
  // gas = solid, below ten Earth masses: 9.6e-7 rH^2 per second, all of it
  // while the Hill sphere lies inside the disc and the rings hold plenty.
  BodyNode* star = Star();
  StartDisc(star, 1 * kAU, 20 * kAU, Comp(1e29, 0, 0, 0), kDiscGasPhase);
  BodyNode* planet = Planet(3e25, 3e25);
  OrbitNode* orbit = Orbit(star, planet, 8 * kAU);
  std::vector<MassTypeComposition> block(star->disc.ringCount);
  const double dt = 1e5 * kYear;
  star->disc.FeedBody(state, block.data(), Context(star, dt), *orbit, planet);
  double gas = 0;
  for (const MassTypeComposition& b : block) gas += D(b.mass[eMassTypes_Gas]);
  const double rh = 8 * kAU * std::cbrt(6e25 / (3 * D(star->GetMass(false))));
  EXPECT_NEAR(gas, 9.6e-7 * rh * rh * dt, 9.6e-7 * rh * rh * dt * 1e-3);
  delete star;
}

TEST_F(DiscEvolutionTest, GasBearingPlanetsStartDiscsOfTheirOwn) {
  struct Case {
    double gas;
    double spinRate;  // rad/s
    bool parentless;
    bool disc;
  } cases[] = {
      {0, 1e-4, false, false},      // no gas
      {1e27, 0.0, false, false},    // no rotation
      {1e27, -1e-4, false, false},  // retrograde
      {1e27, 1e-2, false, true},    // fast: 10 % of the gas
      {1e27, 1e-2, true, true},     // no parent: Hill radius 1.49e14 m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spinRate);
    BodyNode* star = Star();
    BodyNode* planet = Planet(c.gas, 1e25);
    planet->data->spinRate = W::FromDouble(c.spinRate, 0);
    if (!c.parentless) Orbit(star, planet, 5 * kAU);
    const double before = D(planet->GetMass(false));
    const uint64_t draws = state.twisterDraws;
    star->disc.StartSatelliteDiscs(state, planet);
    EXPECT_EQ(planet->disc.state, c.disc ? kDiscGasPhase : kDiscFinished);
    if (!c.disc) {
      EXPECT_EQ(D(planet->GetMass(false)), before);
      if (c.gas == 0 || c.spinRate <= 0) {
        EXPECT_EQ(state.twisterDraws, draws);
      }
    } else {
      EXPECT_NEAR(D(planet->disc.TotalMass()), 0.1 * c.gas, 0.1 * c.gas * 1e-3);
      EXPECT_NEAR(D(planet->GetMass(false)), before - 0.1 * c.gas, before * 1e-5);
      if (c.parentless) {
        EXPECT_GE(D(planet->disc.outerRadius), 1.49e14 / 6 * 0.99999);
        EXPECT_LE(D(planet->disc.outerRadius), 1.49e14 / 3);
      }
    }
    if (c.parentless) delete planet;
    delete star;
  }
  // A Hill sphere too small for the inner satellite limit: no disc.
  BodyNode* star = Star();
  BodyNode* planet = Planet(1e27, 1e25);
  planet->data->spinRate = W::FromDouble(1e-2, 0);
  Orbit(star, planet, 1e8);
  star->disc.StartSatelliteDiscs(state, planet);
  EXPECT_EQ(planet->disc.state, kDiscFinished);
  delete star;
}

// --- Migration ---------------------------------------------------------------------

TEST_F(DiscEvolutionTest, ResonanceZonesPullApartOnEitherSideOfTheirCentre) {
  const W n = WideFloatOne;
  for (int side = 0; side < 2; ++side) {
    const bool outer = side == ResonanceZone::kInner;
    for (uint32_t j = 1; j < kResonanceCount; ++j) {
      SCOPED_TRACE(j);
      const ResonanceZone& z = ResonanceZoneTables[side][j];
      EXPECT_EQ(D(ResonancePairPull(z.centre, n, outer)), 0.0);
      const W below = ResonancePairPull(W::Multiply(z.centre, W::FromDouble(0.999, 0)), n, outer);
      const W above = ResonancePairPull(W::Multiply(z.centre, W::FromDouble(1.001, 0)), n, outer);
      EXPECT_GT(D(below), 0.0);
      EXPECT_LT(D(above), 0.0);
      // The bracket: 100 on either resonance, 0.1 half way between.
      const auto bracket = [&](const W& k) {
        const W p = W::Multiply(W::Multiply(W::Subtract(k, z.ratio), W::Subtract(k, z.ratio)),
                                W::Multiply(W::Subtract(k, z.neighbourRatio), W::Subtract(k, z.neighbourRatio)));
        return D(W::Add(W::Divide(z.offset, W::Add(p, WideFloatLiterals::k0p01)), z.scale));
      };
      EXPECT_NEAR(bracket(z.ratio), 100.0, 1e-3);
      EXPECT_NEAR(bracket(z.neighbourRatio), 100.0, 1e-3);
      EXPECT_NEAR(bracket(W::Multiply(W::Add(z.ratio, z.neighbourRatio), WideFloatLiterals::k0p5)), 0.1, 5e-3);
    }
  }
  // Inside the 3:2 resonance an outer partner pushes inward, an inner one
  // outward.
  EXPECT_LT(D(ResonancePairPull(W::FromDouble(0.9, 0), n, true)), 0.0);
  EXPECT_GT(D(ResonancePairPull(W::FromDouble(1.1, 0), n, false)), 0.0);
}

TEST_F(DiscEvolutionTest, LateDiscsFinishOnceNoPairLiesInsideTheThreeToTwoBand) {
  const W low = W::Multiply(ResonanceTable[0].innerRatio, WideFloatLiterals::k1p01);
  struct Case {
    W ratio;  // inner over outer semi-major axis
    int32_t stateAfter;
  } cases[] = {
      {low, kDiscFinished},  // on the bound: not close
      {W::Multiply(low, W::FromDouble(1.0001, 0)), kDiscLateStage},
      {W::FromDouble(0.5, 0), kDiscFinished},
  };
  for (const Case& c : cases) {
    BodyNode* star = Star();
    StartDisc(star, 0.1 * kAU, 100 * kAU, Comp(0, 1e18, 1e18, 1e18), kDiscLateStage, 3e8);
    const W outer = W::FromInt(1, 12);
    Orbit(star, Planet(0, 1e24), 1e12);
    Orbit(star, Planet(0, 1e24), 1e12);
    star->satellites[0]->SetRadius(W::Multiply(c.ratio, outer));
    star->satellites[1]->SetRadius(outer);
    star->disc.Migrate(state, Context(star, 1e7 * kYear));
    EXPECT_EQ(star->disc.state, c.stateAfter) << D(c.ratio);
    delete star;
  }
}

TEST_F(DiscEvolutionTest, BodiesLeavingTheDiscFallInOrVanish) {
  // A gas giant's disc: a moon inside its inner edge falls onto the planet,
  // one beyond its outer edge vanishes, one inside stays and drifts a
  // little at most. Belts among the satellites never move.
  BodyNode* giant = Planet(1e27, 1e25);
  StartDisc(giant, 1e8, 1e10, Comp(1e20, 1e18, 1e18, 1e18), kDiscGasPhase, 0.0);
  Orbit(giant, Planet(0, 1e22), 0.9e8);
  Orbit(giant, Planet(0, 2e22), 5e9);
  Orbit(giant, Planet(0, 3e22), 1.2e10);
  DiscNode* belt = generator_pools::Make<DiscNode>(nullptr);
  belt->innerRadius = W::FromDouble(1e9, 0);
  belt->outerRadius = W::FromDouble(2e9, 0);
  ASSERT_TRUE(giant->AppendSatellite(belt));
  const double before = D(giant->GetMass(false));
  giant->disc.Migrate(state, Context(giant, 1e5 * kYear));
  ASSERT_EQ(giant->satellites.count, 2u);
  EXPECT_NEAR(D(giant->GetMass(false)), before + 1e22, before * 1e-6);
  // Sorted by radius: the belt (1.5e9 m) and the surviving moon.
  EXPECT_EQ(giant->satellites[0], belt);
  EXPECT_NEAR(D(giant->satellites[1]->GetMass(true)), 2e22, 1e16);
  EXPECT_NEAR(D(giant->satellites[1]->GetRadius()), 5e9, 5e9 * 0.05);
  EXPECT_EQ(D(belt->innerRadius), D(W::FromDouble(1e9, 0)));
  delete giant;
}

// --- Encounters ----------------------------------------------------------------------

TEST_F(DiscEvolutionTest, EncounterPassLooksAtEachCloseHeavierPairOnceWithOneDraw) {
  const auto draws = [&](BodyNode* star, double dt) {
    const uint64_t before = state.twisterDraws;
    star->disc.ResolveEncounters(state, Context(star, dt));
    return state.twisterDraws - before;
  };
  // None or one satellite: only the sort.
  BodyNode* star = Star();
  EXPECT_EQ(draws(star, 1.0), 0u);
  Orbit(star, Planet(0, 1e24), kAU);
  EXPECT_EQ(draws(star, 1.0), 0u);
  // A second one within reach but outside the Hill zone: a step of one
  // second makes passing by all but certain, so each look is one draw.
  // Equal masses are looked at in both orders, unequal ones once.
  Orbit(star, Planet(0, 1e24), 1.1 * kAU);
  EXPECT_EQ(draws(star, 1.0), 2u);
  static_cast<BodyNode*>(star->satellites[1]->GetPayload())->data->composition.mass[eMassTypes_Rock] =
      W::FromDouble(5e23, 0);
  EXPECT_EQ(draws(star, 1.0), 1u);
  // Far apart (beyond the 3:2 window): no look at all.
  star->satellites[1]->SetRadius(W::FromDouble(2 * kAU, 0));
  EXPECT_EQ(draws(star, 1.0), 0u);
  EXPECT_EQ(star->satellites.count, 2u);
  delete star;
}

TEST_F(DiscEvolutionTest, AnOrbitOnTheHillZoneEdgeIsWeighedAndOneInsideCollides) {
  for (int inside = 0; inside < 2; ++inside) {
    BodyNode* star = Star();
    Orbit(star, Planet(0, 1e25), kAU);
    const W ai = star->satellites[0]->GetRadius();
    const W edge = W::Subtract(ai, HillRadius(star->GetMass(false), ai, WideFloatZero, W::FromDouble(1e25, 0)));
    Orbit(star, Planet(0, 1e23), kAU);
    star->satellites[1]->SetRadius(inside ? W::Multiply(edge, W::FromDouble(1.000001, 0)) : edge);
    const uint64_t before = state.twisterDraws;
    star->disc.ResolveEncounters(state, Context(star, 1.0));
    if (inside) {
      // A collision: the impactor's orbit always goes.
      EXPECT_EQ(star->satellites.count, 1u);
    } else {
      EXPECT_EQ(state.twisterDraws - before, 1u);
      EXPECT_EQ(star->satellites.count, 2u);
    }
    // Sorted afterwards.
    for (uint32_t k = 1; k < star->satellites.count; ++k) {
      EXPECT_LE(D(star->satellites[k - 1]->GetRadius()), D(star->satellites[k]->GetRadius()));
    }
    delete star;
  }
}

TEST_F(DiscEvolutionTest, TheActiveBodyKeepsItsPlaceWhenPartnersBeforeItGo) {
  // Two light bodies inside the heavy one's Hill zone, one on either side,
  // and a belt among them: both lights collide with the heavy body (their
  // orbits go), the belt is passed over and stays.
  BodyNode* star = Star();
  Orbit(star, Planet(0, 1e26), kAU);
  const W a = star->satellites[0]->GetRadius();
  const W r = HillRadius(star->GetMass(false), a, WideFloatZero, W::FromDouble(1e26, 0));
  Orbit(star, Planet(0, 1e22), kAU);
  star->satellites[1]->SetRadius(W::Subtract(a, W::Multiply(r, WideFloatLiterals::k0p5)));
  Orbit(star, Planet(0, 2e22), kAU);
  star->satellites[2]->SetRadius(W::Add(a, W::Multiply(r, WideFloatLiterals::k0p5)));
  DiscNode* belt = generator_pools::Make<DiscNode>(nullptr);
  belt->innerRadius = W::Subtract(a, r);
  belt->outerRadius = W::Add(a, r);
  ASSERT_TRUE(star->AppendSatellite(belt));
  star->SortSatellites();
  star->disc.ResolveEncounters(state, Context(star, 1e5 * kYear));
  ASSERT_EQ(star->satellites.count, 2u);
  uint32_t orbits = 0;
  for (uint32_t k = 0; k < 2; ++k) {
    if (star->satellites[k]->GetPayload() == nullptr) continue;
    ++orbits;
    EXPECT_GE(D(star->satellites[k]->GetMass(true)), 0.99e26);
  }
  EXPECT_EQ(orbits, 1u);
  EXPECT_LE(D(star->satellites[0]->GetRadius()), D(star->satellites[1]->GetRadius()));
  delete star;
}

TEST_F(DiscEvolutionTest, CollisionsWithAMasslessImpactorOrABinaryTarget) {
  // A massless impactor: nothing is taken and no number is drawn.
  BodyNode* star = Star();
  Orbit(star, Planet(0, 1e25), kAU);
  Orbit(star, Planet(0, 0), kAU);
  const double before = D(star->satellites[0]->GetMass(true));
  const uint64_t draws = state.twisterDraws;
  bool removeI = true, removeJ = false;
  star->disc.Collide(state, 0, 1, &removeI, &removeJ);
  EXPECT_FALSE(removeI);
  EXPECT_TRUE(removeJ);
  EXPECT_EQ(state.twisterDraws, draws);
  EXPECT_EQ(D(star->satellites[0]->GetMass(true)), before);
  delete star;

  // A binary struck at rho below 2 on the same orbit radius: it either
  // merges into one planet on orbit i or both orbits are destroyed.
  uint32_t merged = 0, destroyed = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    state.random->SeedPair(seed, 5);
    star = Star();
    BinaryNode* pair = generator_pools::Make<BinaryNode>(state, OrbitElements());
    pair->pairOrbit.semiMajorAxis = W::FromDouble(1e8, 0);
    pair->SetFirst(Planet(0, 4e24));
    pair->SetSecond(Planet(0, 3e24));
    Orbit(star, pair, kAU);
    Orbit(star, Planet(0, 4e24), kAU);
    star->disc.Collide(state, 0, 1, &removeI, &removeJ);
    EXPECT_TRUE(removeJ);
    if (removeI) {
      ++destroyed;
    } else {
      const GenNode* payload = star->satellites[0]->GetPayload();
      ASSERT_EQ(payload->kind, uint32_t(kNodeBody));
      EXPECT_EQ(payload->parent, star->satellites[0]);
      EXPECT_LT(D(payload->GetMass(true)), 1.1e25);
      ++merged;
    }
    delete star;
  }
  EXPECT_GT(merged, 0u);
  EXPECT_GT(destroyed, 0u);
}

TEST_F(DiscEvolutionTest, TheTargetIsDrawnOnlyAmongSeveralMembersAndDestroyTakesTheTrojans) {
  // A target far lighter than the impactor on the same radius: the weights
  // leave all but certainly Destroy, which draws nothing after the outcome.
  // One member is taken without a draw; two or three members cost one.
  struct Case {
    int trojans;
    uint64_t draws;
  } cases[] = {{0, 1}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trojans);
    BodyNode* star = Star();
    OrbitNode* home = Orbit(star, Planet(0, 1e22), kAU);
    if (c.trojans >= 1) {
      home->leadingTrojan = Planet(0, 1e22);
      home->leadingTrojan->parent = home;
    }
    if (c.trojans >= 2) {
      home->trailingTrojan = Planet(0, 1e22);
      home->trailingTrojan->parent = home;
    }
    Orbit(star, Planet(0, 1e24), kAU);
    bool removeI = false, removeJ = false;
    const uint64_t before = state.twisterDraws;
    star->disc.Collide(state, 0, 1, &removeI, &removeJ);
    EXPECT_EQ(state.twisterDraws - before, c.draws);
    EXPECT_TRUE(removeI);
    EXPECT_TRUE(removeJ);
    delete star;
  }

  // Through the encounter pass: a heavier orbit of a payload and two
  // trojans struck by an orbit inside its Hill zone. When it ends in
  // Destroy both orbits go with everything on them, trojans included.
  uint32_t destroyed = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    state.random->SeedPair(seed, 9);
    BodyNode* star = Star();
    OrbitNode* home = Orbit(star, Planet(0, 1e24), kAU);
    home->leadingTrojan = Planet(0, 1e24);
    home->leadingTrojan->parent = home;
    home->trailingTrojan = Planet(0, 1e24);
    home->trailingTrojan->parent = home;
    const W a = home->GetRadius();
    const W hill = HillRadius(star->GetMass(false), a, WideFloatZero, W::FromDouble(3e24, 0));
    Orbit(star, Planet(0, 2e24), kAU);
    star->satellites[1]->SetRadius(W::Add(a, W::Multiply(hill, WideFloatLiterals::k0p1)));
    star->disc.ResolveEncounters(state, Context(star, 1.0));
    if (star->satellites.count == 0) {
      ++destroyed;
      EXPECT_EQ(D(star->GetMass(true)), D(star->GetMass(false)));
    } else {
      EXPECT_EQ(star->satellites.count, 1u);
    }
    delete star;
  }
  EXPECT_GT(destroyed, 20u);
}

TEST_F(DiscEvolutionTest, DebrisMoonsFormOnlyFromMoreThan1e21KgThatHoldsTogether) {
  // Orbits a tenth of the radius apart weigh DebrisMoon above all else.
  // The ejecta are at most a tenth of the combined mass over rho (2 here):
  // 7.5e20 kg from 1e22 + 5e21 never make a moon; 7.5e21-7.5e22 kg from
  // 1e24 + 5e23 of rock do; the same of pure gas cannot keep its gas
  // without solids and leaves nothing.
  struct Case {
    const char* name;
    double targetGas, targetRock, impactorGas, impactorRock;
    bool moons;
  } cases[] = {
      {"small rock", 0, 1e22, 0, 5e21, false},
      {"large rock", 0, 1e24, 0, 5e23, true},
      {"large gas", 1e24, 0, 5e23, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t moons = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      state.random->SeedPair(seed, 3);
      BodyNode* star = Star();
      BodyNode* target = Planet(c.targetGas, c.targetRock);
      Orbit(star, target, kAU);
      Orbit(star, Planet(c.impactorGas, c.impactorRock), 10 * kAU);
      const double combined = c.targetGas + c.targetRock + c.impactorGas + c.impactorRock;
      bool removeI = false, removeJ = false;
      star->disc.Collide(state, 0, 1, &removeI, &removeJ);
      EXPECT_FALSE(removeI);
      const double ejected = combined - D(target->GetMass(false));
      if (target->satellites.count != 0) {
        ++moons;
        ASSERT_EQ(target->satellites.count, 1u);
        const double moon = D(target->satellites[0]->GetMass(true));
        EXPECT_GT(moon, 1e21);
        EXPECT_NEAR(moon, ejected, ejected * 1e-5);
      } else if (!c.moons) {
        // DebrisMoon took material off the target and lost it.
        EXPECT_GT(ejected, combined * 1e-3);
      }
      delete star;
    }
    if (c.moons) {
      EXPECT_GT(moons, 9u);
    } else {
      EXPECT_EQ(moons, 0u);
    }
  }
}

TEST_F(DiscEvolutionTest, CapturesMakeTrojansMoonsPairsOrMerge) {
  // Both trojan places taken: the capture goes on as a moon or pair.
  BodyNode* star = Star();
  OrbitNode* home = Orbit(star, Planet(0, 1e26), 5 * kAU);
  home->leadingTrojan = Planet(0, 1e20);
  home->leadingTrojan->parent = home;
  home->trailingTrojan = Planet(0, 1e20);
  home->trailingTrojan->parent = home;
  Orbit(star, Planet(0, 1e24), 5.5 * kAU);
  bool removeI = true, removeJ = false;
  // q ~ 100: a pair, separated by [0.25 H, 0.5 H).
  star->disc.Capture(state, 0, 1, &removeI, &removeJ);
  EXPECT_TRUE(removeJ);
  EXPECT_FALSE(removeI);
  ASSERT_EQ(home->GetPayload()->kind, uint32_t(kNodeBinary));
  const BinaryNode* pair = static_cast<const BinaryNode*>(home->GetPayload());
  const double hill = D(home->GetHillRadius(W::FromDouble(1e26, 0), nullptr));
  EXPECT_GE(D(pair->pairOrbit.semiMajorAxis), 0.25 * hill * 0.999);
  EXPECT_LT(D(pair->pairOrbit.semiMajorAxis), 0.5 * hill);
  EXPECT_EQ(pair->first->parent, pair);
  EXPECT_EQ(pair->second->parent, pair);
  delete star;

  // Bodies too large for their Hill sphere merge.
  star = Star();
  home = Orbit(star, Planet(0, 1e26), 1e9);
  Orbit(star, Planet(0, 1e26), 1e9);
  const double total = D(star->GetMass(true));
  star->disc.Capture(state, 0, 1, &removeI, &removeJ);
  EXPECT_EQ(home->GetPayload()->kind, uint32_t(kNodeBody));
  EXPECT_NEAR(D(home->GetMass(true)), 2e26, 2e26 * 1e-6);
  star->DeleteSatellite(1);
  EXPECT_NEAR(D(star->GetMass(true)), total, total * 1e-6);  // nothing lost
  delete star;
}

TEST_F(DiscEvolutionTest, StrippingLosesAllOrSomeSatellitesAndFarOnesNeverFall) {
  struct Case {
    double f;
    double radiusInHill;  // of every satellite
  } cases[] = {{1.0, 0.1}, {1.0, 0.75}, {0.5, 0.75}, {0.0, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    BodyNode* star = Star();
    BodyNode* planet = Planet(0, 1e26);
    OrbitNode* home = Orbit(star, planet, 5 * kAU);
    const double hill = D(home->GetHillRadius(planet->GetMass(false), planet));
    for (int k = 0; k < 8; ++k) Orbit(planet, Planet(0, 1e20 * (k + 1)), c.radiusInHill * hill);
    const double own = D(planet->GetMass(false));
    star->disc.StripSatellites(state, planet, W::FromDouble(c.f, 0));
    if (c.f >= 1) {
      EXPECT_EQ(planet->satellites.count, 0u);
      EXPECT_EQ(planet->satellites.data, nullptr);
    } else if (c.f == 0) {
      EXPECT_EQ(planet->satellites.count, 8u);
    } else {
      EXPECT_LT(planet->satellites.count, 8u);
      // Survivors keep their order (masses rise with the index).
      for (uint32_t k = 1; k < planet->satellites.count; ++k) {
        EXPECT_LT(D(planet->satellites[k - 1]->GetMass(true)), D(planet->satellites[k]->GetMass(true)));
      }
    }
    if (c.radiusInHill >= 0.75) {
      EXPECT_EQ(D(planet->GetMass(false)), own);
    }
    delete star;
  }
}

TEST_F(DiscEvolutionTest, ScatteringPushesApartAroundTheMassWeightedMean) {
  struct Case {
    double aj;  // AU, with a_i = 1 AU
    double mj;  // kg, with m_i = 1e25
    bool moves;
  } cases[] = {
      {1.31037, 1e24, false},  // on the outer 3:2 location: x = 1, k = 0
      {1.02, 1e25, false},     // close, q = 1: a draw, never ejected
      {1.2, 1e24, true},
      {0.85, 3e24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aj);
    BodyNode* star = Star();
    Orbit(star, Planet(0, 1e25), kAU);
    Orbit(star, Planet(0, c.mj), c.aj * kAU);
    if (c.aj == 1.31037)
      star->satellites[1]->SetRadius(W::Multiply(ResonanceTable[0].outerRatio, star->satellites[0]->GetRadius()));
    const double ai = D(star->satellites[0]->GetRadius());
    const double aj = D(star->satellites[1]->GetRadius());
    bool removeI = true, removeJ = true;
    const uint64_t before = state.twisterDraws;
    star->disc.Scatter(state, 0, 1, &removeI, &removeJ);
    EXPECT_FALSE(removeI);
    EXPECT_FALSE(removeJ);
    const double di = D(star->satellites[0]->GetRadius()) - ai;
    const double dj = D(star->satellites[1]->GetRadius()) - aj;
    if (!c.moves) {
      EXPECT_NEAR(di, 0.0, ai * 1e-7);
      EXPECT_NEAR(dj, 0.0, aj * 1e-7);
      EXPECT_EQ(state.twisterDraws - before, c.aj < 1.1 ? 1u : 0u);
    } else {
      EXPECT_NE(dj, 0.0);
      EXPECT_LT(di * dj, 0.0);  // apart
      EXPECT_NEAR(1e25 * di + c.mj * dj, 0.0, c.mj * std::fabs(dj) * 1e-4);
      EXPECT_EQ(state.twisterDraws, before);
    }
    delete star;
  }
}

TEST(ScratchStackRelease, GivesBackEverythingSinceTheMark) {
  ScratchStack stack(1024, 512);
  void* kept = stack.Alloc(100);
  ASSERT_NE(kept, nullptr);
  const uint32_t blocks = stack.BlockCount();
  const ScratchStack::Mark mark = stack.TakeMark();
  void* first = stack.Alloc(64);
  for (int i = 0; i < 40; ++i) ASSERT_NE(stack.Alloc(200), nullptr);  // chains new blocks
  ASSERT_NE(stack.Alloc(4000), nullptr);                              // a block of its own
  EXPECT_GT(stack.BlockCount(), blocks);
  stack.Release(mark);
  EXPECT_EQ(stack.BlockCount(), blocks);
  EXPECT_EQ(stack.Alloc(64), first);
  // A block of its own right behind the marked block goes too.
  const ScratchStack::Mark again = stack.TakeMark();
  ASSERT_NE(stack.Alloc(4000), nullptr);
  stack.Release(again);
  EXPECT_EQ(stack.BlockCount(), blocks);
}

}  // namespace disc_evolution_test
