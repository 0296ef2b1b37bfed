/*
 * Pins the generator's constants to exact WideFloat bit patterns. The main tables pair a constant
 * with a construction that arrives at it through WideFloat operations, mostly by way of Lit, Frac,
 * Mixed and Log10, and SameBits compares mantissa and exponent. The type truncates, so two ways to
 * build one value can differ in the low bits, and the form and order of the operations in a row
 * matter. A separate test compares the longer derivations with double arithmetic, which would
 * expose an error that constant and construction share. The rest covers truncated values, plain
 * literals and the small tables.
 */
#include "galaxy/generator/constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace constants_test {

::testing::AssertionResult SameBits(const WideFloat& actual, const WideFloat& expected) {
  // There is no tolerance: a difference of one mantissa unit fails, as it would between {20971519,
  // 1} and {20971520, 1}, two forms of 12.5 that appear below. The message prints the raw pairs,
  // since a rounded decimal could hide such a difference.
  if (actual.mantissa == expected.mantissa && actual.exponent == expected.exponent) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "{" << actual.mantissa << ", " << actual.exponent << "} != {"
                                       << expected.mantissa << ", " << expected.exponent << "}";
}

// The constructions the constants are written with.
WideFloat Lit(int64_t n, int32_t k) { return WideFloat::FromInt64(n, k); }
// A single truncating division of two whole numbers. Frac(4, 3) gives mantissa 22369621, which is
// 4/3 x 2^24 = 22369621.33 with the fraction dropped.
WideFloat Frac(int64_t p, int64_t q) { return WideFloat::Divide(Lit(p, 0), Lit(q, 0)); }
// Builds (w + p / q) x 10^k, scaling both parts before it adds them. The addition costs low bits:
// Mixed(1, 1, 3, 0) ends at 22369619, two units below Frac(4, 3).
WideFloat Mixed(int64_t w, int64_t p, int64_t q, int32_t k) {
  WideFloat f = WideFloat::Divide(Lit(p, k), Lit(q, 0));
  // The fraction takes the sign of the whole part, so -6 with 9/10 means -6.9 and not -5.1. A w of
  // 0 has no sign to pass on, so with positive p and q a value between -1 and 0 cannot be written
  // this way.
  if (w < 0) f = WideFloat::Negate(f);
  WideFloat result = Lit(w, k);
  result += f;
  return result;
}
// Divides by the stored WideFloatLnTen, so a change to that constant also reaches the rows that
// use Log10, such as DiscTimeExponent.
WideFloat Log10(const WideFloat& x) { return WideFloat::Divide(WideFloat::Ln(x), WideFloatLnTen); }

// The mantissa has 24 fraction bits, 16777216 being 2^24, and the exponent is a power of ten:
// {25165824, 1} is 1.5 x 10 = 15. An exponent far below double range, such as -10000, comes out as
// 0.
double ToDouble(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }

// One table row: the constant as the generator holds it and the value its WideFloat operations
// give. The name is there for the failure message.
struct Constructed {
  const char* name;
  WideFloat constant;
  WideFloat construction;
};

