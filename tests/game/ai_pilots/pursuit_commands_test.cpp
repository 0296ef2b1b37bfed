/*
 * Checks the pursuit steering commands (facing, chasing, getting behind, holding distance, flying
 * to or from, thrusting to a target) against demand values worked out by hand. A fake owner offers
 * the interfaces; a test packs a raw record of 32-bit words, builds a command over it, calls Start
 * and mostly Update, then reads what was written to the fake ship control. Nothing moves the ship
 * between frames: tests set positions and velocities themselves, so one Update gives one
 * evaluation of a steering law. Expected translation demands are speeds divided by the ship's top
 * speed of 200 m/s. Demands and the boost input stay in the fakes between commands, so many tests
 * first seed them with a value the command has to overwrite or leave alone.
 */
#include "game/ai_pilots/pursuit_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/objects/generic_param_table.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "src/core/text/symbol.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

using PursuitTestUnit = steering_test::TestUnit;
using PursuitTestTargeting = steering_test::TestTargeting;

// Base of the other fixtures here. It offers the unit, targeting, blackboard and activity hub, but
// no ship control, location or drive, so a test can see how a command behaves without them or add
// its own. The owner receives raw pointers; the fixture keeps ownership of what they point to.
class PursuitCommandsTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // ASSERT rather than EXPECT: without a symbol table SetUp ends here, before the blackboard is
    // built and the interfaces are offered.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    blackboard_ = std::make_unique<GenericParamTable>();
    owner_.Offer<IUnitController>(&unit_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<GenericParamTable>(blackboard_.get());
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.span = Span();
  }
  // The blackboard and the hub's lists go first, while the base fixture's state and the global
  // symbol table still exist. The table reference taken in SetUp is given back last.
  void TearDown() override {
    blackboard_.reset();
    hub_.ReleaseLists();
    ArenaDataTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The skill is stored even when no pilot is attached. The case without a pilot can therefore
  // carry skill 0.9 and still expect the values of skill 0, which shows that the command goes by
  // the unit's pilot pointer.
  void Skill(bool hasPilot, float skill) {
    pilot_.SetSkill(skill);
    unit_.pilot = hasPilot ? &pilot_ : nullptr;
  }

  SubscriberHub hub_;
  ai_test::FakeOwner owner_;
  PursuitTestUnit unit_;
  AIPilot pilot_{nullptr};
  PursuitTestTargeting targeting_;
  std::unique_ptr<GenericParamTable> blackboard_;
};

