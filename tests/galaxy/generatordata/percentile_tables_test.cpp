/*
 * Builds the percentile and level tables once, then compares them with literal numbers. For the
 * age and composition tables it pins eleven anchor entries and then checks the run of values
 * between them: step size, direction and number of repeats. The tests only read the shared global
 * tables, so their order does not matter as long as the suite's set-up has run first.
 */
#include "galaxy/generatordata/percentile_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace percentile_tables_test {

class PercentileTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildLevelTables();
    BuildAgeTables();
    BuildCompositionTables();
  }
};

// The anchors sit at each tenth percentile, but the last is 99 because the tables hold 100
// entries, 0 to 99.
constexpr uint32_t kAnchorIndices[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99};

TEST_F(PercentileTablesTest, AgeTablesPassThroughTheirAnchorValues) {
  const uint16_t anchor[4][11] = {
      {12270, 11430, 10830, 10170, 9510, 8850, 7950, 6870, 5310, 2790, 210},
      {12810, 12450, 12150, 11910, 11670, 11370, 10950, 10470, 9690, 8190, 3450},
      {12330, 11310, 10530, 9930, 9330, 8730, 7650, 6570, 4950, 2610, 330},
      {11130, 7470, 5910, 4830, 4050, 3210, 2550, 1890, 1290, 690, 90},
  };
  for (uint32_t t = 0; t < 4; ++t) {
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(AgePercentiles[t][kAnchorIndices[i]], anchor[t][i]) << t << " " << i;
    uint32_t repeats = 0;
    for (uint32_t p = 0; p < 100; ++p) {
      EXPECT_EQ(AgePercentiles[t][p] % 30, 0) << t << " " << p;
      if (p == 0) continue;
      // Kept signed so that a rise shows up as a negative number and fails the lower bound instead
      // of wrapping to a large one.
      const int32_t fall = AgePercentiles[t][p - 1] - AgePercentiles[t][p];
      if (t == 1) {
        EXPECT_GE(fall, 0);
        EXPECT_LE(fall, 1140);
        repeats += fall == 0;
      } else {
        // Outside table 1 neighbours must differ by at least 60, so a flat stretch fails here.
        EXPECT_GE(fall, 60) << t << " " << p;
        EXPECT_LE(fall, 720) << t << " " << p;
      }
    }
    if (t == 1) {
      // Of the 99 neighbouring pairs in table 1, exactly 31 are equal.
      EXPECT_EQ(repeats, 31u);
    }
  }
  // The youngest and the oldest ends that the generator's windows meet.
  EXPECT_EQ(AgePercentiles[3][99], 90);
  EXPECT_EQ(AgePercentiles[1][0], 12810);
}

TEST_F(PercentileTablesTest, YoungAgesStepInOddMultiplesOf66) {
  // Pairs of percentile and age that mostly pin both ends of a flat run: entries 3 and 6 both hold
  // 594, and entry 7 drops to 462.
  const uint16_t expected[][2] = {{0, 858},  {1, 726},  {2, 726},  {3, 594},  {6, 594}, {7, 462}, {12, 462},
                                  {13, 330}, {25, 330}, {26, 198}, {50, 198}, {51, 66}, {99, 66}};
  for (const auto& e : expected) EXPECT_EQ(YoungAgePercentiles[e[0]], e[1]) << e[0];
  for (uint32_t p = 0; p < 100; ++p) {
    // A remainder of 66 modulo 132 means an odd multiple of 66: 858 is 6 * 132 + 66, or 13 * 66.
    EXPECT_EQ(YoungAgePercentiles[p] % 132, 66);
    if (p > 0) {
      EXPECT_LE(YoungAgePercentiles[p], YoungAgePercentiles[p - 1]);
    }
  }
}

