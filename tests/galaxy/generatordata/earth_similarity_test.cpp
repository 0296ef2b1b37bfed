#include "galaxy/generatordata/earth_similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/body_context.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace earth_similarity_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;

double D(const WideFloat& v) { return ToDouble(v); }

class EarthSimilarity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  EarthSimilarity() {
    earth[eMassTypes_Rock] = W(0.68 * kEarthMass);
    earth[eMassTypes_Metal] = W(0.32 * kEarthMass);
    geology.hasSolidSurface = 1;
    atmosphere.equilibriumTemperature = W(255);
    atmosphere.liquidFlags = 1;
    atmosphere.materials[eMaterials_Nitrogen] = {W(0.78), WideFloatZero, W(0.78)};
    atmosphere.materials[eMaterials_Oxygen] = {W(0.21), WideFloatZero, W(0.21)};
    atmosphere.materials[eMaterials_Water] = {W(0.001), W(270), W(270.001)};
  }
  bool Rate(SimilarityDescription& d, bool authored = false, double radius = kEarthRadius) {
    ScriptedRandom random{{0x800000u}};  // the ocean factor 1.0
    UniformDrawsOf<ScriptedRandom> draws(random);
    try {
      return RateEarthSimilarity(draws, atmosphere, geology, authored, earth, W(radius), d);
    } catch (const std::out_of_range&) {
      ADD_FAILURE() << "more than one draw";
      return false;
    }
  }

  MassTypeComposition earth{};
  GeologyState geology{};
  BodyAtmosphere atmosphere{};
};

TEST_F(EarthSimilarity, AnEarthRatesHighAndKeepsItsTargets) {
  SimilarityDescription d;
  ASSERT_TRUE(Rate(d));
  EXPECT_EQ(d.flags, 1u);
  EXPECT_GT(D(d.value), 0.5);
  EXPECT_LE(D(d.value), 1.0);
  // The targets are the realised Earth-like amounts: oxygen within its
  // partial-pressure range, an ocean on the surface.
  EXPECT_GT(D(d.targets[eMaterials_Oxygen].total), 0.1);
  EXPECT_GT(D(d.targets[eMaterials_Water].surface), 1.0);
  // The planet's own atmosphere is untouched.
  EXPECT_TRUE(SameBits(atmosphere.materials[eMaterials_Oxygen].total, W(0.21)));

  // Silicates and iron never count.
  const WideFloat value = d.value;
  atmosphere.materials[eMaterials_Silicates].total = W(1e6);
  atmosphere.materials[eMaterials_Iron].total = W(1e6);
  SimilarityDescription again;
  ASSERT_TRUE(Rate(again));
  EXPECT_TRUE(SameBits(again.value, value));

  // One material far off zeroes the rating: 1e5 atmosphere masses of
  // carbon dioxide above the target.
  atmosphere.materials[eMaterials_CarbonDioxide].total = W(1e5);
  SimilarityDescription off;
  EXPECT_FALSE(Rate(off));
  EXPECT_TRUE(off.value.IsZero());
}

TEST_F(EarthSimilarity, PlanetsThatCannotQualify) {
  struct Case {
    const char* name;
    bool authored;
    bool solid;
    double radius;
  } cases[] = {{"authored", true, true, kEarthRadius},
               {"no solid surface", false, false, kEarthRadius},
               {"above 2 g", false, true, 0.7 * kEarthRadius},
               {"below 0.4 g", false, true, 1.6 * kEarthRadius}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geology.hasSolidSurface = c.solid ? 1 : 0;
    atmosphere.liquidFlags = 3;
    SimilarityDescription d;
    d.value = WideFloatOne;
    ScriptedRandom random;  // nothing is drawn
    UniformDrawsOf<ScriptedRandom> draws(random);
    EXPECT_FALSE(RateEarthSimilarity(draws, atmosphere, geology, c.authored, earth, W(c.radius), d));
    EXPECT_TRUE(d.value.IsZero());
    EXPECT_EQ(d.flags, 3u);
    EXPECT_EQ(random.taken, 0u);
  }
}

// The gravity bound is inclusive: a planet of exactly 2 g goes on to the
// ocean draw, the next representable mass above it is turned away first.
TEST_F(EarthSimilarity, GravityOfExactlyTwoGPasses) {
  const WideFloat twoG = WideFloat::Multiply(WideFloat::FromInt(2), StandardGravity);
  // A large planet: its mass (about 9e25 kg) has finer steps than the
  // gravity, so some mass gives exactly 2 g.
  const WideFloat radius = W(2.75 * kEarthRadius);
  auto gravityOf = [&](const MassTypeComposition& c) { return BodyContext(c, radius, &geology).gravity; };
  // That mass: the least rock mass mantissa (bisected around an estimate)
  // whose gravity is not below 2 g.
  MassTypeComposition c{};
  c[eMassTypes_Rock] = W(2 * 9.80665 * std::pow(2.75 * kEarthRadius, 2) / 6.674e-11);
  int32_t lo = c[eMassTypes_Rock].mantissa - (1 << 20), hi = c[eMassTypes_Rock].mantissa + (1 << 20);
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    c[eMassTypes_Rock].mantissa = mid;
    if (WideFloat::Less(gravityOf(c), twoG)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  c[eMassTypes_Rock].mantissa = lo;
  ASSERT_TRUE(SameBits(gravityOf(c), twoG));
  MassTypeComposition heavier = c;
  while (!WideFloat::Greater(gravityOf(heavier), twoG)) ++heavier[eMassTypes_Rock].mantissa;

  struct Case {
    const char* name;
    const MassTypeComposition* composition;
    size_t draws;
  } cases[] = {{"exactly 2 g", &c, 1}, {"just above 2 g", &heavier, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedRandom random{{0x800000u}};
    UniformDrawsOf<ScriptedRandom> draws(random);
    SimilarityDescription d;
    const bool rated = RateEarthSimilarity(draws, atmosphere, geology, false, *k.composition, radius, d);
    EXPECT_EQ(random.taken, k.draws);
    if (k.draws == 0) {
      EXPECT_FALSE(rated);
      EXPECT_TRUE(d.value.IsZero());
    }
  }
}

}  // namespace earth_similarity_test
