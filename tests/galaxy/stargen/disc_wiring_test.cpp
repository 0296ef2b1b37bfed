// Discs in the generator: a disc laid out with density index 2 holds the
// logarithmic integral of its law, and a belt or ring finalised by the
// pruning pass gets its class and bands from the state's next twister
// number (none without a twister), and stays in the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/disc_bands.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_wiring_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// With index 2 the surface density falls as 1/r^2, so a ring's mass is the integral of 2 pi r
// sigma0 / r^2, which is 2 pi sigma0 ln(outer/inner). The usual power-law integral would divide by
// 2 - 2 = 0 here, which is why this index needs its own branch. The index is passed in fixed point
// with 24 fraction bits, hence 2 << 24.
TEST(DiscLayout, DensityIndexTwoUsesTheLogarithmicIntegral) {
  SystemGenerator state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0);
  CometData* data = generator_pools::Make<CometData>(nullptr);
  data->composition.mass[eMassTypes_Gas] = W(2e30);
  std::unique_ptr<BodyNode> star(generator_pools::Make<BodyNode>(state, data));
  MassTypeComposition c{};
  // The amounts 1 and 3 serve as proportions: the law alone sets how much mass a ring holds, and
  // the ice and rock in it must stand 1 to 3.
  c.mass[eMassTypes_Ice] = W(1.0);
  c.mass[eMassTypes_Rock] = W(3.0);
  const double inner = 1e10, outer = 1e12, sigma0 = 1e25;
  star->disc.Start(c, W(inner), W(outer), 2 << 24, W(sigma0));
  // Checked before the loop, which would pass without testing anything if no ring had been laid
  // out.
  ASSERT_EQ(star->disc.ringCount, 20u);
  for (uint32_t k = 0; k < star->disc.ringCount; ++k) {
    const DiscRing& ring = star->disc.rings[k];
    const double expected = 2 * M_PI * sigma0 * std::log(D(ring.outerRadius) / D(ring.innerRadius));
    EXPECT_NEAR(D(ring.mass.mass[eMassTypes_Ice]) + D(ring.mass.mass[eMassTypes_Rock]), expected, expected * 1e-4) << k;
    EXPECT_NEAR(D(ring.mass.mass[eMassTypes_Rock]) / D(ring.mass.mass[eMassTypes_Ice]), 3.0, 1e-4) << k;
  }
  // The logarithms of adjoining rings add up to ln(1e12 / 1e10) = 4.605, about 2.89e26 in total. A
  // gap or an overlap between rings would show here even if each ring agreed with its own edges.
  const double total = 2 * M_PI * sigma0 * std::log(outer / inner);
  EXPECT_NEAR(D(star->disc.TotalMass()), total, total * 1e-4);
}

class DiscFinaliseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildRatioTables();
    StartClassTables();
  }

  DiscFinaliseTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    CometData* data = generator_pools::Make<CometData>(nullptr);
    data->radius = W(7e7);
    data->composition.mass[eMassTypes_Gas] = W(1.9e27);
    planet = generator_pools::Make<BodyNode>(state, data);
    state.root = planet;
    ring = generator_pools::Make<DiscNode>(nullptr);
    ring->innerRadius = W(1e8);
    ring->outerRadius = W(1.5e8);
    ring->composition.mass[eMassTypes_Ice] = W(9e18);
    ring->composition.mass[eMassTypes_Rock] = W(1e18);
    // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used in
    // a constructor.
    EXPECT_TRUE(planet->AppendSatellite(ring));
    OrbitElements e;
    // The moon orbits at 2e8 m, outside the ring's outer edge of 1.5e8 m, and is the second entry
    // in the satellite count that the tests check.
    e.semiMajorAxis = W(2e8);
    OrbitNode* moon = generator_pools::Make<OrbitNode>(e);
    CometData* moonData = generator_pools::Make<CometData>(nullptr);
    moonData->composition.mass[eMassTypes_Rock] = W(1e22);
    moon->payload = generator_pools::Make<BodyNode>(state, moonData);
    // The payload is assigned directly, so its link back to the orbit has to be set by hand.
    moon->payload->parent = moon;
    EXPECT_TRUE(planet->AppendSatellite(moon));
  }

  SystemGenerator state;
  BodyNode* planet = nullptr;
  DiscNode* ring = nullptr;
};

TEST_F(DiscFinaliseTest, BandsComeFromTheNextTwisterNumberAndTheRingTables) {
  state.random = std::make_unique<MersenneTwister>();
  state.random->Seed(11);
  // A copy of the generator is advanced instead of the original: it gives the number that Finalise
  // will draw while the state's own sequence stays where it was.
  MersenneTwister peek = *state.random;
  const uint32_t number = peek.Next();
  // False is the expected result for a planet that finalises normally, so failure is looked for
  // separately through Abandoned.
  EXPECT_FALSE(planet->Finalise(state, nullptr));
  ASSERT_FALSE(state.Abandoned());
  ASSERT_EQ(planet->satellites.count, 2u) << "the ring stays";
  // Exactly one draw ties the peeked number to the ring: an additional draw anywhere in the pass
  // would shift the sequence and break the comparison below.
  EXPECT_EQ(state.twisterDraws, 1u);
  EXPECT_EQ(ring->classBlock[0], 0u) << "nine tenths ice: the icy class";
  ASSERT_GT(ring->cellCount, 1u) << "a base band and the scale bands of a 5e7 m ring";

  // The same bands as built directly with the generator data's ring class
  // choice and the ring resonance table (no palettes: black bands).
  DiscNode* copy = generator_pools::Make<DiscNode>(nullptr);
  // The copy gets the same parent but is not appended to the planet's satellites, so the tree does
  // not know it and the test deletes it itself.
  copy->parent = planet;
  copy->innerRadius = ring->innerRadius;
  copy->outerRadius = ring->outerRadius;
  copy->composition = ring->composition;
  DiscBandSources sources;
  // Adapts ClassifyRing to the callback's flat block. The whole record is copied, so it must fit
  // into nine 32-bit words, 36 bytes.
  sources.classify = [](const WideFloat& ice, const WideFloat& rock, const WideFloat& metal, const WideFloat& x,
                        uint32_t block[9]) {
    const RingClassRecord record = ClassifyRing(&ice, &rock, &metal, &x);
    std::memcpy(block, &record, sizeof record);
  };
  sources.classes = RingClassTable;
  sources.classCount = kRingClassCount;
  sources.resonances = RingResonanceTable;
  sources.resonanceCount = kRingResonanceCount;
  ASSERT_TRUE(BuildDiscBands(number, *copy, sources));
  EXPECT_EQ(std::memcmp(copy->classBlock, ring->classBlock, sizeof ring->classBlock), 0);
  // The counts must agree before the cells are compared, since the memcmp below reads
  // ring->cellCount bands from both arrays.
  ASSERT_EQ(copy->cellCount, ring->cellCount);
  EXPECT_EQ(std::memcmp(copy->cells, ring->cells, sizeof(DiscBand) * ring->cellCount), 0);
  delete copy;
}

TEST_F(DiscFinaliseTest, WithoutATwisterTheDiscKeepsItsDefaults) {
  // The fixture installs no twister, and this precondition separates the test from the one above:
  // the same ring ends with class 4 and no bands instead of class 0 with bands.
  ASSERT_EQ(state.Random(), nullptr);
  EXPECT_FALSE(planet->Finalise(state, nullptr));
  EXPECT_EQ(planet->satellites.count, 2u);
  EXPECT_EQ(ring->classBlock[0], 4u);
  EXPECT_EQ(ring->cellCount, 0u);
}

}  // namespace disc_wiring_test
