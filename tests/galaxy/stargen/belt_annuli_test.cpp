// Belt annuli and clusters: annulus counts and masses (including the
// logarithmic form at p = 2), sources without mass, and the clusters' draws,
// counts, sizes and the mass they take from their belt.
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/belt_annuli.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/scratch_stack.h"

namespace belt_annuli_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// The four slots are filled in the order gas, ice, rock, metal, so index 3 in the checks below is
// metal and index 0 is gas.
MassTypeComposition Source(double gas, double ice, double rock, double metal) {
  MassTypeComposition c;
  c.mass[0] = W(gas);
  c.mass[1] = W(ice);
  c.mass[2] = W(rock);
  c.mass[3] = W(metal);
  return c;
}

TEST(SplitIntoAnnuli, CountsWidthsAndPowerLawMasses) {
  // One annulus spans about 7e10, and the count never drops below 20 here: 7e12 / 7e10 gives 100,
  // while 2e11 / 7e10 is under 3 and is raised to 20.
  struct Case {
    double inner, outer, p;
    uint32_t count;
  } cases[] = {
      {1e11, 1e11 + 7e9, 1.5, 20},  // ten times narrower than one annulus
      {1e11, 1e11 + 7e12, 1.5, 100}, {1e11, 3e11, 1.0, 20}, {1e11, 3e11, 2.0, 20},  // the logarithmic form
      {1e11, 3e11, 2.5, 20},
  };
  const double s0 = 1000.0;
  for (const Case& c : cases) {
    ScratchStack arena(1 << 16, 1 << 14);
    AnnulusList list;
    const MassTypeComposition source = Source(6e24, 3e24, 1e24, 0);
    // The exponent is passed as fixed point with 24 fraction bits, so 1.5 becomes 1.5 * 2^24 =
    // 25165824, the literal the later tests pass directly.
    const int32_t p = static_cast<int32_t>(std::lround(c.p * 16777216.0));
    ASSERT_TRUE(SplitIntoAnnuli(&list, &arena, source, W(c.inner), W(c.outer), p, W(s0)));
    EXPECT_EQ(list.done, 1);
    ASSERT_EQ(list.count, c.count) << c.outer - c.inner;
    double total = 0.0;
    for (uint32_t k = 0; k < list.count; ++k) {
      const BeltAnnulus& a = list.annuli[k];
      if (k > 0) {
        // Neighbours must share an edge, so the annuli cover the belt without gaps or overlaps.
        EXPECT_NEAR(D(a.innerRadius), D(list.annuli[k - 1].outerRadius), D(a.innerRadius) * 1e-6);
      }
      const double m = D(WideFloat::SumOfFour(a.mass.mass));
      EXPECT_GT(m, 0.0) << "p " << c.p << " annulus " << k;
      // Gas is 6e24 of a 1e25 total, so each annulus must be 0.6 gas whatever its own mass is.
      EXPECT_NEAR(D(a.mass.mass[0]) / m, 0.6, 1e-4) << "the source's shares";
      EXPECT_NEAR(D(a.mass.mass[3]), 0.0, 1e-9);
      EXPECT_GT(D(a.midValue), 0.0);
      total += m;
    }
    EXPECT_NEAR(D(list.annuli[0].innerRadius), c.inner, c.inner * 1e-6);
    EXPECT_NEAR(D(list.annuli[list.count - 1].outerRadius), c.outer, c.outer * 1e-4);
    // The expected total is the integral of 2 * pi * r * s0 * r^-p between the edges. At p = 2 the
    // power form would divide zero by zero, so the logarithm takes over. At p = 1 it gives 2 * pi
    // * 1000 * 2e11, about 1.26e15: the source's 1e25 sets only the shares, not the total.
    const double q = 2.0 - c.p;
    const double expected = q == 0.0 ? 2 * M_PI * s0 * std::log(c.outer / c.inner)
                                     : 2 * M_PI * s0 * (std::pow(c.outer, q) - std::pow(c.inner, q)) / q;
    EXPECT_NEAR(total, expected, std::fabs(expected) * 2e-3) << "p " << c.p;
  }
}

TEST(SplitIntoAnnuli, SourceWithoutMassIsCopiedUnchanged) {
  ScratchStack arena(1 << 16, 1 << 14);
  // The second source has non-zero slots that add up to zero, so it is the sum that decides
  // whether a source counts as having no mass. Dividing by that sum to get shares would be
  // impossible.
  for (const MassTypeComposition& source : {Source(0, 0, 0, 0), Source(5, -5, 0, 0)}) {
    AnnulusList list;
    ASSERT_TRUE(SplitIntoAnnuli(&list, &arena, source, W(1e11), W(2e11), 25165824, W(1000)));
    ASSERT_EQ(list.count, 20u);
    for (uint32_t k = 0; k < list.count; ++k) {
      // Each annulus holds the whole source rather than a twentieth of it, and the comparison is
      // exact.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(D(list.annuli[k].mass.mass[i]), D(source.mass[i]));
    }
  }
}

// With a null arena the call returns false, and the list still reads as empty with no pointer to
// follow.
TEST(SplitIntoAnnuli, NoStorageLeavesTheListNotDone) {
  AnnulusList list;
  EXPECT_FALSE(SplitIntoAnnuli(&list, nullptr, Source(1, 1, 1, 1), W(1e11), W(2e11), 25165824, W(1000)));
  EXPECT_EQ(list.done, 0);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.annuli, nullptr);
}

