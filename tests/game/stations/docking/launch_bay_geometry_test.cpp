// A docking controller's geometry: paths sampled either way, pads ordered by
// size, the entrance's axis and volume, the station's turn at a point and
// the inner region.
#include "game/stations/docking/launch_bay_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace launch_bay;

// Rows hold the axes and yaw turns about Y. With a quarter turn, row 2 becomes (1, 0, 0), so what
// faced +Z now faces +X; row 1 stays the identity's.
oMatrix44 Pose(float x, float y, float z, float yaw = 0.0f) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f);
  m.rows[2] = oVector4(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f);
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Compares the position and leaves the rotation alone. The tolerance is absolute, 0.1 mm, to
// absorb the rounding of the sine and cosine in turned poses.
void ExpectAt(const oMatrix44& m, float x, float y, float z, const char* what) {
  EXPECT_NEAR(m.translation.Lane(0), x, 1e-4f) << what;
  EXPECT_NEAR(m.translation.Lane(1), y, 1e-4f) << what;
  EXPECT_NEAR(m.translation.Lane(2), z, 1e-4f) << what;
}

TEST(LaunchBayGeometry, PathsAreSampledByDistanceEitherWay) {
  const float quarter = 1.5707964f;
  // The middle waypoint hangs 10 m in front of a node placed at (0, 0, 0).
  const oMatrix44 part = Pose(0.0f, 0.0f, 0.0f);
  // The waypoint's own 5 m and the node's 5 m add up along Z, so the middle of the path lies at
  // (0, 0, 10). Both legs are then 10 m long, which gives the length of 20.
  const KinematicOutput node{Pose(0.0f, 0.0f, 5.0f), &part};
  const std::vector<PathWaypoint> path = {
      {Pose(0.0f, 0.0f, 0.0f), nullptr},
      {Pose(0.0f, 0.0f, 5.0f), &node},
      {Pose(10.0f, 0.0f, 10.0f, quarter), nullptr},
  };
  EXPECT_FLOAT_EQ(PathLength(path), 20.0f);
  // A single waypoint has no leg, so its length is exactly zero and can be compared without a
  // tolerance.
  EXPECT_EQ(PathLength({path[0]}), 0.0f);
  ExpectAt(SamplePath(-5.0f, path), 0.0f, 0.0f, 0.0f, "negative: the first waypoint");
  ExpectAt(SamplePath(5.0f, path), 0.0f, 0.0f, 5.0f, "along the first leg");
  // 15 m is the whole first leg and 5 of the 10 m of the second, a fraction of 0.5. The yaw goes
  // from 0 to a quarter over that leg, so here it is 45 degrees and row 2 starts with about 0.707.
  const oMatrix44 half = SamplePath(15.0f, path);
  ExpectAt(half, 5.0f, 0.0f, 10.0f, "half way along the second leg");
  EXPECT_NEAR(half.rows[2].Lane(0), std::sin(quarter / 2.0f), 1e-4f) << "turned half way";
  ExpectAt(SamplePath(100.0f, path), 10.0f, 0.0f, 10.0f, "past the end: the last waypoint");

  // 5 m back from (10, 0, 10) is the same spot that 15 m forward gives. Z is negated with Y kept,
  // so a ship flying the path backwards faces where it goes and stays upright.
  const oMatrix44 back = SamplePathReverse(5.0f, path);
  ExpectAt(back, 5.0f, 0.0f, 10.0f, "reverse from the last waypoint");
  EXPECT_NEAR(back.rows[2].Lane(0), -std::sin(quarter / 2.0f), 1e-4f) << "facing back along the path";
  EXPECT_NEAR(back.rows[1].Lane(1), 1.0f, 1e-4f) << "Y kept";
  ExpectAt(SamplePathReverse(100.0f, path), 0.0f, 0.0f, 0.0f, "reverse past the start");
}