// The aligned speed is interpolated between the record's two values: 0.4 + 0.5 x 0.4 = 0.6 at
// skill 0.5. The unaligned speed lies around 0.5 within 0.15 x (1 - skill), so 0.075 either way at
// skill 0.5 and nothing at skill 1. The gain is not linear in the skill: the halfway value is
// 0.75, not the 0.6 midway between 0.2 and 1.
TEST_F(PursuitCommandsTest, FaceTargetTakesItsGainAndSpeedsFromTheSkill) {
  struct Case {
    bool pilot;
    float skill, gain, alignedSpeed, unalignedLow, unalignedHigh;
  };
  // Record: aligned speed 0.4 at skill 0, 0.8 at skill 1.
  const Case cases[] = {
      {true, 0.0f, 0.2f, 0.4f, 0.35f, 0.65f},
      {true, 1.0f, 1.0f, 0.8f, 0.5f, 0.5f},
      {true, 0.5f, 0.75f, 0.6f, 0.425f, 0.575f},
      {false, 0.9f, 0.2f, 0.4f, 0.35f, 0.65f},  // no pilot: as skill 0
  };
  const uint32_t* block = Place({0, Bits(0.4f), Bits(0.8f)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    Skill(c.pilot, c.skill);
    // The unaligned speed may differ from one start to the next, so a single start would say
    // little about its bounds. Twenty fresh commands are checked against the same range.
    for (int draw = 0; draw < 20; ++draw) {
      FaceTarget face(&owner_, block, 3);
      face.Start();
      EXPECT_FLOAT_EQ(face.Gains()[0], c.gain);
      EXPECT_FLOAT_EQ(face.Gains()[1], c.gain);
      EXPECT_FLOAT_EQ(face.Gains()[2], c.gain);
      EXPECT_FLOAT_EQ(face.Gains()[3], 7.5f);
      EXPECT_NEAR(face.AlignedSpeed(), c.alignedSpeed, 1e-6f);
      EXPECT_GE(face.UnalignedSpeed(), c.unalignedLow - 1e-6f);
      EXPECT_LE(face.UnalignedSpeed(), c.unalignedHigh + 1e-6f);
      EXPECT_EQ(face.Target(), &targeting_.states[0]);
      face.Stop();
    }
  }
  // Chasing takes the same gain.
  Skill(true, 0.0f);
  // The command starts here with a null record of zero words, and the gain still comes from the
  // pilot's skill.
  ChaseTarget chase(&owner_, nullptr, 0);
  chase.Start();
  EXPECT_FLOAT_EQ(chase.Gains()[0], 0.2f);
  chase.Stop();
}

TEST_F(PursuitCommandsTest, FaceTargetStopsTheShipsDemands) {
  steering_test::Control control;
  // The 0.5 is there to be overwritten: if Stop left the demands alone, the zero check below would
  // fail. Update is not called, so the zeros cannot come from steering.
  for (auto& demand : control.controls) demand = oVector4(0.5f, -1.0f, -1.0f, -1.0f);
  owner_.Offer<IShipControl>(&control);
  FaceTarget face(&owner_, Place({0, Bits(0.4f), Bits(0.8f)}), 3);
  face.Start();
  face.Stop();
  for (const auto& demand : control.controls) EXPECT_EQ(demand.x(), 0.0f);
  EXPECT_FLOAT_EQ(control.activity, 1.0f);
  EXPECT_EQ(face.Slot().slot.GetState(), SubscriberSlot::kNone);
}

TEST_F(PursuitCommandsTest, GetBehindTargetTakesTheSmallerAngleToEnterInEitherOrder) {
  Skill(true, 0.5f);
  for (int swapped = 0; swapped < 2; ++swapped) {
    SCOPED_TRACE(swapped);
    const float first = swapped != 0 ? 30.0f : 60.0f, second = swapped != 0 ? 60.0f : 30.0f;
    // Speed scale 1 to 3, gain 2 to 4, the angles, list id 7 in the byte at +29.
    const uint32_t* block =
        Place({0, Bits(1.0f), Bits(3.0f), Bits(2.0f), Bits(4.0f), Bits(first), Bits(second), 7u << 8});
    GetBehindTarget behind(&owner_, block, 8);
    // The list id is already in place after construction, before Start is called.
    EXPECT_EQ(behind.Slot().slot.GetListId(), 7);
    behind.Start();
    EXPECT_NEAR(behind.EnterThreshold(), 0.8660254f, 1e-5f);
    EXPECT_NEAR(behind.LeaveThreshold(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(behind.SpeedScale(), 2.0f);
    EXPECT_FLOAT_EQ(behind.Gains()[1], 3.0f);
    // Two target states are in use: the command's own target is the second one, while navigation
    // goes by the first.
    EXPECT_EQ(behind.Target(), &targeting_.states[1]);
    EXPECT_EQ(behind.NavigationTarget(), &targeting_.states[0]);
    behind.Stop();
  }
}

TEST_F(PursuitCommandsTest, TheBlackboardOverridesTheHoldDistanceAndTheCruiseDemand) {
  const uint32_t* hold = Place({0, Bits(250.0f)});
  HoldDistanceFromTarget plain(&owner_, hold, 2);
  plain.Start();
  EXPECT_EQ(plain.HoldDistance(), 250.0f);
  plain.Stop();

  // Nineteen words make a 76-byte record, so word n sits at byte offset 4n and the top byte of the
  // last word is +75.
  std::vector<uint32_t> words(19, 0);
  words[9] = Bits(80.0f);     // +36 speed limit
  words[10] = Text("Limit");  // +40 the linked limit's name
  words[18] = 3u << 24;       // +75 list id 3
  const uint32_t* fly = Place(words);
  FlyToTarget before(&owner_, fly, 19);
  EXPECT_EQ(before.Slot().slot.GetListId(), 3);
  before.Start();
  EXPECT_EQ(before.CruiseDemand(), 1.0f);
  // The record names a linked limit, but the blackboard has no such entry yet. The name alone does
  // not count as a link, and the record's own 80 stays in force.
  EXPECT_FALSE(before.HasLinkedLimit());
  EXPECT_EQ(before.SpeedLimit(), 80.0f);
  before.Stop();

  *blackboard_->GetOrInsertFloat("HoldDistanceFromTarget:Dist") = 900.0f;
  *blackboard_->GetOrInsertFloat("AIPassThrough:MaxSpeedProp") = 0.6f;
  *blackboard_->GetOrInsertFloat("Limit") = 0.3f;
  // Both new commands run over the same records as before, so the changed values can come only
  // from the blackboard entries made just above.
  HoldDistanceFromTarget preferred(&owner_, hold, 2);
  preferred.Start();
  EXPECT_EQ(preferred.HoldDistance(), 900.0f);
  preferred.Stop();
  FlyToTarget after(&owner_, fly, 19);
  after.Start();
  EXPECT_FLOAT_EQ(after.CruiseDemand(), 0.6f);
  EXPECT_TRUE(after.HasLinkedLimit());
  // The word at +20 is zero in this record. The next test sets it to 1 and expects the command to
  // block.
  EXPECT_FALSE(after.IsBlocking());
  after.Stop();
}

TEST_F(PursuitCommandsTest, FlyToTargetWaitsForItsInterfacesAndKeepsTheDemandsItStartsFrom) {
  steering_test::Drive drive;
  steering_test::Control control;
  control.controls[IShipControl::kDemandForward] = oVector4(0.7f, -1.0f, -1.0f, -1.0f);
  control.controls[IShipControl::kDemandRight] = oVector4(-0.2f, -1.0f, -1.0f, -1.0f);
  std::vector<uint32_t> words(19, 0);
  words[5] = 1;  // +20 finish on arrival
  const uint32_t* block = Place(words);
  {
    // So far the owner lacks drive properties and ship control. The command must report that it is
    // not ready and name the missing interface in the reporter's text instead of starting.
    FlyToTarget waiting(&owner_, block, 19);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(waiting.IsReadyToStart(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find("IDriveProperties"), std::string::npos);
  }
  owner_.Offer<IDriveProperties>(&drive);
  owner_.Offer<IShipControl>(&control);
  FlyToTarget fly(&owner_, block, 19);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(fly.IsReadyToStart(reporter));
  fly.Start();
  // Start copies the x component of the current demands, forward first and right second. The two
  // seeds differ in size and sign, so swapped entries would show.
  EXPECT_FLOAT_EQ(fly.StartDemands()[0], 0.7f);
  EXPECT_FLOAT_EQ(fly.StartDemands()[1], -0.2f);
  EXPECT_TRUE(fly.IsBlocking());
  // Starting alone does not count as an arrival.
  EXPECT_EQ(fly.GetInt(), 0);
  fly.Stop();
}

// The point to hold lies 200 m from the target on the line toward the ship, and the speed is 0.7 x
// sqrt(distance) x sqrt(2 x acceleration). From z = 0 it lies 800 m ahead, giving 0.0035 x
// sqrt(800 x 20) = 0.443. From z = 900 it lies 100 m behind and the reverse acceleration of 5
// applies: -0.0035 x sqrt(100 x 10) = -0.111. On the target itself there is no line to follow, so
// the nose direction is used: 0.0035 x sqrt(200 x 20) = 0.221.
TEST_F(PursuitCommandsTest, HoldDistanceApproachesThePointOnTheLineFromTheTargetWithoutBoosting) {
  steering_test::Ship ship;
  ship.drive.flight.scalars[FlightWords::kForwardAcceleration] = 10.0f;
  ship.drive.flight.scalars[FlightWords::kReverseAcceleration] = 5.0f;
  owner_.Offer<IShipControl>(&ship.control);
  owner_.Offer<ILocation>(&ship.location);
  owner_.Offer<IDriveProperties>(&ship.drive);
  struct Case {
    const char* what;
    float ownZ, targetZ, forward;
  };
  const float k = 0.7f / 200.0f;  // the law's gain over the top speed
  const Case cases[] = {
      {"short of the point", 0.0f, 1000.0f, k * std::sqrt(800.0f) * std::sqrt(20.0f)},
      {"inside the distance: back off", 900.0f, 1000.0f, -k * std::sqrt(100.0f) * std::sqrt(10.0f)},
      {"on the target: out along the nose", 1000.0f, 1000.0f, k * std::sqrt(200.0f) * std::sqrt(20.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ship.location.transform.translation = oVector4(0.0f, 0.0f, c.ownZ, 1.0f);
    targeting_.states[0].transform.translation = oVector4(0.0f, 0.0f, c.targetZ, 1.0f);
    // Set before each case so that the false expected below must have been written by the command.
    ship.control.boostInput = true;
    HoldDistanceFromTarget hold(&owner_, Place({0, Bits(200.0f)}), 2);
    hold.Start();
    hold.Update(0.1f);
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandForward), c.forward, 1e-4f);
    EXPECT_EQ(ship.Demand(IShipControl::kDemandRight), 0.0f);
    EXPECT_FALSE(ship.control.boostInput);
    // Straight ahead or behind on the nose: no turn.
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandYaw), 0.0f, 1e-4f);
    hold.Stop();
  }
}

TEST_F(PursuitCommandsTest, ChaseTargetFliesToThePointBehindItsTargetMatchingItsVelocityAndBoostsFarOut) {
  steering_test::Ship ship;
  ship.drive.flight.scalars[FlightWords::kForwardAcceleration] = 10.0f;
  owner_.Offer<IShipControl>(&ship.control);
  owner_.Offer<ILocation>(&ship.location);
  owner_.Offer<IDriveProperties>(&ship.drive);
  // Near 100, far 300: the point lies 200 m behind the target, 800 m ahead.
  targeting_.states[0].transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  targeting_.states[0].velocity = oVector4(0.0f, 0.0f, 50.0f, 0.0f);
  ChaseTarget chase(&owner_, Place({0, Bits(100.0f), Bits(300.0f)}), 3);
  chase.Start();
  chase.Update(0.1f);
  // The target's velocity is added before the division by the top speed: 0.7 x sqrt(800 x 20) =
  // 88.5, plus 50 is 138.5 m/s, which over 200 gives a demand of 0.693.
  const float expected = (50.0f + 0.7f * std::sqrt(800.0f) * std::sqrt(20.0f)) / 200.0f;
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandForward), expected, 1e-4f);
  EXPECT_TRUE(ship.control.boostInput);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandPitch), 0.0f, 1e-4f);
  // Straight at the aim the gains fall to their floor of 0.1.
  EXPECT_FLOAT_EQ(chase.Gains()[0], 0.1f);
  chase.Stop();
}