// Returns the same value on every call and counts the calls, so a test can fix the draw and check
// how many were used. The value stays the first member because the tests set it by brace
// initialisation.
struct CountingSource {
  uint32_t value;
  int draws = 0;
  uint32_t Next() {
    ++draws;
    return value;
  }
};

// Owns one disc node whose inner edge is fixed at 4e11; the width places the outer edge, and the
// node is deleted when the belt leaves scope.
struct Belt {
  explicit Belt(double width, double thickness, const MassTypeComposition& mass) {
    node = generator_pools::Make<DiscNode>(nullptr);
    node->innerRadius = W(4e11);
    node->outerRadius = W(4e11 + width);
    node->thickness = W(thickness);
    node->composition = mass;
  }
  ~Belt() { delete node; }
  DiscNode* node;
};

TEST(MakeBeltClusters, DisabledStillDrawsOnce) {
  Belt belt(1e10, 1e6, Source(1e20, 1e20, 1e20, 1e20));
  CountingSource random{12345};
  EXPECT_TRUE(MakeBeltClusters(random, belt.node, false));
  // One draw is used whether clusters are enabled or not, so the switch does not shift the values
  // later users of the same generator receive.
  EXPECT_EQ(random.draws, 1);
  EXPECT_EQ(belt.node->clusterCount, 0u);
  EXPECT_EQ(D(belt.node->composition.mass[0]), 1e20);
}

TEST(MakeBeltClusters, CountsSizesPlacesAndTakenMass) {
  struct Case {
    double width, thickness;
    MassTypeComposition mass;
  } cases[] = {
      {1e10, 1e6, Source(1e20, 2e20, 3e20, 0)},  // metal already exhausted
      {3e7, 4500, Source(1e9, 0, 1e9, 1e9)},     // light belt: share limits the clusters
      {1e12, 2e5, Source(0, 1e22, 1e22, 1e21)},
  };
  int sawFew = 0, sawMany = 0;
  for (const Case& c : cases) {
    for (uint32_t v : {0u, 1u, 77u, 123456789u, 0xFFFFFFFFu, 2024u, 99u, 31337u}) {
      // The belt is rebuilt for each draw because making clusters takes mass out of its node.
      Belt belt(c.width, c.thickness, c.mass);
      CountingSource random{v};
      ASSERT_TRUE(MakeBeltClusters(random, belt.node, true));
      EXPECT_EQ(random.draws, 1);
      const uint32_t n = belt.node->clusterCount;
      EXPECT_GE(n, 3u);
      EXPECT_LE(n, 12u);
      // These tallies show that the chosen draws reach both the lower and the upper part of the 3
      // to 12 range.
      sawFew += n < 7;
      sawMany += n >= 7;
      const double before = D(WideFloat::SumOfFour(c.mass.mass));
      double taken = 0.0;
      for (uint32_t i = 0; i < n; ++i) {
        const BeltCluster* cluster = static_cast<const BeltCluster*>(belt.node->clusters[i]);
        const double r = D(cluster->radius);
        EXPECT_GE(r, 2000.0 * (1 - 1e-6));
        // The upper limit follows the thickness but stays between 2000 and 1e5. A thickness of
        // 4500 gives (2000 + 2250) / 2 = 2125, 2e5 gives 51000, and 1e6 would give 251000 and is
        // capped at 1e5.
        EXPECT_LE(r, std::max(2000.0, std::min(1e5, (2000 + c.thickness / 2) / 2)) * (1 + 1e-6));
        EXPECT_GE(D(cluster->distance), r * (1 - 1e-6));
        // The distance is bounded by the belt's width, not by its orbit radius of 4e11, so it is
        // measured within the belt. Keeping it one radius from both edges holds the whole cluster
        // inside.
        EXPECT_LE(D(cluster->distance), c.width - r + 1.0);
        EXPECT_GE(D(cluster->angle), 0.0);
        EXPECT_LT(D(cluster->angle), 2 * M_PI);
        const double m = D(WideFloat::SumOfFour(cluster->composition.mass));
        // With n clusters the share is the belt's mass / 2n, so together they take at most half.
        // The light belt of 3e9 split among 3 clusters allows 5e8 each.
        EXPECT_LE(m, before / (2.0 * n) * (1 + 1e-5)) << "at most the share";
        if (c.mass.mass[3].IsZero()) {
          EXPECT_EQ(D(cluster->composition.mass[3]), 0.0);
        }
        taken += m;
      }
      // A slot may be used up but must not go below zero, even when a cluster asks for more of it
      // than is left.
      for (int i = 0; i < 4; ++i) EXPECT_GE(D(belt.node->composition.mass[i]), 0.0);
      if (c.mass.mass[3].IsZero()) {
        EXPECT_EQ(D(belt.node->composition.mass[3]), 0.0);
      }
      EXPECT_NEAR(D(WideFloat::SumOfFour(belt.node->composition.mass)) + taken, before, before * 1e-4)
          << "mass moves from the belt into its clusters";
    }
  }
  EXPECT_GT(sawFew, 0);
  EXPECT_GT(sawMany, 0);
}

}  // namespace belt_annuli_test