TEST(GeneratorConstantsTest, RawPairsAreWhatTheirConstructionsGive) {
  // Some rows build on other constants, TwoPi on Pi and LnThousandOverSquare on LnOneThousandth,
  // so one changed constant can fail several rows; start with the one the others use. OneThird is
  // listed twice because the division must agree with a mantissa of 5592405, which is 2^24 / 3
  // with the remainder dropped.
  const Constructed cases[] = {
      {"Pi", Pi, Mixed(3, 14159265359, 100000000000, 0)},
      {"NegativePi", NegativePi, WideFloat::Negate(Pi)},
      {"HalfPi", HalfPi, Mixed(1, 57079632679, 100000000000, 0)},
      {"TwoPi", TwoPi, WideFloat::Multiply(Lit(2, 0), Pi)},
      {"PiOverSix", PiOverSix, WideFloat::Multiply(Pi, Frac(1, 6))},
      {"EulerE", EulerE, Mixed(2, 71828182845, 100000000000, 0)},
      {"OneThird", OneThird, Frac(1, 3)},
      {"OneThird copy", OneThird, WideFloat::FromMantissa(5592405, 0)},
      {"OneSixth", OneSixth, Frac(1, 6)},
      {"TwoThirds", TwoThirds, Frac(2, 3)},
      {"FourThirds", FourThirds, Frac(4, 3)},
      {"OneAndOneThird", OneAndOneThird, Mixed(1, 1, 3, 0)},
      {"LnTenOver100", LnTenOver100, Mixed(2, 30258509, 100000000, -2)},
      {"LnTenOver200", LnTenOver200, Mixed(1, 151292546, 1000000000, -2)},
      {"LnOneThousandth", LnOneThousandth, WideFloat::Add(Lit(-6, 0), WideFloat::Negate(Frac(9077552, 10000000)))},
      {"OneTenthTruncated", OneTenthTruncated, WideFloat::FromMantissa(1677721, 0)},
      {"TwelveAndAHalf", TwelveAndAHalf, Mixed(12, 1, 2, 0)},
      {"NinePointNineNine", NinePointNineNine, WideFloat::Subtract(Lit(10, 0), Lit(1, -2))},
      {"HundredLessTenThousandth", HundredLessTenThousandth,
       WideFloat::Subtract(Lit(1, 2), WideFloat::Multiply(Lit(1, -4), WideFloat::Multiply(Lit(1, -2), Lit(1, 2))))},
      {"NinePointSixEMinus7", NinePointSixEMinus7, Mixed(9, 6, 10, -7)},
      {"GravitationalConstant", GravitationalConstant, Mixed(6, 67398, 100000, -11)},
      {"StefanBoltzmannConstant", StefanBoltzmannConstant, Mixed(5, 6704, 10000, -8)},
      {"BoltzmannConstant", BoltzmannConstant, Mixed(1, 3806488, 10000000, -23)},
      {"AtomicMassUnit", AtomicMassUnit, Mixed(1, 660538, 1000000, -27)},
      {"GasConstant", GasConstant, Mixed(8, 3144621, 10000000, 0)},
      {"StandardGravity", StandardGravity, Mixed(9, 81, 100, 0)},
      {"StandardAtmosphere", StandardAtmosphere, Mixed(1, 1325, 100000, 5)},
      {"AstronomicalUnit", AstronomicalUnit, Mixed(1, 49598, 100000, 11)},
      {"LightYear", LightYear, Mixed(9, 46052, 100000, 15)},
      {"SecondsPerDay", SecondsPerDay, Mixed(8, 64, 100, 4)},
      {"SecondsPerHalfDay", SecondsPerHalfDay, Mixed(4, 32, 100, 4)},
      {"SecondsPerYear", SecondsPerYear, Mixed(3, 15576, 100000, 7)},
      {"SolarMass", SolarMass, Mixed(1, 98892, 100000, 30)},
      {"SolarRadius", SolarRadius, Mixed(6, 955, 1000, 8)},
      {"SolarLuminosity", SolarLuminosity, Mixed(3, 839, 1000, 26)},
      {"SolarTemperature", SolarTemperature, Lit(5778, 0)},
      {"EarthMass", EarthMass, Mixed(5, 97219, 100000, 24)},
      {"TenEarthMasses", TenEarthMasses, Mixed(5, 97219, 100000, 25)},
      {"EarthRadius", EarthRadius, Mixed(6, 371, 1000, 6)},
      {"EarthAtmosphereMass", EarthAtmosphereMass, Mixed(5, 15, 100, 18)},
      {"EarthOceanMass", EarthOceanMass, Mixed(1, 4, 10, 21)},
      {"MoonMass", MoonMass, Mixed(7, 34767, 100000, 22)},
      {"JupiterMass", JupiterMass, Mixed(1, 898, 1000, 27)},
      {"ThirteenJupiterMasses", ThirteenJupiterMasses, Mixed(2, 467569, 1000000, 28)},
      {"Factor3p3557eMinus11", Factor3p3557eMinus11, Mixed(3, 3557, 10000, -11)},
      {"Factor7p53504eMinus13", Factor7p53504eMinus13, Mixed(7, 53504, 100000, -13)},
      {"ThreeToOneRatioHigh", ThreeToOneRatioHigh, WideFloat::Divide(Lit(1, 0), ThreeToOneRatioLow)},
      {"LnThousandOverSquare", LnThousandOverSquare,
       WideFloat::Divide(WideFloat::Negate(LnOneThousandth),
                         WideFloat::Multiply(WideFloat::Subtract(WideFloatOne, WideFloatLiterals::k0p15),
                                             WideFloat::Subtract(WideFloatOne, WideFloatLiterals::k0p15)))},
  };
  for (const Constructed& c : cases) EXPECT_TRUE(SameBits(c.construction, c.constant)) << c.name;
  // The library's own mixed-number constructor agrees for whole parts >= 0.
  EXPECT_TRUE(SameBits(WideFloat::FromMixedExp(0, 3, 14159265359, 100000000000), Pi));
  // FromMixedExp takes the exponent first, then the whole part, numerator and denominator: 6 +
  // 67398 / 100000, times 10^-11.
  EXPECT_TRUE(SameBits(WideFloat::FromMixedExp(-11, 6, 67398, 100000), GravitationalConstant));
  EXPECT_TRUE(SameBits(WideFloat::FromRatioExp(0, 1, 3), OneThird));
}

