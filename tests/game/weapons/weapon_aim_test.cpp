#include "game/weapons/weapon_aim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/core/maths/intercept.h"

namespace weapon_aim_test {

constexpr float kPi = 3.14159265f;

// A weapon at the origin looking along +Z with full-circle joints, and a
// live target with a location.
struct Aim {
  Aim() {
    block.yaw = &yawJoint;
    block.pitch = &pitchJoint;
    parameters.maxYawRate = 1000.0f;
    parameters.maxPitchRate = 1000.0f;
    parameters.tolerance = 0.01f;
    parameters.report = 1;
    inputs.dt = 0.1f;
    inputs.step = 0.1f;
    inputs.targetLive = true;
    inputs.targetHasLocation = true;
  }
  // The target on the muzzle's level at that yaw, 100 m out.
  void TargetAtYaw(float yaw) {
    inputs.targetWorld.translation = oVector4(100.0f * std::sin(yaw), 0.5f, 100.0f * std::cos(yaw), 1.0f);
  }
  AimReport Run() { return aim.Update(parameters, inputs, block); }

  WeaponAim aim;
  AimParameters parameters;
  AimInputs inputs;
  AimBlock block;
  AimJoint yawJoint;
  AimJoint pitchJoint;
};

TEST(WeaponAim, AFullCircleJointTurnsTheShortWayAcrossHalfATurn) {
  Aim a;
  a.aim.yaw = 3.1f;
  a.TargetAtYaw(-3.1f);
  a.parameters.maxYawRate = 10.0f;
  a.Run();
  EXPECT_NEAR(a.aim.rateYaw * 0.1f, 2.0f * kPi - 6.2f, 1e-4f);  // about 0.083 rad
  EXPECT_NEAR(a.aim.yaw, -3.1f, 1e-4f);
  EXPECT_NEAR(a.yawJoint.value, -3.1f, 1e-4f);

  // A joint short of the full circle turns back through 0.
  Aim b;
  b.yawJoint = {0.0f, -3.12f, 3.12f};
  b.aim.yaw = 3.1f;
  b.TargetAtYaw(-3.1f);
  b.parameters.maxYawRate = 10.0f;
  b.Run();
  EXPECT_FLOAT_EQ(b.aim.rateYaw, -10.0f);
  EXPECT_NEAR(b.aim.yaw, 2.1f, 1e-4f);
}

TEST(WeaponAim, SpeedingUpIsLimitedAndBrakingIsAtOnce) {
  Aim a;
  a.parameters.maxYawRate = 1.0f;
  a.parameters.acceleration = 2.0f;
  a.TargetAtYaw(1.0f);
  a.Run();
  EXPECT_NEAR(a.aim.rateYaw, 0.2f, 1e-6f);
  EXPECT_NEAR(a.aim.yaw, 0.02f, 1e-6f);
  a.TargetAtYaw(a.aim.yaw);
  a.Run();
  EXPECT_NEAR(a.aim.rateYaw, 0.0f, 1e-4f);
}

// Outside a 30-degree cone: onto its edge with clamping, else back to the
// neutral direction; never on target either way. Off neutral in yaw and
// pitch, the clamped aim reports 0.5.
TEST(WeaponAim, TheConeClampsOrFallsBackToNeutral) {
  struct Case {
    uint32_t clamp;
    float settled;  // angle of the aim from the neutral direction
    float level;
  };
  const Case cases[] = {{1, 30.0f * 0.017453292f, 0.5f}, {0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clamp);
    Aim a;
    a.parameters.coneDegrees = 30.0f;
    a.parameters.clampToCone = c.clamp;
    a.parameters.maxYawRate = 1.0f;
    a.parameters.maxPitchRate = 1.0f;
    a.aim.yaw = 0.2f;
    a.inputs.targetWorld.translation = oVector4(60.0f, 60.5f, 60.0f, 1.0f);
    AimReport report;
    for (int i = 0; i < 30; ++i) {
      report = a.Run();
      EXPECT_FALSE(report.onTarget);
    }
    EXPECT_NEAR(std::acos(a.block.worldAim.z()), c.settled, 1e-3f);
    EXPECT_FLOAT_EQ(report.level, c.level);
  }
}

TEST(WeaponAim, ATargetBeyondTheJointLimitsGivesTheNeutralDirection) {
  Aim a;
  a.yawJoint = {0.0f, -1.0f, 1.0f};
  a.aim.yaw = 0.5f;
  a.TargetAtYaw(kPi);  // behind
  const AimReport report = a.Run();
  EXPECT_NEAR(a.aim.yaw, 0.0f, 1e-6f);
  EXPECT_FALSE(report.onTarget);
  EXPECT_FLOAT_EQ(report.level, 0.0f);
}

// Kind 2 weapons aim at the point, kind 4 lead a crossing target.
TEST(WeaponAim, WeaponsWithoutASpeedAimAtThePointAndOthersLead) {
  const oVector4 muzzle(0.0f, 0.5f, 0.0f, 1.0f);
  const oVector4 target(0.0f, 0.5f, 1000.0f, 1.0f);
  const oVector4 velocity(100.0f, 0.0f, 0.0f, 0.0f);
  for (float speed : {0.0f, 500.0f}) {
    SCOPED_TRACE(speed);
    Aim a;
    a.inputs.targetWorld.translation = target;
    a.inputs.targetVelocity = velocity;
    a.inputs.leadSpeed = speed;
    const AimReport report = a.Run();
    oVector4 expected = Normalise3(target - muzzle);
    if (speed > 0.0f) SolveInterceptDirection(&expected, target, velocity, muzzle, oVector4::Zero(), speed);
    EXPECT_NEAR(a.block.worldAim.x(), expected.x(), 1e-4f);
    EXPECT_NEAR(a.block.worldAim.y(), expected.y(), 1e-4f);
    EXPECT_NEAR(a.block.worldAim.z(), expected.z(), 1e-4f);
    EXPECT_TRUE(report.onTarget);
    EXPECT_FLOAT_EQ(report.level, 1.0f);
  }
}

TEST(WeaponAim, AZeroStepKeepsTheJointsAndTheJitterLevel) {
  Aim a;
  a.inputs.step = 0.0f;
  a.aim.yaw = 0.3f;
  a.block.jitterLevel = 0.4f;
  a.inputs.jitter.amplitude = 0.01f;
  a.TargetAtYaw(1.0f);
  const AimReport report = a.Run();
  EXPECT_FLOAT_EQ(a.aim.yaw, 0.3f);
  EXPECT_FLOAT_EQ(a.yawJoint.value, 0.3f);
  EXPECT_FLOAT_EQ(a.block.jitterLevel, 0.4f);
  EXPECT_NEAR(a.block.worldAim.x(), std::sin(0.3f), 1e-5f);
  EXPECT_NEAR(a.block.worldAim.z(), std::cos(0.3f), 1e-5f);
  EXPECT_FALSE(report.onTarget);
}

TEST(WeaponAim, WithoutReportingTheWeaponIsMarkedNotAiming) {
  Aim a;
  a.parameters.report = 0;
  a.TargetAtYaw(0.0f);
  const AimReport report = a.Run();
  EXPECT_FALSE(report.onTarget);
  EXPECT_FLOAT_EQ(report.level, 0.0f);
  EXPECT_TRUE(a.block.notAiming);
}

// The jitter grows with the target's crossing speed or its chaff, shrinks
// when it crosses slowly, stays above its floor and is 0 for an invalid aim.
TEST(WeaponAim, TheJitterLevelFollowsCrossingSpeedAndChaff) {
  struct Case {
    const char* name;
    float crossing;
    float start;
    bool chaff;
    int32_t mode;
    float high;
    float level;
  };
  const Case cases[] = {
      {"crossing fast", 60.0f, 0.5f, false, kWeaponGimbal, 100.0f, 0.55f},
      {"still", 0.0f, 0.5f, false, kWeaponGimbal, 100.0f, 0.3f},
      {"floor", 0.0f, 0.15f, false, kWeaponGimbal, 100.0f, 0.1f},
      {"chaff", 0.0f, 0.5f, true, kWeaponGimbal, 100.0f, 0.6f},
      {"chaff, forward fire", 0.0f, 0.5f, true, kWeaponForwardFire, 100.0f, 0.3f},
      {"equal crossing speeds", 60.0f, 0.5f, false, kWeaponGimbal, 20.0f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aim a;
    a.TargetAtYaw(0.0f);
    a.block.jitterLevel = c.start;
    a.inputs.targetWorldVelocity = oVector4(c.crossing, 0.0f, 0.0f, 0.0f);
    a.inputs.targetChaff = c.chaff;
    a.inputs.weaponMode = c.mode;
    a.inputs.jitter = {c.high, 20.0f, 50.0f, 1.0f, 2.0f, 0.1f, 0.01f};
    a.Run();
    EXPECT_NEAR(a.block.jitterLevel, c.level, 1e-5f);
  }
  Aim invalid;
  invalid.yawJoint = {0.0f, -1.0f, 1.0f};
  invalid.TargetAtYaw(kPi);
  invalid.block.jitterLevel = 0.5f;
  invalid.inputs.jitter = {100.0f, 20.0f, 50.0f, 1.0f, 2.0f, 0.1f, 0.01f};
  invalid.Run();
  EXPECT_FLOAT_EQ(invalid.block.jitterLevel, 0.0f);
}

TEST(WeaponAim, TheFramesRotationTurnsTheWantedDirectionBack) {
  Aim a;
  a.TargetAtYaw(0.0f);
  a.inputs.frameOmega = oVector4(0.0f, 1.0f, 0.0f, 0.0f);  // 1 rad/s about up
  a.Run();
  // Turned about +Y by -|ω| t = -0.1 rad: x = sin(-0.1).
  EXPECT_NEAR(a.aim.yaw, -0.1f, 1e-3f);
}

TEST(WeaponAim, EqualWeaponsWobbleApart) {
  WeaponAim first, second;
  first.SetUpWobble(2.0f);
  second.SetUpWobble(2.0f);
  EXPECT_EQ(first.wobble.WaveCount(), 5u);
  for (const WeaponAim* aim : {&first, &second}) {
    for (int lane = 0; lane < 2; ++lane) {
      EXPECT_GE(aim->wobble.Scale().Lane(lane), 1.8f);
      EXPECT_LE(aim->wobble.Scale().Lane(lane), 2.2f);
    }
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_GE(aim->wobble.Time().Lane(lane), 0.0f);
      EXPECT_LE(aim->wobble.Time().Lane(lane), 1000.0f);
    }
  }
  EXPECT_NE(first.wobble.Time().x(), second.wobble.Time().x());
  EXPECT_NE(first.wobble.Scale().x(), second.wobble.Scale().x());
  EXPECT_NE(first.wobble.Evaluate().x(), second.wobble.Evaluate().x());
}

// The aim keeps what it worked out from its limits and neutral direction
// while they stay; a change to any of them takes effect in the very update
// that sees it: the answers are bit for bit those of an aim that never saw
// the old values.
TEST(WeaponAim, ChangedLimitsAndNeutralTakeEffectInTheNextUpdate) {
  struct Case {
    const char* what;
    float deflection, cone;
    oVector4 neutral;
  };
  const Case cases[] = {
      {"a narrower deflection", 0.2f, 60.0f, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"a narrower cone", 2.0f, 10.0f, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"a turned neutral", 2.0f, 60.0f, oVector4(0.3f, 0.1f, 1.0f, 0.0f)},
      {"all three", 0.4f, 15.0f, oVector4(-0.2f, 0.0f, 2.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    Aim seasoned;
    seasoned.parameters.maxYawRate = 2.0f;
    seasoned.parameters.maxPitchRate = 1.5f;
    seasoned.parameters.coneDegrees = 60.0f;
    seasoned.parameters.clampToCone = 1;
    seasoned.parameters.testDeflection = 1;
    seasoned.block.maxDeflection = 2.0f;
    seasoned.inputs.jitter = AimJitterRecord{40.0f, 5.0f, 60.0f, 1.0f, 0.5f, 0.1f, 0.002f};
    seasoned.inputs.targetVelocity = oVector4(40.0f, 0.0f, 0.0f, 0.0f);
    seasoned.inputs.targetWorldVelocity = seasoned.inputs.targetVelocity;
    seasoned.inputs.leadSpeed = 500.0f;
    seasoned.TargetAtYaw(0.35f);
    for (int frame = 0; frame < 5; ++frame) seasoned.Run();

    // A fresh aim in the same place, then both under the changed values.
    Aim fresh = seasoned;
    fresh.aim = WeaponAim();
    fresh.aim.yaw = seasoned.aim.yaw;
    fresh.aim.pitch = seasoned.aim.pitch;
    fresh.aim.rateYaw = seasoned.aim.rateYaw;
    fresh.aim.ratePitch = seasoned.aim.ratePitch;
    fresh.aim.wobble = seasoned.aim.wobble;
    fresh.block.yaw = &fresh.yawJoint;
    fresh.block.pitch = &fresh.pitchJoint;
    for (Aim* a : {&seasoned, &fresh}) {
      a->block.maxDeflection = c.deflection;
      a->parameters.coneDegrees = c.cone;
      a->block.neutral = c.neutral;
    }
    const AimReport s = seasoned.Run();
    const AimReport f = fresh.Run();
    EXPECT_EQ(s.onTarget, f.onTarget) << c.what;
    EXPECT_EQ(s.level, f.level) << c.what;
    EXPECT_EQ(s.slewPercent, f.slewPercent) << c.what;
    EXPECT_EQ(seasoned.aim.yaw, fresh.aim.yaw) << c.what;
    EXPECT_EQ(seasoned.aim.pitch, fresh.aim.pitch) << c.what;
    EXPECT_EQ(seasoned.yawJoint.value, fresh.yawJoint.value) << c.what;
    EXPECT_EQ(seasoned.block.worldAim.x(), fresh.block.worldAim.x()) << c.what;
    EXPECT_EQ(seasoned.block.worldAim.z(), fresh.block.worldAim.z()) << c.what;
    EXPECT_EQ(seasoned.block.jitterLevel, fresh.block.jitterLevel) << c.what;
  }
}

}  // namespace weapon_aim_test
