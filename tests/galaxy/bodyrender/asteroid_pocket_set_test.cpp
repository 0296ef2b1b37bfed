// Asteroid pockets: attempt counts from base counts and density, pockets
// placed inside their boxes without overlap, the same arrangement for
// pockets of the same scales, and the groups handed out and emptied.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/bodyrender/asteroid_pocket_set.h"

namespace asteroid_pocket_set_test {

TEST(AsteroidPocketAttempts, BaseCountTimesDensityWithAtLeastOneForAnyRocks) {
  struct Case {
    uint32_t base;
    float density;
    uint32_t attempts;
  };
  // The product is truncated, so 10 x 0.55 = 5.5 gives 5, but a positive product below 1 is raised
  // to 1, as for 10 x 1e-6. A negative density gives 0, and the last case shows that counts beyond
  // the signed 32-bit range survive.
  const Case cases[] = {{10, 0.0f, 0},
                        {10, 1e-6f, 1},
                        {0, 5.0f, 0},
                        {10, 0.55f, 5},
                        {3, 1.0f, 3},
                        {7, -1.0f, 0},
                        {4000000000u, 1.0f, 4000000000u}};
  for (const Case& c : cases) {
    EXPECT_EQ(AsteroidPocketSet::AttemptsFor(c.base, c.density), c.attempts) << c.base << " x " << c.density;
  }
}

class Groups final : public IRockGroupListener {
 public:
  // The size is read during the call, because EmitGroups leaves the class lists empty once it
  // returns.
  void PlaceRockGroup(const oVector4& sizeClass, const std::vector<oVector4>& positions) override {
    radii.push_back(sizeClass.x());
    counts.push_back(positions.size());
  }
  std::vector<float> radii;
  std::vector<size_t> counts;
};

// The x of a class's vector is its rock radius, here 3 and 1. The base counts run parallel to the
// classes, so both lists need the same length.
AsteroidPocketSet TwoClasses() {
  AsteroidPocketSet set;
  set.classes.resize(2);
  set.classes[0].vector = oVector4(3.0f, 0, 0, 0);
  set.classes[1].vector = oVector4(1.0f, 0, 0, 0);
  set.classBaseCounts = {20, 60};
  return set;
}

TEST(AsteroidPocketSetTest, RocksLieInsideTheirPocketWithoutOverlap) {
  AsteroidPocketSet set = TwoClasses();
  // The 2 scales the pocket along x and z and the 0.5 along y. The cell's first extent, 40,
  // belongs to y and its second, 25, to x.
  set.pockets = {{0, 2.0f, 0.5f, 0}};
  const PocketCellExtents cell{40.0f, 25.0f, 30.0f};
  set.PopulateAll(11, 22, cell, 1.0f);
  // h = (25 x 2, 40 x 0.5, 30 x 2).
  const float h[3] = {50.0f, 20.0f, 60.0f};
  std::vector<oVector4> all;
  for (const auto& c : set.classes) all.insert(all.end(), c.positions.begin(), c.positions.end());
  ASSERT_EQ(all.size(), set.placedCount);
  // Without a fair number of rocks the checks below would pass on next to nothing; at density 1
  // the base counts allow up to 80.
  ASSERT_GT(set.placedCount, 20u);
  for (size_t i = 0; i < all.size(); ++i) {
    const float p[3] = {all[i].x(), all[i].y(), all[i].z()};
    for (int axis = 0; axis < 3; ++axis) {
      // A position's w is the rock's radius, so the whole rock must fit within the box and not
      // just its centre: a radius of 3 keeps x within -47 to 47.
      EXPECT_GE(p[axis], -h[axis] + all[i].w()) << i;
      EXPECT_LE(p[axis], h[axis] - all[i].w()) << i;
    }
    for (size_t j = 0; j < i; ++j) {
      const oVector4 d = all[i] - all[j];
      // Centres at least the sum of the radii apart mean no overlap; j < i tests each pair once.
      EXPECT_GE(std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z()), all[i].w() + all[j].w()) << i << "," << j;
    }
  }
}

TEST(AsteroidPocketSetTest, PocketsOfTheSameScalesGetTheSameArrangementAndDensityZeroNone) {
  AsteroidPocketSet set = TwoClasses();
  set.pockets = {{0, 1.0f, 1.0f, 0}, {0, 1.0f, 1.0f, 0}};
  const PocketCellExtents cell{30.0f, 30.0f, 30.0f};
  set.PopulateAll(5, 6, cell, 0.5f);
  for (const auto& c : set.classes) {
    // Both pockets append to the same class lists, one after the other, so equal arrangements make
    // the second half of each list repeat the first.
    ASSERT_EQ(c.positions.size() % 2, 0u);
    const size_t half = c.positions.size() / 2;
    for (size_t i = 0; i < half; ++i) {
      EXPECT_EQ(c.positions[i].x(), c.positions[half + i].x());
      EXPECT_EQ(c.positions[i].z(), c.positions[half + i].z());
    }
  }
  // A null listener is accepted. The population at density 0 that follows must leave the lists
  // empty and the count at 0, with nothing kept from the earlier one.
  set.EmitGroups(nullptr);
  set.PopulateAll(5, 6, cell, 0.0f);
  EXPECT_EQ(set.placedCount, 0u);
  for (const auto& c : set.classes) EXPECT_TRUE(c.positions.empty());
}

TEST(AsteroidPocketSetTest, GroupsAreHandedOutInClassOrderAndEmptied) {
  AsteroidPocketSet set = TwoClasses();
  set.pockets = {{0, 1.0f, 1.0f, 0}};
  set.PopulateAll(1, 2, PocketCellExtents{30.0f, 30.0f, 30.0f}, 1.0f);
  // The sizes have to be read before EmitGroups, which empties the lists.
  const size_t first = set.classes[0].positions.size();
  const size_t second = set.classes[1].positions.size();
  Groups groups;
  set.EmitGroups(&groups);
  EXPECT_EQ(groups.radii, (std::vector<float>{3.0f, 1.0f}));
  EXPECT_EQ(groups.counts, (std::vector<size_t>{first, second}));
  for (const auto& c : set.classes) EXPECT_TRUE(c.positions.empty());
  // The count is that of the last population until the next one.
  EXPECT_EQ(set.placedCount, first + second);
}

}  // namespace asteroid_pocket_set_test
