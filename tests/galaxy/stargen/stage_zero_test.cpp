// The generation state's own steps: spin tables and remnant spins, discs and
// their share of the star's mass, binary orbits from authored values, when a
// star may become a pair, the factories of new orbits and planets, the
// evolution outcome, the generation key check and the orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"

namespace stage_zero_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }

// A generation state without services, request or system, its random
// generator seeded with (seed, 7).
struct State {
  explicit State(uint32_t seed, uint32_t level = 1) : gen(nullptr, SystemRequestRef(), nullptr, level, 0, 0) {
    gen.random.reset(new MersenneTwister);
    gen.random->SeedPair(seed, 7);
    for (int i = 0; i < eMassTypes_Count; ++i) gen.composition.massTypeFraction.mass[i] = WideFloat::FromRatio<0>(1, 4);
  }
  SystemGenerator gen;
};

SectorStar Star(uint32_t kind, uint16_t mass, int32_t radius) {
  SectorStar s{};
  s.classFlags = static_cast<uint16_t>(kind);
  s.mass = mass;
  s.radius = radius;
  return s;
}

TEST(StageZero, SpinTableRowIsTheFirstWithAGreaterKey) {
  const struct {
    double mass;
    uint32_t row;
  } cases[] = {{1.3, 1}, {0.5, 0}, {1.29, 0}, {2.39, 7}, {3.0, 7}, {1.85, 6}};
  for (const auto& c : cases) {
    const WideFloat m = WideFloat::FromFixed32_12(static_cast<uint32_t>(std::lround(c.mass * 4096)), 0);
    EXPECT_EQ(StarSpinRow(m), c.row) << c.mass;
  }
}

TEST(StageZero, RemnantSpinsDependOnTheirCompanion) {
  // Mean rotation frequency over many draws: a neutron star spins about 400
  // times a second in a close pair and once a second alone (periods of
  // about 2.5 ms and 1 s), a black hole 4000 and 10 times.
  const struct {
    uint32_t kind;
    bool close;
    double meanFrequency;
  } cases[] = {{40, true, 400.0}, {40, false, 1.0}, {41, true, 4000.0}, {41, false, 10.0}};
  for (const auto& c : cases) {
    State s(11);
    double sum = 0;
    const int n = 400;
    for (int i = 0; i < n; ++i) sum += 1.0 / D(s.gen.DrawStarSpinPeriod(Star(c.kind, 358, 12 << 15), c.close));
    EXPECT_NEAR(sum / n, c.meanFrequency, c.meanFrequency * 0.06) << c.kind << " " << c.close;
  }
  // A white dwarf alone turns about once a day, in a close pair about once
  // a minute.
  const struct {
    bool close;
    double meanPeriod;
  } dwarfs[] = {{false, 86400.0}, {true, 70.0}};
  for (const auto& c : dwarfs) {
    State s(12);
    double sum = 0;
    const int n = 400;
    for (int i = 0; i < n; ++i) sum += D(s.gen.DrawStarSpinPeriod(Star(30, 150, 1 << 10), c.close));
    EXPECT_NEAR(sum / n, c.meanPeriod, c.meanPeriod * 0.06) << c.close;
  }
}

TEST(StageZero, MainSequenceSpinIsBoundedBelow) {
  // v >= mean - 4 deviations: the period is at most 2 pi R / (mean - 4 sd).
  State s(5);
  const SectorStar sun = Star(4, 256, 1 << 15);
  const double bound = 2 * M_PI * 695500000.0 / (13000.0 - 8000.0);
  for (int i = 0; i < 300; ++i) EXPECT_LE(D(s.gen.DrawStarSpinPeriod(sun, false)), bound * 1.0001);
}

