// The settling pass after the evolution: satellites lost beyond a third of
// the Hill radius or swallowed by their primary, the outcome handed only to
// the root and the members of a binary root; the evolution's events
// (migration, extra planet, excitation); settled orbit shapes, closed gaps
// and gap belts; rings inside the Roche limit and their split.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/evolution_outcome.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace settling_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// A body that gives no light (every mass type condenses everywhere).
struct DarkBody : CometData {
  DarkBody() : CometData(nullptr) {}
};

// A star that gives no light: satellites around it make belts, not rings.
struct DarkStar : StarBodyData {
  DarkStar(const SectorStar& record) : StarBodyData(record, oStringA()) {}
  WideFloat GetLuminosity() const override { return WideFloatZero; }
};
static_assert(sizeof(DarkStar) == sizeof(StarBodyData), "fits the body-data pool");

// The draws the generator will make next, from a copy of its twister.
struct Peek {
  explicit Peek(const MersenneTwister& twister) : copy(twister) {}
  uint32_t Next() { return copy.Next(); }
  WideFloat Between(const WideFloat& lo, const WideFloat& hi) { return RandomBetween(*this, lo, hi); }
  MersenneTwister copy;
};

class SettlingTest : public ::testing::Test {
 public:
  SettlingTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    state.SetGenerationConstants();
    Seed(1);
  }
  ~SettlingTest() override { delete root; }

  void Seed(uint32_t seed) {
    state.random = std::make_unique<MersenneTwister>();
    state.random->Seed(seed);
    state.twisterDraws = 0;
  }
  // A dark body of `kg` (kept as gas) and radius `radius`.
  BodyNode* Body(double kg, double radius) {
    DarkBody* data = generator_pools::Make<DarkBody>();
    data->composition.mass[eMassTypes_Gas] = W(kg);
    data->radius = W(radius);
    return generator_pools::Make<BodyNode>(state, data);
  }
  BodyNode* Planet(double rockKg, double radius) {
    PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
    data->composition.mass[eMassTypes_Rock] = W(rockKg);
    data->radius = W(radius);
    return generator_pools::Make<BodyNode>(state, data);
  }
  // A star of the given kind code whose record says one solar mass; its
  // composition and radius are then set as given.
  BodyNode* Star(uint32_t kindCode, double kg, double radius) {
    SectorStar record{};
    record.mass = 256;
    record.classFlags = static_cast<uint16_t>(kindCode);
    DarkStar* data = generator_pools::Make<DarkStar>(record);
    data->composition = MassTypeComposition{};
    data->composition.mass[eMassTypes_Gas] = W(kg);
    data->radius = W(radius);
    return generator_pools::Make<BodyNode>(state, data);
  }
  OrbitNode* Orbit(PrimaryNode* around, GenNode* payload, double a, double e = 0.0, double inc = 0.0) {
    OrbitElements elements;
    elements.semiMajorAxis = W(a);
    elements.eccentricity = W(e);
    elements.inclination = W(inc);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(elements);
    orbit->payload = payload;
    if (payload != nullptr) payload->parent = orbit;
    EXPECT_TRUE(around->AppendSatellite(orbit));
    return orbit;
  }
  DiscNode* Disc(PrimaryNode* around, double inner, double outer, double rockKg = 0.0) {
    DiscNode* disc = generator_pools::Make<DiscNode>(nullptr);
    disc->innerRadius = W(inner);
    disc->outerRadius = W(outer);
    disc->composition.mass[eMassTypes_Rock] = W(rockKg);
    EXPECT_TRUE(around->AppendSatellite(disc));
    return disc;
  }
  // Starts the primary's disc between inner and outer, all rock, with the
  // surface density sigma0 / r (kg/m^2, r in m).
  void StartDisc(PrimaryNode* p, double inner, double outer, double sigma0) {
    MassTypeComposition c{};
    c.mass[eMassTypes_Rock] = W(1.0);
    p->disc.Start(c, W(inner), W(outer), 1 << 24, W(sigma0));
    p->disc.state = kDiscFinished;
  }
  Peek Next() const { return Peek(*state.random); }
  std::vector<double> Radii(const PrimaryNode* p) const {
    std::vector<double> out;
    for (uint32_t i = 0; i < p->satellites.count; ++i) out.push_back(D(p->satellites[i]->GetRadius()));
    return out;
  }

  SystemGenerator state;
  GenNode* root = nullptr;
};

// --- The settling pass ----------------------------------------------------------

