#include "game/stations/modules/station_motion_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace station_motion;

constexpr float kEpsilon = 1e-5f;

void ExpectFrameNear(const oMatrix44& a, const oMatrix44& b, float tolerance) {
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 3; ++lane) {
      EXPECT_NEAR(a.Row(row).Lane(lane), b.Row(row).Lane(lane), tolerance) << "row " << row << " lane " << lane;
    }
  }
}

oMatrix44 Frame(float yaw, float pitch, oVector4 position) {
  oMatrix44 m = oMatrix44::Identity();
  m.RotateY(oVector4(yaw, yaw, yaw, yaw));
  m.RotateX(oVector4(pitch, pitch, pitch, pitch));
  m.translation = SetW(position, 1.0f);
  return m;
}

TEST(StationMotionRules, AnglesAreReducedFullyIntoTheHalfOpenRange) {
  struct Case {
    float angle;
    float wrapped;
  };
  const Case cases[] = {
      {0.5f, 0.5f},
      {kPi, kPi},
      {-kPi, kPi},
      {kPi + 0.25f, -kPi + 0.25f},
      // More than one turn beyond the range: one 2 pi would not do.
      {3.0f * kTwoPi + 0.5f, 0.5f},
      {-2.0f * kTwoPi - 0.5f, -0.5f},
      {7.0f, 7.0f - kTwoPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const float wrapped = WrapAngle(c.angle);
    EXPECT_NEAR(wrapped, c.wrapped, 1e-4f);
    EXPECT_GT(wrapped, -kPi);
    EXPECT_LE(wrapped, kPi);
  }
}

TEST(StationMotionRules, SpeedsTurnIntoStepsPerFrame) {
  // 1 rpm: 2 pi / 60 radians a second.
  EXPECT_NEAR(ModuleStep(1.0f, 1.0f), kTwoPi / 60.0f, kEpsilon);
  // A part set up at 6 rpm keeps 0.1 rps and turns 0.2 pi a second.
  EXPECT_NEAR(PartSpeed(6.0f), 0.1f, kEpsilon);
  EXPECT_NEAR(PartStep(PartSpeed(6.0f), 1.0f), 0.2f * kPi, kEpsilon);

  float angle = 0.0f;
  for (int frame = 0; frame < 60 * 60; ++frame) {
    angle = AdvanceAngle(angle, ModuleStep(1.0f, 1.0f / 60.0f));
    ASSERT_GT(angle, -kPi);
    ASSERT_LE(angle, kPi);
  }
  // A minute at 1 rpm is one turn.
  EXPECT_NEAR(std::fabs(angle), 0.0f, 1e-3f);
  EXPECT_EQ(AdvanceAngle(0.25f, NAN), 0.25f);
}

TEST(StationMotionRules, AReplicaFollowsByAtMostOneStepAndTheShortWayRound) {
  struct Case {
    const char* what;
    float control;
    float target;
    float step;
    float expectedControl;
  };
  const float step = 0.01f;
  const Case cases[] = {
      {"in step", 0.3f, 0.3f, step, 0.31f},
      {"behind by a lot: one step more", 0.0f, 1.0f, step, 0.02f},
      {"ahead by a lot: one step less", 1.0f, 0.0f, step, 1.0f},
      // Both just below pi: both wrap to just above -pi.
      {"crossing the wrap together", kPi - 0.005f, kPi - 0.005f, step, -kPi + 0.005f},
      // The owner has wrapped, the replica not yet: it keeps going forward.
      {"owner wrapped first", kPi - 0.015f, kPi - 0.005f, step, -kPi + 0.005f},
      // The replica has wrapped, the owner not yet: it waits for it
      // rather than running a whole turn ahead.
      {"replica wrapped first", -kPi + 0.005f, kPi - 0.02f, step, -kPi + 0.005f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FollowResult result = FollowAngle(c.control, c.target, c.step);
    EXPECT_NEAR(result.control, c.expectedControl, 1e-4f);
    EXPECT_NEAR(result.target, WrapAngle(c.target + c.step), 1e-5f);
  }

  // A large correction takes several frames.
  float control = 0.0f;
  float target = 1.0f;
  int frames = 0;
  while (std::fabs(control - target) > 1e-4f && frames < 1000) {
    const FollowResult result = FollowAngle(control, target, step);
    EXPECT_LE(std::fabs(WrapAngle(result.control - control)), 2.0f * step + 1e-5f);
    control = result.control;
    target = result.target;
    ++frames;
  }
  EXPECT_EQ(frames, 100);
}

TEST(StationMotionRules, ModulesJoinByTheNodeTheirParentsNodeAsks) {
  struct Case {
    const char* parentNode;
    uint32_t attachKind;
    const char* joinNode;
    bool chained;
  };
  const Case cases[] = {
      {"!AttachFront3", 0, "!Rear", false},
      {"!Front", 0, "!Rear", true},
      {"!Rear", 0, "!Front", true},
      {"!AttachTop0", 0, "!Front", false},
      {"!AttachFront3", 1, "!JoinPoint", false},
      {"!Rear", 1, "!JoinPoint", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parentNode) + " kind " + std::to_string(c.attachKind));
    EXPECT_STREQ(JoinNodeName(c.parentNode, c.attachKind), c.joinNode);
    EXPECT_EQ(IsChainedNode(c.parentNode), c.chained);
  }
  EXPECT_STREQ(JoinNodeName(nullptr, 0), "!Front");
  EXPECT_FALSE(IsChainedNode(nullptr));
}

TEST(StationMotionRules, TheModulesJoinNodeLandsOnItsParentsAttachNode) {
  const oMatrix44 rigRoot = Frame(0.4f, -0.2f, oVector4(5.0f, -3.0f, 2.0f));
  const oMatrix44 joinInModel = Frame(1.1f, 0.3f, oVector4(0.0f, 1.0f, -40.0f));
  const oMatrix44 joinInRig = RowProduct(joinInModel, rigRoot);
  const oMatrix44 offset = JoinOffset(joinInRig, rigRoot);
  // The offset is the join node relative to the root.
  ExpectFrameNear(offset, joinInModel, 1e-4f);

  const oMatrix44 attachWorld = Frame(-0.7f, 0.9f, oVector4(100.0f, 20.0f, -7.0f));
  const oMatrix44 moduleFrame = ModuleFrame(offset, attachWorld);
  ExpectFrameNear(RowProduct(offset, moduleFrame), attachWorld, 1e-3f);

  // A chained module that does not keep its node's orientation takes the
  // station's axes at the node's position.
  const oMatrix44 station = Frame(0.2f, 0.0f, oVector4(0.0f, 0.0f, 0.0f));
  const oMatrix44 oriented = WithOrientation(attachWorld, station);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Dot3f(oriented.rows[i], station.rows[i]), 1.0f, kEpsilon);
  EXPECT_NEAR(oriented.translation.x(), 100.0f, kEpsilon);
}