// Constants computed with the transcendental functions.
TEST(GeneratorConstantsTest, DerivedConstantsFromTheirFormulas) {
  // Each step truncates, so the factors stay split as they are: 1e9 years is 1e6 x 1000 x
  // SecondsPerYear, and 1/9 is 1/3 x 1/3 under the cube root. Merging them could change the last
  // bits and fail a row whose formula is still right. DecayRateTenMillionYears is the rate at
  // which exp(-rate x time) falls to 1e-7 after 1e7 years.
  const Constructed cases[] = {
      {"WideFloatLnTen", WideFloatLnTen, WideFloat::Ln(Lit(10, 0))},
      {"TwoRootThree", TwoRootThree, WideFloat::Multiply(Lit(2, 0), WideFloat::Sqrt(Lit(3, 0)))},
      {"EToTheFourMinusOne", EToTheFourMinusOne, WideFloat::Subtract(WideFloat::Pow(EulerE, Lit(4, 0)), WideFloatOne)},
      {"EToTheFiveMinusOne", EToTheFiveMinusOne, WideFloat::Subtract(WideFloat::Pow(EulerE, Lit(5, 0)), WideFloatOne)},
      {"EToMinusTwoMinusOne", EToMinusTwoMinusOne,
       WideFloat::Subtract(WideFloat::Pow(EulerE, Lit(-2, 0)), WideFloatOne)},
      {"EToMinusThreeMinusOne", EToMinusThreeMinusOne,
       WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Negate(Lit(3, 0))), WideFloatOne)},
      {"DecayRateTenMillionYears", DecayRateTenMillionYears,
       WideFloat::Divide(WideFloat::Negate(WideFloat::Ln(Lit(1, -7))), WideFloat::Multiply(Lit(1, 7), SecondsPerYear))},
      {"RootThreeOverThirtyTwoPi", RootThreeOverThirtyTwoPi,
       WideFloat::Sqrt(WideFloat::Divide(Lit(3, 0), WideFloat::Multiply(Pi, Lit(32, 0))))},
      {"ThreeToOneRatioLow", ThreeToOneRatioLow,
       WideFloat::Cbrt(
           WideFloat::Multiply(WideFloat::Divide(Lit(1, 0), Lit(3, 0)), WideFloat::Divide(Lit(1, 0), Lit(3, 0))))},
      {"DiscTimeExponent", DiscTimeExponent,
       WideFloat::Divide(WideFloat::Multiply(Lit(3, 0), WideFloat::Subtract(Mixed(3, 125, 1000, 0), Log10(Lit(4, 0)))),
                         Log10(WideFloat::Multiply(WideFloat::Multiply(Lit(1, 6), Lit(1000, 0)), SecondsPerYear)))},
      {"DiscGrowthScale", DiscGrowthScale,
       WideFloat::Divide(
           WideFloat::Pow(Lit(10, 0), Frac(625, 1000)),
           WideFloat::Multiply(
               Lit(280, 0),
               WideFloat::Pow(WideFloat::Multiply(WideFloat::Multiply(Lit(1, 6), Frac(1, 10)), SecondsPerYear),
                              DiscTimeExponent)))},
      {"PowerLawRate", PowerLawRate,
       WideFloat::Divide(
           WideFloat::Ln(Lit(3, 0)),
           WideFloat::Multiply(WideFloat::Pow(PowerLawA1, PowerLawP),
                               WideFloat::Pow(WideFloat::Multiply(Lit(1, 5), SecondsPerYear), PowerLawQ)))},
  };
  // Matching bits tie these constants to Ln, Pow, Sqrt and Cbrt as well: a change in the last bit
  // of one of those results can fail rows here although no constant was touched.
  for (const Constructed& c : cases) EXPECT_TRUE(SameBits(c.construction, c.constant)) << c.name;
}