TEST_F(SettlingTest, LostBeyondAThirdOfTheHillRadiusSwallowedInsideThePrimary) {
  // A planet of 1e27 kg at 1.5e11 m about 2e30 kg: Hill radius 8.26e9 m,
  // the limit a third of it (2.75e9 m); the planet's radius 7e7 m.
  BodyNode* star = Star(20, 2e30, 7e8);
  root = star;
  BodyNode* planet = Planet(1e27, 7e7);
  Orbit(star, planet, 1.5e11, 0.01, 0.01);
  // Apoapsis beyond the limit although the periapsis lies inside the planet:
  // lost, not swallowed.
  Orbit(planet, Planet(1e20, 1e5), 2e9, 0.99, 0.1);
  // Periapsis inside the planet, apoapsis inside the limit: swallowed.
  Orbit(planet, Planet(3e21, 1e5), 1e9, 0.95, 0.1);
  // Neither: stays.
  OrbitNode* kept = Orbit(planet, Planet(1e22, 1e6), 8e8, 0.05, 0.1);
  root->Settle(state, nullptr);
  ASSERT_FALSE(state.Abandoned());
  ASSERT_EQ(planet->satellites.count, 1u);
  EXPECT_EQ(planet->satellites[0], kept);
  EXPECT_EQ(D(planet->data->composition.mass[eMassTypes_Rock]), D(WideFloat::Add(W(1e27), W(3e21))))
      << "only the swallowed moon's material joins the planet";
  EXPECT_EQ(state.twisterDraws, 0u) << "orbits already shaped, no gap, no disc: nothing drawn";
}

TEST_F(SettlingTest, AStarSwallowsWithoutTakingMaterial) {
  BodyNode* star = Star(20, 2e30, 7e8);
  root = star;
  Orbit(star, Planet(1e24, 1e6), 1e9, 0.5, 0.1);  // periapsis 5e8 m, inside the star
  Orbit(star, Planet(1e24, 1e6), 2e9, 0.1, 0.1);
  const double before = D(star->GetMass(false));
  root->Settle(state, nullptr);
  EXPECT_EQ(star->satellites.count, 1u);
  EXPECT_EQ(D(star->GetMass(false)), before);
}

TEST_F(SettlingTest, OnlyTheRootAndTheMembersOfARootBinaryDrawAnOutcome) {
  // Bodies so large that no event can make a draw (their inner satellite
  // limits lie beyond 50 AU), so each outcome handed on costs exactly one
  // draw; moons and planets never get one.
  const EvolutionOutcome outcome{0, 3, false};
  {
    BodyNode* star = Star(20, 2e30, 1e13);
    BodyNode* planet = Planet(1e25, 1e7);
    Orbit(star, planet, 1e14, 0.1, 0.1);
    Orbit(planet, Planet(1e20, 1e5), 1e8, 0.1, 0.1);
    star->Settle(state, &outcome);
    EXPECT_EQ(state.twisterDraws, 1u) << "the root alone";
    delete star;
  }
  {
    Seed(2);
    OrbitElements pair;
    pair.semiMajorAxis = W(1e13);
    BinaryNode* binary = generator_pools::Make<BinaryNode>(state, pair);
    binary->SetFirst(Star(20, 2e30, 1e13));
    binary->SetSecond(Star(20, 1e30, 1e13));
    BodyNode* planet = Planet(1e25, 1e7);
    Orbit(binary, planet, 1e15, 0.1, 0.1);
    binary->Settle(state, &outcome);
    EXPECT_EQ(state.twisterDraws, 3u) << "each member, then the pair itself";
    delete binary;
  }
}

// --- Outcomes ---------------------------------------------------------------------

TEST_F(SettlingTest, ForBodyAlwaysDrawsAnEventOfZeroToTwo) {
  const struct {
    double solarMasses;
    double noEvent, migration;  // expected shares
  } cases[] = {{1.0, 0.893, 0.018}, {0.0, 100.0 / 110.0, 0.0}, {100.0, 0.893, 0.018}};
  for (const auto& c : cases) {
    BodyNode* star = Body(c.solarMasses * 1.988919616e30, 7e8);
    int counts[3] = {0, 0, 0};
    const EvolutionOutcome outcome{1, 3, true};
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
      const EvolutionOutcome own = outcome.ForBody(state, *star);
      ASSERT_LE(own.count, 2u);
      EXPECT_EQ(own.choice, 1u);
      EXPECT_TRUE(own.flag);
      ++counts[own.count];
    }
    EXPECT_NEAR(counts[0] / double(n), c.noEvent, 0.02) << c.solarMasses;
    EXPECT_NEAR(counts[1] / double(n), c.migration, 0.008) << c.solarMasses;
    delete star;
  }
}

TEST_F(SettlingTest, MigrationWithOnlyDiscsChangesNothingButTheExcitationRuns) {
  BodyNode* star = Body(2e30, 7e8);
  root = star;
  star->disc.outerRadius = W(1e12);  // L = 1e12 x U(0.6, 0.8)
  DiscNode* inner = Disc(star, 0.9e11, 1.1e11);
  DiscNode* excited = Disc(star, 4.9e11, 5.1e11);
  Disc(star, 8.9e11, 9.1e11);
  const EvolutionOutcome outcome{1, 1, false};
  outcome.Apply(state, *star);
  ASSERT_EQ(star->satellites.count, 2u) << "the disc beyond L is lost";
  EXPECT_EQ(star->satellites[0], inner);
  EXPECT_EQ(star->satellites[1], excited);
  EXPECT_EQ(D(excited->innerRadius), D(W(4.9e11)));
  EXPECT_EQ(state.twisterDraws, 3u) << "L, then an inclination and an eccentricity for the outer disc";
}

