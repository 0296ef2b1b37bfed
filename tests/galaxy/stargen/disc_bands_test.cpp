// Disc bands: the class block and opacity, the base band, the length scales
// a disc's width allows, resonance gap bands and their threshold, empty
// palettes, and the gap sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/disc_bands.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_bands_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// The class record as the classifier writes it: class 1 unless the ice
// fraction is above a half (class 2).
void TwoClasses(const WideFloat& ice, const WideFloat& rock, const WideFloat& metal, const WideFloat& x,
                uint32_t block[9]) {
  block[0] = D(ice) > 0.5 ? 2u : 1u;
  const WideFloat* inputs[4] = {&ice, &rock, &metal, &x};
  for (int i = 0; i < 4; ++i) {
    block[1 + 2 * i] = static_cast<uint32_t>(inputs[i]->mantissa);
    block[2 + 2 * i] = static_cast<uint32_t>(inputs[i]->exponent);
  }
}

void NoClass(const WideFloat&, const WideFloat&, const WideFloat&, const WideFloat&, uint32_t block[9]) {
  block[0] = ~0u;
}

class DiscBandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildRatioTables(); }

  DiscBandsTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    CometData* data = generator_pools::Make<CometData>(nullptr);
    data->radius = W(7e7);
    data->composition.mass[eMassTypes_Gas] = W(1.9e27);
    planet = generator_pools::Make<BodyNode>(state, data);
    state.root = planet;
    classes[1].density = W(100);
    classes[2].density = W(1000);
    sources.classify = TwoClasses;
    sources.classes = classes;
    sources.classCount = 4;
    sources.resonances = RingResonanceTable;
    sources.resonanceCount = kRingResonanceCount;
    for (int f = 0; f < 4; ++f) {
      sources.palettes[f] = palette[f];
      sources.paletteCounts[f] = 2;
    }
  }

  DiscNode* Ring(double inner, double width, double rockKg, double iceKg = 0.0) {
    DiscNode* ring = generator_pools::Make<DiscNode>(nullptr);
    ring->innerRadius = W(inner);
    ring->outerRadius = W(inner + width);
    ring->composition.mass[eMassTypes_Rock] = W(rockKg);
    ring->composition.mass[eMassTypes_Ice] = W(iceKg);
    EXPECT_TRUE(planet->AppendSatellite(ring));
    return ring;
  }
  void Moon(double a, double massKg) {
    CometData* data = generator_pools::Make<CometData>(nullptr);
    data->radius = W(1e6);
    data->composition.mass[eMassTypes_Rock] = W(massKg);
    BodyNode* body = generator_pools::Make<BodyNode>(state, data);
    OrbitElements e;
    e.semiMajorAxis = W(a);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(e);
    orbit->payload = body;
    body->parent = orbit;
    EXPECT_TRUE(planet->AppendSatellite(orbit));
  }
  static std::vector<DiscBand> Bands(const DiscNode& ring) {
    const DiscBand* b = reinterpret_cast<const DiscBand*>(ring.cells);
    return std::vector<DiscBand>(b, b + ring.cellCount);
  }

  SystemGenerator state;
  BodyNode* planet = nullptr;
  RingClassInfo classes[4];
  uint8_t palette[4][6] = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, {7, 7, 7, 8, 8, 8}, {9, 9, 9, 9, 9, 9}};
  DiscBandSources sources;
};

bool HasColour(const DiscBand& b, const uint8_t* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (std::equal(b.colour, b.colour + 3, entries + 3 * i)) return true;
  }
  return false;
}

TEST_F(DiscBandsTest, ScalesFollowTheWidth) {
  struct Case {
    double width;
    double finestScale, coarsestScale;  // 0: no scale bands at all
  } cases[] = {
      {2e9, 0, 0},      // more than 100 bands of 1e7 m: base band only
      {2e5, 1e4, 1e4},  // 1e7, 1e6 and 1e5 give fewer than 3
      {5e7, 1e6, 1e7},  // 1e5 would give 500: the steps end there
  };
  for (const Case& c : cases) {
    DiscNode* ring = Ring(1e8, c.width, 1e15);
    ASSERT_TRUE(BuildDiscBands(12345, *ring, sources));
    const std::vector<DiscBand> bands = Bands(*ring);
    ASSERT_GE(bands.size(), 1u);
    EXPECT_EQ(ring->classBlock[0], 1u);
    EXPECT_GE(D(bands[0].start), -0.4 - 1e-6);
    EXPECT_LT(D(bands[0].start), 0.1);
    EXPECT_GE(D(bands[0].end), 0.9 - 1e-6);
    EXPECT_LT(D(bands[0].end), 1.4);
    if (c.finestScale == 0) {
      EXPECT_EQ(bands.size(), 1u) << c.width;
      continue;
    }
    ASSERT_GT(bands.size(), 3u) << c.width;
    for (size_t i = 1; i < bands.size(); ++i) {
      const double span = (D(bands[i].end) - D(bands[i].start)) * c.width;
      EXPECT_GE(span, c.finestScale / 3 * (1 - 1e-4)) << c.width;
      EXPECT_LE(span, c.coarsestScale * 3 * (1 + 1e-4)) << c.width;
      EXPECT_LT(D(bands[i].start), 1.0) << "bands start inside the disc";
      EXPECT_TRUE(HasColour(bands[i], palette[1], 2));
    }
  }
}