// Facing: a ship of skill 1 (unaligned speed exactly 0.5, aligned 0.8)
// at the origin looking along +z.
class FaceTargetTest : public PursuitCommandsTest {
 protected:
  // The base SetUp has to run first, since it sets up the owner's common interfaces. The reverse
  // acceleration of 10 is what the break-off test divides the speed by.
  void SetUp() override {
    PursuitCommandsTest::SetUp();
    ship_.drive.flight.scalars[FlightWords::kReverseAcceleration] = 10.0f;
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IDriveProperties>(&ship_.drive);
    Skill(true, 1.0f);
  }
  // Record: aligned speed 0.4 to 0.8; the three flag bytes at +12.
  const uint32_t* Record(bool boost, bool avoidance, bool turnAway) {
    // One byte per flag, lowest first: boost adds 1, avoidance 256 and turning away 65536, so
    // Record(false, true, false) stores 256.
    const uint32_t flags = (boost ? 1u : 0u) | (avoidance ? 1u << 8 : 0u) | (turnAway ? 1u << 16 : 0u);
    return Place({0, Bits(0.4f), Bits(0.8f), flags});
  }
  // The w component is forced to 1, so cases can give plain positions with w 0. The rotation rows
  // of the target stay as they were.
  void Aim(oVector4 at) { targeting_.states[0].transform.translation = SetW(at, 1.0f); }

  steering_test::Ship ship_;
};

TEST_F(FaceTargetTest, TheForwardDemandRisesFromTheUnalignedToTheAlignedSpeedInsideTheLastConeOfTheNose) {
  struct Case {
    float degrees, forward;
  };
  // k = (cos a - 0.9) x 10, 0 outside 25.8 degrees.
  const Case cases[] = {
      {30.0f, 0.5f},
      {0.0f, 0.8f},
      {15.0f, 0.5f + 0.3f * (std::cos(15.0f * 0.017453292f) - 0.9f) * 9.999998f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float a = c.degrees * 0.017453292f;
    // The target is put 1000 m away at the given angle in the horizontal plane. At 15 degrees the
    // cosine is 0.9659, so k = 0.659 and the demand is 0.5 + 0.3 x 0.659 = 0.698. At 30 degrees
    // the cosine of 0.866 is below 0.9, k is clamped to 0 and the unaligned 0.5 remains.
    Aim(oVector4(1000.0f * std::sin(a), 0.0f, 1000.0f * std::cos(a), 0.0f));
    FaceTarget face(&owner_, Record(false, false, false), 4);
    face.Start();
    face.Update(0.1f);
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), c.forward, 1e-4f);
    EXPECT_EQ(ship_.Demand(IShipControl::kDemandRight), 0.0f);
    EXPECT_EQ(ship_.Demand(IShipControl::kDemandUp), 0.0f);
    EXPECT_EQ(ship_.control.flightAssistMode, 0);
    if (c.degrees == 0.0f) {
      // Aligned: no turn, and the gains at their floor.
      EXPECT_NEAR(ship_.Demand(IShipControl::kDemandYaw), 0.0f, 1e-4f);
      EXPECT_FLOAT_EQ(face.Gains()[0], 0.1f);
    } else {
      // The turn may be shared between yaw and roll, so the test asks for some turn on either
      // axis. Absolute values keep opposite signs from cancelling.
      EXPECT_GT(std::fabs(ship_.Demand(IShipControl::kDemandYaw)) + std::fabs(ship_.Demand(IShipControl::kDemandRoll)),
                0.0f);
    }
    face.Stop();
  }
}