// Plain double arithmetic gives a second opinion that does not pass through WideFloat's own
// functions. For the decay rate, 16.118 / 3.15576e14 s is about 5.1e-14, so the tolerance of 1e-20
// allows a relative error of about 2e-7.
TEST(GeneratorConstantsTest, DerivedConstantsHaveTheirPhysicalValues) {
  // The longer derivations are held as their raw results; their values are
  // what the formulas mean to within the type's precision.
  EXPECT_NEAR(ToDouble(DecayRateTenMillionYears), -std::log(1e-7) / (1e7 * 3.15576e7), 1e-20);
  const double year = 3.15576e7;
  // 3 x (3.125 - 0.60206) / log10(3.15576e16) = 7.5688 / 16.4991, about 0.4587. The growth scale
  // below is worked out with this double and not with the stored constant.
  const double timeExponent = 3 * (3.125 - std::log10(4.0)) / std::log10(1e9 * year);
  EXPECT_NEAR(ToDouble(DiscTimeExponent), timeExponent, 1e-5);
  // Compared as a ratio to 1, because the scale itself is about 2.8e-8 and an absolute tolerance
  // of 1e-4 would accept even 0.
  EXPECT_NEAR(ToDouble(DiscGrowthScale) / (std::pow(10.0, 0.625) / (280 * std::pow(1e5 * year, timeExponent))), 1.0,
              1e-4);
  // Writing 3.0 and 9.0 keeps the exponents in floating point; -3 / 8 in integers is 0. The three
  // results are about 118.07, 83.99 and 6.298.
  EXPECT_NEAR(ToDouble(PowerLawA1), 280 * std::pow(10.0, -3.0 / 8), 1e-3);
  EXPECT_NEAR(ToDouble(PowerLawA2), 1120 * std::pow(10.0, -9.0 / 8), 1e-3);
  EXPECT_NEAR(ToDouble(PowerLawA3), 1120 * std::pow(10.0, -9.0 / 4), 1e-4);
  // Takes PowerLawA1, PowerLawP and PowerLawQ as stored, so this covers the step from them to the
  // rate and says nothing about the two exponents themselves.
  EXPECT_NEAR(ToDouble(PowerLawRate) / (std::log(3.0) / (std::pow(ToDouble(PowerLawA1), ToDouble(PowerLawP)) *
                                                         std::pow(1e5 * year, ToDouble(PowerLawQ)))),
              1.0, 1e-4);
  // ln(1000) = 6.9078 over 0.85 x 0.85 = 0.7225 is about 9.561, where 0.85 is the 1 - 0.15 of the
  // construction.
  EXPECT_NEAR(ToDouble(LnThousandOverSquare), std::log(1000.0) / (0.85 * 0.85), 1e-5);
  EXPECT_NEAR(ToDouble(ThreeToOneRatioLow), std::cbrt(1.0 / 9), 1e-6);
}