TEST(StageZero, DiscMassShrinksWithDepthAndIsCutBySpace) {
  const WideFloat mass = SolarMass;
  const WideFloat reach = WideFloat::FromInt(1, 9);
  const WideFloat space = WideFloat::Multiply(WideFloat::FromInt(1000, 0), AstronomicalUnit);
  double total[3];
  for (uint32_t depth = 0; depth < 3; ++depth) {
    State s(99);
    BodyNode* node = generator_pools::Make<BodyNode>(s.gen, generator_pools::Make<CometData>(nullptr));
    s.gen.StartDisc(node, mass, reach, space, depth);
    ASSERT_EQ(node->disc.active, 1);
    total[depth] = D(node->disc.TotalMass());
    EXPECT_EQ(s.gen.twisterDraws, 3u);
    delete node;
  }
  EXPECT_NEAR(total[2] / total[0], 4.0 / 9.0, 1e-4);
  EXPECT_NEAR(total[1] / total[0], 2.0 / 3.0, 1e-4);
  // Half the space below 7 AU: the disc ends there and keeps only its part.
  State cut(99);
  BodyNode* node = generator_pools::Make<BodyNode>(cut.gen, generator_pools::Make<CometData>(nullptr));
  const WideFloat small = WideFloat::Multiply(WideFloat::FromInt(6, 0), AstronomicalUnit);
  cut.gen.StartDisc(node, mass, WideFloat::FromInt(2, 10), small, 0);
  EXPECT_NEAR(D(node->disc.outerRadius), 3 * 1.49598e11, 1e6);
  EXPECT_LT(D(node->disc.TotalMass()), total[0]);
  EXPECT_EQ(node->disc.ringCount, 20u);
  delete node;
  // A reach beyond the outer edge: no disc, one draw.
  State none(99);
  node = generator_pools::Make<BodyNode>(none.gen, generator_pools::Make<CometData>(nullptr));
  none.gen.StartDisc(node, mass, WideFloat::FromInt(1, 13), space, 0);
  EXPECT_EQ(node->disc.active, 0);
  EXPECT_EQ(none.gen.twisterDraws, 1u);
  delete node;
}

TEST(StageZero, AuthoredEccentricitiesAreClampedIntoAnOrbit) {
  const struct {
    float value;
    uint16_t unit, present;
    double expected;
  } cases[] = {{1.2f, 0, 1, 0.999}, {-0.1f, 0, 1, 0.0}, {0.5f, 3, 0, 0.5}};
  for (const auto& c : cases) {
    State s(3);
    AuthoredOrbit orbit{};
    orbit.values[1] = AuthoredValue{c.value, c.unit, c.present};
    const OrbitElements e =
        s.gen.DrawBinaryOrbit(WideFloat::FromInt(1, 9), WideFloat::FromInt(1, 12), WideFloat::FromInt(1, 13), &orbit);
    EXPECT_NEAR(D(e.eccentricity), c.expected, 1e-6) << c.value;
  }
  // Drawn separations lie between the bounds, eccentricities in [0, 1).
  State s(4);
  for (int i = 0; i < 100; ++i) {
    const OrbitElements e =
        s.gen.DrawBinaryOrbit(WideFloat::FromInt(1, 9), WideFloat::FromInt(1, 12), WideFloat::FromInt(1, 13), nullptr);
    EXPECT_GE(D(e.semiMajorAxis), 1e9 * 0.999);
    EXPECT_LE(D(e.semiMajorAxis), 1e12 * 1.001);
    EXPECT_GE(D(e.eccentricity), 0.0);
    EXPECT_LT(D(e.eccentricity), 1.0);
  }
}

TEST(StageZero, OnlyRoomAndMassLetAStarBecomeAPair) {
  const WideFloat far = WideFloat::FromInt(1, 17);
  const struct {
    const char* what;
    WideFloat space;
    WideFloat mass;
    bool pairsPossible;
  } cases[] = {
      {"room and mass", far, SolarMass, true},
      {"neighbour closer than 2e9 m", WideFloat::FromInt(2, 9), SolarMass, false},
      {"0.1 solar masses", far, WideFloat::Multiply(WideFloatLiterals::k0p1, SolarMass), false},
  };
  for (const auto& c : cases) {
    int pairs = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      State s(seed);
      WideFloat extent;
      GenNode* node = s.gen.BuildStar(c.space, WideFloat::FromInt(1, 100), c.mass, false, 0, &extent, true);
      ASSERT_NE(node, nullptr);
      if (node->kind == kNodeBinary) ++pairs;
      delete node;
    }
    if (c.pairsPossible) {
      EXPECT_GT(pairs, 5) << c.what;
    } else {
      EXPECT_EQ(pairs, 0) << c.what;
    }
  }
}

TEST(StageZero, BinaryMembersAreNumberedAfterTheirPairAndFitTheirSpace) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    State s(seed);
    WideFloat extent;
    const WideFloat space = WideFloat::FromInt(1, 16);
    GenNode* node = s.gen.BuildStar(space, WideFloat::FromInt(1, 100), SolarMass, false, 0, &extent, false);
    ASSERT_NE(node, nullptr);
    if (node->kind == kNodeBinary) {
      const BinaryNode* pair = static_cast<const BinaryNode*>(node);
      EXPECT_EQ(pair->bodyIndex, 0u);
      const WideFloat a = pair->pairOrbit.semiMajorAxis;
      EXPECT_LE(D(WideFloat::Multiply(a, WideFloat::Add(WideFloatOne, pair->pairOrbit.eccentricity))), D(space));
      EXPECT_EQ(pair->first->parent, pair);
      EXPECT_EQ(pair->second->parent, pair);
    } else {
      EXPECT_EQ(static_cast<const BodyNode*>(node)->bodyIndex, 0u);
    }
    delete node;
  }
}