TEST_F(DiscBandsTest, OpacityFromSurfaceDensity) {
  // Ring area pi (2e8^2 - 1e8^2) = 9.42e16 m^2; class 1's reference 100 kg/m^2.
  struct Case {
    double rockKg;
    int opacityLow, opacityHigh;
  } cases[] = {
      {9.43e19, 255, 255},  // sigma ten times the reference: opaque
      {1e30, 255, 255},
      {9.42e18, 25, 26},  // sigma equal to the reference: op 0.1
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    DiscNode* ring = Ring(1e8, 1e8 + 0.0, c.rockKg);
    ASSERT_TRUE(BuildDiscBands(99, *ring, sources));
    const std::vector<DiscBand> bands = Bands(*ring);
    EXPECT_GE(bands[0].opacity, c.opacityLow) << c.rockKg;
    EXPECT_LE(bands[0].opacity, c.opacityHigh) << c.rockKg;
  }
  // An icy ring is class 2 and draws from that family's palette.
  DiscNode* icy = Ring(1e8, 2e9, 1e10, 1e12);
  ASSERT_TRUE(BuildDiscBands(99, *icy, sources));
  EXPECT_EQ(icy->classBlock[0], 2u);
  EXPECT_TRUE(HasColour(Bands(*icy)[0], palette[2], 2));
}

TEST_F(DiscBandsTest, ResonanceGapBands) {
  // A wide ring (no scale bands) inside the orbit of a heavy moon at 1e10 m:
  // its inner 2:1 resonance (0.63 a) and the others fall inside the ring.
  DiscNode* ring = Ring(2e9, 7.5e9, 1e25);
  Moon(1e10, 1e23);
  Moon(1e13, 1e10);     // far out: resonances outside the ring
  Moon(1.05e10, 1e17);  // resonances inside, but a millionth of the strength: s < 0.1
  ASSERT_TRUE(BuildDiscBands(4242, *ring, sources));
  const std::vector<DiscBand> bands = Bands(*ring);
  ASSERT_GT(bands.size(), 1u);
  // Positions inside the ring that the moon's resonances fall on.
  std::vector<double> centres;
  for (uint32_t k = 0; k < kRingResonanceCount; ++k) {
    const double r1 = D(RingResonanceTable[k].innerRatio) * 1e10;
    if (r1 > 2e9 && r1 < 9.5e9) centres.push_back((r1 - 2e9) / 7.5e9);
  }
  ASSERT_FALSE(centres.empty());
  EXPECT_LE(bands.size() - 1, centres.size()) << "one band at most per resonance inside the ring";
  for (size_t i = 1; i < bands.size(); ++i) {
    const double centre = (D(bands[i].start) + D(bands[i].end)) / 2;
    const bool onResonance =
        std::any_of(centres.begin(), centres.end(), [&](double c) { return std::fabs(c - centre) < 1e-4; });
    EXPECT_TRUE(onResonance) << centre;
    EXPECT_LE(bands[i].opacity, bands[0].opacity) << "gaps are darker";
  }
  // Gap bands come weakest first: the strongest (7:6, the inner resonance
  // closest to the moon, first in the table) is the last band.
  const double strongest = (D(RingResonanceTable[0].innerRatio) * 1e10 - 2e9) / 7.5e9;
  const double last = (D(bands.back().start) + D(bands.back().end)) / 2;
  EXPECT_NEAR(last, strongest, 1e-4);
}

TEST_F(DiscBandsTest, WeakResonancesAndNoResonancesMakeNoGapBand) {
  // A moon whose resonances all fall outside: base band only.
  DiscNode* ring = Ring(2e9, 2e9, 1e25);
  Moon(1e12, 1e23);
  ASSERT_TRUE(BuildDiscBands(7, *ring, sources));
  EXPECT_EQ(ring->cellCount, 1u);
}

TEST_F(DiscBandsTest, EmptyPaletteAndNoClassGiveBlack) {
  sources.paletteCounts[1] = 0;
  DiscNode* ring = Ring(1e8, 2e5, 1e15);
  ASSERT_TRUE(BuildDiscBands(5, *ring, sources));
  for (const DiscBand& b : Bands(*ring)) EXPECT_TRUE(b.colour[0] == 0 && b.colour[1] == 0 && b.colour[2] == 0);

  sources.classify = NoClass;
  DiscNode* unclassed = Ring(1e8, 2e5, 1e15);
  ASSERT_TRUE(BuildDiscBands(5, *unclassed, sources));
  const std::vector<DiscBand> bands = Bands(*unclassed);
  ASSERT_GT(bands.size(), 1u);
  EXPECT_EQ(bands[0].opacity, 0) << "no class: no reference density";
  EXPECT_EQ(bands[0].colour[0], 0);
}

TEST(SortResonanceGaps, AscendingByStrength) {
  for (int n : {0, 1, 2, 15, 16, 17, 40, 200}) {
    std::vector<ResonanceGap> gaps;
    uint32_t x = 12345u + uint32_t(n);
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      gaps.push_back({WideFloat::FromInt(i, 0), WideFloat::FromInt(int32_t((x >> 16) % 50), 0)});
    }
    std::vector<ResonanceGap> sorted = gaps;
    SortResonanceGaps(sorted.data(), sorted.data() + sorted.size());
    for (size_t i = 1; i < sorted.size(); ++i) {
      EXPECT_FALSE(WideFloat::Less(sorted[i].strength, sorted[i - 1].strength)) << n << " at " << i;
    }
    // Every record survives the sort.
    std::vector<double> a, b;
    for (const ResonanceGap& g : gaps) a.push_back(D(g.position));
    for (const ResonanceGap& g : sorted) b.push_back(D(g.position));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << n;
    if (n <= 15) {
      // Short ranges keep equal strengths in their order.
      for (size_t i = 1; i < sorted.size(); ++i) {
        if (D(sorted[i].strength) == D(sorted[i - 1].strength)) {
          EXPECT_LT(D(sorted[i - 1].position), D(sorted[i].position));
        }
      }
    }
  }
}

}  // namespace disc_bands_test