TEST_F(SettlingTest, ExcitationLeavesHalfOfLAloneAndKeepsLItself) {
  BodyNode* star = Body(2e30, 7e8);
  root = star;
  star->disc.outerRadius = W(1e12);
  Peek peek = Next();
  const WideFloat l =
      WideFloat::Multiply(W(1e12), peek.Between(WideFloat::FromRatio<0>(6, 10), WideFloat::FromRatio<0>(8, 10)));
  // A radius whose ratio to L is exactly the 1/2 compared against.
  const WideFloat ratio = WideFloat::FromRatio<0>(1, 2);
  WideFloat half = WideFloat::Multiply(l, ratio);
  for (int32_t d = -4; d <= 4; ++d) {
    const WideFloat candidate{half.mantissa + d, half.exponent};
    const WideFloat q = WideFloat::Divide(candidate, l);
    if (q.mantissa == ratio.mantissa && q.exponent == ratio.exponent) {
      half = candidate;
      break;
    }
  }
  ASSERT_EQ(WideFloat::Divide(half, l).mantissa, ratio.mantissa);
  OrbitNode* atHalf = Orbit(star, Planet(1e24, 1e6), 0.0);
  atHalf->elements.semiMajorAxis = half;
  OrbitNode* atL = Orbit(star, Planet(1e24, 1e6), 0.0);
  atL->elements.semiMajorAxis = l;
  const EvolutionOutcome outcome{1, 0, false};
  outcome.Apply(state, *star);
  ASSERT_EQ(star->satellites.count, 2u);
  EXPECT_EQ(D(atHalf->elements.eccentricity), 0.0);
  EXPECT_EQ(D(atHalf->elements.inclination), 0.0);
  EXPECT_GE(D(atL->elements.eccentricity), 0.05 - 1e-7);
  EXPECT_LT(D(atL->elements.eccentricity), 0.2);
  EXPECT_NE(D(atL->elements.inclination), 0.0);
}

TEST_F(SettlingTest, MigratingBinaryPlanetArrivesAsOneBody) {
  BodyNode* star = Body(2e30, 7e8);
  root = star;
  OrbitElements e;
  e.semiMajorAxis = W(1e9);
  BinaryNode* pair = generator_pools::Make<BinaryNode>(state, e);
  BodyNode* a = Planet(3e27, 7e7);
  BodyNode* b = Planet(1e27, 7e7);
  Orbit(a, Planet(1e22, 1e6), 3e8, 0.1, 0.1);
  Orbit(b, Planet(2e22, 1e6), 3e8, 0.1, 0.1);
  pair->SetFirst(a);
  pair->SetSecond(b);
  Orbit(pair, Planet(5e21, 1e6), 1e10, 0.1, 0.1);
  OrbitNode* t = Orbit(star, pair, 4e12);
  t->leadingTrojan = Planet(1e23, 1e6);
  t->leadingTrojan->parent = t;
  Orbit(star, Planet(1e24, 1e6), 1e14, 0.1, 0.1);  // far out: untouched
  // The survivor takes the other member with its moon; its own moons and
  // the pair's satellites go.
  const double total = 3e27 + 1e27 + 2e22;
  const EvolutionOutcome outcome{0, 1, false};
  outcome.Apply(state, *star);
  ASSERT_FALSE(state.Abandoned());
  ASSERT_EQ(star->satellites.count, 2u);
  EXPECT_EQ(star->satellites[0], t) << "sorted in again at its new radius";
  EXPECT_EQ(t->leadingTrojan, nullptr);
  EXPECT_EQ(t->trailingTrojan, nullptr);
  ASSERT_NE(t->payload, nullptr);
  ASSERT_EQ(t->payload->kind, uint32_t(kNodeBody));
  const BodyNode* merged = static_cast<const BodyNode*>(t->payload);
  EXPECT_EQ(merged, a) << "the heavier member survives";
  EXPECT_EQ(merged->parent, t);
  EXPECT_EQ(merged->satellites.count, 0u);
  EXPECT_EQ(merged->satellites.capacity, 0u);
  EXPECT_NEAR(D(merged->GetMass(true)), total, total * 1e-6);
  const double r = D(t->elements.semiMajorAxis);
  EXPECT_GE(r, 1.05e9 + 0.01 * 1.495979786e11 - 1e3);
  EXPECT_LT(r, 1.05e9 + 0.5 * 1.495979786e11);
  EXPECT_EQ(D(t->elements.eccentricity), 0.01);
}