TEST_F(FaceTargetTest, BoostNeedsTheNoseOnTheAimAndRoomAheadOfATargetInFront) {
  ship_.drive.boostSpeed = 400.0f;
  ship_.drive.boostDuration = 2.0f;  // 1.5 boost lengths: 1200 m
  struct Case {
    const char* what;
    bool allowed;
    oVector4 at;
    bool boost;
  };
  // The room needed is 1.5 x 400 x 2 = 1200 m, so 1300 m is enough and 1100 m is not. The aim off
  // the nose is about 1838 m away at 45 degrees, so it is the angle and not the distance that
  // denies the boost there.
  const Case cases[] = {
      {"far ahead", true, oVector4(0.0f, 0.0f, 1300.0f, 0.0f), true},
      {"close ahead", true, oVector4(0.0f, 0.0f, 1100.0f, 0.0f), false},
      {"not allowed", false, oVector4(0.0f, 0.0f, 1300.0f, 0.0f), false},
      {"aim off the nose", true, oVector4(1300.0f, 0.0f, 1300.0f, 0.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aim(c.at);
    // Starts from the opposite of the expected value, so the command has to write the input in
    // both directions, clearing it as well as setting it.
    ship_.control.boostInput = !c.boost;
    FaceTarget face(&owner_, Record(c.allowed, false, false), 4);
    face.Start();
    face.Update(0.1f);
    EXPECT_EQ(ship_.control.boostInput, c.boost);
    face.Stop();
  }
}

TEST_F(FaceTargetTest, ItBreaksOffFromATargetItCannotStopShortOf) {
  // Reverse acceleration 10 m/s²: at 200 m/s the ship needs 20 s to stop.
  struct Case {
    const char* what;
    float distance;
    float forward;  // aligned speed while facing, unaligned once turned away
  };
  // The rule compares times: distance over speed against speed over reverse acceleration. 3800 /
  // 200 = 19 s is less than 200 / 10 = 20 s, so the ship turns away, although braking from 200 m/s
  // would take only 2000 m. The forward demand tells the outcome: 0.8 while the aim is on the
  // nose, 0.5 once the aim has moved off it.
  const Case cases[] = {
      {"25 s away: facing", 5000.0f, 0.8f},
      {"19 s away: turned away", 3800.0f, 0.5f},
      {"half a second away: turned away", 100.0f, 0.5f},
  };
  ship_.location.velocity = oVector4(0.0f, 0.0f, 200.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aim(oVector4(0.0f, 0.0f, c.distance, 0.0f));
    FaceTarget face(&owner_, Record(false, false, false), 4);
    face.Start();
    face.Update(0.1f);
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), c.forward, 1e-4f);
    face.Stop();
  }
}

TEST_F(FaceTargetTest, TurningAwayFromAShipsNoseSlidesOutSidewaysWithTheShipsMotion) {
  // The target sits 1000 m behind the ship.
  Aim(oVector4(0.0f, 0.0f, -1000.0f, 0.0f));
  struct Case {
    const char* what;
    float targetFacing;  // the target's forward along z
    float climb;         // the ship's vertical velocity
    float forward;
    float pitchSign;  // 0: no turn
  };
  const Case cases[] = {
      {"target looks away: fly straight on", -1.0f, 0.0f, 0.8f, 0.0f},
      {"in its nose, climbing: turn up", 1.0f, 10.0f, 0.5f, 1.0f},
      {"in its nose, sinking: turn down", 1.0f, -10.0f, 0.5f, -1.0f},
  };
  float pitches[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    oMatrix44& target = targeting_.states[0].transform;
    // The first and third rows change sign together, which is a half turn about the vertical axis.
    // Flipping the forward row alone would mirror the matrix instead of rotating it.
    target.rows[0] = oVector4(c.targetFacing, 0.0f, 0.0f, 0.0f);
    target.rows[2] = oVector4(0.0f, 0.0f, c.targetFacing, 0.0f);
    ship_.location.velocity = oVector4(0.0f, c.climb, 0.0f, 0.0f);
    // The demand left by the previous case is cleared so that it cannot pass for this case's
    // pitch.
    ship_.control.controls[IShipControl::kDemandPitch] = oVector4::Zero();
    FaceTarget face(&owner_, Record(false, false, true), 4);
    face.Start();
    face.Update(0.1f);
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), c.forward, 1e-4f);
    pitches[i] = ship_.Demand(IShipControl::kDemandPitch);
    if (c.pitchSign == 0.0f) {
      EXPECT_NEAR(pitches[i], 0.0f, 1e-4f);
    }
    face.Stop();
  }
  // The two slides turn opposite ways.
  EXPECT_NE(pitches[1], 0.0f);
  // A negative product means the two pitches have opposite signs, without fixing which sign
  // pitches up.
  EXPECT_LT(pitches[1] * pitches[2], 0.0f);
}

// The avoidance is offered in both passes and only the record's flag differs. With it the
// unaligned demand is scaled, 0.5 x 0.5 = 0.25, and the turn is held back because a ship is close
// ahead. Without it the demand stays 0.5 and the ship turns.
TEST_F(FaceTargetTest, WithAvoidanceTheDemandIsBlendedAndNoTurnIsMadeBehindACloseShip) {
  ai_test::FakeAvoidance avoidance;
  avoidance.closeAhead = true;
  avoidance.scale = 0.5f;
  owner_.Offer<IObstacleAvoidance>(&avoidance);
  Aim(oVector4(1000.0f, 0.0f, 0.0f, 0.0f));  // beside: a turn is wanted
  for (int use = 0; use < 2; ++use) {
    SCOPED_TRACE(use);
    // Leftover turn demands from the first pass would otherwise break the zero-turn check of the
    // second.
    for (auto& demand : ship_.control.controls) demand = oVector4::Zero();
    FaceTarget face(&owner_, Record(false, use != 0, false), 4);
    face.Start();
    face.Update(0.1f);
    const float turn = std::fabs(ship_.Demand(IShipControl::kDemandYaw)) +
                       std::fabs(ship_.Demand(IShipControl::kDemandRoll)) +
                       std::fabs(ship_.Demand(IShipControl::kDemandPitch));
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), use != 0 ? 0.25f : 0.5f, 1e-5f);
    if (use != 0) {
      EXPECT_EQ(turn, 0.0f);
    } else {
      EXPECT_GT(turn, 0.0f);
    }
    face.Stop();
  }
}