// A waypoint on a node lands where the node is in the world: on its part
// alone for a rig whose part matrices are the world's, through the rig's
// root as well for one whose parts are relative to it (a station's
// kinematic rig placed away from the origin and turned).
TEST(LaunchBayGeometry, AWaypointOnANodeFollowsItsRigsRoot) {
  const float quarter = 1.5707964f;
  const oMatrix44 part = Pose(0.0f, 0.0f, 10.0f);
  const oMatrix44 root = Pose(100.0f, 0.0f, 0.0f, quarter);
  const struct {
    const char* what;
    const oMatrix44* rigRoot;
    float at[3];
  } cases[] = {
      {"part matrices in the world", nullptr, {0.0f, 0.0f, 15.0f}},
      // (0, 0, 15) on the rig, turned a quarter about y and moved 100 m.
      {"part matrices on the rig's root", &root, {115.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KinematicOutput node{Pose(0.0f, 0.0f, 5.0f), &part};
    // A null rigRoot means the part matrix is already in world space. With a root set, that matrix
    // is applied after the part's.
    node.rigRoot = c.rigRoot;
    const PathWaypoint on{oMatrix44::Identity(), &node};
    ExpectAt(on.World(), c.at[0], c.at[1], c.at[2], "the node's place");
    // The second waypoint hangs 20 m above the place expected for the first. The length comes out
    // as 20 only if PathLength also resolves nodes to world positions.
    const std::vector<PathWaypoint> path = {on, {Pose(c.at[0], c.at[1] + 20.0f, c.at[2]), nullptr}};
    EXPECT_NEAR(PathLength(path), 20.0f, 1e-3f);
  }
}

TEST(LaunchBayGeometry, PadsAreOrderedSmallestFirstEitherWayRound) {
  const launch_pad::PadSize large{60.0f, 30.0f}, small{40.0f, 20.0f}, turned{30.0f, 60.0f};
  const std::vector<const launch_pad::PadSize*> sizes = {&large, &small, &turned, nullptr, &small};
  // Indices 0 to 4 are large, small, turned, none and small. The two small pads come first, then
  // large and turned, then the null entry.
  const std::vector<uint8_t> order = SortPadsBySize(sizes);
  ASSERT_EQ(order.size(), 5u);
  // Positions are compared rather than the whole order, because pads of equal size, 1 and 4 or 0
  // and 2, may come out either way round.
  auto position = [&](uint8_t pad) { return std::find(order.begin(), order.end(), pad) - order.begin(); };
  EXPECT_LT(position(1), position(0));
  EXPECT_LT(position(4), position(0));
  EXPECT_LT(position(1), position(2));
  EXPECT_EQ(order.back(), 3) << "a pad the registry does not have sorts last";
  EXPECT_FALSE(PadSizeLess(&large, &turned)) << "equal either way round";
  // Neither is less than the other, in both directions. Sorting needs this: if each came before
  // the other, the comparison would not be a valid ordering.
  EXPECT_FALSE(PadSizeLess(&turned, &large));

  // Enough pads for the partitioning sort.
  std::vector<launch_pad::PadSize> many;
  for (int i = 0; i < 40; ++i) {
    // 17 and 40 share no factor, so the 40 sides are the numbers 1 to 40, once each, in a mixed
    // order: 1, 18, 35, 12 and so on. Without duplicates the check below can ask for strictly
    // rising widths.
    const float side = static_cast<float>((i * 17) % 40 + 1);
    many.push_back({side, 2.0f * side});
  }
  std::vector<const launch_pad::PadSize*> pointers;
  for (const launch_pad::PadSize& size : many) pointers.push_back(&size);
  const std::vector<uint8_t> sorted = SortPadsBySize(pointers);
  for (size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_LT(many[sorted[i - 1]].width, many[sorted[i]].width) << i;
  }
}

TEST(LaunchBayGeometry, TheEntranceVolumeScalesAlongAndAcrossItsAxis) {
  const Entrance none;
  EXPECT_FALSE(none.IsValid());
  // An entrance that was not built from two ends contains no point, not even its own origin,
  // however large the radius.
  EXPECT_FALSE(none.Contains(oVector4(0.0f, 0.0f, 0.0f, 1.0f), 100.0f));
  const Entrance entrance = Entrance::Between(Pose(0.0f, 0.0f, -50.0f), Pose(0.0f, 0.0f, 50.0f));
  ASSERT_TRUE(entrance.IsValid());
  EXPECT_FLOAT_EQ(entrance.halfLength, 50.0f);
  EXPECT_NEAR(entrance.frame.rows[1].Lane(1), 1.0f, 1e-5f) << "A's Y is the up hint";
  struct Case {
    float x, z, scale;
    bool inside;
  } cases[] = {
      {0, 50, 1, true},   {0, 52, 1, false},     {0, 52, 1.05f, true}, {105, 0, 1, true},
      {112, 0, 1, false}, {112, 0, 1.05f, true}, {0, -50, 1, true},    {0, -51, 1, false},
  };
  // The axis is 50 m long each way, and 10 m are added to the radius of 100. At scale 1 the limits
  // are 50 and 110, so z 52 and x 112 are outside; at 1.05 the length limit is 52.5 and the radial
  // one passes 112, so both are inside.
  for (const Case& c : cases) {
    EXPECT_EQ(entrance.Contains(oVector4(c.x, 0.0f, c.z, 1.0f), 100.0f, c.scale), c.inside)
        << c.x << ", " << c.z << " × " << c.scale;
  }
  oVector4 closest;
  // The point lies 30 m beyond the end at z 50, so the offset is (3, 4, 30). Its length is the
  // root of 925, which is 5 times the root of 37; an endless axis would give 5.
  EXPECT_FLOAT_EQ(entrance.DistanceToAxis(oVector4(3.0f, 4.0f, 80.0f, 1.0f), &closest), 5.0f * std::sqrt(37.0f));
  EXPECT_FLOAT_EQ(closest.Lane(2), 50.0f) << "the segment's end";
}

TEST(LaunchBayGeometry, TheStationsTurnMovesPointsAroundTheAxis) {
  const Entrance entrance = Entrance::Between(Pose(0.0f, 0.0f, -50.0f), Pose(0.0f, 0.0f, 50.0f));
  const float omega = 0.1f;
  const oVector4 onAxis = entrance.RotationVelocityAt(oVector4(0.0f, 0.0f, 20.0f, 1.0f), omega);
  EXPECT_EQ(Length3f(onAxis), 0.0f);
  const oVector4 v = entrance.RotationVelocityAt(oVector4(10.0f, 0.0f, 0.0f, 1.0f), omega);
  // The speed uses the tangent of the angle, not the angle: 10 × tan(0.1) is about 1.0033, where
  // 10 × 0.1 would be 1. The tolerance of 1e-5 tells the two apart.
  EXPECT_NEAR(v.Lane(1), 10.0f * std::tan(omega), 1e-5f) << "Z × X = Y";
  EXPECT_NEAR(v.Lane(0), 0.0f, 1e-6f);
  EXPECT_EQ(Length3f(entrance.RotationVelocityAt(oVector4(10.0f, 0.0f, 0.0f, 1.0f), 0.0f)), 0.0f);
}

TEST(LaunchBayGeometry, InnerRegionAndDefaultApproach) {
  const oMatrix44 node = Pose(0.0f, 0.0f, 0.0f);
  struct Case {
    float x, z;
    bool inside;
  } cases[] = {{0, 9, true}, {0, 11, false}, {4, 0, true}, {6, 0, false}, {0, -10, true}};
  // The length of 20 is centred on the node, so z may run from -10 to 10, and the row at -10 shows
  // that the end itself counts as inside. The radius of 5 is not halved: x 4 is in, x 6 is out.
  for (const Case& c : cases) {
    EXPECT_EQ(IsInCylinder(node, 20.0f, 5.0f, oVector4(c.x, 0.0f, c.z, 1.0f)), c.inside) << c.x << ", " << c.z;
  }
  const Entrance entrance = Entrance::Between(Pose(0.0f, 0.0f, -50.0f), Pose(0.0f, 0.0f, 50.0f));
  oMatrix44 first, second;
  // Both points lie on the entrance's axis beyond end A at z -50: 100 m out gives -150, and 400 m
  // more gives -550.
  DefaultApproach(entrance, &first, &second);
  ExpectAt(first, 0.0f, 0.0f, -150.0f, "100 m past the entrance's end");
  ExpectAt(second, 0.0f, 0.0f, -550.0f, "400 m further");
}

}  // namespace
