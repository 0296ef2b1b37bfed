/*
 * Tests the helpers behind a pilot's control demands: writing one demand and counting it as
 * activity, switching to assisted flight, choosing an approach velocity, turning a velocity into
 * demands and deciding on a boost. The tests fill a fake control or a plain struct with numbers
 * and compare the outcome with values worked out by hand, so no game objects are needed.
 */
#include "game/ai_pilots/control_demands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/game/ai_pilots/steering_fixture.h"

using steering_test::Control;

// Activity grows by the gap between the old and the requested demand, up to a total of 1. A value
// that is not finite becomes 0 before the gap is measured: infinity over 0 adds nothing, NaN over
// 0.4 adds 0.4.
TEST(WriteDemand, ClampsTheDemandAndCountsTheUnclampedChangeUpToOne) {
  struct Case {
    float before, activity, value, stored, activityAfter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0.0f, 0.0f, 0.3f, 0.3f, 0.3f},
      {0.0f, 0.0f, 1.7f, 1.0f, 1.0f},     // the change of 1.7 is capped at 1
      {0.5f, 0.2f, -0.5f, -0.5f, 1.0f},   // 0.2 + 1.0 capped
      {0.25f, 0.1f, 0.25f, 0.25f, 0.1f},  // no change, no activity
      {0.4f, 0.0f, nan, 0.0f, 0.4f},      // not finite: stored as 0
      {0.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Control control;
    // The other three lanes hold -1 as a marker, because a demand may change x alone.
    control.controls[IShipControl::kDemandYaw] = oVector4(c.before, -1.0f, -1.0f, -1.0f);
    control.activity = c.activity;
    WriteDemand(control, IShipControl::kDemandYaw, c.value);
    const oVector4 slot = control.controls[IShipControl::kDemandYaw];
    EXPECT_FLOAT_EQ(slot.x(), c.stored);
    EXPECT_EQ(slot.y(), -1.0f);
    EXPECT_EQ(slot.z(), -1.0f);
    EXPECT_EQ(slot.w(), -1.0f);
    EXPECT_FLOAT_EQ(control.activity, c.activityAfter);
  }
}

// The indices 6 and -1 lie just past either end of the valid range 0 to 5.
TEST(WriteDemand, AChannelOutsideTheSixIsIgnored) {
  Control control;
  WriteDemand(control, 6, 1.0f);
  WriteDemand(control, -1, 1.0f);
  EXPECT_EQ(control.activity, 0.0f);
}

TEST(SetAssistedFlight, OnlyAChangeOfModeCountsAsActivity) {
  Control control;
  control.flightAssistMode = 2;
  control.flightAssistOff = true;
  SetAssistedFlight(control);
  EXPECT_EQ(control.flightAssistMode, 0);
  EXPECT_FALSE(control.flightAssistOff);
  EXPECT_FLOAT_EQ(control.activity, 1.0f);
  // With the count cleared and the mode already 0, the second call must add nothing.
  control.activity = 0.0f;
  SetAssistedFlight(control);
  EXPECT_EQ(control.activity, 0.0f);
}

// On each axis the speed is 0.7 x sqrt(2 x acceleration x distance) with the sign of the offset.
// For 100 m ahead at 10 that is 0.7 x 44.7 = 31.3. The x and y axes share the lateral value, so -9
// m at 8 gives -0.7 x 12.
TEST(ApproachVelocity, FollowsTheStoppingLawPerAxis) {
  ApproachAccelerations a;
  a.lateral = 8.0f;
  a.forward = 10.0f;
  a.reverse = 2.0f;
  a.thrusterFactor = 1.0f;
  struct Case {
    oVector4 offset, pointVelocity, expected;
  };
  const float k = 0.7f;
  const Case cases[] = {
      // Ahead: the forward acceleration on z.
      {oVector4(0.0f, 0.0f, 100.0f, 0.0f), oVector4::Zero(), oVector4(0.0f, 0.0f, k * 10.0f * std::sqrt(20.0f), 0.0f)},
      // Behind: the reverse acceleration, the sign of the offset.
      {oVector4(4.0f, -9.0f, -16.0f, 0.0f), oVector4::Zero(),
       oVector4(k * 2.0f * 4.0f, -k * 3.0f * 4.0f, -k * 4.0f * 2.0f, 0.0f)},
      // The point's own velocity is added.
      {oVector4::Zero(), oVector4(1.0f, 2.0f, 3.0f, 0.0f), oVector4(1.0f, 2.0f, 3.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    const oVector4 v = ApproachVelocity(c.offset, c.pointVelocity, a);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.Lane(i), c.expected.Lane(i), 1e-4f) << i;
  }
  // No acceleration at all still approaches, at the floor of 0.001.
  ApproachAccelerations none;
  // The floor keeps the root above zero: sqrt(2 x 0.001 x 100) = 0.447, and 0.7 of that is 0.313.
  none.thrusterFactor = 0.0f;
  const oVector4 v = ApproachVelocity(oVector4(0.0f, 0.0f, 100.0f, 0.0f), oVector4::Zero(), none);
  EXPECT_NEAR(v.z(), 0.7f * 10.0f * std::sqrt(0.002f), 1e-5f);
}

// The forward part, 400 / 200 = 2, is clamped to 1. With the floor, 0.05 / 0.25 gives 0.2 instead
// of a division by zero.
TEST(VelocityToDemands, DividesByTheTopSpeedWithAFloorAndWritesBoostAndAssist) {
  Control control;
  control.flightAssistMode = 2;
  VelocityToDemands(control, oVector4(50.0f, -100.0f, 400.0f, 0.0f), 200.0f, true);
  EXPECT_TRUE(control.boostInput);
  EXPECT_EQ(control.flightAssistMode, 0);
  EXPECT_FLOAT_EQ(control.controls[IShipControl::kDemandRight].x(), 0.25f);
  EXPECT_FLOAT_EQ(control.controls[IShipControl::kDemandUp].x(), -0.5f);
  EXPECT_FLOAT_EQ(control.controls[IShipControl::kDemandForward].x(), 1.0f);
  // A top speed of 0 divides by 0.25.
  VelocityToDemands(control, oVector4(0.05f, 0.0f, 0.0f, 0.0f), 0.0f, false);
  EXPECT_FALSE(control.boostInput);
  EXPECT_FLOAT_EQ(control.controls[IShipControl::kDemandRight].x(), 0.2f);
}

// The cosine must exceed the threshold, so 0.9 against 0.9 fails, while exactly 900 m is enough.
// That is 1.5 times the 600 m covered in 2 s at 300 m/s.
TEST(IsBoostWanted, NeedsTheConeTheHeatAndTheDistance) {
  struct Case {
    float cone, threshold, heat, distance;
    bool wanted;
  };
  // Boost speed 300 m/s for 2 s: at least 900 m ahead.
  const Case cases[] = {
      {0.95f, 0.9f, 0.5f, 900.0f, true},  {0.95f, 0.9f, 0.5f, 899.0f, false},  {0.9f, 0.9f, 0.5f, 2000.0f, false},
      {0.85f, 0.8f, 0.5f, 2000.0f, true}, {0.95f, 0.9f, 1.0f, 2000.0f, false},
  };
  for (const Case& c : cases) {
    BoostQuery q;
    q.coneCosine = c.cone;
    q.coneThreshold = c.threshold;
    q.heatLevel = c.heat;
    q.forwardDistance = c.distance;
    q.boostSpeed = 300.0f;
    q.boostDuration = 2.0f;
    EXPECT_EQ(IsBoostWanted(q), c.wanted) << c.cone << " " << c.heat << " " << c.distance;
  }
}
