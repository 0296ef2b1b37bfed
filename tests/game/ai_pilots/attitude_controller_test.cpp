/*
 * Drives an AttitudeController against a simulated Ship and checks the pitch, yaw and roll demands
 * that come out. A test sets the ship's orientation and flight limits, passes ship.Services() to
 * TrackOrientation, TurnTowards or Steer, and reads the result back through Demand as a fraction
 * of that axis's maximum rate. The controller remembers the orientation wanted in the preceding
 * call and adds the turn between the two, divided by dt, as feed-forward. Several tests therefore
 * make a first call with the identity and use a huge dt, so that the demand comes from the
 * remaining error alone.
 */
#include "game/ai_pilots/attitude_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/interfaces/rotation_override.h"
#include "tests/game/ai_pilots/steering_fixture.h"

using steering_test::Ship;
using steering_test::Turned;

namespace {

constexpr float kPi = 3.14159265f;
// With the identity orientation the nose points along +z. Turns about x, y and z appear as pitch,
// yaw and roll demands in that order.
const oVector4 kRight(1.0f, 0.0f, 0.0f, 0.0f);
const oVector4 kUp(0.0f, 1.0f, 0.0f, 0.0f);
const oVector4 kForward(0.0f, 0.0f, 1.0f, 0.0f);

// Overwrites the three rotation rows only; whatever else the transform holds keeps its value.
void Place(Ship& ship, const oMatrix33& rows) {
  for (int i = 0; i < 3; ++i) ship.location.transform.rows[i] = rows.rows[i];
}

}  // namespace

TEST(RotationVectorOf, GivesTheShorterTurn) {
  // 1.5 pi one way about up is the same attitude as 1.5 pi - 2 pi = -0.5 pi, so the sign flips and
  // the angle stays within half a turn.
  const oVector4 e = RotationVectorOf(Turned(kUp, 1.5f * kPi));
  EXPECT_NEAR(e.y(), -0.5f * kPi, 1e-4f);
  EXPECT_NEAR(e.x(), 0.0f, 1e-5f);
  const oVector4 none = RotationVectorOf(oMatrix33::Identity());
  EXPECT_EQ(none.x(), 0.0f);
  EXPECT_EQ(none.y(), 0.0f);
  EXPECT_EQ(none.z(), 0.0f);
}

TEST(TrackOrientation, AWantedOrientationThatIsAlreadyHeldWritesZeroTurns) {
  Ship ship;
  const oMatrix33 held = Turned(Normalise3(oVector4(1.0f, 2.0f, 0.5f, 0.0f)), 0.7f);
  Place(ship, held);
  AttitudeController controller;
  // The first call feeds forward the whole turn from the identity.
  controller.TrackOrientation(ship.Services(), 0.1f, held);
  // About 0.31 rad of the 0.7 rad turn lies on x, and over 0.1 s that is a clear pitch demand
  // although the ship already holds the attitude.
  EXPECT_NE(ship.Demand(IShipControl::kDemandPitch), 0.0f);
  controller.TrackOrientation(ship.Services(), 0.1f, held);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandPitch), 0.0f, 1e-5f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandYaw), 0.0f, 1e-5f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandRoll), 0.0f, 1e-5f);
}

TEST(TrackOrientation, TurnsAtTheRateFromWhichTheShipCanStillStop) {
  Ship ship;
  AttitudeController controller;
  const float gains[4] = {1.0f, 0.5f, 1.0f, 7.5f};
  controller.SetGains(gains);
  // Wanted: 0.1 rad about up. Yaw acceleration 20 deg/s^2, yaw rate 15 deg/s.
  const oMatrix33 wanted = Turned(kUp, 0.1f);
  controller.TrackOrientation(ship.Services(), 1.0f, oMatrix33::Identity());  // no feed-forward next
  // Clears what the first call wrote, so the value read below can come only from the second one.
  ship.control.controls[IShipControl::kDemandYaw] = oVector4::Zero();
  // Feed-forward of the turn itself over a long dt stays small: dt 1000 s.
  controller.TrackOrientation(ship.Services(), 1000.0f, wanted);
  const float a = 20.0f * 0.017453292f, maxRate = 15.0f * 0.017453292f;
  // Braking at a from this rate uses up exactly the angle: sqrt(2 * 0.349 * 0.1) is about 0.264
  // rad/s. The factor 0.5 halves it to 0.132, which is about 0.505 of the 0.262 rad/s maximum.
  const float rate = 0.5f * std::sqrt(2.0f * a * 0.1f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandYaw), (rate + 0.1f / 1000.0f) / maxRate, 1e-3f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandPitch), 0.0f, 1e-5f);
}

