// The flight model on a small ship block (top speed 100 m/s, forward 20,
// reverse 16 and lateral 10 m/s^2), integrated by hand at 1/60 s: the speed
// curves, rest, the jerk limit and top speed, rescaled demands, the reverse
// drag after a boost, unassisted flight and its turn limits, reversal mode 2
// and blocks whose limits are 0; a docking bay's rail guiding an approach.
#include "game/ship/cockpit/flight_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/interfaces/docking_bay.h"

namespace {

using namespace FlightWords;

constexpr float kStep = 1.0f / 60.0f;

FlightCharacteristics Block() {
  FlightCharacteristics c;
  std::memset(&c, 0, sizeof c);
  float* w = c.scalars;
  w[kMaxSpeed] = 100.0f;
  w[kReverseSpeedFraction] = 0.5f;
  w[kLateralSpeedFraction] = 0.5f;
  w[kBoostSpeed] = 150.0f;
  w[kForwardAcceleration] = 20.0f;
  w[kReverseAcceleration] = 16.0f;
  w[kLateralAcceleration] = 10.0f;
  w[kLinearResponseTime] = 1.0f;
  w[kPitchRate] = 30.0f;
  w[kRollRate] = 60.0f;
  w[kYawRate] = 20.0f;
  w[kPitchAcceleration] = 60.0f;
  w[kRollAcceleration] = 120.0f;
  w[kYawAcceleration] = 40.0f;
  for (int i = 0; i < 3; ++i) w[kAngularResponseTime + i] = 0.5f;
  for (int curve : {kAngularAccelerationCurve, kPitchYawRateCurve, kRollRateCurve, kRailCurve}) {
    w[curve] = 1.0f;  // flat: 1 at every speed
    w[curve + 1] = 1.0f;
    w[curve + 2] = 0.5f;
  }
  for (int i = 0; i < 3; ++i) {
    c.vectorB[i] = 0.5f;
    c.tail[i] = 1.0f;
  }
  return c;
}

class FlightModel : public testing::Test {
 protected:
  void SetUp() override {
    block_ = Block();
    input_.characteristics = &block_;
    input_.nominalMaxSpeed = 100.0f;
    input_.nominalRates[0] = 30.0f;
    input_.nominalRates[1] = 20.0f;
    input_.nominalRates[2] = 60.0f;
  }
  // One sub-step; the body (identity axes, mass 2) moves by the result.
  FlightModelOutput Step() {
    body_.mass = 2.0f;
    body_.velocity = oVector4(v_.x, v_.y, v_.z, 0.0f);
    body_.angularVelocity = oVector4(w_.x, w_.y, w_.z, 0.0f);
    const FlightModelOutput out = RunFlightModel(input_, body_, kStep, &state_);
    if (out.angularVelocityChanged) w_ = out.angularVelocity;
    v_ = {v_.x + out.force.x / 2.0f * kStep, v_.y + out.force.y / 2.0f * kStep, v_.z + out.force.z / 2.0f * kStep};
    w_ = {w_.x + out.torque.x * kStep, w_.y + out.torque.y * kStep, w_.z + out.torque.z * kStep};
    return out;
  }