TEST(GeneratorConstantsTest, TruncationShowsInTheLowBits) {
  // A mantissa is the leading value times 2^24 with the fraction dropped. 1.6 x 2^24 = 26843545.6
  // loses its .6, which leaves 16 slightly too small, while 1.5 x 2^24 = 25165824 is whole and
  // makes 15 exact.
  EXPECT_TRUE(SameBits(Lit(16, 0), {26843545, 1}));  // 15.99999964
  EXPECT_TRUE(SameBits(Lit(15, 0), {25165824, 1}));
  // 12.5 in two forms: the addition in Mixed ends one unit low, while 125 x 10^-1 hits 1.25 x 2^24
  // = 20971520. The constant and the literal are therefore not interchangeable where bits count.
  EXPECT_TRUE(SameBits(TwelveAndAHalf, {20971519, 1}));
  EXPECT_TRUE(SameBits(Lit(125, -1), {20971520, 1}));
  EXPECT_TRUE(SameBits(FourThirds, {22369621, 0}));
  EXPECT_TRUE(SameBits(OneAndOneThird, {22369619, 0}));
  EXPECT_TRUE(SameBits(Pi, {52707177, 0}));
  // TwoPi is a product and has exactly twice the mantissa of Pi. HalfPi comes from its own digits:
  // doubling 26353585 gives 52707170, seven units below Pi.
  EXPECT_TRUE(SameBits(TwoPi, {105414354, 0}));
  EXPECT_TRUE(SameBits(HalfPi, {26353585, 0}));
  EXPECT_TRUE(SameBits(WideFloatLnTen, {38630964, 0}));
}