TEST(TrackOrientation, ARateThatWouldOvershootWithinAPhysicsFrameIsCut) {
  Ship ship;
  // With limits this high the stopping rate, sqrt(2 * 17453 * 0.01) or about 18.7 rad/s before any
  // gain, no longer restrains the turn, which leaves the physics frame as the bound.
  ship.drive.flight.scalars[FlightWords::kYawAcceleration] = 1.0e6f;
  ship.drive.flight.scalars[FlightWords::kYawRate] = 1.0e6f;
  AttitudeController controller;
  controller.TrackOrientation(ship.Services(), 1.0e9f, oMatrix33::Identity());
  const oMatrix33 wanted = Turned(kUp, 0.01f);
  SteeringShip services = ship.Services();
  controller.TrackOrientation(services, 1.0e9f, wanted);
  const float maxRate = 1.0e6f * 0.017453292f;
  // Multiplying by maxRate turns the demand back into rad/s. The expected rate closes the 0.01 rad
  // error in exactly one physics frame.
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandYaw) * maxRate, 0.01f / services.physicsFrame, 1e-2f);
}

TEST(TrackOrientation, ZeroTimeStepWritesNothingAndZeroRatesWriteZero) {
  Ship ship;
  AttitudeController controller;
  // A planted 0.5 tells an untouched demand from one that was written as zero.
  ship.control.controls[IShipControl::kDemandYaw] = oVector4(0.5f, -1.0f, -1.0f, -1.0f);
  controller.TrackOrientation(ship.Services(), 0.0f, Turned(kUp, 1.0f));
  EXPECT_EQ(ship.Demand(IShipControl::kDemandYaw), 0.5f);
  // The remembered orientation must stay the identity too; had the wanted one been stored, this
  // element would be cos(1), about 0.54.
  EXPECT_EQ(controller.PreviousWanted().rows[0].x(), 1.0f);
  // A ship whose yaw rate is 0 would divide by zero: the demand is 0.
  ship.drive.flight.scalars[FlightWords::kYawRate] = 0.0f;
  controller.TrackOrientation(ship.Services(), 0.1f, Turned(kUp, 1.0f));
  EXPECT_EQ(ship.Demand(IShipControl::kDemandYaw), 0.0f);
  // An infinite or NaN activity would also fail this comparison.
  EXPECT_LE(ship.control.activity, 1.0f);
}

TEST(TrackOrientation, TheRotationOverrideHasTheLastWord) {
  // Keeps the demand it is given and answers with fixed values, so the test can see both what the
  // controller worked out and what finally reaches the ship.
  class Override final : public IRotationOverride {
   public:
    oVector4 BlendRotationDemand(oVector4 demand) const override {
      seen = demand;
      return oVector4(0.25f, -0.25f, 0.75f, 0.0f);
    }
    // Mutable because BlendRotationDemand is const.
    mutable oVector4 seen = oVector4::Zero();
  } rotationOverride;
  Ship ship;
  SteeringShip services = ship.Services();
  services.rotationOverride = &rotationOverride;
  AttitudeController controller;
  controller.TrackOrientation(services, 0.1f, Turned(kUp, 0.5f));
  EXPECT_GT(rotationOverride.seen.y(), 0.0f);
  EXPECT_EQ(ship.Demand(IShipControl::kDemandPitch), 0.25f);
  EXPECT_EQ(ship.Demand(IShipControl::kDemandYaw), -0.25f);
  EXPECT_EQ(ship.Demand(IShipControl::kDemandRoll), 0.75f);
}

TEST(TurnTowards, ADirectionStraightBehindTurnsByPitchWithoutRoll) {
  Ship ship;
  AttitudeController controller;
  controller.TurnTowards(ship.Services(), oVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.1f);
  // The pitch is at its limit, but its sign is left open: up and over is as short as down and
  // under.
  EXPECT_NEAR(std::fabs(ship.Demand(IShipControl::kDemandPitch)), 1.0f, 1e-5f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandYaw), 0.0f, 1e-4f);
  EXPECT_EQ(ship.Demand(IShipControl::kDemandRoll), 0.0f);
}