TEST_F(PercentileTablesTest, CompositionTablesPassThroughTheirAnchorValues) {
  const int16_t anchor[3][11] = {
      {-431, -130, -102, -74, -58, -46, -30, -17, 7, 23, 64},
      {-904, -303, -387, -443, -500, -16, -59, -100, -128, -185, -243},
      {-144, -102, -58, -46, -17, -2, 23, 35, 64, 107, 176},
  };
  for (uint32_t t = 0; t < 3; ++t) {
    for (uint32_t i = 0; i < 11; ++i) {
      EXPECT_EQ(CompositionTables[t][kAnchorIndices[i]], anchor[t][i]) << t << " " << i;
    }
  }
  for (uint32_t p = 1; p < 100; ++p) EXPECT_LE(CompositionTables[0][p - 1], CompositionTables[0][p]) << p;
  // Entry 0 is -144, so the table dips at entry 1. The ascending check therefore starts at the
  // pair 1 and 2.
  EXPECT_EQ(CompositionTables[2][1], -186);
  for (uint32_t p = 2; p < 100; ++p) EXPECT_LE(CompositionTables[2][p - 1], CompositionTables[2][p]) << p;
  // Table 1: two groups, 43 entries metal-poor, then from -3 down to -256
  // with -243 last.
  EXPECT_EQ(CompositionTables[1][6], -758);
  EXPECT_EQ(CompositionTables[1][7], -262);
  EXPECT_EQ(CompositionTables[1][42], -500);
  EXPECT_EQ(CompositionTables[1][43], -3);
  int16_t lowest = 0;
  // Entry 6 is -758, below entry 7 at -262, so entry 7 is only held to be at most 0. From entry 8
  // on, each is compared with the one before.
  for (uint32_t p = 7; p < 43; ++p) EXPECT_LE(CompositionTables[1][p], p == 7 ? 0 : CompositionTables[1][p - 1]);
  // Starting at 43 keeps the -500 of the first group out of the minimum.
  for (uint32_t p = 43; p < 100; ++p) lowest = std::min(lowest, CompositionTables[1][p]);
  EXPECT_EQ(lowest, -256);
}

TEST_F(PercentileTablesTest, HundredthsConvertTowardZero) {
  EXPECT_EQ(HundredthsToFixed8({0, 50}), 128);
  EXPECT_EQ(HundredthsToFixed8({0, -51}), -130);  // -130.56 truncated
  EXPECT_EQ(HundredthsToFixed8({1, 99}), 509);    // 256 + 253.44
  // The fraction is truncated before the whole part is added: 81.92 becomes 81 and -512 + 81 is
  // -431. Truncating the sum, -430.08, would give -430.
  EXPECT_EQ(HundredthsToFixed8({-2, 32}), -431);  // -512 + 81.92
}

TEST_F(PercentileTablesTest, DurationsAndLevelTables) {
  const uint16_t durations[26] = {106, 82, 62, 47, 36, 29, 23, 18, 15, 12, 10, 9, 8,
                                  6,   6,  5,  4,  4,  3,  3,  3,  2,  2,  2,  2, 2};
  // Only 26 durations are listed. Entries 26 to 35 must be 1, and the condition keeps the index
  // inside the array.
  for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(PreMainSequenceDurations[i], i < 26 ? durations[i] : 1) << i;
  const uint16_t bounds[9] = {2, 51, 115, 230, 460, 1560, 3840, 7680, 30720};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(CellMassBounds[i], bounds[i]);
  // A level-4 cell draws masses from 460 to 1559.
  EXPECT_EQ(CellMassBounds[4], 460);
  EXPECT_EQ(CellMassBounds[5] - 1, 1559);
  const uint64_t factors[2][8] = {{16777216, 16775538, 15515770, 12992880, 5424208, 1639872, 378426, 126147},
                                  {16777216, 16002278, 8003817, 5697824, 396588, 27242, 9735, 2637}};
  const uint64_t shares[8] = {0, 167772, 6710886, 13421772, 13421772, 6710886, 1677721, 16777};
  for (uint32_t l = 0; l < 8; ++l) {
    EXPECT_EQ(CellPopulationFactors[0][l], factors[0][l]);
    EXPECT_EQ(CellPopulationFactors[1][l], factors[1][l]);
    EXPECT_EQ(ClusterLevelShares[l], shares[l]);
  }
}

}  // namespace percentile_tables_test