TEST(GeneratorConstantsTest, PlainLiteralsAreLitOfTheirDigits) {
  // The value is digits x 10^exponent, the two arguments of Lit, so 0.033 is 33 and -3.
  struct Literal {
    WideFloat constant;
    int64_t digits;
    int32_t exponent;
  };
  const Literal literals[] = {
      {WideFloatLiterals::kMinus50, -5, 1},  {WideFloatLiterals::kMinus2, -2, 0},
      {WideFloatLiterals::kMinus1, -1, 0},   {WideFloatLiterals::k1em10000, 1, -10000},
      {WideFloatLiterals::k1em24, 1, -24},   {WideFloatLiterals::k1em7, 1, -7},
      {WideFloatLiterals::k1em5, 1, -5},     {WideFloatLiterals::k1em4, 1, -4},
      {WideFloatLiterals::k0p001, 1, -3},    {WideFloatLiterals::k0p01, 1, -2},
      {WideFloatLiterals::k0p033, 33, -3},   {WideFloatLiterals::k0p05, 5, -2},
      {WideFloatLiterals::k0p1, 1, -1},      {WideFloatLiterals::k0p15, 15, -2},
      {WideFloatLiterals::k0p2, 2, -1},      {WideFloatLiterals::k0p25, 25, -2},
      {WideFloatLiterals::k0p3, 3, -1},      {WideFloatLiterals::k0p5, 5, -1},
      {WideFloatLiterals::k0p6, 6, -1},      {WideFloatLiterals::k0p7, 7, -1},
      {WideFloatLiterals::k0p75, 75, -2},    {WideFloatLiterals::k0p8, 8, -1},
      {WideFloatLiterals::k0p85, 85, -2},    {WideFloatLiterals::k0p9, 9, -1},
      {WideFloatLiterals::k0p95, 95, -2},    {WideFloatLiterals::k0p99, 99, -2},
      {WideFloatLiterals::k1, 1, 0},         {WideFloatLiterals::k1p001, 1001, -3},
      {WideFloatLiterals::k1p01, 101, -2},   {WideFloatLiterals::k1p05, 105, -2},
      {WideFloatLiterals::k1p1, 11, -1},     {WideFloatLiterals::k1p3, 13, -1},
      {WideFloatLiterals::k1p5, 15, -1},     {WideFloatLiterals::k2, 2, 0},
      {WideFloatLiterals::k3, 3, 0},         {WideFloatLiterals::k4, 4, 0},
      {WideFloatLiterals::k5, 5, 0},         {WideFloatLiterals::k6, 6, 0},
      {WideFloatLiterals::k7, 7, 0},         {WideFloatLiterals::k8, 8, 0},
      {WideFloatLiterals::k10, 1, 1},        {WideFloatLiterals::k15, 15, 0},
      {WideFloatLiterals::k18, 18, 0},       {WideFloatLiterals::k19, 19, 0},
      {WideFloatLiterals::k20, 2, 1},        {WideFloatLiterals::k30, 3, 1},
      {WideFloatLiterals::k50, 5, 1},        {WideFloatLiterals::k100, 1, 2},
      {WideFloatLiterals::k255, 255, 0},     {WideFloatLiterals::k500, 5, 2},
      {WideFloatLiterals::k1000, 1, 3},      {WideFloatLiterals::k2000, 2, 3},
      {WideFloatLiterals::k3200, 32, 2},     {WideFloatLiterals::k4500, 45, 2},
      {WideFloatLiterals::k5778, 5778, 0},   {WideFloatLiterals::k10000, 1, 4},
      {WideFloatLiterals::k36000, 36, 3},    {WideFloatLiterals::k1e5, 1, 5},
      {WideFloatLiterals::k172800, 1728, 2}, {WideFloatLiterals::k1e6, 1, 6},
      {WideFloatLiterals::k7e6, 7, 6},       {WideFloatLiterals::k1e7, 1, 7},
      {WideFloatLiterals::k1e8, 1, 8},       {WideFloatLiterals::k1e10, 1, 10},
      {WideFloatLiterals::k7e10, 7, 10},     {WideFloatLiterals::k1e12, 1, 12},
      {WideFloatLiterals::k1e14, 1, 14},     {WideFloatLiterals::k1p49e14, 149, 12},
      {WideFloatLiterals::k1e15, 1, 15},     {WideFloatLiterals::k1e20, 1, 20},
      {WideFloatLiterals::k1e21, 1, 21},
  };
  for (const Literal& l : literals)
    EXPECT_TRUE(SameBits(Lit(l.digits, l.exponent), l.constant)) << l.digits << "e" << l.exponent;
  // Literals whose low digits are truncated.
  EXPECT_TRUE(SameBits(WideFloatLiterals::k1p01, {16944988, 0}));
  // These mantissas can be worked out by hand: 1.05 x 2^24 = 17616076.8 and 3.3 x 2^24 =
  // 55364812.8, each with the fraction dropped. The exponent belongs to the leading digit, which
  // gives 0.99 an exponent of -1 and 0.033 one of -2.
  EXPECT_TRUE(SameBits(WideFloatLiterals::k1p05, {17616076, 0}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k1p1, {18454937, 0}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k1p3, {21810380, 0}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k0p99, {166094438, -1}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k0p033, {55364812, -2}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k18, {30198988, 1}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k19, {31876710, 1}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k255, {42781900, 2}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k3200, {53687091, 3}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k5778, {96938754, 3}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k36000, {60397977, 4}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k172800, {28991029, 5}));
  EXPECT_TRUE(SameBits(WideFloatLiterals::k1p49e14, {24998051, 14}));
  // The same values written as fractions give the same bits.
  EXPECT_TRUE(SameBits(Frac(1, 2), WideFloatLiterals::k0p5));
  // Agreement between a division and a literal has to be shown value by value, since the two forms
  // of 4/3 above differ.
  EXPECT_TRUE(SameBits(Frac(1, 4), WideFloatLiterals::k0p25));
  EXPECT_TRUE(SameBits(Frac(3, 10), WideFloatLiterals::k0p3));
  EXPECT_TRUE(SameBits(Frac(33, 100), WideFloat::FromInt64(33, -2)));
}