TEST(StageZero, NewOrbitsDrawFirstAndAppendInCallOrder) {
  State a(21), b(21);
  BodyNode* star = generator_pools::Make<BodyNode>(a.gen, generator_pools::Make<CometData>(nullptr));
  OrbitNode* outer = MakeOrbitNode(a.gen, star, WideFloat::FromInt(5, 11));
  OrbitNode* inner = MakeOrbitNode(a.gen, star, WideFloat::FromInt(1, 11));
  ASSERT_EQ(star->satellites.count, 2u);
  EXPECT_EQ(star->satellites[0], outer);
  EXPECT_EQ(star->satellites[1], inner);
  EXPECT_EQ(outer->parent, star);
  EXPECT_EQ(outer->payload, nullptr);
  // n, m, p in that order.
  const WideFloat n = b.gen.RandomBetween(NegativePi, Pi);
  const WideFloat m = b.gen.RandomBetween(WideFloatZero, TwoPi);
  const WideFloat p = b.gen.RandomBetween(WideFloatZero, TwoPi);
  EXPECT_EQ(D(outer->elements.nodeAngle), D(n));
  EXPECT_EQ(D(outer->elements.meanAnomaly), D(m));
  EXPECT_EQ(D(outer->elements.phaseAngle), D(p));
  EXPECT_EQ(D(outer->elements.eccentricity), 0.0);
  // A planet: tilt, then the rotation period.
  MassTypeComposition c{};
  c.mass[eMassTypes_Rock] = EarthMass;
  b.gen.RandomBetween(NegativePi, Pi);
  b.gen.RandomBetween(WideFloatZero, TwoPi);
  b.gen.RandomBetween(WideFloatZero, TwoPi);
  PlanetData* planet = MakePlanetData(a.gen, c);
  const WideFloat tilt = b.gen.RandomBetween(WideFloat::Negate(PiOverSix), PiOverSix);
  const WideFloat period = b.gen.RandomBetween(WideFloat{60397976, 4}, WideFloat{28991028, 5});
  EXPECT_EQ(D(planet->tilt), D(tilt));
  EXPECT_EQ(D(planet->spinRate), D(WideFloat::Divide(TwoPi, period)));
  EXPECT_EQ(D(planet->radius), -1.0);
  const double hours = 2 * M_PI / D(planet->spinRate) / 3600.0;
  EXPECT_GE(hours, 9.99);
  EXPECT_LT(hours, 48.0);
  delete planet;
  delete star;
}

TEST(StageZero, EvolutionOutcomeWeights) {
  State s(8);
  int first = 0, flagged = 0;
  const int n = 4400;
  for (int i = 0; i < n; ++i) {
    const EvolutionOutcome o = s.gen.DrawEvolutionOutcome();
    EXPECT_EQ(o.count, 3u);
    EXPECT_LT(o.choice, 2u);
    if (o.choice == 0) ++first;
    if (o.flag) ++flagged;
  }
  EXPECT_NEAR(first / double(n), 10.0 / 11.0, 0.02);
  EXPECT_NEAR(flagged / double(n), 0.03, 0.01);
  EXPECT_EQ(s.gen.twisterDraws, 2u * n);
}

std::vector<std::string>* gLines = nullptr;
void Capture(const char* line) {
  if (gLines != nullptr) gLines->push_back(line);
}

