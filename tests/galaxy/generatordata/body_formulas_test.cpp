/*
 * Compares the body formulas with the same physics written in doubles: condensation, equilibrium
 * temperature, radiated power, disc surface density, binning, a compression model, partner orbits
 * and material ranking. Each test feeds a table of cases through one function, so a failure points
 * at one formula and one input. Results that must be exact, such as zeros and copied values, are
 * checked by bits or IsZero, the others within a tolerance. Edge cases show where a function
 * returns zero or clamps instead of dividing by zero or leaving its range.
 */
#include "galaxy/generatordata/body_formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/generator/constants.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace body_formulas_test {

using namespace wide_float_checks;

// Stefan-Boltzmann constant in W / (m^2 K^4).
constexpr double kSigma = 5.6704e-8;

// Bit k is set while the temperature is strictly below threshold k. At exactly 30 bit 0 is already
// gone, leaving 0xE; at 2600 only the last threshold, 2862, is still above, leaving 0x8.
TEST(CondensedMassTypesTest, SolidBelowEachCondensationTemperature) {
  const WideFloat thresholds[4] = {WideFloat::FromInt(30), WideFloat::FromInt(170), WideFloat::FromInt(2505),
                                   WideFloat::FromInt(2862)};
  struct Case {
    double kelvin;
    uint32_t mask;
  };
  const Case cases[] = {{10, 0xF}, {30, 0xE}, {100, 0xE}, {170, 0xC}, {2600, 0x8}, {2862, 0}, {5000, 0}};
  for (const Case& c : cases) EXPECT_EQ(CondensedMassTypes(W(c.kelvin), thresholds), c.mask) << c.kelvin;
}

// Light is absorbed over the disc pi R^2 and radiated over the sphere 4 pi R^2, so the body's
// radius cancels and T^4 = L (1 - A) / (16 pi sigma e d^2).
TEST(EquilibriumTemperatureTest, BalancesAbsorbedAndRadiatedPower) {
  struct Case {
    double luminosity, distance, albedo, emissivity;
  };
  const Case cases[] = {
      {3.839e26, 1.496e11, 0.3, 1},  // the Earth: about 255 K
      {3.839e26, 7.78e11, 0.1, 0.9},
      {1e24, 1e10, 0, 1},
      {5e31, 3e13, 0.5, 0.7},
  };
  for (const Case& c : cases) {
    const double model =
        std::pow(c.luminosity * (1 - c.albedo) / (16 * M_PI * kSigma * c.emissivity * c.distance * c.distance), 0.25);
    EXPECT_TRUE(Near(EquilibriumTemperatureFromLuminosity(W(c.luminosity), W(c.distance), W(c.albedo), W(c.emissivity)),
                     model, 1e-5))
        << c.distance;
  }
  EXPECT_NEAR(ToDouble(EquilibriumTemperatureFromLuminosity(W(3.839e26), W(1.496e11), W(0.3), W(1))), 255, 1);
  // Zero distance would divide by zero; the result is zero instead.
  EXPECT_TRUE(EquilibriumTemperatureFromLuminosity(W(3.839e26), WideFloatZero, W(0.3), W(1)).IsZero());
}

TEST(RadiantLuminosityTest, StefanBoltzmannLawAndNoPowerWhenCold) {
  // The Sun's radius and temperature give the solar luminosity.
  EXPECT_TRUE(
      Near(RadiantLuminosity(W(6.955e8), W(5778)), 4 * M_PI * 6.955e8 * 6.955e8 * kSigma * std::pow(5778.0, 4), 1e-5));
  EXPECT_NEAR(ToDouble(RadiantLuminosity(W(6.955e8), W(5778))) / 3.839e26, 1.0, 0.01);
  EXPECT_TRUE(RadiantLuminosity(W(7e7), WideFloatZero).IsZero());
  // The fourth power would hide the sign and let -40 radiate like 40, so temperatures below zero
  // need their own check.
  EXPECT_TRUE(RadiantLuminosity(W(7e7), W(-40)).IsZero());
}

