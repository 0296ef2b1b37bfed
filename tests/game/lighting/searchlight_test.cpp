// Searchlights: which points a light can reach, the Catmull-Rom sweep
// through its aim source's points, the relaxation back to the rest
// direction when the target goes out of reach, and the choice of aim
// points among a group's members.
#include "game/lighting/searchlight.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/interfaces/kinematic_rig.h"

namespace {

// An aim source whose tracked object sits at a movable place and which
// hands out the points it is given, in order (then the last again).
class ListedAim final : public ISearchlightAim {
 public:
  bool TrackedTransform(oMatrix44* world) override {
    if (!tracked) return false;
    *world = oMatrix44::Identity();
    world->translation = place;
    return true;
  }
  oVector4 NextPoint() override {
    const oVector4 point = points[next < points.size() ? next : points.size() - 1];
    ++next;
    return point;
  }
  bool tracked = true;
  oVector4 place = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  std::vector<oVector4> points;
  size_t next = 0;
};

// A node at the origin of an identity part; rest axis +Z.
struct TrackerFixture {
  TrackerFixture() : tracker(&node, kRestAxis) { node.partWorld = &part; }
  static constexpr float kRestAxis[3] = {0.0f, 0.0f, 1.0f};
  oMatrix44 part = oMatrix44::Identity();
  KinematicOutput node;
  SearchlightTracker tracker;
};

TEST(SearchlightTest, ALightReachesPointsWithinItsAngleAndTwoHundredMetres) {
  struct Case {
    const char* name;
    oVector4 point;
    bool reached;
  } cases[] = {
      {"ahead", oVector4(0.0f, 0.0f, 50.0f, 1.0f), true},
      {"to the side", oVector4(100.0f, 0.0f, 0.0f, 1.0f), true},
      {"just inside the range", oVector4(0.0f, 0.0f, 199.0f, 1.0f), true},
      {"beyond the range", oVector4(0.0f, 0.0f, 250.0f, 1.0f), false},
      {"straight behind: the angle is not below pi", oVector4(0.0f, 0.0f, -50.0f, 1.0f), false},
  };
  TrackerFixture fixture;
  for (const Case& c : cases) EXPECT_EQ(fixture.tracker.CanAimAt(c.point), c.reached) << c.name;
}

TEST(SearchlightTest, TheAimSweepsAlongTheSplineThroughTheSourcesPoints) {
  TrackerFixture fixture;
  EXPECT_EQ(fixture.tracker.CurrentDirection().z(), 1.0f) << "the rest axis before any update";
  ListedAim aim;
  aim.points = {oVector4(0.0f, 0.0f, 10.0f, 1.0f), oVector4(0.0f, 0.0f, 20.0f, 1.0f),
                oVector4(0.0f, 0.0f, 30.0f, 1.0f)};
  aim.place = oVector4(0.0f, 5.0f, 0.0f, 1.0f);
  fixture.tracker.SetAimSource(&aim);
  // Control points: the rest point (0, 0, 1) twice, then 10 and 20; half a
  // segment a second.
  struct Step {
    float t;
    float z;
  } steps[] = {
      {0.5f, 0.5f * (2.0f + 9.0f * 0.5f + 17.0f * 0.25f - 8.0f * 0.125f)},
      {1.0f, 10.0f},
      // Past the end: the points shift to 1, 10, 20, 30.
      {0.5f, 0.5f * (20.0f + 19.0f * 0.5f + 2.0f * 0.25f - 1.0f * 0.125f)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.z);
    fixture.tracker.Update(1.0f);
    EXPECT_FLOAT_EQ(fixture.tracker.SplineParameter(), step.t);
    EXPECT_NEAR(fixture.tracker.AimPoint().z(), step.z, 1e-4f);
    EXPECT_FLOAT_EQ(fixture.tracker.AimPoint().y(), 5.0f) << "placed by the tracked object";
  }
  EXPECT_EQ(aim.next, 3u);
  fixture.tracker.StoreDirection();
  const oVector4 direction = fixture.tracker.CurrentDirection();
  EXPECT_NEAR(direction.y() * direction.y() + direction.z() * direction.z(), 1.0f, 1e-5f);
  EXPECT_GT(direction.y(), 0.0f);
}

TEST(SearchlightTest, ATargetOutOfReachOrGoneLetsTheBeamRelaxToItsRestDirection) {
  struct Case {
    const char* name;
    bool tracked;
    oVector4 place;
  } cases[] = {{"beyond 200 m", true, oVector4(300.0f, 0.0f, 0.0f, 1.0f)},
               {"no tracked object", false, oVector4(0.0f, 0.0f, 0.0f, 1.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerFixture fixture;
    ListedAim aim;
    aim.points = {oVector4(0.0f, 0.0f, 0.0f, 1.0f)};
    aim.place = oVector4(50.0f, 0.0f, 20.0f, 1.0f);
    fixture.tracker.SetAimSource(&aim);
    for (int i = 0; i < 20; ++i) fixture.tracker.Update(0.5f);
    fixture.tracker.StoreDirection();
    EXPECT_GT(fixture.tracker.CurrentDirection().x(), 0.9f) << "aimed at the target";

    aim.tracked = c.tracked;
    aim.place = c.place;
    for (int i = 0; i < 100; ++i) fixture.tracker.Update(0.1f);
    fixture.tracker.StoreDirection();
    EXPECT_GT(fixture.tracker.CurrentDirection().z(), 0.999f) << "back along the rest axis";
    EXPECT_NEAR(fixture.tracker.AimPoint().z(), 1.0f, 1e-3f) << "towards the rest point";
    if (!c.tracked) {
      EXPECT_EQ(fixture.tracker.SplineParameter(), 0.0f);
    }
  }
}

TEST(SearchlightTest, AimPointsAreMembersOnTheLightsSideOfTheGroupPlusUpToTwoMetres) {
  const oVector4 light(5.0f, 0.0f, 0.0f, 1.0f);
  const std::vector<oVector4> members = {oVector4(0.0f, 0.0f, 0.0005f, 1.0f), oVector4(-10.0f, 0.0f, 0.0f, 1.0f),
                                         oVector4(10.0f, 3.0f, 0.0f, 1.0f)};
  KissRandom random;
  for (int draw = 0; draw < 50; ++draw) {
    const oVector4 point = PickSearchlightAimPoint(members, light, random);
    ASSERT_NEAR(point.x(), 10.0f, 2.0f) << "only the member on the light's side";
    ASSERT_NEAR(point.y(), 3.0f, 2.0f);
    ASSERT_NEAR(point.z(), 0.0f, 2.0f);
  }
  const std::vector<oVector4> unusable = {oVector4(-1.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 0.0f, 1.0f)};
  const oVector4 none = PickSearchlightAimPoint(unusable, light, random);
  EXPECT_EQ(none.x(), 0.0f);
  EXPECT_EQ(none.y(), 0.0f);
  EXPECT_EQ(none.z(), 0.0f);
}

}  // namespace
