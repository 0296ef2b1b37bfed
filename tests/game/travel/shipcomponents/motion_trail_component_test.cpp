/*
 * Flies a MotionTrailComponent on hand-set motion and checks the frame samples, history and
 * markers it gives out. Sampling runs one call behind: a first call to Sample only stores the
 * motion, and the next one samples from what was stored, so the tests call it twice before they
 * expect output. The place and physics objects keep their values between calls, so a test can
 * change the velocity and watch it take effect one call later.
 */
#include "game/travel/shipcomponents/motion_trail_component.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"

namespace motion_trail_test {

// Its velocity is zero throughout, so the speeds in these tests reach the trail through the
// physics object alone.
class Place final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

class Physics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = linear; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void GetAngularVelocity(oVector4* out) const override { *out = angular; }
  oVector4 GetLinearAcceleration() const override { return acceleration; }
  oVector4 linear = oVector4::Zero();
  oVector4 angular = oVector4::Zero();
  oVector4 acceleration = oVector4::Zero();
};

class MotionTrailTest : public testing::Test {
 protected:
  // A ship flying along +z at the speed: the first frame stores, the
  // second samples.
  void Fly(float speed, float dt = 0.016f) {
    physics_.linear = oVector4(0.0f, 0.0f, speed, 0.0f);
    trail_.Sample(dt, &place_, &physics_);
    trail_.Sample(dt, &place_, &physics_);
  }
  MotionTrailComponent trail_{nullptr, nullptr};
  Place place_;
  Physics physics_;
};

TEST_F(MotionTrailTest, SamplingStartsAtFiveMetresASecond) {
  struct Case {
    float speed;
    bool sampled;
  };
  // The limit of 5 is inclusive: 4.9 gives nothing, 5.0 gives one sample. A speed that is not a
  // number must count as too slow, so it gathers nothing either.
  const Case cases[] = {{4.9f, false}, {5.0f, true}, {0.0f, false}, {std::nanf(""), false}};
  for (const Case& c : cases) {
    // A new trail for each case, since a motion stored by the case before would make the first
    // call sample at once.
    MotionTrailComponent trail(nullptr, nullptr);
    physics_.linear = oVector4(0.0f, 0.0f, c.speed, 0.0f);
    trail.Sample(0.016f, &place_, &physics_);
    EXPECT_TRUE(trail.FrameSamples().empty()) << "the first frame only stores";
    trail.Sample(0.016f, &place_, &physics_);
    EXPECT_EQ(trail.FrameSamples().size(), c.sampled ? 1u : 0u) << c.speed;
    EXPECT_EQ(trail.History().size(), c.sampled ? 1u : 0u) << c.speed;
    EXPECT_EQ(trail.Markers().empty(), !c.sampled) << c.speed;
  }
  // Slowing down below 5 clears what was gathered.
  Fly(100.0f);
  ASSERT_FALSE(trail_.History().empty());
  physics_.linear = oVector4(0.0f, 0.0f, 4.9f, 0.0f);
  // This call samples from the stored 100 m/s and stores 4.9. Only the call after it sees the low
  // speed and clears the three lists.
  trail_.Sample(0.016f, &place_, &physics_);  // still the old speed
  trail_.Sample(0.016f, &place_, &physics_);
  EXPECT_TRUE(trail_.FrameSamples().empty());
  EXPECT_TRUE(trail_.History().empty());
  EXPECT_TRUE(trail_.Markers().empty());
}

TEST_F(MotionTrailTest, MarkersGetDenserWithSpeed) {
  struct Case {
    float speed;
    float step;
    uint32_t markers;  // 0, then every half step below the 1 s interval
  };
  // Markers stand half a step apart within one second. At 100 m/s the step 0.5 puts them at 0,
  // 0.25, 0.5 and 0.75; at 10 m/s the half step of 2.0 already passes the interval, so only the
  // one at 0 is left.
  const Case cases[] = {{10.0f, 4.0f, 1}, {100.0f, 0.5f, 4}, {400.0f, 0.25f, 8}, {5.0f, 4.0f, 1}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(MotionTrailComponent::SpacingStep(c.speed), c.step) << c.speed;
    MotionTrailComponent trail(nullptr, nullptr);
    physics_.linear = oVector4(0.0f, 0.0f, c.speed, 0.0f);
    trail.Sample(0.016f, &place_, &physics_);
    trail.Sample(0.016f, &place_, &physics_);
    ASSERT_EQ(trail.Markers().size(), c.markers) << c.speed;
    EXPECT_FLOAT_EQ(trail.Markers().front().Lane(0), 0.0f);
    for (size_t i = 1; i < trail.Markers().size(); ++i) {
      EXPECT_NEAR(trail.Markers()[i].Lane(0) - trail.Markers()[i - 1].Lane(0), c.step * 0.5f, 1e-5f);
    }
  }
  MotionTrailComponent::Settings settings;
  settings.markerIntervalNumerator = 300.0f;
  // 300 / 100 gives 3 s. At 1 m/s the quotient would be 300, yet 1 s comes back, so the division
  // does not apply at that speed.
  EXPECT_FLOAT_EQ(MotionTrailComponent::MarkerInterval(100.0f, settings), 3.0f);
  EXPECT_FLOAT_EQ(MotionTrailComponent::MarkerInterval(1.0f, settings), 1.0f);
}