// Flying to a target: top speed 200 m/s; forward 10, reverse 5 and lateral
// 4 m/s² (the slow-down distance 200 x 200 / 5 = 8000 m).
class FlyToTargetTest : public PursuitCommandsTest {
 protected:
  // The record starts as 19 zero words, which leaves the optional tests and modes off. The speed
  // limit scales the demand, so 1.0 passes the law's result through unchanged.
  void SetUp() override {
    PursuitCommandsTest::SetUp();
    float* w = ship_.drive.flight.scalars;
    w[FlightWords::kForwardAcceleration] = 10.0f;
    w[FlightWords::kReverseAcceleration] = 5.0f;
    w[FlightWords::kLateralAcceleration] = 4.0f;
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IDriveProperties>(&ship_.drive);
    record_.assign(19, 0);
    Set(36, 1.0f);  // the speed limit
  }
  // Offsets are in bytes, as in the record notes, and must be multiples of 4 below 76. Flags
  // packed several to a word are written straight into the record instead.
  void Set(uint32_t offset, float value) { record_[offset / 4] = Bits(value); }
  void SetWord(uint32_t offset, uint32_t value) { record_[offset / 4] = value; }
  void Aim(oVector4 at) { targeting_.states[0].transform.translation = SetW(at, 1.0f); }
  // One frame of a fresh command over the record.
  std::unique_ptr<FlyToTarget> Fly() {
    // The record is placed anew on each call, so changes have to be made before it. Several tests
    // drop the returned command at once and read the demands afterwards; that works because the
    // demands live in the fake ship and not in the command.
    auto fly = std::make_unique<FlyToTarget>(&owner_, Place(record_), static_cast<uint32_t>(record_.size()));
    fly->Start();
    fly->Update(0.1f);
    return fly;
  }
  // Ordered right, up, forward, so the result lines up with x, y and z while the ship keeps its
  // unrotated pose at the origin.
  oVector4 Demands() const {
    return oVector4(ship_.Demand(IShipControl::kDemandRight), ship_.Demand(IShipControl::kDemandUp),
                    ship_.Demand(IShipControl::kDemandForward), 0.0f);
  }

  steering_test::Ship ship_;
  std::vector<uint32_t> record_;
};

TEST_F(FlyToTargetTest, FarOffItCruisesTowardTheTargetsLeadPoint) {
  *blackboard_->GetOrInsertFloat("AIPassThrough:MaxSpeedProp") = 0.6f;
  Aim(oVector4(0.0f, 0.0f, 10000.0f, 0.0f));
  {
    auto fly = Fly();
    // 10000 m is beyond the slow-down distance of 8000 m, so the command is still in its cruise
    // phase 0. The nearer cases in the next test expect a phase above 0.
    EXPECT_EQ(fly->Phase(), 0);
    EXPECT_FLOAT_EQ(fly->Remaining(), 10000.0f);
    EXPECT_NEAR(Demands().z(), 0.6f, 1e-5f);
    EXPECT_NEAR(Demands().x(), 0.0f, 1e-5f);
  }
  // Crossing at 100 m/s: lead it by 10000 / 200 = 50 s, 5000 m.
  targeting_.states[0].velocity = oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  {
    auto fly = Fly();
    // The lead point lies 5000 m aside and 10000 m ahead, 11180 m away. The cruise demand of 0.6
    // is split along that direction into 0.268 right and 0.537 forward, so its length stays 0.6.
    const float length = std::sqrt(5000.0f * 5000.0f + 10000.0f * 10000.0f);
    EXPECT_NEAR(Demands().x(), 0.6f * 5000.0f / length, 1e-5f);
    EXPECT_NEAR(Demands().z(), 0.6f * 10000.0f / length, 1e-5f);
    // The nose turns toward the lead point.
    EXPECT_GT(std::fabs(ship_.Demand(IShipControl::kDemandYaw)) + std::fabs(ship_.Demand(IShipControl::kDemandRoll)),
              0.0f);
  }
}

