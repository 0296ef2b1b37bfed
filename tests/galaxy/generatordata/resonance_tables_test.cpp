#include "galaxy/generatordata/resonance_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace resonance_tables_test {

double ToDouble(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }

class ResonanceTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildRatioTables(); }
  static void TearDownTestSuite() { FreeRatioTables(); }
};

TEST_F(ResonanceTables, FactorsOfAPeriodRatio) {
  struct Case {
    uint16_t a, b;
    double inner, outer, outerWeight, innerWeight;
  };
  const Case cases[] = {{2, 1, 0.62996, 1.5874, 1.0, 0.5},
                        {3, 2, 0.76314, 1.31037, 0.5, 1.0 / 3.0},
                        {3, 1, 0.4807496667, 2.080084085, 2.0, 2.0 / 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 10 + c.b);
    const ResonanceFactors f(c.a, c.b);
    EXPECT_NEAR(ToDouble(f.innerRatio), c.inner, 1e-5);
    EXPECT_NEAR(ToDouble(f.outerRatio), c.outer, 1e-5);
    EXPECT_NEAR(ToDouble(f.outerWeight), c.outerWeight, 1e-6);
    EXPECT_NEAR(ToDouble(f.innerWeight), c.innerWeight, 1e-6);
  }
}

TEST_F(ResonanceTables, TablesRunByDescendingInnerRatio) {
  EXPECT_EQ(ResonanceTable[0].a * 10 + ResonanceTable[0].b, 32);
  EXPECT_EQ(ResonanceTable[1].a * 10 + ResonanceTable[1].b, 21);
  EXPECT_EQ(ResonanceTable[2].a * 10 + ResonanceTable[2].b, 31);
  EXPECT_EQ(RingResonanceTable[0].a * 10 + RingResonanceTable[0].b, 76);
  EXPECT_EQ(RingResonanceTable[16].a * 10 + RingResonanceTable[16].b, 71);
  for (uint32_t k = 1; k < kRingResonanceCount; ++k) {
    EXPECT_FALSE(WideFloat::Less(RingResonanceTable[k - 1].innerRatio, RingResonanceTable[k].innerRatio)) << k;
  }
}

// The zone arithmetic in doubles.
struct ZoneModel {
  double spread, offset, scale, ratio, neighbour, centre;
};
ZoneModel Model(const ResonanceFactors* t, uint32_t i, bool inner) {
  const double r = ToDouble(inner ? t[i].innerRatio : t[i - 1].outerRatio);
  const double rn = ToDouble(inner ? t[i - 1].innerRatio : t[i].outerRatio);
  const double w = ToDouble(inner ? t[i].outerWeight : t[i - 1].innerWeight);
  const double wn = ToDouble(inner ? t[i - 1].outerWeight : t[i].innerWeight);
  ZoneModel m;
  m.ratio = r;
  m.neighbour = rn;
  m.centre = r + (rn - r) * (w / (w + wn));
  const double qa = (r - m.centre) * (r - m.centre), qb = (rn - m.centre) * (rn - m.centre);
  m.spread = std::min(qa / 0.99 - qa, qb / 0.99 - qb);
  const double g = 0.01, h = (rn - r) / 2, h4 = h * h * h * h;
  m.scale = ((h4 + g) / h4) * (0.1 - 1 / (h4 + g));
  m.offset = 1 - m.scale * g;
  return m;
}

TEST_F(ResonanceTables, ZonesBetweenNeighbouringResonances) {
  for (int side = 0; side < 2; ++side) {
    const ResonanceZone& empty = ResonanceZoneTables[side][0];
    EXPECT_TRUE(empty.spread.IsZero() && empty.centre.IsZero() && empty.scale.IsZero());
    for (uint32_t z = 1; z < kResonanceCount; ++z) {
      SCOPED_TRACE(side * 10 + z);
      const ResonanceZone& zone = ResonanceZoneTables[side][z];
      const ZoneModel m = Model(ResonanceTable, z, side == 0);
      for (const auto& [value, expected] : {std::pair{zone.ratio, m.ratio}, std::pair{zone.neighbourRatio, m.neighbour},
                                            std::pair{zone.centre, m.centre}, std::pair{zone.spread, m.spread},
                                            std::pair{zone.scale, m.scale}, std::pair{zone.offset, m.offset}}) {
        EXPECT_NEAR(ToDouble(value), expected, std::fabs(expected) * 1e-4);
      }
      EXPECT_TRUE(WideFloat::Less(zone.ratio, zone.centre) == WideFloat::Less(zone.centre, zone.neighbourRatio))
          << "the centre lies between the two resonances";
    }
  }
}

}  // namespace resonance_tables_test
