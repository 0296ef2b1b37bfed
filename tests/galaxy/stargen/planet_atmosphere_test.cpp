/*
 * Builds a sun with one planet by hand, runs the geology and atmosphere steps on it, and checks
 * the outcome against a radiation formula, a twin system and an authored record. A test picks
 * distance, mass and mixture; System turns them into a star, orbit and planet tree with a fixed
 * seed, and Run hands the computed geology to GenerateAtmosphere. The two flags that come back
 * decide what can be checked, because a set again means the planet is to be rebuilt. The fixture
 * keeps the class tables running for the whole suite.
 */
#include "galaxy/stargen/planet_atmosphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/generator_pools.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/planet_geology.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/serialisation/random.h"

namespace planet_atmosphere_test {

// The mantissa has 24 fractional bits and the exponent is a power of ten: a mantissa of 1.5 x 2^24
// with exponent 3 reads as 1500.
double D(const WideFloat& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

// A sun with one planet of the given composition (fractions of `earths`
// Earth masses: gas, ice, rock, metal) at `au` AU.
struct System {
  SystemGenerator gen{nullptr, SystemRequestRef(), nullptr, 2, 0, 0};
  BodyNode* star = nullptr;
  PlanetData* planet = nullptr;

  System(double au, double earths, const double share[4]) {
    gen.random.reset(new MersenneTwister);
    // Two Systems built with equal arguments start from the same random sequence, which the twin
    // comparison relies on.
    gen.random->SeedPair(11, 7);
    // 47 x 10^8 years, so 4.7 billion, in seconds.
    gen.systemAge = WideFloat::Multiply(WideFloat::FromInt64(47, 8), SecondsPerYear);
    gen.composition.elementFraction[2] = WideFloat::FromRatio<0>(3, 4);
    SectorStar sun{};
    sun.classFlags = 20;
    sun.mass = 256;
    sun.radius = 1 << 15;
    star = generator_pools::Make<BodyNode>(gen, generator_pools::Make<StarBodyData>(sun, oStringA()));
    OrbitNode* orbit = MakeOrbitNode(gen, star, WideFloat::Multiply(WideFloat::FromDouble(au), AstronomicalUnit));
    MassTypeComposition c{};
    for (int k = 0; k < 4; ++k) {
      // A zero share leaves its entry at the initial zero. A rock share of 0.679 of one Earth puts
      // 0.679 EarthMass into entry 2.
      if (share[k] > 0) c[k] = WideFloat::Multiply(WideFloat::FromDouble(share[k] * earths), EarthMass);
    }
    planet = MakePlanetData(gen, c);
    BodyNode* node = generator_pools::Make<BodyNode>(gen, planet);
    orbit->payload = node;
    node->parent = orbit;
  }
  // The destructor body runs before the members are destroyed, so the tree goes while gen still
  // exists.
  ~System() { delete star; }

  // Geology comes first because the atmosphere step takes it as input. A set again is only
  // reported: nothing here rebuilds the planet, so callers look at the flags before the figures.
  BodyAtmosphere Run(bool* again, bool* giveUp) {
    GeologyState geology;
    ComputeGeology(&geology, PlanetGeologyInputs(gen, *planet));
    return GenerateAtmosphere(gen, *planet, geology, again, giveUp);
  }
};

class PlanetAtmosphere : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

TEST_F(PlanetAtmosphere, AnEarthAtOneAuGetsASettledAtmosphere) {
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  System s(1.0, 1.0, rocky);
  bool again = true, giveUp = true;
  const BodyAtmosphere a = s.Run(&again, &giveUp);
  EXPECT_FALSE(giveUp);
  if (again) GTEST_SKIP() << "the models stripped enough to rebuild the planet";
  // The star's heating at albedo 0.35 (almost no ice).
  const double l = D(s.star->GetLuminosity());
  const double d = 1.49598e11;
  // Absorbed starlight balances radiated heat: T^4 = L x (1 - 0.35) / (16 pi sigma d^2). A
  // luminosity of 3.8e26 W at this distance gives about 249 K.
  const double expected = std::pow(l * 0.65 / (16 * M_PI * 5.6704e-8 * d * d), 0.25);
  EXPECT_NEAR(D(a.equilibriumTemperature), std::max(expected, 20.0), 1e-3 * expected);
  EXPECT_GE(D(a.surfaceTemperature), D(a.equilibriumTemperature) - 1e-6);
  // The same planet in the same system gives the same bits.
  System twin(1.0, 1.0, rocky);
  bool again2, giveUp2;
  const BodyAtmosphere b = twin.Run(&again2, &giveUp2);
  EXPECT_EQ(a.surfaceTemperature.mantissa, b.surfaceTemperature.mantissa);
  EXPECT_EQ(a.surfacePressure.mantissa, b.surfacePressure.mantissa);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(a.materials[i].total.mantissa, b.materials[i].total.mantissa);
}

TEST_F(PlanetAtmosphere, AGasRichPlanetGetsAnEnvelope) {
  const double giant[4] = {0.9, 0.05, 0.04, 0.01};
  System s(5.2, 318.0, giant);
  bool again = true, giveUp = true;
  const BodyAtmosphere a = s.Run(&again, &giveUp);
  EXPECT_FALSE(again);
  EXPECT_FALSE(giveUp);
  const double h = D(a.materials[eMaterials_Hydrogen].total);
  const double he = D(a.materials[eMaterials_Helium].total);
  // The same 3/4 that System puts into elementFraction[2].
  EXPECT_NEAR(h / (h + he), 0.75, 1e-4);
  EXPECT_GT(D(a.surfaceTemperature), D(a.equilibriumTemperature));  // its own heat
  EXPECT_GT(D(a.scaleHeight), 0.0);
}

TEST_F(PlanetAtmosphere, AScorchedPlanetIsGivenUp) {
  const double rocky[4] = {0, 0, 0.7, 0.3};
  // At 0.01 AU the starlight is 10,000 times that at 1 AU, which makes the equilibrium temperature
  // ten times as high.
  System s(0.01, 1.0, rocky);
  // Both flags start at the opposite of what is expected, so the call has to write them both.
  bool again = true, giveUp = false;
  s.Run(&again, &giveUp);
  EXPECT_TRUE(giveUp);
  EXPECT_FALSE(again);
}

// An authored explicit block is the planet's atmosphere: the surface
// equilibrium does not run over it (its 250 K would otherwise move).
TEST_F(PlanetAtmosphere, AnAuthoredBlockReplacesTheSettledSurface) {
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  System s(1.0, 1.0, rocky);
  AuthoredAtmosphere block{};
  block.surfaceTemperature = 250.0f;
  // Column 0 comes back as the material's gas and column 1 as its surface amount, as the checks on
  // 2 and 100 below show.
  block.amounts[eMaterials_Nitrogen][0] = 2.0f;
  block.amounts[eMaterials_Water][1] = 100.0f;
  block.terraformed = 1;
  AuthoredBody authored{};
  authored.type = kAuthoredPlanet;
  authored.atmosphereClass = 21;
  authored.atmosphereThickness = 4;
  authored.atmosphere = &block;
  s.planet->authored = &authored;
  bool again = true, giveUp = true;
  const BodyAtmosphere a = s.Run(&again, &giveUp);
  if (again) GTEST_SKIP() << "the models stripped enough to rebuild the planet";
  EXPECT_EQ(D(a.surfaceTemperature), 250.0);
  EXPECT_EQ(a.state, 3u);
  EXPECT_NEAR(D(a.materials[eMaterials_Nitrogen].gas), 2.0, 1e-6);
  EXPECT_NEAR(D(a.materials[eMaterials_Water].surface), 100.0, 1e-4);
  EXPECT_GT(D(a.oceanMeasure), 0.0);
}

}  // namespace planet_atmosphere_test