  FlightCharacteristics block_;
  FlightModelInput input_;
  FlightBody body_;
  FlightModelState state_;
  FlightVector v_;
  FlightVector w_;
};

TEST(SpeedCurve, RisesToItsOptimumAndFallsToItsFullSpeedValue) {
  struct Case {
    float a, b, c, p, expected;
  };
  const Case cases[] = {
      {0.2f, 0.6f, 0.5f, 0.0f, 0.2f},
      {0.2f, 0.6f, 0.5f, 0.25f, 0.6f},
      {0.2f, 0.6f, 0.5f, 0.5f, 1.0f},
      {0.2f, 0.6f, 0.5f, 0.75f, 0.8f},
      {0.2f, 0.6f, 0.5f, 1.0f, 0.6f},
      {0.2f, 0.6f, 0.5f, 3.0f, 0.6f},
      {0.2f, 0.6f, 0.5f, -1.0f, 0.2f},  // below rest: the value at rest
      {0.2f, 0.6f, 0.0f, 0.0f, 0.0f},   // optimum at rest: d alone
      {0.2f, 0.6f, 0.0f, 0.5f, 0.8f},
      // Optimum at full speed: past full speed (just after a boost) the
      // optimum's value rather than 0 / 0.
      {0.2f, 0.6f, 1.0f, 1.0f, 1.0f},
      {0.2f, 0.6f, 1.0f, 1.2f, 1.0f},
  };
  for (const Case& c : cases) {
    const float curve[3] = {c.a, c.b, c.c};
    EXPECT_NEAR(SpeedCurve(curve, c.p), c.expected, 1e-5f) << c.c << " at " << c.p;
  }
}

TEST_F(FlightModel, TheNormalisedTurnRatesAreTheBodysTurnOverTheTurnRateLimits) {
  // Pitch 30, yaw 20, roll 60 degrees a second; no assist, so the turn stays.
  input_.assistEnabled = false;
  const float degrees = 3.14159265f / 180.0f;
  w_ = {-15.0f * degrees, 5.0f * degrees, 30.0f * degrees};
  const FlightModelOutput out = Step();
  EXPECT_NEAR(out.normalisedAngularVelocity.x, 0.5f, 1e-5f);
  EXPECT_NEAR(out.normalisedAngularVelocity.y, 0.25f, 1e-5f);
  EXPECT_NEAR(out.normalisedAngularVelocity.z, 0.5f, 1e-5f);
  // A drive out of order has no turn-rate limits: 0, not a division by 0.
  input_.turnEnable = 0.0f;
  const FlightModelOutput disabled = Step();
  EXPECT_EQ(disabled.normalisedAngularVelocity.x, 0.0f);
}

TEST_F(FlightModel, AtRestWithoutDemandNothingIsApplied) {
  const FlightModelOutput out = Step();
  EXPECT_EQ(out.force.x, 0.0f);
  EXPECT_EQ(out.force.y, 0.0f);
  EXPECT_EQ(out.force.z, 0.0f);
  EXPECT_EQ(out.torque.x, 0.0f);
  EXPECT_EQ(out.torque.z, 0.0f);
  // Skipped sub-steps clear the linear history.
  state_.previousLinearAcceleration = 5.0f;
  input_.flightModelEnabled = false;
  Step();
  EXPECT_EQ(state_.previousLinearAcceleration, 0.0f);
}

TEST_F(FlightModel, FullForwardGrowsWithinTheJerkLimitToTopSpeedAndNoFurther) {
  block_.scalars[kLinearJerk] = 30.0f;
  input_.linearDemand.z = 1.0f;
  float previous = 0.0f;
  float fastest = 0.0f;
  for (int i = 0; i < 60 * 30; ++i) {
    const FlightModelOutput out = Step();
    const float a = out.force.z / 2.0f;
    ASSERT_LE(a, previous + 30.0f * kStep + 1e-4f) << i;
    ASSERT_LE(a, 20.0f + 1e-4f) << i;
    previous = a;
    fastest = std::max(fastest, v_.z);
  }
  EXPECT_LE(fastest, 100.0f + 1e-3f);
  EXPECT_NEAR(v_.z, 100.0f, 1.0f);  // within 1 % of the cap
  EXPECT_NEAR(Step().speedProportion, 1.0f, 0.01f);
}

TEST_F(FlightModel, ADemandLongerThanOneAimsExactlyAtTheCap) {
  input_.linearDemand = {0.0f, 0.0f, 2.0f};
  EXPECT_NEAR(Step().demandedSpeedProportion, 1.0f, 1e-5f);
  input_.linearDemand = {0.0f, 0.0f, -1.0f};  // reverse: half the cap
  EXPECT_NEAR(Step().demandedSpeedProportion, 0.5f, 1e-5f);
}

TEST_F(FlightModel, AfterABoostFullForwardSlowsWithAQuarterOfTheReverseAcceleration) {
  v_ = {0.0f, 0.0f, 150.0f};
  input_.linearDemand.z = 1.0f;
  const FlightModelOutput out = Step();
  EXPECT_NEAR(out.force.z / 2.0f, -16.0f * 0.25f, 1e-3f);
  // Boosting: the boost speed is the cap, so nothing holds it back.
  v_ = {0.0f, 0.0f, 100.0f};
  input_.boosting = true;
  input_.boostAccelerationFactor = 2.0f;
  input_.boostResponseTime = 1.0f;
  EXPECT_GT(Step().force.z, 0.0f);
}

TEST_F(FlightModel, WithoutAssistDemandsAreAccelerationsWithinTheTurnLimits) {
  input_.assistEnabled = false;
  input_.linearDemand = {0.5f, 0.0f, 1.0f};
  input_.angularDemand = {1.0f, 0.0f, 0.0f};
  FlightModelOutput out = Step();
  EXPECT_EQ(state_.assistFactor, 0.0f);
  EXPECT_NEAR(out.force.x / 2.0f, 5.0f, 1e-4f);
  EXPECT_NEAR(out.force.z / 2.0f, 20.0f, 1e-4f);
  EXPECT_NEAR(out.torque.x, 60.0f * 3.14159265f / 180.0f, 1e-4f);
  // Already pitching at the limit the same way: no more acceleration.
  w_ = {30.0f * 3.14159265f / 180.0f, 0.0f, 0.0f};
  out = Step();
  EXPECT_EQ(out.torque.x, 0.0f);
  // Partial assist (a disturbance takes 40 %): both shares, weighted.
  input_.assistEnabled = true;
  input_.assistReduction = 0.4f;
  Step();
  EXPECT_FLOAT_EQ(state_.assistFactor, 0.6f);
}

TEST_F(FlightModel, ReversalModeTwoCutsTheTurnAtOnce) {
  block_.word35 = 2;
  w_ = {0.0f, 0.2f, 0.0f};
  input_.angularDemand = {0.0f, -1.0f, 0.0f};
  const FlightModelOutput out = Step();
  ASSERT_TRUE(out.angularVelocityChanged);
  EXPECT_NEAR(out.angularVelocity.y, 0.1f, 1e-6f);
  // A demand below 0.2 is no reversal.
  block_.word35 = 2;
  w_ = {0.0f, 0.2f, 0.0f};
  input_.angularDemand = {0.0f, -0.1f, 0.0f};
  EXPECT_FALSE(Step().angularVelocityChanged);
}

TEST_F(FlightModel, LimitsOfZeroOrAlmostZeroGiveNoNonFiniteValue) {
  struct Case {
    int word;
    bool assisted;
    float value;
  };
  const Case cases[] = {
      {kMaxSpeed, true, 0.0f},
      {kMaxSpeed, false, 0.0f},
      {kMaxSpeed, true, 7.3e-38f},  // a tiny top speed counts as none
      {kForwardAcceleration, true, 0.0f},
      {kLateralAcceleration, true, 0.0f},
      {kYawAcceleration, false, 0.0f},
      {kPitchAcceleration, true, 0.0f},
      {kLinearResponseTime, true, 5.7e-14f},
  };
  for (const Case& c : cases) {
    SetUp();
    state_ = FlightModelState();
    block_.scalars[c.word] = c.value;
    input_.assistEnabled = c.assisted;
    input_.linearDemand = {1.0f, 1.0f, 1.0f};
    input_.angularDemand = {1.0f, 1.0f, 1.0f};
    v_ = {3.0f, 0.0f, 40.0f};
    w_ = {0.1f, 0.1f, 0.1f};
    const FlightModelOutput out = Step();
    for (float value :
         {out.force.x, out.force.y, out.force.z, out.torque.x, out.torque.y, out.torque.z, out.speedProportion,
          out.linearEffort, out.angularEffort, out.thrustEffort, out.demandedSpeedProportion}) {
      EXPECT_TRUE(std::isfinite(value)) << c.word << " " << c.assisted;
    }
    if (c.word == kMaxSpeed) {
      EXPECT_EQ(out.speedProportion, 0.0f) << c.value;
    }
  }
}

// A rail along the z axis through the origin: radius 5, cone 45 degrees,
// carrying ships at 10 m/s forward and rolling at 0.1 rad/s; its interior
// reaches 50 m to either side.
class Rail final : public IDockingBay {
 public:
  bool IsInsideInterior(const oVector4& position) const override { return std::fabs(position.x()) < 50.0f; }
  oVector4 GetVelocityAt(const oVector4&) const override { return oVector4(0.0f, 0.0f, 10.0f, 0.0f); }
  oVector4 GetAngularVelocity() const override { return oVector4(0.0f, 0.0f, 0.1f, 0.0f); }
  void GetRailShape(float* railRadius, float* coneAngle) const override {
    *railRadius = radius;
    *coneAngle = 3.14159265f / 4.0f;
  }
  float GetClosestRailPoint(const oVector4& position, oVector4* point) const override {
    *point = oVector4(0.0f, 0.0f, _mm_cvtss_f32(SplatZ(position)), 0.0f);
    return std::sqrt(position.x() * position.x() + position.y() * position.y());
  }
  GameObjectHandle GetEntranceMarker(const oMatrix44&) const override { return GameObjectHandle(); }
  float radius = 5.0f;
};

TEST_F(FlightModel, TheDockingRailGuidesAnApproachInsideTheBayAndLetsGoOutside) {
  Rail rail;
  input_.dockingBay = &rail;
  body_.position = oVector4(3.0f, 0.0f, 0.0f, 1.0f);
  // Half a second inside: the rail's share is a half; its correction the
  // rail's velocity and the pull of 3 (sqrt 2 - 1) m toward it, halved.
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_NEAR(state_.railBlend, 0.5f, 1e-4f);
  const float pull = 3.0f * (std::sqrt(2.0f) - 1.0f);
  EXPECT_NEAR(state_.railCorrection.x, -0.5f * pull, 1e-3f);
  EXPECT_NEAR(state_.railCorrection.y, 0.0f, 1e-6f);
  EXPECT_NEAR(state_.railCorrection.z, 5.0f, 1e-3f);
  // The ship, at rest without demand, is carried along the rail and rolls
  // with the bay; the corrected speed leaves the rail's share out.
  EXPECT_GT(v_.z, 0.5f);
  EXPECT_LT(v_.x, 0.0f);
  EXPECT_GT(w_.z, 0.0f);
  const FlightVector before = v_;
  const FlightModelOutput out = Step();
  const FlightVector& rc = state_.railCorrection;
  const float dx = before.x - rc.x, dy = before.y - rc.y, dz = before.z - rc.z;
  EXPECT_NEAR(out.correctedSpeed, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-4f);
  EXPECT_NEAR(out.correctedSpeedProportion, out.correctedSpeed / 100.0f, 1e-6f);
  // The share grows to 1 and no further, then falls by half the rate outside.
  for (int i = 0; i < 120; ++i) Step();
  EXPECT_EQ(state_.railBlend, 1.0f);
  body_.position = oVector4(80.0f, 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_NEAR(state_.railBlend, 0.5f, 1e-4f);

  struct Case {
    const char* name;
    float radius, assistReduction;
    float blendAfter;  // the share after a step from 0.5
  };
  const Case cases[] = {
      {"a bay without rail lets go at once", 0.0f, 0.0f, 0.0f},
      {"with assist taken away the rail is not flown", 5.0f, 0.25f, 0.5f},
  };
  for (const Case& c : cases) {
    state_.railBlend = 0.5f;
    state_.railCorrection = FlightVector{1.0f, 1.0f, 1.0f};
    rail.radius = c.radius;
    input_.assistReduction = c.assistReduction;
    body_.position = oVector4(3.0f, 0.0f, 0.0f, 1.0f);
    Step();
    EXPECT_NEAR(state_.railBlend, c.blendAfter, 1e-6f) << c.name;
    if (c.radius == 0.0f) {
      EXPECT_EQ(state_.railCorrection.z, 0.0f) << c.name;
    }
  }
}

}  // namespace