TEST_F(FlyToTargetTest, NearItApproachesByTheLeastAccelerationAlongTheLine) {
  struct Case {
    const char* what;
    oVector4 at;
    float stopTime, maxSpeed, speedLimit;
    oVector4 demand;
    float remaining;
  };
  const float r = 0.70710678f;
  // Lateral 4 over 0.707 is less than forward 10 over 0.707.
  const float diagonal = std::sqrt(1000.0f) * std::sqrt(2.0f * 4.0f / r) / 200.0f;
  // The demand is sqrt(remaining) x sqrt(2 x acceleration) / 200: ahead, sqrt(1000 x 20) / 200 =
  // 0.707; behind, with reverse 5, 0.5 backwards. On the diagonal the usable acceleration is 4 /
  // 0.707 = 5.66, giving 0.532 along the line and 0.376 on each axis. A stop time of 2 s moves the
  // stop point 2 x 200 = 400 m short. From 300 m that leaves -100, and backing off still uses the
  // forward acceleration, because the line to the target points ahead.
  const Case cases[] = {
      {"ahead", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 0.0f, 0.0f, 1.0f,
       oVector4(0.0f, 0.0f, std::sqrt(1000.0f) * std::sqrt(20.0f) / 200.0f, 0.0f), 1000.0f},
      {"behind: reverse", oVector4(0.0f, 0.0f, -1000.0f, 0.0f), 0.0f, 0.0f, 1.0f,
       oVector4(0.0f, 0.0f, -std::sqrt(1000.0f) * std::sqrt(10.0f) / 200.0f, 0.0f), 1000.0f},
      {"ahead and aside: lateral", oVector4(1000.0f * r, 0.0f, 1000.0f * r, 0.0f), 0.0f, 0.0f, 1.0f,
       oVector4(diagonal * r, 0.0f, diagonal * r, 0.0f), 1000.0f},
      {"stop 2 s short", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 2.0f, 0.0f, 1.0f,
       oVector4(0.0f, 0.0f, std::sqrt(600.0f) * std::sqrt(20.0f) / 200.0f, 0.0f), 600.0f},
      {"past the stop point: back", oVector4(0.0f, 0.0f, 300.0f, 0.0f), 2.0f, 0.0f, 1.0f,
       oVector4(0.0f, 0.0f, -std::sqrt(100.0f) * std::sqrt(20.0f) / 200.0f, 0.0f), -100.0f},
      {"clamped to 50 m/s", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 0.0f, 50.0f, 1.0f, oVector4(0.0f, 0.0f, 0.25f, 0.0f),
       1000.0f},
      {"speed limit 0.5", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 0.0f, 0.0f, 0.5f,
       oVector4(0.0f, 0.0f, 0.5f * std::sqrt(1000.0f) * std::sqrt(20.0f) / 200.0f, 0.0f), 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aim(c.at);
    // These three fields are rewritten for each case so that nothing carries over from the one
    // before. A maximum speed of 0 means no clamp: the plain case ahead reaches 141 m/s with it.
    Set(52, c.stopTime);
    Set(48, c.maxSpeed);
    Set(36, c.speedLimit);
    auto fly = Fly();
    EXPECT_NEAR(fly->Remaining(), c.remaining, 1e-2f);
    EXPECT_GT(fly->Phase(), 0);
    EXPECT_NEAR(Demands().x(), c.demand.x(), 1e-4f);
    EXPECT_NEAR(Demands().y(), c.demand.y(), 1e-4f);
    EXPECT_NEAR(Demands().z(), c.demand.z(), 1e-4f);
    EXPECT_EQ(ship_.control.flightAssistMode, 0);
  }
}

TEST_F(FlyToTargetTest, TheLinkedLimitCapsOrReplacesTheSpeedLimitByItsMode) {
  *blackboard_->GetOrInsertFloat("Limit") = 0.5f;
  record_[10] = Text("Limit");
  Aim(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
  // The demand without any limit is 0.707. In mode 0 the smaller of record limit and linked value
  // scales it, so 0.3 against 0.5 gives 0.212 and 0.8 against 0.5 gives 0.354. Mode 1 ignores the
  // record's 0.3 and uses 0.5.
  const float full = std::sqrt(1000.0f) * std::sqrt(20.0f) / 200.0f;
  struct Case {
    uint32_t mode;
    float limit, factor;
  };
  const Case cases[] = {
      {0, 0.3f, 0.3f},  // the smaller
      {0, 0.8f, 0.5f},
      {1, 0.3f, 0.5f},  // the linked value alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetWord(44, c.mode);
    Set(36, c.limit);
    Fly();
    EXPECT_NEAR(Demands().z(), c.factor * full, 1e-4f);
  }
}

TEST_F(FlyToTargetTest, ItCountsAnArrivalOnlyWhileEveryEnabledTestPasses) {
  SetWord(20, 1);  // finish on arrival
  Set(32, 1.0f);   // turn time: nearer than 200 m the nose takes up its mode
  Set(60, 0.1f);   // nearer than 20 m
  Set(64, 0.05f);  // slower than 10 m/s relative to the target
  SetWord(56, 1);  // face the target
  Set(68, 0.01f);  // within about 8 degrees of the nose
  struct Case {
    const char* what;
    oVector4 at, velocity;
    int arrivals;
  };
  // The thresholds are fractions of the top speed or seconds at it: 0.1 x 200 = 20 m and 0.05 x
  // 200 = 10 m/s. Each failing case breaks just one test. The last one is 14.1 m away and at rest,
  // so only its angle of 45 degrees keeps it from counting.
  const Case cases[] = {
      {"all pass", oVector4(0.0f, 0.0f, 15.0f, 0.0f), oVector4(0.0f, 0.0f, 5.0f, 0.0f), 1},
      {"too far", oVector4(0.0f, 0.0f, 25.0f, 0.0f), oVector4::Zero(), 0},
      {"too fast", oVector4(0.0f, 0.0f, 15.0f, 0.0f), oVector4(0.0f, 0.0f, 15.0f, 0.0f), 0},
      {"off the nose", oVector4(10.0f, 0.0f, 10.0f, 0.0f), oVector4::Zero(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aim(c.at);
    ship_.location.velocity = c.velocity;
    auto fly = Fly();
    EXPECT_EQ(fly->GetInt(), c.arrivals);
    // Phase 2 depends on the 200 m turn distance alone, so it holds in the failing cases as well.
    EXPECT_EQ(fly->Phase(), 2);
    fly->Update(0.1f);
    EXPECT_EQ(fly->GetInt(), 2 * c.arrivals);  // raised every frame it holds
  }
  // Without the finish flag nothing is counted.
  SetWord(20, 0);
  Aim(oVector4(0.0f, 0.0f, 15.0f, 0.0f));
  ship_.location.velocity = oVector4::Zero();
  EXPECT_EQ(Fly()->GetInt(), 0);
}

// The mode word at +56 stays zero, so the nose is compared with the target's own orientation. The
// target is turned by 0.5 rad, more than the 0.1 allowed, and nothing is counted until the ship
// takes the same rows. The distance and speed limits at +60 and +64 are zero, which leaves those
// tests out; otherwise the 5 m to the target would fail.
TEST_F(FlyToTargetTest, ItMatchesTheTargetsOrientationOnArrivalInModeZero) {
  SetWord(20, 1);
  Set(68, 0.1f);  // within 0.1 rad of the target's orientation
  Set(32, 1.0f);
  Aim(oVector4(0.0f, 0.0f, 5.0f, 0.0f));
  const oMatrix33 turned = steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), 0.5f);
  oMatrix44& target = targeting_.states[0].transform;
  // Only the three rotation rows are copied, so the position set by Aim is kept.
  for (int i = 0; i < 3; ++i) target.rows[i] = turned.rows[i];
  auto fly = Fly();
  EXPECT_EQ(fly->GetInt(), 0);
  // Steering to the target's rows: a yaw is asked for.
  EXPECT_NE(ship_.Demand(IShipControl::kDemandYaw), 0.0f);
  for (int i = 0; i < 3; ++i) ship_.location.transform.rows[i] = turned.rows[i];
  ship_.location.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(Fly()->GetInt(), 1);
}

TEST_F(FlyToTargetTest, ATargetWithoutAFinitePositionWritesNothing) {
  // Seeded with 0.3 so that any write shows, a zero included. The exact comparison below works
  // because an untouched value is bit for bit the same.
  for (auto& demand : ship_.control.controls) demand = oVector4(0.3f, -1.0f, -1.0f, -1.0f);
  Aim(oVector4(std::nanf(""), 0.0f, 1000.0f, 0.0f));
  Fly();
  for (const auto& demand : ship_.control.controls) EXPECT_EQ(demand.x(), 0.3f);
}

TEST_F(FlyToTargetTest, TheAvoidancePushesTheApproachUnlessTheRecordTurnsItOff) {
  ai_test::FakeAvoidance avoidance;
  avoidance.push = oVector4(0.1f, 0.0f, 0.0f, 0.0f);  // 0.1 x 100 m/s
  owner_.Offer<IObstacleAvoidance>(&avoidance);
  Aim(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
  Fly();
  EXPECT_NEAR(Demands().x(), 10.0f / 200.0f, 1e-5f);
  record_[18] = 1;  // +72 no avoidance
  Fly();
  EXPECT_NEAR(Demands().x(), 0.0f, 1e-5f);
  // Assigning the whole word also clears the byte at +72, so the avoidance is active again. The
  // target is at rest, which leaves the push as the sole velocity: 10 / 200 = 0.05 to the side and
  // nothing forward.
  record_[18] = 1u << 8;  // +73 no approach law: only the push and the target's velocity
  Fly();
  EXPECT_NEAR(Demands().x(), 10.0f / 200.0f, 1e-5f);
  EXPECT_NEAR(Demands().z(), 0.0f, 1e-5f);
}

TEST_F(FlyToTargetTest, FlyFromTargetWithoutJinkFliesStraightAwayAtFullForwardDemand) {
  struct Case {
    const char* what;
    oVector4 at;
    bool turns;
  };
  const Case cases[] = {
      {"target ahead: turn about", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), true},
      {"target behind: straight on", oVector4(0.0f, 0.0f, -1000.0f, 0.0f), false},
  };
  // Gains 1, spread 0, period 1 s, no finish distance.
  const uint32_t* block = Place({0, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(7.5f), Bits(0.0f), Bits(1.0f), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& demand : ship_.control.controls) demand = oVector4::Zero();
    Aim(c.at);
    FlyFromTarget flee(&owner_, block, 8);
    flee.Start();
    EXPECT_TRUE(flee.IsBlocking());
    flee.Update(0.1f);
    EXPECT_EQ(Demands().x(), 0.0f);
    EXPECT_EQ(Demands().y(), 0.0f);
    EXPECT_EQ(Demands().z(), 1.0f);
    const float turn = std::fabs(ship_.Demand(IShipControl::kDemandYaw)) +
                       std::fabs(ship_.Demand(IShipControl::kDemandPitch)) +
                       std::fabs(ship_.Demand(IShipControl::kDemandRoll));
    // With the target straight ahead, the way out is exactly opposite to the nose and no turning
    // axis stands out. The command must still ask for a turn there, and for none when the nose
    // already points away.
    EXPECT_EQ(turn > 1e-4f, c.turns);
    // The last word of the record, the finish distance, is zero, so being 1000 m away does not
    // count as a completion.
    EXPECT_EQ(flee.GetInt(), 0);
    flee.Stop();
  }
}

TEST_F(FlyToTargetTest, FlyFromTargetJinksWithinItsSpreadAndHoldsEachJinkUntilItsTimerRunsOut) {
  Aim(oVector4(0.0f, 0.0f, -1000.0f, 0.0f));
  // Spread 1 (demands in [-0.5, 0.5)), period 1 s.
  FlyFromTarget flee(&owner_, Place({0, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(7.5f), Bits(1.0f), Bits(1.0f), 0}), 8);
  flee.Start();
  int held = 0, changed = 0;
  // No drawn jink equals -1, so the first frame counts as a change. More than one change therefore
  // means that at least one new jink was drawn after the first.
  oVector4 last = oVector4::Splat(-1.0f);
  // 300 frames of 0.01 s cover 3 s, three times the period. That is long enough both to see a jink
  // held over several frames and to see it replaced.
  for (int frame = 0; frame < 300; ++frame) {
    flee.Update(0.01f);
    const oVector4 jink = flee.Jink();
    EXPECT_NEAR(Demands().x(), jink.x() - 0.5f, 1e-6f);
    EXPECT_NEAR(Demands().y(), jink.y() - 0.5f, 1e-6f);
    EXPECT_GE(Demands().x(), -0.5f);
    EXPECT_LT(Demands().x(), 0.5f);
    EXPECT_GE(Demands().y(), -0.5f);
    EXPECT_LT(Demands().y(), 0.5f);
    if (jink.x() == last.x() && jink.y() == last.y()) {
      ++held;
    } else {
      ++changed;
    }
    last = jink;
  }
  EXPECT_GT(held, 0);
  EXPECT_GT(changed, 1);
  flee.Stop();
}

TEST_F(FlyToTargetTest, FlyFromTargetCountsACompletionWithoutATargetAndPastItsFinishDistance) {
  ship_.drive.referenceLength = 50.0f;
  // Finish ten ship lengths (500 m) away.
  const uint32_t* block =
      Place({0, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(7.5f), Bits(0.0f), Bits(1.0f), Bits(10.0f)});
  struct Case {
    const char* what;
    bool valid;
    float distance;
    int completions;
  };
  const Case cases[] = {
      {"inside", true, 400.0f, 0},
      {"past it", true, 600.0f, 1},
      {"no target", false, 400.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed of 0.3 tells a command that flew (1.0) from one that wrote nothing. With no target
    // the completion is counted while the demands stay untouched; past the finish distance of 10 x
    // 50 = 500 m it is counted and the ship still flies on.
    for (auto& demand : ship_.control.controls) demand = oVector4(0.3f, -1.0f, -1.0f, -1.0f);
    targeting_.states[0].valid = c.valid;
    Aim(oVector4(0.0f, 0.0f, -c.distance, 0.0f));
    FlyFromTarget flee(&owner_, block, 8);
    flee.Start();
    flee.Update(0.1f);
    EXPECT_EQ(flee.GetInt(), c.completions);
    // Without a target nothing is flown.
    EXPECT_EQ(Demands().z(), c.valid ? 1.0f : 0.3f);
    flee.Stop();
  }
  targeting_.states[0].valid = true;
}

// Thrusting to a point: bytes +4 surface, +5 project, +6 avoidance, +7 list
// id; +8 gain, +12 stop time, +16 smoothing time.
class ThrustToTargetTest : public FlyToTargetTest {
 protected:
  // The flag bytes share the word at +4, lowest first: project in the second byte and list id 5 in
  // the top one, so Record(true, ...) stores 0x05000100. Surface and avoidance stay 0.
  const uint32_t* Record(bool project, float gain, float stopTime, float smoothing) {
    return Place({0, (project ? 1u << 8 : 0u) | (5u << 24), Bits(gain), Bits(stopTime), Bits(smoothing)});
  }
};

TEST_F(ThrustToTargetTest, EachShipAxisFollowsTheStoppingLawTowardThePoint) {
  const float root = std::sqrt(1000.0f);
  struct Case {
    const char* what;
    oVector4 at;
    float gain, stopTime;
    oVector4 demand;
  };
  // The choice of acceleration is the reverse of FlyToTarget's. A point ahead uses the braking 5,
  // sqrt(1000 x 10) / 200 = 0.5, and one behind the forward 10, giving 0.707 backwards. Aside, the
  // lateral 4 gives sqrt(1000 x 8) / 200 = 0.447. The gain scales the result to 0.25, and stopping
  // 2 s short leaves 600 m and 0.387.
  const Case cases[] = {
      // Ahead the ship brakes toward the point: the reverse acceleration.
      {"ahead", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 1.0f, 0.0f,
       oVector4(0.0f, 0.0f, root * std::sqrt(10.0f) / 200.0f, 0.0f)},
      {"behind: forward acceleration", oVector4(0.0f, 0.0f, -1000.0f, 0.0f), 1.0f, 0.0f,
       oVector4(0.0f, 0.0f, -root * std::sqrt(20.0f) / 200.0f, 0.0f)},
      {"aside: lateral", oVector4(1000.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f,
       oVector4(root * std::sqrt(8.0f) / 200.0f, 0.0f, 0.0f, 0.0f)},
      {"gain 0.5", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 0.5f, 0.0f,
       oVector4(0.0f, 0.0f, 0.5f * root * std::sqrt(10.0f) / 200.0f, 0.0f)},
      {"stop 2 s short", oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 1.0f, 2.0f,
       oVector4(0.0f, 0.0f, std::sqrt(600.0f) * std::sqrt(10.0f) / 200.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Aim(c.at);
    ThrustToTarget thrust(&owner_, Record(false, c.gain, c.stopTime, 0.0f), 5);
    EXPECT_EQ(thrust.Slot().slot.GetListId(), 5);
    thrust.Start();
    thrust.Update(0.1f);
    EXPECT_NEAR(Demands().x(), c.demand.x(), 1e-4f);
    EXPECT_NEAR(Demands().y(), c.demand.y(), 1e-4f);
    EXPECT_NEAR(Demands().z(), c.demand.z(), 1e-4f);
    EXPECT_EQ(ship_.Demand(IShipControl::kDemandYaw), 0.0f);  // translation only
    thrust.Stop();
  }
}

TEST_F(ThrustToTargetTest, TheTargetsVelocityIsAddedWholeOrAlongTheLine) {
  Aim(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
  targeting_.states[0].velocity = oVector4(0.0f, 20.0f, 40.0f, 0.0f);
  const float law = std::sqrt(1000.0f) * std::sqrt(10.0f);
  for (int project = 0; project < 2; ++project) {
    SCOPED_TRACE(project);
    ThrustToTarget thrust(&owner_, Record(project != 0, 1.0f, 0.0f, 0.0f), 5);
    thrust.Start();
    thrust.Update(0.1f);
    // The line to the target runs along z. Added whole, the velocity's 20 m/s upwards gives 20 /
    // 200 = 0.1; projected on the line, that part vanishes. The 40 m/s along z counts either way:
    // (100 + 40) / 200 = 0.7.
    EXPECT_NEAR(Demands().y(), project != 0 ? 0.0f : 0.1f, 1e-5f);
    EXPECT_NEAR(Demands().z(), (law + 40.0f) / 200.0f, 1e-4f);
    thrust.Stop();
  }
}

TEST_F(ThrustToTargetTest, ItSmoothsThePointAndHoldsItAfterOvershootingUntilTheTargetMovesClear) {
  // Smoothing 1 s: the hold ends when the target lies 200 m from the point.
  ThrustToTarget thrust(&owner_, Record(false, 1.0f, 0.0f, 1.0f), 5);
  // One command serves the whole test, because the smoothed point and the hold live in it from
  // frame to frame. A fresh command would start again on the target's position.
  thrust.Start();
  Aim(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
  thrust.Update(0.1f);
  // The first frame starts on the target point.
  EXPECT_NEAR(thrust.StoredPoint().z(), 1000.0f, 1e-3f);
  Aim(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
  thrust.Update(0.1f);
  // Over 0.1 s with a smoothing time of 1 s, the share of the old point kept is exp(-0.1) = 0.905.
  // The point therefore moves from 1000 to about 1095, not to 2000. It stays ahead of the ship, so
  // the wanted velocity keeps its direction and no hold begins.
  const float keep = std::exp(-0.1f);
  const float smoothed = 1000.0f * keep + 2000.0f * (1.0f - keep);
  EXPECT_NEAR(thrust.StoredPoint().z(), smoothed, 1e-2f);
  EXPECT_FALSE(thrust.IsHolding());

  // The ship overshoots the point: the wanted velocity reverses.
  ship_.location.transform.translation = oVector4(0.0f, 0.0f, smoothed + 100.0f, 1.0f);
  // The target is set exactly on the smoothed point, so smoothing leaves the point where it is.
  // The reversal comes from the ship's position alone, now 100 m past it.
  Aim(oVector4(0.0f, 0.0f, smoothed, 0.0f));
  thrust.Update(0.1f);
  EXPECT_TRUE(thrust.IsHolding());
  const float held = thrust.StoredPoint().z();
  // Within 200 m the point stays; the target's velocity is left out.
  targeting_.states[0].velocity = oVector4(0.0f, 50.0f, 0.0f, 0.0f);
  Aim(oVector4(0.0f, 0.0f, held + 150.0f, 0.0f));
  // The target is now 50 m ahead of the ship while the held point is 100 m behind it. An exactly
  // unchanged point shows that smoothing is suspended as well.
  thrust.Update(0.1f);
  EXPECT_TRUE(thrust.IsHolding());
  EXPECT_EQ(thrust.StoredPoint().z(), held);
  EXPECT_NEAR(Demands().y(), 0.0f, 1e-6f);
  // Beyond it the point jumps to the target (back past the ship, so the
  // velocity keeps its direction and no new hold begins).
  Aim(oVector4(0.0f, 0.0f, held - 250.0f, 0.0f));
  // 250 m exceeds the 200 m limit, so the hold ends within this frame: the point is taken over
  // without smoothing, and the target's 50 m/s upwards counts again.
  thrust.Update(0.1f);
  EXPECT_FALSE(thrust.IsHolding());
  EXPECT_NEAR(thrust.StoredPoint().z(), held - 250.0f, 1e-3f);
  EXPECT_NEAR(Demands().y(), 50.0f / 200.0f, 1e-5f);
  thrust.Stop();
}
