/*
 * Checks that a planet's geology inputs are gathered from the tree around it and that the
 * shielding of a moon depends on its planet's magnetosphere. Tree hangs an Earth from a sun and a
 * moon from that Earth. One test reads the inputs and feeds them to ComputeGeology; the other
 * writes field values into the Earth's class record and asks ParentShielding about the moon.
 */
#include "galaxy/stargen/planet_geology.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/generator_pools.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/serialisation/random.h"

namespace planet_geology_test {

// Value = mantissa / 2^24 x 10^exponent, so a mantissa of 3 x 2^24 with exponent 0 reads as 3.
double D(const WideFloat& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

// A sun with an Earth at 1 AU and a moon around the Earth.
struct Tree {
  SystemGenerator gen{nullptr, SystemRequestRef(), nullptr, 1, 0, 0};
  BodyNode* star = nullptr;
  BodyNode* earthNode = nullptr;
  PlanetData* earth = nullptr;
  PlanetData* moon = nullptr;

  Tree() {
    gen.random.reset(new MersenneTwister);
    gen.random->SeedPair(3, 7);
    gen.systemAge = WideFloat::Multiply(WideFloat::FromInt64(47, 8), SecondsPerYear);
    SectorStar sun{};
    sun.classFlags = 20;
    sun.mass = 256;
    sun.radius = 1 << 15;
    star = generator_pools::Make<BodyNode>(gen, generator_pools::Make<StarBodyData>(sun, oStringA()));
    // The Earth has to be attached first, because its node is the primary of the moon's orbit.
    earthNode = Attach(star, AstronomicalUnit, EarthMass, &earth);
    Attach(earthNode, WideFloat::FromInt64(384, 6), MoonMass, &moon);
  }
  ~Tree() { delete star; }

  // Makes a body of 68% rock and 32% metal, links it with its orbit in both directions and returns
  // the node, so that another body can be hung from it. The planet data comes back through the
  // pointer.
  BodyNode* Attach(BodyNode* primary, const WideFloat& a, const WideFloat& mass, PlanetData** data) {
    OrbitNode* orbit = MakeOrbitNode(gen, primary, a);
    MassTypeComposition c{};
    c[eMassTypes_Rock] = WideFloat::Multiply(WideFloat::FromInt64(68, -2), mass);
    c[eMassTypes_Metal] = WideFloat::Multiply(WideFloat::FromInt64(32, -2), mass);
    *data = MakePlanetData(gen, c);
    BodyNode* node = generator_pools::Make<BodyNode>(gen, *data);
    orbit->payload = node;
    node->parent = orbit;
    return node;
  }
};

TEST(PlanetGeologyTest, InputsComeFromTheTree) {
  Tree t;
  const GeologyInputs in = PlanetGeologyInputs(t.gen, *t.earth);
  EXPECT_NEAR(D(in.primaryMass) / 1.98892e30, 1.0, 1e-4);
  EXPECT_NEAR(D(in.semiMajorAxis) / 1.49598e11, 1.0, 1e-6);
  EXPECT_TRUE(in.eccentricity.IsZero());
  EXPECT_NEAR(D(in.systemAge), 4.7e9 * 31557600.0, 1e12);
  EXPECT_EQ(in.spinRate.mantissa, t.earth->spinRate.mantissa);
  EXPECT_GT(D(in.radius), 5e6);  // derived from the composition
  EXPECT_LT(D(in.radius), 8e6);
  const double luminosity = D(t.star->GetLuminosity());
  ASSERT_GT(luminosity, 1e25);
  // Flux here is L / d^2, without the 4 pi of a sphere's surface.
  EXPECT_NEAR(D(in.flux), luminosity / std::pow(1.49598e11, 2), 1e-3 * luminosity / std::pow(1.49598e11, 2));
  EXPECT_TRUE(in.authoredGeology == nullptr);
  // The geology of that body is an Earth's: about 1 for its heat index.
  GeologyState g;
  ComputeGeology(&g, in);
  EXPECT_EQ(g.hasSolidSurface, 1);
  EXPECT_NEAR(D(g.internalHeatIndex), 1.0, 0.2);
}

TEST(PlanetGeologyTest, EnclosingPlanetsShieldWhenTheirMagnetosphereReaches) {
  Tree t;
  EXPECT_TRUE(ParentShielding(*t.earth).IsZero());  // the star ends the walk
  EXPECT_TRUE(ParentShielding(*t.moon).IsZero());   // no field yet
  t.earth->classRecord.geology.magneticMoment = WideFloat::FromInt(3);
  // 1e8 m falls short of the moon's orbit at 3.84e8 m, while 1e9 m below reaches past it. Only
  // then does the Earth's moment of 3 count as shielding.
  t.earth->classRecord.geology.magnetosphereRadius = WideFloat::FromInt64(1, 8);  // short of the moon's orbit
  EXPECT_TRUE(ParentShielding(*t.moon).IsZero());
  t.earth->classRecord.geology.magnetosphereRadius = WideFloat::FromInt64(1, 9);  // reaches it
  EXPECT_EQ(D(ParentShielding(*t.moon)), 3.0);
}

}  // namespace planet_geology_test
