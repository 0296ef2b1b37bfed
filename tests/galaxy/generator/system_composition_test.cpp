/*
 * Tests how a system's composition is derived from group abundances, a value B and ten random
 * draws. TableSource supplies the groups and elements from fixed tables, Draws makes repeatable
 * random numbers, and Compose runs the calculation with B given in 8.8 fixed point. Ten groups are
 * scattered by one draw each, helium follows B without a draw, and hydrogen takes up the
 * difference. The resulting group fractions are then split among mass types and shared out to
 * numbered elements, which are walked from 1 upwards. Many checks compare exact bits, so the order
 * of the WideFloat operations matters as much as the value.
 */
#include "galaxy/generator/system_composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "galaxy/generator/random_draws.h"
#include "src/core/serialisation/random.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace system_composition_test {

using namespace wide_float_checks;

// Twelve groups in the proportions of a sun-like mix (hydrogen 74 %, helium
// 24 %, the rest 2 %; group 10 absent), and a few elements.
class TableSource : public ElementSource {
 public:
  float molarMass[kElementGroupCount] = {7, 9, 1.008f, 14, 4, 35, 28, 100, 56, 150, 230, 280};
  // Percentages that add up to 100, which is why the tests divide them by 100 to get fractions.
  float abundance[kElementGroupCount] = {0.02f, 0.15f, 74, 1.2f, 24, 0.05f, 0.1f, 0.05f, 0.4f, 0.001f, 0, 0.029f};
  struct Entry {
    uint32_t group;
    float molarMass;
  };
  std::map<uint32_t, Entry> elements;
  // Records each element number requested, including the one that ends the walk. It is mutable
  // because Element is const.
  mutable std::vector<uint32_t> asked;

  void Group(uint32_t i, float* m, float* a) const override {
    *m = molarMass[i];
    *a = abundance[i];
  }
  // Returning false means the number is unclaimed; group and m are then left unwritten.
  bool Element(uint32_t k, uint32_t* group, float* m) const override {
    asked.push_back(k);
    const auto found = elements.find(k);
    if (found == elements.end()) return false;
    *group = found->second.group;
    *m = found->second.molarMass;
    return true;
  }
};

// Groups that receive a random draw, in draw order: entry n is the group that uses draw n.
// Hydrogen (2) and helium (4) are left out, so from there on the two indices differ; draw 8
// belongs to group 10.
constexpr uint32_t kScattered[10] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11};

std::vector<uint32_t> Draws(uint32_t seed) {
  MersenneTwister twister;
  twister.SeedPair(seed, seed * 7 + 3);
  std::vector<uint32_t> draws;
  for (int i = 0; i < 10; ++i) draws.push_back(twister.Next());
  return draws;
}

// b88 is B times 256, so 128 means 0.5 and -512 means -2.
SystemComposition Compose(const ElementSource& source, int16_t b88, const std::vector<uint32_t>& draws) {
  SystemComposition out;
  ComputeCompositionFromDraws(source, WideFloat::FromFixed16_8(b88, 0), draws.data(), &out);
  return out;
}

double SumOfFractions(const SystemComposition& c) {
  double sum = 0;
  for (const WideFloat& f : c.elementFraction) sum += ToDouble(f);
  return sum;
}

TEST(GenerationConstantsTest, TemperaturesAndDensitiesByMassType) {
  GenerationConstants constants;
  SetGenerationConstants(&constants);
  const int32_t temperatures[] = {30, 170, 2505, 2862};
  const int32_t densities[] = {100, 1000, 2600, 7874};
  for (int i = 0; i < eMassTypes_Count; ++i) {
    EXPECT_TRUE(SameBits(constants.condensationTemperature[i], WideFloat::FromInt(temperatures[i], 0))) << i;
    EXPECT_TRUE(SameBits(constants.massTypeDensity[i], WideFloat::FromInt(densities[i], 0))) << i;
  }
}

// Rows are mass types and columns are groups. Each column must add up to 1, otherwise splitting
// the group fractions would create or lose mass and the mass type fractions would no longer sum to
// 1.
TEST(MassTypeShareTest, EveryGroupDividesWhollyAmongTheMassTypes) {
  const auto& share = MassTypeShare();
  for (uint32_t i = 0; i < kElementGroupCount; ++i) {
    double column = 0;
    for (int j = 0; j < eMassTypes_Count; ++j) column += ToDouble(share[j][i]);
    EXPECT_NEAR(column, 1.0, 1e-6) << "group " << i;
  }
  // The fractions keep the bits of their written construction.
  EXPECT_TRUE(SameBits(share[eMassTypes_Ice][1], WideFloat::Divide(WideFloat::FromInt64(5), WideFloat::FromInt64(6))));
  // Compared by bits because WideFloat truncates: two ways of writing the same fraction can differ
  // in their last digits.
  EXPECT_TRUE(SameBits(share[eMassTypes_Metal][9], WideFloat::FromRatio<0>(95, 100)));
  EXPECT_TRUE(SameBits(share[eMassTypes_Gas][2], WideFloatOne));
  EXPECT_TRUE(share[eMassTypes_Gas][0].IsZero());
}