TEST_F(SettlingTest, MigrationChainStopsAtHalfTheHillRadius) {
  // P (1e30 kg, radius 1e12 m) on a 2.25e13 m orbit about 3e30 kg: half
  // its Hill radius is 5.41e12 m. The migrant lands at r in [1.50e12,
  // 1.575e12); the chain puts the next satellite at 1.667 r, a disc in the
  // chain is lost but moves the reference to 2.78 r, and the two after it
  // would reach 4.63 r, past the limit: lost.
  BodyNode* star = Body(3e30, 7e8);
  root = star;
  BodyNode* p = Body(1e30, 1e12);
  Orbit(star, p, 2.25e13);
  OrbitNode* first = Orbit(p, Planet(1e24, 1e6), 2e12);
  Disc(p, 2.9e12, 3.1e12);
  OrbitNode* migrant = Orbit(p, Planet(1e26, 1e7), 4e12);
  Orbit(p, Planet(1e24, 1e6), 5e12);
  Orbit(p, Planet(1e24, 1e6), 6e12);
  OrbitNode* beyond = Orbit(p, Planet(1e24, 1e6), 9e12);
  const EvolutionOutcome outcome{0, 1, false};
  outcome.Apply(state, *p);
  ASSERT_FALSE(state.Abandoned());
  ASSERT_EQ(p->satellites.count, 3u);
  EXPECT_EQ(p->satellites[0], migrant);
  EXPECT_EQ(p->satellites[1], first);
  EXPECT_EQ(p->satellites[2], beyond);
  const double r = D(migrant->elements.semiMajorAxis);
  EXPECT_NEAR(D(first->elements.semiMajorAxis), r * 1.5874 * 1.05, r * 1e-4);
  EXPECT_EQ(D(beyond->elements.semiMajorAxis), D(W(9e12)));
  const BodyNode* moved = static_cast<const BodyNode*>(first->payload);
  EXPECT_NEAR(D(moved->data->composition.mass[eMassTypes_Ice]), 1e21, 1e16) << "0.1 % of its mass as ice";
}

TEST_F(SettlingTest, ExtraPlanetClearsItsResonanceSpan) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    Seed(seed);
    BodyNode* star = Body(2e30, 7e8);
    std::vector<const SatelliteNode*> old;
    for (double r = 1e10; r < 1e13; r *= 1.6) old.push_back(Disc(star, r * 0.99, r * 1.01));
    const EvolutionOutcome outcome{0, 2, false};
    outcome.Apply(state, *star);
    ASSERT_FALSE(state.Abandoned());
    const OrbitNode* fresh = nullptr;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < star->satellites.count; ++i) {
      const SatelliteNode* s = star->satellites[i];
      if (s->IsOrbit()) {
        EXPECT_EQ(fresh, nullptr) << "exactly one planet";
        fresh = static_cast<const OrbitNode*>(s);
      } else {
        ++kept;
      }
    }
    ASSERT_NE(fresh, nullptr) << seed;
    ASSERT_NE(fresh->payload, nullptr);
    EXPECT_EQ(static_cast<const BodyNode*>(fresh->payload)->data->kind, uint32_t(kBodyDataPlanet));
    const double a = D(fresh->elements.semiMajorAxis);
    const double e = D(fresh->elements.eccentricity);
    const double periapsis = a * (1 - e), apoapsis = a * (1 + e);
    EXPECT_GE(periapsis, 1.05e9 * (1 - 1e-5));
    EXPECT_LE(apoapsis, 50 * 1.495979786e11 * (1 + 1e-5));
    for (uint32_t i = 0; i < star->satellites.count; ++i) {
      const double r = D(star->satellites[i]->GetRadius());
      if (star->satellites[i] == fresh) continue;
      EXPECT_FALSE(r > 0.62996 * periapsis * (1 + 1e-5) && r < 1.5874 * apoapsis * (1 - 1e-5)) << r;
    }
    EXPECT_LT(kept, old.size()) << "some satellite was cleared";
    EXPECT_GT(kept, 0u);
    delete star;
  }
}