// The mask picks mass types by bit: 0xE skips type 0 and sums 1e24 + 2e23 + 1e23 = 1.3e24. Bit 4
// matches none of the four types, so 0x10 gives zero.
TEST(AnnulusSurfaceDensityTest, SelectedMassOverTheArea) {
  MassTypeComposition c;
  c[0] = W(4e24);
  c[1] = W(1e24);
  c[2] = W(2e23);
  c[3] = W(1e23);
  const double area = M_PI * (3e11 * 3e11 - 1e11 * 1e11);
  struct Case {
    uint32_t mask;
    double mass;
  };
  const Case cases[] = {{0xF, 5.3e24}, {0xE, 1.3e24}, {0xC, 3e23}, {0x1, 4e24}, {0x10, 0}};
  for (const Case& k : cases) {
    const WideFloat sigma = AnnulusSurfaceDensity(c, W(1e11), W(3e11), k.mask);
    if (k.mass == 0) {
      EXPECT_TRUE(sigma.IsZero());
    } else {
      EXPECT_TRUE(Near(sigma, k.mass / area, 1e-6)) << k.mask;
    }
  }
  // No area, no density (rather than a division by zero).
  EXPECT_TRUE(AnnulusSurfaceDensity(c, W(2e11), W(2e11), 0xF).IsZero());
}

// Twenty bins over 4e11 are 2e10 wide, so 2.7e11 lies 8.5 widths in and falls into bin 8. The
// upper edge would compute as 20 and is held at 19; positions below the range go to 0.
TEST(BinIndexTest, EdgesFallIntoTheOuterBins) {
  const WideFloat lo = W(1e11), hi = W(5e11);
  struct Case {
    double x;
    uint32_t bin;
  };
  const Case cases[] = {{1e11, 0},   {5e11, 19},   {0, 0},        {-1e12, 0},    {9e12, 19},
                        {1.1e11, 0}, {1.25e11, 1}, {3.01e11, 10}, {4.99e11, 19}, {2.7e11, 8}};
  for (const Case& c : cases) EXPECT_EQ(BinIndex(20, lo, hi, W(c.x)), c.bin) << c.x;
  // One bin takes everything.
  EXPECT_EQ(BinIndex(1, lo, hi, W(3e11)), 0u);
  EXPECT_EQ(BinIndex(1, lo, hi, W(6e11)), 0u);
}

CompressionModelRecord Record() {
  CompressionModelRecord r;
  r.x0 = W(1e9);
  r.yTop = W(5);
  r.x1 = W(1e11);
  // These are k1 to k6 of the formulas in the test below, so k[0] is k1; the two lists must change
  // together.
  const double k[6] = {0.3, 2.0, 0.5, 4e10, 4, 6};
  for (int i = 0; i < 6; ++i) r.k[i] = W(k[i]);
  return r;
}

TEST(CompressionModelTest, BranchesMeetAtTheThreshold) {
  const CompressionModelRecord r = Record();
  const double k1 = 0.3, k2 = 2.0, k3 = 0.5, k4 = 4e10, k5 = 4, k6 = 6, x0 = 1e9, x1 = 1e11;
  struct Case {
    double x;
    double u, v;
  };
  // At x = x0 the logarithm is 0 and the exponential 1, so all three curves give k2 = 2 and the
  // branches join without a step. Below x0, u and v are equal; above it they part.
  auto below = [&](double x) { return 1 / (1 / k2 - k1 * std::log(x / x0) / k5); };
  auto aboveV = [&](double x) { return 1 / (1 / k2 - k1 * std::log(x / x0) / k6); };
  auto aboveU = [&](double x) { return k2 * std::exp(k3 * (x - x0) / k4); };
  const Case cases[] = {
      {1e9, 2.0, 2.0},
      {2e8, below(2e8), below(2e8)},
      {5e5, below(5e5), below(5e5)},
      {3e9, aboveU(3e9), aboveV(3e9)},
      {6e10, aboveU(6e10), aboveV(6e10)},
      {1e11, aboveU(1e11), aboveV(1e11)},
      {7e12, aboveU(x1), 5.0},
  };
  for (const Case& c : cases) {
    WideFloat u, v;
    CompressionModel(r, W(c.x), &u, &v);
    EXPECT_TRUE(Near(u, c.u, 2e-5)) << c.x;
    EXPECT_TRUE(Near(v, c.v, 2e-5)) << c.x;
  }
  // Above the upper limit u keeps its value at the limit and v is the top.
  WideFloat uAt, vAt, uAbove, vAbove;
  CompressionModel(r, r.x1, &uAt, &vAt);
  // At the limit 1e11, v is about 3.7, and above it v jumps to yTop = 5. The limit matters: at
  // 3e13 the logarithmic formula would have a negative denominator, 0.5 - 0.05 x 10.3.
  CompressionModel(r, W(3e13), &uAbove, &vAbove);
  EXPECT_TRUE(SameBits(uAbove, uAt));
  EXPECT_TRUE(SameBits(vAbove, r.yTop));
}