TEST(StageZero, AGenerationKeyMustBelongToItsSystem) {
  std::vector<std::string> lines;
  gLines = &lines;
  SetGeneratorLogSink(&Capture);
  // Address low word 0 (no request): the key's low word and the body index
  // in its top 9 bits must agree in bits 4..12.
  const struct {
    uint32_t low, high;
    bool belongs;
  } cases[] = {{0x00000000u, 0x00000000u, true}, {0x00000010u, 0x00800000u, true}, {0x00000010u, 0x00000000u, false}};
  for (const auto& c : cases) {
    lines.clear();
    SystemGenerator gen(nullptr, SystemRequestRef(), nullptr, 2, c.low, c.high);
    EXPECT_TRUE(gen.Evolve(0.0f));
    EXPECT_EQ(lines.empty(), c.belongs) << c.low << ":" << c.high;
    ASSERT_NE(gen.random, nullptr);
    // A key that does not belong seeds the evolution with (0, 0).
    MersenneTwister expected;
    if (c.belongs) {
      expected.SeedPair(c.low, c.high & 8388607u);
    } else {
      expected.SeedPair(0, 0);
    }
    EXPECT_EQ(gen.random->Next(), expected.Next());
  }
  // Levels 0 and 1 do not evolve and draw no key.
  SystemGenerator levelOne(nullptr, SystemRequestRef(), nullptr, 1, 5, 5);
  EXPECT_TRUE(levelOne.Evolve(0.0f));
  EXPECT_EQ(levelOne.random, nullptr);
  SetGeneratorLogSink(nullptr);
  gLines = nullptr;
}

TEST(StageZero, AnAuthoredAngleReplacesOnlyItsOwnDraw) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  AuthoredSystem authored{};
  authored.angles[1] = AuthoredValue{90.0f, 0, 1};
  State s(17);
  s.gen.system = &system;
  s.gen.authored = &authored;
  s.gen.OrientSystem();
  EXPECT_EQ(s.gen.twisterDraws, 2u);
  State twin(17);
  const double first = D(twin.gen.RandomBetween(WideFloatZero, TwoPi));
  const double third = D(twin.gen.RandomBetween(NegativePi, Pi));
  const double second = D(WideFloat::FromDouble(90.0 * 0.017453292519943295, 0));
  EXPECT_NEAR(second, M_PI / 2, 1e-6);
  const oMatrix44d expected = OrbitOrientation(second, first, third);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(system.OrientationFrame().rows[r][c], expected.rows[r][c]) << r << c;
  }
}

}  // namespace stage_zero_test

namespace evolution_loop_test {

// A root whose own step is fixed; counts its steps.
WideFloat gStep;
int gSteps = 0;
struct SteadyBody : BodyNode {
  using BodyNode::BodyNode;
  WideFloat NextStep(SystemGenerator&, const WideFloat&) override {
    ++gSteps;
    return gStep;
  }
};
static_assert(sizeof(SteadyBody) == sizeof(BodyNode), "fits the body-node pool");

struct Evolution {
  // Level 2 with a key that belongs to the (request-less) system; age in
  // units of 100,000 years.
  Evolution(int64_t ages, int64_t steps) : gen(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    const WideFloat unit = WideFloat::Multiply(WideFloat::FromInt(1, 5), SecondsPerYear);
    gen.systemAge = WideFloat::Multiply(WideFloat::FromInt64(ages, 0), unit);
    gen.timeStep = unit;
    gStep = WideFloat::Multiply(WideFloat::FromInt64(steps, 0), unit);
    gSteps = 0;
    gen.evolveStar = true;
    gen.root = generator_pools::Make<SteadyBody>(gen, generator_pools::Make<CometData>(nullptr));
  }
  SystemGenerator gen;
};

TEST(EvolutionLoop, StepsUntilTheAgeWithinTheBudget) {
  const struct {
    const char* what;
    int64_t ages;
    float budget;
    int calls;
    int steps;
    uint64_t draws;  // the outcome's two draws and the root's own event draw
  } cases[] = {
      {"an age of three steps, unlimited budget", 3, 1e9f, 1, 3, 3},
      {"budget 0: one step per call", 3, 0.0f, 4, 3, 3},
      {"age 0: no step, the outcome still drawn", 0, 0.0f, 1, 0, 3},
  };
  for (const auto& c : cases) {
    Evolution e(c.ages, 1);
    int calls = 1;
    while (!e.gen.Evolve(c.budget)) ++calls;
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(gSteps, c.steps) << c.what;
    EXPECT_EQ(e.gen.twisterDraws, c.draws) << c.what;
    EXPECT_FALSE(WideFloat::Less(e.gen.simulatedTime, e.gen.systemAge)) << c.what;
  }
  // A step that overshoots the age is cut to end there.
  Evolution cut(5, 2);
  EXPECT_TRUE(cut.gen.Evolve(1e9f));
  EXPECT_EQ(gSteps, 3);
  // A star kept from evolving (dense region) takes no step.
  Evolution dense(5, 1);
  dense.gen.evolveStar = false;
  EXPECT_TRUE(dense.gen.Evolve(1e9f));
  EXPECT_EQ(gSteps, 0);
  EXPECT_EQ(dense.gen.twisterDraws, 0u);
}

}  // namespace evolution_loop_test