TEST_F(SettlingTest, ExtraPlanetAroundACompactStar) {
  // Draws: the count, the class, mass, composition, periapsis, apoapsis and
  // inclination, two for the planet data and three for the orbit: twelve,
  // whether the planet survives or not. Around a compact star it survives
  // only when its period is at least 1.5 x its own grazing period.
  const struct {
    uint32_t kind;
    double starKg;
    bool survives;
  } cases[] = {{40, 2e30, true}, {41, 1e45, false}, {40, 1e45, false}, {0, 1e45, true}};
  for (const auto& c : cases) {
    Seed(7);
    BodyNode* star = Star(c.kind, c.starKg, 1e4);
    const EvolutionOutcome outcome{0, 2, false};
    outcome.Apply(state, *star);
    ASSERT_FALSE(state.Abandoned());
    EXPECT_EQ(star->satellites.count, c.survives ? 1u : 0u) << c.kind << " " << c.starKg;
    EXPECT_EQ(state.twisterDraws, 12u) << c.kind;
    delete star;
  }
  // No room (the inner satellite limit at or beyond 50 AU): no planet and no
  // draw.
  Seed(7);
  BodyNode* huge = Body(2e30, 5e12);
  EvolutionOutcome{0, 2, false}.Apply(state, *huge);
  EXPECT_EQ(huge->satellites.count, 0u);
  EXPECT_EQ(state.twisterDraws, 0u);
  delete huge;
}

// --- Settled orbits and gap belts ----------------------------------------------

TEST_F(SettlingTest, CircularOrbitsGetShapesScaledByTheDisc) {
  // Every satellite already shaped: nothing is drawn.
  {
    BodyNode* planet = Planet(1e25, 1e7);
    Orbit(planet, Planet(1e20, 1e5), 1e8, 0.1, 0.0);
    Orbit(planet, Planet(1e20, 1e5), 2e8, 0.0, -0.1);
    planet->disc.SettleSatellites(state);
    EXPECT_EQ(state.twisterDraws, 0u);
    delete planet;
  }
  // Without a started disc the scales are 0.1 and pi/6 at any radius: the
  // same draws give the same shapes at 1e8 m and at 1e11 m.
  double shapes[2][2];
  const double radii[2] = {1e8, 1e11};
  for (int k = 0; k < 2; ++k) {
    Seed(3);
    BodyNode* planet = Planet(1e25, 1e7);
    OrbitNode* o = Orbit(planet, Planet(1e20, 1e5), radii[k]);
    planet->disc.SettleSatellites(state);
    EXPECT_EQ(state.twisterDraws, 3u);
    shapes[k][0] = D(o->elements.eccentricity);
    shapes[k][1] = D(o->elements.inclination);
    EXPECT_GE(shapes[k][0], 0.0);
    EXPECT_LT(shapes[k][0], 0.1);
    EXPECT_LT(std::fabs(shapes[k][1]), M_PI / 6);
    delete planet;
  }
  EXPECT_EQ(shapes[0][0], shapes[1][0]);
  EXPECT_EQ(shapes[0][1], shapes[1][1]);
  // Inside the inner edge of an active disc the scales are negative: the
  // eccentricity comes out negative, the inclination negative unless the
  // sign draw is odd.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Seed(seed);
    BodyNode* star = Body(2e30, 7e8);
    StartDisc(star, 1e11, 1e12, 1.0);
    OrbitNode* o = Orbit(star, Planet(1e20, 1e5), 5e10);
    Peek peek = Next();
    peek.Next();
    peek.Next();
    const bool odd = (peek.Next() & 1u) != 0;
    star->disc.SettleSatellites(state);
    EXPECT_LT(D(o->elements.eccentricity), 0.0) << seed;
    EXPECT_GT(D(o->elements.eccentricity), -0.1) << seed;
    EXPECT_EQ(D(o->elements.inclination) > 0.0, odd) << seed;
    delete star;
  }
}