TEST(SystemCompositionTest, ValueBZeroKeepsTheAbundancesUpToTheScatter) {
  TableSource source;
  const std::vector<uint32_t> draws = Draws(11);
  const SystemComposition c = Compose(source, 0, draws);
  // Helium is its abundance exactly; the scale is exactly 1, so every
  // scattered group is abundance / 100 x 10^r.
  EXPECT_TRUE(SameBits(c.elementFraction[4], WideFloat::Divide(WideFloat::FromFloat(24, 0), WideFloat::FromInt(100))));
  const WideFloat lo = WideFloat::Divide(WideFloat::FromInt64(-1), WideFloat::FromInt64(100));
  const WideFloat hi = WideFloat::Divide(WideFloat::FromInt64(1), WideFloat::FromInt64(100));
  for (int n = 0; n < 10; ++n) {
    const uint32_t i = kScattered[n];
    const WideFloat base = WideFloat::Divide(WideFloat::FromFloat(source.abundance[i], 0), WideFloat::FromInt(100));
    // The exponent r lies between -0.01 and 0.01, so scatter changes a group by at most about 2.3
    // percent. The draw is indexed by n, not by the group number.
    const WideFloat r = UniformOnGrid(lo, hi, draws[n]);
    EXPECT_TRUE(SameBits(c.elementFraction[i], WideFloat::Multiply(WideFloat::Pow(WideFloat::FromInt(10), r), base)))
        << "group " << i;
    // Group 10 has no abundance, and 0 / 0 would give a NaN that fails both bounds.
    if (!base.IsZero()) {
      const double ratio = ToDouble(c.elementFraction[i]) / ToDouble(base);
      EXPECT_GE(ratio, std::pow(10.0, -0.01) - 1e-6) << i;
      EXPECT_LE(ratio, std::pow(10.0, 0.01) + 1e-6) << i;
    }
  }
}

TEST(SystemCompositionTest, FractionsSumToOneWhateverB) {
  TableSource source;
  // B in 8.8: -2, -1, -0.5, 0, 0.25, 1, 2.
  for (const int16_t b : {-512, -256, -128, 0, 64, 256, 512}) {
    // If the scattered groups simply grew by 10^B, B = 2 would take their 2 percent to about twice
    // the whole, so the upper end of the range tests more than hydrogen filling a small gap.
    for (const uint32_t seed : {1u, 2u, 99u}) {
      const SystemComposition c = Compose(source, b, Draws(seed));
      EXPECT_NEAR(SumOfFractions(c), 1.0, 2e-6) << "B " << b << " seed " << seed;
      double types = 0;
      for (int j = 0; j < eMassTypes_Count; ++j) types += ToDouble(c.massTypeFraction[j]);
      EXPECT_NEAR(types, 1.0, 2e-6) << "B " << b;
    }
  }
}

TEST(SystemCompositionTest, HigherBMeansMoreHeavyElementsAndLessHydrogen) {
  TableSource source;
  // Both runs share the same draws, so the scatter cancels in the ratios and only the effect of B
  // remains.
  const std::vector<uint32_t> draws = Draws(5);
  const SystemComposition low = Compose(source, 0, draws);
  const SystemComposition high = Compose(source, 128, draws);  // B = 0.5
  for (const uint32_t i : kScattered) {
    if (source.abundance[i] == 0) continue;
    // 10^0.5 more of every scattered group.
    EXPECT_NEAR(ToDouble(high.elementFraction[i]) / ToDouble(low.elementFraction[i]), std::sqrt(10.0), 1e-4) << i;
  }
  // Helium grows by 10^(0.5 x 0.006035), hydrogen gives way.
  EXPECT_NEAR(ToDouble(high.elementFraction[4]) / ToDouble(low.elementFraction[4]), std::pow(10.0, 0.5 * 0.006035),
              1e-5);
  // Roughly, the scattered groups go from 2 to 6.3 percent and helium from 24 to 24.2, leaving
  // hydrogen about 69.5 instead of 74.
  EXPECT_LT(ToDouble(high.elementFraction[2]), ToDouble(low.elementFraction[2]));
  EXPECT_GT(ToDouble(high.massTypeFraction[eMassTypes_Metal]), ToDouble(low.massTypeFraction[eMassTypes_Metal]));
}

TEST(SystemCompositionTest, AnAbsentGroupStaysAbsentWhateverItsDraw) {
  TableSource source;
  // Covers both ends of the 32-bit draw range; the result must be exactly zero, not merely small.
  for (const uint32_t d : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::vector<uint32_t> draws = Draws(3);
    draws[8] = d;  // group 10's draw
    EXPECT_TRUE(Compose(source, 300, draws).elementFraction[10].IsZero()) << d;
  }
}

