// Comets around a primary: periapses in the free stretches between the
// satellites, apoapses moved out of satellite zones, the domain's edge, a
// periapsis range that is empty, and a periapsis that lands exactly on the
// edge (dropped, where halving towards it would never end).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/comets.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace comets_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// A root primary of radius 1e9 m (inner satellite limit 1.5e9 m) whose disc
// reaches 4e12 m: the comets' edge R = 1.2e13 m, periapses in [1.515e9, 1e12].
class CometsTest : public ::testing::Test {
 protected:
  void Start(uint32_t seed, double discOuter = 4e12, double ice = 1e22) {
    state = std::make_unique<SystemGenerator>(nullptr, SystemRequestRef(), nullptr, 2, 0, 0);
    state->random = std::make_unique<MersenneTwister>();
    state->random->Seed(seed);
    CometData* data = generator_pools::Make<CometData>(nullptr);
    data->radius = W(1e9);
    data->composition.mass[eMassTypes_Rock] = W(1e30);
    star = generator_pools::Make<BodyNode>(*state, data);
    state->root = star;
    MassTypeComposition c{};
    c.mass[eMassTypes_Gas] = W(1e24);
    c.mass[eMassTypes_Ice] = W(ice);
    c.mass[eMassTypes_Rock] = W(1e22);
    star->disc.Start(c, W(1e10), W(discOuter), 1 << 24, W(1000));
  }
  DiscNode* Zone(const WideFloat& inner, const WideFloat& outer) {
    DiscNode* belt = generator_pools::Make<DiscNode>(nullptr);
    belt->innerRadius = inner;
    belt->outerRadius = outer;
    EXPECT_TRUE(star->AppendSatellite(belt));
    return belt;
  }
  struct Comet {
    double q, apoapsis, e, inclination;
    const BodyNode* body;
  };
  std::vector<Comet> Comets(uint32_t from) const {
    std::vector<Comet> out;
    for (uint32_t i = from; i < star->satellites.count; ++i) {
      const OrbitNode* orbit = static_cast<const OrbitNode*>(star->satellites[i]);
      const double a = D(orbit->elements.semiMajorAxis);
      const double e = D(orbit->elements.eccentricity);
      out.push_back(
          {a * (1 - e), a * (1 + e), e, D(orbit->elements.inclination), static_cast<const BodyNode*>(orbit->payload)});
    }
    return out;
  }

  std::unique_ptr<SystemGenerator> state;
  BodyNode* star = nullptr;
};

TEST_F(CometsTest, WithoutSatellitesPeriapsesFillTheWholeRange) {
  int total = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Start(seed);
    AddComets(*state, star->disc);
    ASSERT_FALSE(state->Abandoned());
    const std::vector<Comet> comets = Comets(0);
    EXPECT_LE(comets.size(), 15u);
    total += int(comets.size());
    for (const Comet& c : comets) {
      EXPECT_GE(c.q, 1.515e9 * (1 - 1e-4)) << seed;
      EXPECT_LE(c.q, 1e12 * (1 + 1e-4)) << seed;
      EXPECT_LE(c.apoapsis, 1.2e13 * (1 + 1e-4)) << "root edge: 3 x the disc's outer radius";
      EXPECT_GE(c.inclination, M_PI / 4 - 1e-6);
      EXPECT_LT(c.inclination, 3 * M_PI / 4 + 1e-6);
      ASSERT_NE(c.body, nullptr);
      ASSERT_NE(c.body->parent, nullptr);
      EXPECT_EQ(c.body->parent->parent, star) << "the comet's orbit hangs below the primary";
      const BodyData* data = c.body->data;
      EXPECT_EQ(data->kind, uint32_t(kBodyDataComet));
      EXPECT_EQ(D(data->composition.mass[eMassTypes_Gas]), 0.0) << "comets carry no gas";
      const double mass = D(data->Mass());
      EXPECT_GE(mass, 1e12 * (1 - 1e-4));
      EXPECT_LE(mass, 1e15 * (1 + 1e-4));
      EXPECT_NEAR(D(data->composition.mass[eMassTypes_Ice]) / mass, 0.5, 1e-3) << "the ring's ice and rock shares";
      EXPECT_GT(D(data->radius), 0.0);
      const double period = 2 * M_PI / D(data->spinRate);
      EXPECT_GE(period, 36000.0 * (1 - 1e-4));
      EXPECT_LE(period, 172800.0 * (1 + 1e-4));
    }
  }
  EXPECT_GT(total, 12) << "more than one comet on average";
}

TEST_F(CometsTest, PeriapsesAvoidZonesAndApoapsesAreMovedOutOfThem) {
  int moved = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Start(seed);
    // One zone inside the periapsis range, one across the apoapsis range.
    Zone(W(1e11), W(5e11));
    Zone(W(2e12), W(5e12));
    AddComets(*state, star->disc);
    for (const Comet& c : Comets(2)) {
      EXPECT_FALSE(c.q > 1e11 * (1 + 1e-4) && c.q < 5e11 * (1 - 1e-4)) << "periapsis inside a zone: " << c.q;
      EXPECT_FALSE(c.apoapsis > 2e12 * (1 + 1e-4) && c.apoapsis < 5e12 * (1 - 1e-4)) << c.apoapsis;
      moved += std::fabs(c.apoapsis - 5.25e12) < 5.25e12 * 1e-4;
    }
  }
  EXPECT_GT(moved, 0) << "some apoapsis landed in the zone and went to 1.05 x its outer edge";
}

TEST_F(CometsTest, EmptyPeriapsisRangeDrawsNothing) {
  // A disc of outer radius 4 x 1.01 x the limit: X = lo exactly.
  Start(7, 4 * 1.01 * 1.5e9);
  const WideFloat lo = WideFloat::Multiply(star->GetInnerSatelliteLimit(), WideFloatLiterals::k1p01);
  star->disc.outerRadius = WideFloat::Multiply(lo, WideFloat::FromInt(4, 0));
  const uint64_t before = state->twisterDraws;
  AddComets(*state, star->disc);
  EXPECT_EQ(state->twisterDraws, before);
  EXPECT_EQ(star->satellites.count, 0u);
}

TEST_F(CometsTest, PeriapsisOnTheEdgeIsDropped) {
  // Zones [lo, m] and [m, R] leave no free length: every periapsis is R
  // itself, where halving the apoapsis towards it never gets below R.
  Start(3);
  const WideFloat lo = WideFloat::Multiply(star->GetInnerSatelliteLimit(), WideFloatLiterals::k1p01);
  const WideFloat edge = WideFloat::Multiply(WideFloat::FromInt(3, 0), star->disc.outerRadius);
  Zone(lo, W(1e11));
  Zone(W(1e11), edge);
  AddComets(*state, star->disc);
  EXPECT_EQ(star->satellites.count, 2u);
  EXPECT_FALSE(state->Abandoned());
}

TEST_F(CometsTest, RingWithoutSolidsGivesNoComets) {
  Start(5, 4e12, 0.0);
  for (uint32_t k = 0; k < star->disc.ringCount; ++k) {
    star->disc.rings[k].mass.mass[eMassTypes_Rock] = WideFloatZero;
  }
  AddComets(*state, star->disc);
  EXPECT_EQ(star->satellites.count, 0u);
  EXPECT_GT(state->twisterDraws, 0u);
}

TEST_F(CometsTest, InactiveDiscGetsNone) {
  Start(5);
  star->disc.active = 0;
  AddComets(*state, star->disc);
  EXPECT_EQ(state->twisterDraws, 0u);
  EXPECT_EQ(star->satellites.count, 0u);
}

}  // namespace comets_test