TEST_F(SettlingTest, GapsCloseIntoAChainAndMassiveOnesLeaveABelt) {
  // Two satellites at ap and am = 1e12 m around a dark star whose disc holds
  // rock: g = ap / am decides the gap, the steps kept and the belt.
  const struct {
    const char* what;
    double g;
    double outerKg;
    bool moved;
    bool belt;
  } cases[] = {
      {"ratio exactly 0.3: no gap", 0.3, 1e27, false, false},
      {"steps <= 3: chain only (c0 = am)", 0.26, 1e27, true, false},
      {"3 < steps <= 4: c0 = x0, no belt", 0.2, 1e27, true, false},
      {"steps > 4: belt between c0 and x0", 0.1, 1e27, true, true},
      {"light satellite: no belt", 0.1, 1e26, true, false},
  };
  for (const auto& c : cases) {
    Seed(5);
    BodyNode* star = Star(20, 2e30, 7e8);
    StartDisc(star, 1e10, 2e12, 1e4);
    OrbitNode* inner = Orbit(star, Planet(1e24, 1e6), 1e12 * c.g, 0.01, 0.01);
    Orbit(star, Planet(c.outerKg, 1e7), 1e12, 0.01, 0.01);
    const double discMass = D(star->disc.TotalMass());
    star->disc.SettleSatellites(state);
    ASSERT_FALSE(state.Abandoned());
    const double a = D(inner->elements.semiMajorAxis);
    EXPECT_EQ(a != D(W(1e12 * c.g)), c.moved) << c.what;
    const DiscNode* belt = nullptr;
    for (uint32_t i = 0; i < star->satellites.count; ++i) {
      // FormRing's belt lies inside the star's Roche limit, below 1e10 m.
      const SatelliteNode* s = star->satellites[i];
      if (!s->IsOrbit() && D(s->GetOuterEdge()) > 1e10) belt = static_cast<const DiscNode*>(s);
    }
    EXPECT_EQ(belt != nullptr, c.belt) << c.what;
    if (c.moved && !c.belt) {
      // The chain starts one 0.85-0.95 step of the 2:1 ratio below c0, which
      // lies as many 2:1 steps below am as the gap has steps beyond 3.
      double c0 = 1e12;
      for (double steps = std::log(c.g) / std::log(0.62996); steps > 3; steps -= 1) c0 *= 0.62996;
      EXPECT_GE(a, 0.85 * 0.62996 * c0 * (1 - 1e-5)) << c.what;
      EXPECT_LT(a, 0.95 * 0.62996 * c0) << c.what;
    }
    if (belt != nullptr) {
      // steps 4.98: two steps off, c0 = am ri^2; x0 = am ri.
      EXPECT_NEAR(D(belt->innerRadius), 1e12 * 0.62996 * 0.62996, 1e7);
      EXPECT_NEAR(D(belt->outerRadius), 0.62996e12, 1e7);
      EXPECT_EQ(belt->isBelt, 1);
      EXPECT_GE(D(belt->thickness), 4500.0);
      EXPECT_GT(D(belt->GetMass(true)), 0.0);
      EXPECT_LT(D(star->disc.TotalMass()), discMass) << "the rings under the belt are emptied";
      EXPECT_LT(D(inner->elements.semiMajorAxis), D(belt->innerRadius));
    }
    delete star;
  }
}

TEST_F(SettlingTest, GapAroundAPlanetLeavesARingAndOnlyTheFirstGapCounts) {
  // Around a planet (radius 1e5 m, 2e19 kg) the gap keeps a ring whose
  // thickness is its drawn share of the width, not raised to 4500 m. The
  // outermost disc is the gap's (FormRing's lies inside the Roche limit).
  {
    BodyNode* planet = Planet(2e19, 1e5);
    StartDisc(planet, 1e5, 1e7, 1e9);
    Orbit(planet, Planet(1e10, 1e2), 1.5e5, 0.01, 0.01);
    Orbit(planet, Planet(1e17, 1e3), 1.5e6, 0.01, 0.01);
    planet->disc.SettleSatellites(state);
    ASSERT_FALSE(state.Abandoned());
    const DiscNode* ring = nullptr;
    for (uint32_t i = 0; i < planet->satellites.count; ++i) {
      const SatelliteNode* s = planet->satellites[i];
      if (!s->IsOrbit() && (ring == nullptr || D(s->GetOuterEdge()) > D(ring->outerRadius))) {
        ring = static_cast<const DiscNode*>(s);
      }
    }
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(D(ring->outerRadius), 1.5e6 * 0.62996, 10.0);
    EXPECT_EQ(ring->isBelt, 0);
    const double width = D(ring->outerRadius) - D(ring->innerRadius);
    EXPECT_GE(D(ring->thickness), 0.001 * width * (1 - 1e-4));
    EXPECT_LT(D(ring->thickness), 0.01 * width);
    EXPECT_LT(D(ring->thickness), 4500.0);
    delete planet;
  }
  // Gaps at 1e9 -> 4e9 (0.25) and 4e9 -> 1e11 (0.04): only the first closes.
  {
    BodyNode* star = Body(2e30, 7e8);
    OrbitNode* a = Orbit(star, Planet(1e20, 1e5), 1e9, 0.01, 0.01);
    OrbitNode* b = Orbit(star, Planet(1e20, 1e5), 4e9, 0.01, 0.01);
    OrbitNode* c = Orbit(star, Planet(1e20, 1e5), 1e11, 0.01, 0.01);
    star->disc.SettleSatellites(state);
    EXPECT_EQ(D(b->elements.semiMajorAxis), D(W(4e9)));
    EXPECT_EQ(D(c->elements.semiMajorAxis), D(W(1e11)));
    EXPECT_GE(D(a->elements.semiMajorAxis), 0.85 * 0.62996 * 4e9 * (1 - 1e-5));
    EXPECT_LT(D(a->elements.semiMajorAxis), 0.95 * 0.62996 * 4e9);
    delete star;
  }
}