TEST(GeneratorConstantsTest, SmallTables) {
  EXPECT_TRUE(SameBits(EvolutionOutcomeWeights[0], Lit(10, 0)));
  EXPECT_TRUE(SameBits(EvolutionOutcomeWeights[1], Lit(1, 0)));
  const int64_t events[3] = {100, 2, 10};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(OutcomeEventWeights[i], Lit(events[i], 0)));
  // The bounds rise through 100, 1e4 and 5e5 to 1e100, which leaves the last step open-ended in
  // practice. The volcanism bounds end the same way.
  EXPECT_TRUE(SameBits(ThicknessPressureBounds[0], Lit(100, 0)));
  EXPECT_TRUE(SameBits(ThicknessPressureBounds[1], Lit(1, 4)));
  EXPECT_TRUE(SameBits(ThicknessPressureBounds[2], Lit(5, 5)));
  EXPECT_TRUE(SameBits(ThicknessPressureBounds[3], Lit(1, 100)));
  EXPECT_TRUE(SameBits(VolcanismStrengthBounds[0], Lit(2, -1)));
  EXPECT_TRUE(SameBits(VolcanismStrengthBounds[1], Lit(7, -1)));
  // The third bound is 1 + 5/10 as addition leaves it, not 1.5.
  EXPECT_TRUE(SameBits(VolcanismStrengthBounds[2], WideFloat::Add(Lit(1, 0), Frac(5, 10))));
  // 1.5 x 2^24 is 25165824, so this bound is three units short and a strength of exactly 1.5 lies
  // above it. Putting a literal 1.5 in its place would move that case to the other side of a
  // strict comparison.
  EXPECT_TRUE(SameBits(VolcanismStrengthBounds[2], {25165821, 0}));
  EXPECT_TRUE(SameBits(VolcanismStrengthBounds[3], Lit(1, 100)));
  for (int i = 0; i < 19; ++i) {
    // Indexes 8 and 9 weigh 1.5 and the other seventeen weigh 1, a total of 20.
    EXPECT_TRUE(SameBits(PlanetClassWeights[i], (i == 8 || i == 9) ? Lit(15, -1) : Lit(1, 0))) << i;
  }
  // Each field a fraction of its written decimal.
  const int64_t fields[4][6][2] = {
      {{0, 1}, {1, 100}, {69, 100}, {3, 10}, {1, 10}, {6, 1}},
      {{0, 1}, {6, 10}, {28, 100}, {12, 100}, {1, 10}, {6, 1}},
      {{2, 10}, {8, 10}, {14, 100}, {6, 100}, {10, 1}, {20, 1}},
      {{9, 10}, {6, 100}, {3, 100}, {1, 100}, {80, 1}, {1000, 1}},
  };
  for (int r = 0; r < 4; ++r) {
    // Reads the record as a run of six WideFloat values from gas on, so gas has to stay the first
    // field and the order has to match the columns above. The size check at the end fails when a
    // field is added.
    const WideFloat* record = &ExtraPlanetClasses[r].gas;
    for (int f = 0; f < 6; ++f) {
      EXPECT_TRUE(SameBits(record[f], Frac(fields[r][f][0], fields[r][f][1]))) << r << " " << f;
    }
  }
  EXPECT_EQ(sizeof(ExtraPlanetClass), 6 * sizeof(WideFloat));
}

}  // namespace constants_test