TEST(StationMotionRules, TheStationAngleComesFromTheServerClock) {
  struct Case {
    double time;
    float rpm;
    float angle;
  };
  const Case cases[] = {
      {90.0, 1.0f, 0.0f},  // P = 60 s: (30 / 60 - 0.5) 2 pi
      {45.0, 1.0f, 0.5f * kPi}, {15.0, 2.0f, 0.0f}, {1234.5, 0.0f, 0.0f}, {1234.5, 1e-8f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    StationClock clock;
    EXPECT_NEAR(clock.Synchronise(c.time, c.rpm), c.angle, 1e-4f);
    EXPECT_TRUE(clock.IsSynchronised());
  }
}

TEST(StationMotionRules, ALaggingClockRunsFastUntilItAgreesWithTheServer) {
  const float dt = 1.0f / 60.0f;
  StationClock clock;
  clock.Synchronise(100.0, 1.0f);
  // The server is two seconds ahead: far beyond the tolerance.
  double server = 102.0;
  clock.Advance(server, dt, 1.0f);
  EXPECT_FLOAT_EQ(clock.TargetRate(), StationClock::kFastRate);
  EXPECT_FLOAT_EQ(clock.HoldTime(), StationClock::kHoldSeconds);
  // The rate moves by at most dt a frame.
  EXPECT_NEAR(clock.Rate(), 1.0f + dt, 1e-6f);
  float lastRate = clock.Rate();
  int frames = 0;
  while (server - clock.Clock() > 0.05 && frames < 10000) {
    server += dt;
    clock.Advance(server, dt, 1.0f);
    EXPECT_LE(clock.Rate(), StationClock::kFastRate + 1e-6f);
    EXPECT_LE(std::fabs(clock.Rate() - lastRate), dt + 1e-6f);
    lastRate = clock.Rate();
    ++frames;
  }
  EXPECT_LT(frames, 10000);

  // Within the tolerance the target rate is 1 plus a tenth of the excess.
  StationClock near;
  near.Synchronise(100.0, 1.0f);
  const double tolerance = 0.1 * kTwoPi / 60.0;
  near.Advance(100.0 + dt + tolerance + 0.25, dt, 1.0f);
  EXPECT_NEAR(near.TargetRate(), 1.0f + 0.1f * 0.5f, 1e-4f);
  StationClock ahead;
  ahead.Synchronise(100.0, 1.0f);
  ahead.Advance(100.0 + dt - tolerance - 0.25, dt, 1.0f);
  EXPECT_NEAR(ahead.TargetRate(), 1.0f - 0.1f * 0.5f, 1e-4f);
  ahead.Advance(98.0, dt, 1.0f);
  EXPECT_FLOAT_EQ(ahead.TargetRate(), StationClock::kSlowRate);

  // In agreement the held target returns to 1 after the hold.
  StationClock agreeing;
  agreeing.Synchronise(0.0, 1.0f);
  agreeing.Advance(0.5 + dt, dt, 1.0f);
  ASSERT_GT(agreeing.TargetRate(), 1.0f);
  double t = agreeing.Clock();
  for (int i = 0; i < 60 * 4; ++i) {
    t = agreeing.Clock() + dt;
    agreeing.Advance(t, dt, 1.0f);
  }
  EXPECT_FLOAT_EQ(agreeing.TargetRate(), 1.0f);
  // Non-finite input changes nothing.
  const double before = agreeing.Clock();
  agreeing.Advance(NAN, dt, 1.0f);
  agreeing.Advance(t, INFINITY, 1.0f);
  EXPECT_EQ(agreeing.Clock(), before);
}

}  // namespace