TEST_F(SettlingTest, ABeltTooLightIsNotMadeButItsRingsAreEmptied) {
  BodyNode* star = Star(20, 2e30, 7e8);
  StartDisc(star, 1e10, 2e12, 1e-3);  // about 4e8 kg per ring
  Orbit(star, Planet(1e24, 1e6), 1e11, 0.01, 0.01);
  Orbit(star, Planet(1e27, 1e7), 1e12, 0.01, 0.01);
  const uint32_t i0 = star->disc.RingIndexAt(W(1e12 * 0.62996 * 0.62996));
  const uint32_t i1 = star->disc.RingIndexAt(W(0.62996e12));
  double gathered = 0;
  for (uint32_t j = i0; j <= i1; ++j) gathered += D(star->disc.rings[j].mass.mass[eMassTypes_Rock]);
  ASSERT_LE(gathered, 1e14);
  ASSERT_GT(gathered, 0.0);
  star->disc.SettleSatellites(state);
  for (uint32_t j = i0; j <= i1; ++j) EXPECT_EQ(D(star->disc.rings[j].mass.mass[eMassTypes_Rock]), 0.0) << j;
  EXPECT_GT(D(star->disc.rings[i1 + 1].mass.mass[eMassTypes_Rock]), 0.0);
  for (uint32_t i = 0; i < star->satellites.count; ++i) EXPECT_TRUE(star->satellites[i]->IsOrbit());
  delete star;
}

// --- Rings inside the Roche limit ------------------------------------------------

// A planet of radius 1e7 m with the given density; its disc starts at 1e7 m.
BodyNode* DensePlanet(SettlingTest* t, double density, double discSigma) {
  const double volume = 4.0 / 3.0 * M_PI * 1e21;
  BodyNode* planet = t->Planet(density * volume, 1e7);
  if (discSigma > 0) t->StartDisc(planet, 1e7, 1e9, discSigma);
  return planet;
}

TEST_F(SettlingTest, NoRingWithoutAnActiveDiscOrAroundABinary) {
  BodyNode* planet = DensePlanet(this, 1000.0, 0.0);
  Orbit(planet, Planet(1e18, 1e4), 1.2e7, 0.01, 0.01);
  planet->disc.FormRing(state);
  EXPECT_EQ(planet->satellites.count, 1u) << "a disc never started gathers nothing";
  EXPECT_EQ(state.twisterDraws, 0u);
  delete planet;

  OrbitElements e;
  e.semiMajorAxis = W(1e9);
  BinaryNode* pair = generator_pools::Make<BinaryNode>(state, e);
  pair->SetFirst(Planet(1e25, 1e7));
  pair->SetSecond(Planet(1e25, 1e7));
  StartDisc(pair, 1e10, 1e12, 1e4);
  const double before = D(pair->disc.TotalMass());
  pair->disc.FormRing(state);
  EXPECT_EQ(D(pair->disc.TotalMass()), before);
  EXPECT_EQ(pair->satellites.count, 0u);
  delete pair;
}

TEST_F(SettlingTest, RingsFormWhereTheRocheLimitLeavesRoom) {
  const struct {
    const char* what;
    double density;
    bool ring;
  } cases[] = {
      {"density 80: limit below 4/3 of the radius", 80.0, false},
      {"density 300: limit beyond twice the radius", 300.0, true},
      {"density 5500", 5500.0, true},
  };
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      Seed(seed);
      BodyNode* planet = DensePlanet(this, c.density, 1e4);
      WideFloat density, radius;
      planet->GetDensityAndRadius(&density, &radius);
      const double roche = D(RocheLimit(density, radius, WideFloat::FromInt(500, 0), true));
      // An authored moon inside the limit stays; a generated one is taken.
      OrbitNode* authored = Orbit(planet, Planet(1e18, 1e4), roche * 0.9, 0.01, 0.01);
      const AuthoredOrbit* record = reinterpret_cast<const AuthoredOrbit*>(&c);
      authored->source = record;
      Orbit(planet, Planet(1e18, 1e4), roche * 0.95, 0.01, 0.01);
      OrbitNode* outside = Orbit(planet, Planet(1e18, 1e4), roche * 3, 0.01, 0.01);
      planet->disc.FormRing(state);
      authored->source = nullptr;
      ASSERT_FALSE(state.Abandoned());
      uint32_t orbits = 0;
      const DiscNode* ring = nullptr;
      for (uint32_t i = 0; i < planet->satellites.count; ++i) {
        const SatelliteNode* s = planet->satellites[i];
        if (s->IsOrbit()) {
          ++orbits;
          EXPECT_TRUE(s == authored || s == outside);
        } else if (ring == nullptr || D(static_cast<const DiscNode*>(s)->outerRadius) > D(ring->outerRadius)) {
          ring = static_cast<const DiscNode*>(s);
        }
      }
      EXPECT_EQ(orbits, 2u) << c.what;
      EXPECT_EQ(ring != nullptr, c.ring) << c.what;
      EXPECT_EQ(D(planet->disc.rings[0].mass.mass[eMassTypes_Rock]), 0.0) << "gathered either way";
      if (ring != nullptr) {
        EXPECT_EQ(ring->isBelt, 0);
        EXPECT_NEAR(D(ring->outerRadius), roche, roche * 1e-6) << c.what;
        EXPECT_GE(D(ring->thickness), 0.0);
        const double area = M_PI * (roche * roche - 1e14);
        EXPECT_LE(D(ring->GetMass(true)), 10000.0 * area * (1 + 1e-4)) << "surface density capped";
      }
      delete planet;
    }
  }
}

