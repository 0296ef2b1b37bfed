/*
 * Checks the four-part mass composition and the per-material array bit for bit, without any
 * tolerance. Comp builds inputs in the order gas, ice, rock, metal, and masks follow the same
 * order: bit 0 selects gas and bit 3 metal. The operations return a value, fill a caller's array
 * or change their first argument in place, so tests that alter a composition work on a separate
 * one and keep the source for comparison.
 */
#include "galaxy/generator/mass_type.h"

#include <gtest/gtest.h>

namespace mass_type_test {

::testing::AssertionResult SameBits(const WideFloat& actual, const WideFloat& expected) {
  // A value is mantissa / 2^24 x 10^exponent, so different pairs can stand for the same number.
  // Matching both members pins the normalised form as well as the value.
  if (actual.mantissa == expected.mantissa && actual.exponent == expected.exponent) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "{" << actual.mantissa << ", " << actual.exponent << "} != {"
                                       << expected.mantissa << ", " << expected.exponent << "}";
}

MassTypeComposition Comp(int64_t gas, int64_t ice, int64_t rock, int64_t metal, int32_t e) {
  return {{WideFloat::FromInt64(gas, e), WideFloat::FromInt64(ice, e), WideFloat::FromInt64(rock, e),
           WideFloat::FromInt64(metal, e)}};
}

TEST(MassTypeTest, Fractions) {
  WideFloat f[4];
  MassTypeComposition::Fractions(Comp(0, 0, 1, 0, 24), f);
  EXPECT_TRUE(SameBits(f[0], WideFloatZero));
  EXPECT_TRUE(SameBits(f[1], WideFloatZero));
  EXPECT_TRUE(SameBits(f[2], {16777216, 0}));
  EXPECT_TRUE(SameBits(f[3], WideFloatZero));

  MassTypeComposition::Fractions(Comp(2, 2, 2, 2, 20), f);
  // A quarter is held as 2.5 x 10^-1, since 41943040 / 2^24 = 2.5.
  for (const WideFloat& x : f) EXPECT_TRUE(SameBits(x, {41943040, -1}));

  // The reversed order starts with metal, so f[0] is 4 / 10 and f[3] is gas at 1 / 10. The masses
  // have exponent 22 but the expected shares are built at 0, because the common scale cancels.
  MassTypeComposition::FractionsReversed(Comp(1, 2, 3, 4, 22), f);
  EXPECT_TRUE(SameBits(f[0], WideFloat::Divide(WideFloat::FromInt64(4, 0), WideFloat::FromInt64(10, 0))));
  EXPECT_TRUE(SameBits(f[3], WideFloat::Divide(WideFloat::FromInt64(1, 0), WideFloat::FromInt64(10, 0))));
  EXPECT_TRUE(SameBits(f[1], WideFloat::Divide(WideFloat::FromInt64(3, 0), WideFloat::FromInt64(10, 0))));
}

TEST(MassTypeTest, CompositionWithoutMassHasZeroShares) {
  // The total is the divisor: a massless composition gives zeros, never a
  // division by a zero mantissa.
  WideFloat f[4] = {WideFloatOne, WideFloatOne, WideFloatOne, WideFloatOne};
  MassTypeComposition::Fractions(MassTypeComposition{}, f);
  for (const WideFloat& x : f) EXPECT_TRUE(SameBits(x, WideFloatZero));
  MassTypeComposition::FractionsReversed(MassTypeComposition{}, f);
  for (const WideFloat& x : f) EXPECT_TRUE(SameBits(x, WideFloatZero));
  EXPECT_TRUE(SameBits(MassTypeComposition::Rigidity(MassTypeComposition{}), WideFloatZero));
}

TEST(MassTypeTest, Rigidity) {
  EXPECT_TRUE(SameBits(MassTypeComposition::Rigidity(Comp(0, 0, 5, 0, 23)), {50331648, 10}));
  // Pure ice lands four mantissa units below 4e9, whose mantissa would be 67108864. The ice weight
  // is built from 6710886 at exponent 10, which has no room for the lost fraction, and normalising
  // to exponent 9 multiplies it by ten to 67108860.
  EXPECT_TRUE(SameBits(MassTypeComposition::Rigidity(Comp(0, 3, 0, 0, 23)), {67108860, 9}));
  EXPECT_TRUE(SameBits(MassTypeComposition::Rigidity(Comp(2, 2, 2, 2, 23)), {48695860, 10}));
  // The weights as built from their raw mantissas.
  EXPECT_TRUE(SameBits(kRigidityWeightGas, WideFloat::FromMantissa(167772, 10)));
  EXPECT_TRUE(SameBits(kRigidityWeightIce, WideFloat::FromMantissa(6710886, 10)));
  EXPECT_STREQ(MassTypeName(eMassTypes_Gas), "Gas");
  EXPECT_STREQ(MassTypeName(eMassTypes_Metal), "Metal");
  EXPECT_EQ(MassTypeName(4), nullptr);
}

TEST(MassTypeTest, MaskedOperations) {
  const MassTypeComposition c = Comp(1, 2, 3, 4, 0);
  // 0b1010 picks indices 1 and 3: ice 2 + metal 4 = 6.
  EXPECT_TRUE(SameBits(MassTypeComposition::SumSelected(c, 0b1010), WideFloat::FromInt64(6, 0)));
  EXPECT_TRUE(SameBits(MassTypeComposition::SumSelected(c, 0xF0), WideFloatZero));  // high bits ignored
  EXPECT_TRUE(SameBits(MassTypeComposition::SumSelected(c, 0b0100), WideFloat::FromInt64(3, 0)));

  MassTypeComposition small = Comp(1, 1, 1, 1, 0);
  MassTypeComposition::SubtractClamped(small, c);  // larger from smaller: zeros
  for (const WideFloat& x : small.mass) EXPECT_TRUE(SameBits(x, WideFloatZero));

  MassTypeComposition d = c;
  // Gas is 1 - 5, clamped to 0, and ice is 2 - 1 = 1. Rock and metal lie outside the mask and keep
  // 3 and 4, although the second composition holds 1 for each.
  MassTypeComposition::SubtractSelectedClamped(d, Comp(5, 1, 1, 1, 0), 0b0011);
  EXPECT_TRUE(SameBits(d[0], WideFloatZero));
  EXPECT_TRUE(SameBits(d[1], WideFloat::FromInt64(1, 0)));
  EXPECT_TRUE(SameBits(d[2], c[2]));
  EXPECT_TRUE(SameBits(d[3], c[3]));

  MassTypeComposition e = c;
  // Without a mask argument the factor reaches all four parts.
  MassTypeComposition::ScaleSelected(e, WideFloat::FromInt64(2, 0));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBits(e[i], WideFloat::Multiply(c[i], WideFloat::FromInt64(2, 0))));

  MassTypeComposition g = Comp(9, 9, 9, 9, 0);
  MassTypeComposition::CopySelected(g, c, 0b1001);
  EXPECT_TRUE(SameBits(g[0], c[0]));
  EXPECT_TRUE(SameBits(g[1], WideFloat::FromInt64(9, 0)));
  EXPECT_TRUE(SameBits(g[3], c[3]));
}

TEST(MassTypeTest, FillCopiesTheEntryEverywhere) {
  PerMaterialArray array;
  // Three different values make a swapped or repeated slot visible.
  const PerMaterialEntry entry{{WideFloatOne, WideFloat::FromInt64(2, 0), WideFloat::FromInt64(3, 5)}};
  array.Fill(entry);
  for (const PerMaterialEntry& e : array.entries) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(e.values[k], entry.values[k]));
  }
  // Slot 2 held 3e5 after the first fill, so a zero there shows that the second fill replaced it.
  array.Fill(PerMaterialEntry{});
  for (const PerMaterialEntry& e : array.entries) EXPECT_TRUE(SameBits(e.values[2], WideFloatZero));
}

}  // namespace mass_type_test