// Declared here and still accepted by PartnerOrbit, which therefore has to be generic over the
// orbit type.
struct SixElements {
  WideFloat semiMajorAxis, eccentricity, phaseAngle, meanAnomaly, inclination, nodeAngle;
};

TEST(PartnerOrbitTest, SecondMemberSitsOppositeAtItsOwnDistance) {
  const WideFloat pi = FloatPi();
  struct Case {
    WideFloat angle;
    double turned;
  };
  const Case cases[] = {
      {WideFloatZero, M_PI}, {pi, 0}, {W(4.0), 4.0 - M_PI}, {W(1.0), 1.0 + M_PI}, {W(6.2), 6.2 - M_PI}};
  for (const Case& c : cases) {
    const SixElements first{W(3e10), W(0.2), c.angle, W(1.5), W(0.1), W(-2)};
    const SixElements second = PartnerOrbit(first, W(7e10));
    EXPECT_TRUE(SameBits(second.semiMajorAxis, W(7e10)));
    EXPECT_TRUE(SameBits(second.eccentricity, first.eccentricity));
    EXPECT_TRUE(SameBits(second.meanAnomaly, first.meanAnomaly));
    EXPECT_TRUE(SameBits(second.inclination, first.inclination));
    EXPECT_TRUE(SameBits(second.nodeAngle, first.nodeAngle));
    EXPECT_NEAR(ToDouble(second.phaseAngle), c.turned, 1e-6) << ToDouble(c.angle);
  }
  // Pi itself turns to exactly 0.
  EXPECT_TRUE(TurnedByPi(pi).IsZero());
}

// Shares are taken of the sum over all materials, not just the ranked ones: 1 + 5 + 2 + 2 = 10
// gives 0.5, 0.2 and 0.2, and the fourth material's 0.1 goes unlisted. Negative amounts lower that
// sum too: -1 + 4 + 1 = 4, so the 4 has a share of 1.0.
TEST(RankTopMaterialsTest, ThreeLargestAsSharesOfTheWhole) {
  struct Case {
    const char* name;
    std::vector<double> amounts;  // by material; the rest 0
    std::vector<uint32_t> ranked;
    std::vector<double> shares;
  };
  const Case cases[] = {
      {"two materials", {0, 3, 0, 0, 0, 0, 1}, {1, 6}, {0.75, 0.25}},
      {"four materials", {1, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 3, 12}, {0.5, 0.2, 0.2}},
      {"ties keep the earlier", {2, 2, 2, 2}, {0, 1, 2}, {0.25, 0.25, 0.25}},
      {"negative never ranked", {-1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 12}, {1.0, 0.25}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    WideFloat amounts[eMaterials_Count];
    for (size_t i = 0; i < c.amounts.size(); ++i) amounts[i] = W(c.amounts[i]);
    const TopMaterials top = RankTopMaterials(amounts);
    // Must stop the test on a mismatch, since the loop below indexes the expected lists by
    // top.count.
    ASSERT_EQ(top.count, c.ranked.size()) << c.name;
    for (uint32_t j = 0; j < 3; ++j) {
      if (j < top.count) {
        EXPECT_EQ(top.index[j], c.ranked[j]) << c.name;
        EXPECT_TRUE(Near(top.fraction[j], c.shares[j], 1e-6)) << c.name;
      } else {
        // Unused slots carry the material count as an index that matches no material.
        EXPECT_EQ(top.index[j], static_cast<uint32_t>(eMaterials_Count)) << c.name;
        EXPECT_TRUE(top.fraction[j].IsZero()) << c.name;
      }
    }
  }
}

}  // namespace body_formulas_test