TEST_F(SettlingTest, ASparseRingKeepsTheDrawnFraction) {
  // A light disc: sigma far below 10000 kg/m^2, y = 1, so the kept fraction
  // is (e^(-2u) - 1) / (e^-2 - 1) with u the third draw. Nothing gives
  // light, so all the gathered rock is solid.
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    Seed(seed);
    BodyNode* planet = DensePlanet(this, 5500.0, 1e6);
    WideFloat density, radius;
    planet->GetDensityAndRadius(&density, &radius);
    const uint32_t last = planet->disc.RingIndexAt(RocheLimit(density, radius, WideFloat::FromInt(500, 0), true));
    double gathered = 0;
    for (uint32_t j = 0; j <= last; ++j) gathered += D(planet->disc.rings[j].mass.mass[eMassTypes_Rock]);
    Peek peek = Next();
    peek.Next();
    peek.Next();
    const double u = D(peek.Between(WideFloatZero, WideFloatOne));
    planet->disc.FormRing(state);
    ASSERT_GE(planet->satellites.count, 1u) << seed;
    double kept = 0;
    for (uint32_t i = 0; i < planet->satellites.count; ++i) kept += D(planet->satellites[i]->GetMass(true));
    const double f = (std::exp(-2 * u) - 1) / (std::exp(-2.0) - 1);
    EXPECT_NEAR(kept / gathered, f, 1e-4) << seed;
    delete planet;
  }
}

TEST_F(SettlingTest, DenseRingsSplitOffARockAndMetalInnerRing) {
  const struct {
    const char* what;
    double ice, rock, metal;
    double rockOverMetal;  // of the inner ring
  } cases[] = {
      {"icy ring: rock and metal in their own ratio", 0.5, 0.3, 0.2, 1.5},
      {"ice at most 5 %: rock weighted one sixth", 0.04, 0.6, 0.36, 0.6 / 6 / 0.36},
  };
  for (const auto& c : cases) {
    int splits = 0;
    for (uint32_t seed = 1; seed <= 40 && splits < 3; ++seed) {
      Seed(seed);
      BodyNode* planet = DensePlanet(this, 5500.0, 0.0);
      MassTypeComposition comp{};
      comp.mass[eMassTypes_Ice] = W(c.ice * 1e24);
      comp.mass[eMassTypes_Rock] = W(c.rock * 1e24);
      comp.mass[eMassTypes_Metal] = W(c.metal * 1e24);
      planet->disc.Start(comp, W(1e7), W(1e9), 1 << 24, W(1e12));
      planet->disc.FormRing(state);
      ASSERT_FALSE(state.Abandoned());
      if (planet->satellites.count == 2) {
        ++splits;
        const DiscNode* in = static_cast<const DiscNode*>(planet->satellites[0]);
        const DiscNode* out = static_cast<const DiscNode*>(planet->satellites[1]);
        EXPECT_EQ(D(in->composition.mass[eMassTypes_Gas]), 0.0);
        EXPECT_EQ(D(in->composition.mass[eMassTypes_Ice]), 0.0);
        EXPECT_NEAR(D(in->composition.mass[eMassTypes_Rock]) / D(in->composition.mass[eMassTypes_Metal]),
                    c.rockOverMetal, 1e-4)
            << c.what;
        const double width = D(out->outerRadius) - D(in->innerRadius);
        const double s = D(in->outerRadius);
        EXPECT_GE(s - D(in->innerRadius), 0.05 * width * (1 - 1e-4));
        EXPECT_LT(s - D(in->innerRadius), 0.2 * width);
        const double gap = D(out->innerRadius) - s;
        EXPECT_NEAR(gap, std::min(1e5, (D(out->outerRadius) - s) / 2), 1.0) << c.what;
        EXPECT_EQ(D(in->thickness), D(out->thickness));
      } else {
        ASSERT_EQ(planet->satellites.count, 1u);
      }
      delete planet;
    }
    EXPECT_GT(splits, 0) << c.what;
  }
}

TEST_F(SettlingTest, ABeltInsideTheRocheLimitIsThickAndNeverSplits) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    Seed(seed);
    BodyNode* star = Star(20, 2e30, 7e8);
    StartDisc(star, 7e8, 1e11, 1e4);
    star->disc.FormRing(state);
    ASSERT_EQ(star->satellites.count, 1u) << seed;
    const DiscNode* belt = static_cast<const DiscNode*>(star->satellites[0]);
    EXPECT_EQ(belt->isBelt, 1);
    EXPECT_GE(D(belt->thickness), 4500.0);
    delete star;
  }
}

}  // namespace settling_test