TEST(SystemCompositionTest, TakesTenDrawsInGroupOrder) {
  TableSource source;
  ScriptedRandom random;
  random.numbers = Draws(8);
  random.numbers.push_back(0xDEADBEEF);  // must stay untouched
  SystemComposition c;
  ComputeComposition(source, WideFloatZero, random, &c);
  // The absent group 10 still uses up its draw. Skipping it would hand group 11 the wrong number
  // and change the composition for the same random sequence.
  EXPECT_EQ(random.taken, 10u);
  // Changing the n-th draw changes the n-th scattered group only (and
  // hydrogen, which takes up the difference).
  const std::vector<uint32_t> base = Draws(8);
  const SystemComposition reference = Compose(source, 0, base);
  for (int n = 0; n < 10; ++n) {
    std::vector<uint32_t> changed = base;
    changed[n] += 12345u;  // the draw grid is 2^25 wide
    const SystemComposition other = Compose(source, 0, changed);
    for (uint32_t i = 0; i < kElementGroupCount; ++i) {
      const bool same = other.elementFraction[i].mantissa == reference.elementFraction[i].mantissa &&
                        other.elementFraction[i].exponent == reference.elementFraction[i].exponent;
      if (i == 2) continue;  // hydrogen may or may not see a change this small
      // Helium must keep its bits for every draw, and so must group 10 when its own draw changes,
      // because its abundance is zero.
      const bool expectChange = i == kScattered[n] && source.abundance[i] != 0;
      EXPECT_EQ(same, !expectChange) << "draw " << n << " group " << i;
    }
  }
}

TEST(SystemCompositionTest, ElementWalkStopsAtTheFirstUnclaimedNumber) {
  TableSource source;
  // Each entry is number, then group and molar mass. Number 7 is missing on purpose, so element 8
  // is never reached although it exists; 5 names group 12, one past the last valid group.
  source.elements = {{1, {2, 1.008f}}, {2, {4, 4.0026f}}, {3, {0, 6.94f}}, {4, {10, 232}},
                     {5, {12, 300}},   {6, {8, 55.8f}},   {8, {8, 58.7f}}};
  const std::vector<uint32_t> draws = Draws(4);
  SystemComposition c;
  ComputeCompositionFromDraws(source, WideFloatZero, draws.data(), &c);
  // Elements 4 and 5 yield no compound, yet the walk carries on past them; only the unclaimed 7
  // stops it.
  EXPECT_EQ(source.asked, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  // 4 has no share (its group is absent) and 5 names no group.
  ASSERT_EQ(c.compounds.Count(), 4u);
  const uint8_t expected[] = {1, 2, 3, 6};
  for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(c.compounds[n].compound, expected[n]);
  // Iron-like element 6: the group's fraction x 55.8 / 56, all metal.
  const CompoundShare& iron = c.compounds[3];
  // The molar mass ratio is formed first and then multiplied by the group's fraction. Another
  // order could truncate differently and miss the exact bits.
  const WideFloat share = WideFloat::Multiply(
      c.elementFraction[8], WideFloat::Divide(WideFloat::FromFloat(55.8f, 0), WideFloat::FromFloat(56, 0)));
  EXPECT_TRUE(SameBits(iron.share[eMassTypes_Metal], WideFloat::Multiply(WideFloatOne, share)));
  EXPECT_TRUE(iron.share[eMassTypes_Gas].IsZero());
  EXPECT_TRUE(iron.share[eMassTypes_Rock].IsZero());
  // Hydrogen is all gas.
  EXPECT_TRUE(SameBits(c.compounds[0].share[eMassTypes_Gas],
                       WideFloat::Multiply(c.elementFraction[2], WideFloat::Divide(WideFloat::FromFloat(1.008f, 0),
                                                                                   WideFloat::FromFloat(1.008f, 0)))));
  // A second run replaces the list.
  ComputeCompositionFromDraws(source, WideFloatZero, draws.data(), &c);
  // The same output object is reused, so appending without clearing would give 8.
  EXPECT_EQ(c.compounds.Count(), 4u);
}

TEST(SystemCompositionTest, ElementWalkNeverWrapsItsCounter) {
  TableSource source;
  // Numbers 1 to 300 are all claimed, so no gap ends the walk. It has to stop by itself after 255,
  // the largest value an 8-bit compound number can hold, without asking for 256.
  for (uint32_t k = 1; k <= 300; ++k) source.elements[k] = {8, 50};
  const std::vector<uint32_t> draws = Draws(6);
  SystemComposition c;
  ComputeCompositionFromDraws(source, WideFloatZero, draws.data(), &c);
  EXPECT_EQ(c.compounds.Count(), kMaxCompounds);
  EXPECT_EQ(c.compounds[kMaxCompounds - 1].compound, 255);
  EXPECT_EQ(source.asked.back(), 255u);
}

TEST(SystemCompositionTest, GroupWithoutMolarMassSharesNothing) {
  TableSource source;
  // The element's share is scaled by its molar mass over the group's, so a zero here leaves no
  // usable ratio. Element 1 is dropped and the walk goes on to element 2.
  source.molarMass[3] = 0;
  source.elements = {{1, {3, 14}}, {2, {0, 7}}};
  const std::vector<uint32_t> draws = Draws(2);
  SystemComposition c;
  ComputeCompositionFromDraws(source, WideFloatZero, draws.data(), &c);
  ASSERT_EQ(c.compounds.Count(), 1u);
  EXPECT_EQ(c.compounds[0].compound, 2);
}

}  // namespace system_composition_test