TEST(TurnTowards, BanksByHowFarToTheSideTheDirectionLies) {
  struct Case {
    const char* name;
    oVector4 direction;
    bool rolls, pitches;
  };
  const float s10 = std::sin(10.0f * 0.017453292f), c10 = std::cos(10.0f * 0.017453292f);
  const Case cases[] = {
      // 10 degrees above the nose: |l.x| = 0, no banking.
      {"above", oVector4(0.0f, s10, c10, 0.0f), false, true},
      // Exactly beside the nose: roll first, keep the nose.
      {"beside", kRight, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship ship;
    AttitudeController controller;
    // Over 1e6 s even a half turn feeds forward only about 3e-6 rad/s, far below the 1e-3
    // threshold used below.
    controller.TrackOrientation(ship.Services(), 1.0e6f, oMatrix33::Identity());
    controller.TurnTowards(ship.Services(), c.direction, 1.0e6f);
    // Comparing the two booleans checks absence as well as presence, so an unwanted roll fails
    // just as a missing one does.
    EXPECT_EQ(std::fabs(ship.Demand(IShipControl::kDemandRoll)) > 1e-3f, c.rolls);
    EXPECT_EQ(std::fabs(ship.Demand(IShipControl::kDemandPitch)) > 1e-3f, c.pitches);
  }
}

TEST(TurnTowards, ATargetBelowAndToOneSideRollsItUnderneathAndPullsDown) {
  float roll[2], pitch[2];
  for (int side = 0; side < 2; ++side) {
    Ship ship;
    AttitudeController controller;
    controller.TrackOrientation(ship.Services(), 1.0e6f, oMatrix33::Identity());
    const float x = side == 0 ? 0.3f : -0.3f;
    controller.TurnTowards(ship.Services(), Normalise3(oVector4(x, -0.8f, 0.5f, 0.0f)), 1.0e6f);
    roll[side] = ship.Demand(IShipControl::kDemandRoll);
    pitch[side] = ship.Demand(IShipControl::kDemandPitch);
  }
  // Without this, two zero rolls would pass the mirror check that follows.
  EXPECT_GT(std::fabs(roll[0]), 1e-3f);
  // Mirror images roll the opposite ways and pull the same way.
  EXPECT_NEAR(roll[0], -roll[1], 1e-4f);
  EXPECT_NEAR(pitch[0], pitch[1], 1e-4f);
  // The nose goes down: the same pitch sense as for a target plainly below.
  Ship below;
  AttitudeController controller;
  controller.TrackOrientation(below.Services(), 1.0e6f, oMatrix33::Identity());
  controller.TurnTowards(below.Services(), Normalise3(oVector4(0.0f, -0.3f, 0.9f, 0.0f)), 1.0e6f);
  // A positive product means equal signs, so the test need not fix which sign of pitch is nose
  // down.
  EXPECT_GT(pitch[0] * below.Demand(IShipControl::kDemandPitch), 0.0f);
}

TEST(Steer, ATurnTooFastForTheYawRateIsFlownAsBankAndPull) {
  // Wanted: turned half round about up. With a quick yaw the yaw is used;
  // with a slow one the turn is flown as a pitch (the tail case of
  // TurnTowards, no roll, no yaw).
  const oMatrix33 wanted = Turned(kUp, kPi * 0.999f);
  struct Case {
    float yawRate;
    bool yaws;
  };
  // Both cases share the same yaw acceleration, so only the rate decides. At 15 deg/s a half turn
  // by yaw alone would take about 12 s.
  const Case cases[] = {{1000.0f, true}, {15.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yawRate);
    Ship ship;
    ship.drive.flight.scalars[FlightWords::kYawRate] = c.yawRate;
    ship.drive.flight.scalars[FlightWords::kYawAcceleration] = 1000.0f;
    AttitudeController controller;
    const float gains[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    controller.SetGains(gains);
    controller.TrackOrientation(ship.Services(), 1.0e6f, oMatrix33::Identity());
    controller.Steer(ship.Services(), 1.0e6f, wanted);
    EXPECT_EQ(std::fabs(ship.Demand(IShipControl::kDemandYaw)) > 1e-3f, c.yaws);
    // Exactly one of yaw and pitch may carry the turn.
    EXPECT_EQ(std::fabs(ship.Demand(IShipControl::kDemandPitch)) > 1e-3f, !c.yaws);
  }
}