TEST_F(MotionTrailTest, AtTenMetresASecondOneMarkerAgesOutAndIsMadeAgain) {
  // The marker is made at 0 by the second call inside Fly. Each further frame of 0.5 s takes 0.5
  // off its lane 0, so it reads -0.5 after one frame.
  Fly(10.0f, 0.5f);
  ASSERT_EQ(trail_.Markers().size(), 1u);
  trail_.Sample(0.5f, &place_, &physics_);
  ASSERT_EQ(trail_.Markers().size(), 1u);
  EXPECT_FLOAT_EQ(trail_.Markers()[0].Lane(0), -0.5f);
  trail_.Sample(0.5f, &place_, &physics_);  // at -1.0: gone, a new one at 0
  ASSERT_EQ(trail_.Markers().size(), 1u);
  EXPECT_FLOAT_EQ(trail_.Markers()[0].Lane(0), 0.0f);
}

TEST_F(MotionTrailTest, HistoryKeepsTheLastSecondWithAges) {
  Fly(100.0f, 0.3f);
  // Fly leaves one entry and these four calls add four more, so five were stored and the oldest,
  // at -1.2 s, is past the second.
  for (int i = 0; i < 4; ++i) trail_.Sample(0.3f, &place_, &physics_);
  // Ages 0, -0.3, -0.6, -0.9 remain; -1.2 went.
  ASSERT_EQ(trail_.History().size(), 4u);
  EXPECT_FLOAT_EQ(trail_.History().back().age, 0.0f);
  EXPECT_NEAR(trail_.History().front().age, -0.9f, 1e-5f);
}

TEST_F(MotionTrailTest, ALongFrameIsSubSampledFromThePreviousMotion) {
  place_.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  physics_.linear = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
  physics_.acceleration = oVector4(0.0f, 0.0f, 10.0f, 0.0f);
  physics_.angular = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  trail_.Sample(0.016f, &place_, &physics_);
  trail_.Sample(0.35f, &place_, &physics_);
  const auto& samples = trail_.FrameSamples();
  // The start, then steps of 0.1, 0.1, 0.1 and 0.05 s.
  ASSERT_EQ(samples.size(), 5u);
  // Each step moves by the velocity before the acceleration is added to it: 100 * 0.1 = 10, then
  // 101 * 0.1 makes 20.1, 102 * 0.1 makes 30.3, and 103 * 0.05 makes 35.45.
  const float z[] = {0.0f, 10.0f, 20.1f, 30.3f, 35.45f};
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i].translation.Lane(2), z[i], 1e-3f) << i;
  // Facing along the velocity, then turned about y by 1 rad/s.
  EXPECT_FLOAT_EQ(samples[0].rows[2].Lane(2), 1.0f);
  // Row 2 is the facing axis. After 0.35 s at 1 rad/s it has turned 0.35 rad from +z towards +x.
  EXPECT_NEAR(samples[4].rows[2].Lane(0), std::sin(0.35f), 1e-4f);
  EXPECT_NEAR(samples[4].rows[2].Lane(2), std::cos(0.35f), 1e-4f);
  // The history takes the frame's first sample.
  EXPECT_FLOAT_EQ(trail_.History().back().transform.translation.Lane(2), 0.0f);
}

TEST_F(MotionTrailTest, AVelocityAlongTheUpAxisTakesTheNegatedForwardAxisAsUp) {
  physics_.linear = oVector4(0.0f, 50.0f, 0.0f, 0.0f);
  trail_.Sample(0.016f, &place_, &physics_);
  trail_.Sample(0.016f, &place_, &physics_);
  ASSERT_EQ(trail_.FrameSamples().size(), 1u);
  const oMatrix44& m = trail_.FrameSamples()[0];
  EXPECT_FLOAT_EQ(m.rows[2].Lane(1), 1.0f);
  EXPECT_FLOAT_EQ(m.rows[1].Lane(2), -1.0f);
  // With the facing axis equal to the usual up axis their cross product would be zero and could
  // not be normalised, so the side axis is checked for a finite value.
  EXPECT_TRUE(std::isfinite(m.rows[0].Lane(0)));
}

}  // namespace motion_trail_test
