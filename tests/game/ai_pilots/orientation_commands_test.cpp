#include "game/ai_pilots/orientation_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/interfaces/obstacle_avoidance.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

// The owner must offer the ship's parts and the data span before a command is built from it.
class RecipeCommandsTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IDriveProperties>(&ship_.drive);
    owner_.span = Span();
  }
  // A step array in the data; its slot.
  uint32_t Steps(const std::vector<ManeuverStep>& steps) {
    // A step takes ten words in the data. ManeuverStep has to keep that size, as the copy below
    // takes its length from the type and the room from this count.
    std::vector<uint32_t> words(steps.size() * 10);
    std::memcpy(words.data(), steps.data(), steps.size() * sizeof(ManeuverStep));
    // Records refer to their step table by its offset in the arena, not by pointer.
    return ResourceArena::Get()->OffsetOf(Place(words));
  }
  float Demand(int channel) const { return ship_.Demand(channel); }

  steering_test::Ship ship_;
  ai_test::FakeOwner owner_;
};

TEST_F(RecipeCommandsTest, AStepTurnsAndThrustsUntilItHasTurnedFarEnoughThenCountsEveryFrame) {
  // Yaw 0.5 with full forward thrust until more than 1.5708 rad about up.
  const ManeuverStep step{0.5f, 0.0f, 0.0f, 1, 0.0f, 0.0f, 1.0f, 2, 1.5708f, 10.0f};
  // The record's second word is the offset of the step table and its third the number of steps.
  ExecuteManeuver maneuver(&owner_, Place({0, Steps({step}), 1}), 3);
  ship_.location.spin = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  const int expected[] = {0, 0, 0, 1, 2, 3};  // turned 0.5, 1.0, 1.5, 2.0 (ends), then one a frame
  for (int frame = 0; frame < 6; ++frame) {
    maneuver.Update(0.5f);
    // Turning at 1 rad/s, a frame of 0.5 s adds 0.5 rad. After three frames 1.5 is still below
    // 1.5708; the fourth reaches 2.0 and the count starts.
    EXPECT_EQ(maneuver.GetInt(), expected[frame]) << frame;
    // Checked in every frame, also after the count has begun: the last step's turn and thrust stay
    // applied.
    EXPECT_EQ(Demand(IShipControl::kDemandYaw), 0.5f);
    EXPECT_EQ(Demand(IShipControl::kDemandForward), 1.0f);
  }
  EXPECT_TRUE(maneuver.IsBlocking());
}

// A step ends when the turn about its axis passes the threshold in the threshold's own direction,
// or else when its duration is over.
TEST_F(RecipeCommandsTest, StepsEndByTheirSignedThresholdOrByTheirDuration) {
  struct Case {
    const char* what;
    uint32_t axis;
    float threshold, spin;
    int framesToEnd;  // with dt 1, maximum duration 3.5
  };
  // With frames of 1 s a duration of 3.5 is passed in the fourth. Turning at -1 rad/s passes -1.5
  // in the second, at -2. Axis 0 measures nothing, and the spin is about up, so axis 3 sees no
  // progress.
  const Case cases[] = {
      {"negative threshold, turning the wrong way: by duration", 2, -1.5f, 1.0f, 4},
      {"negative threshold, turning the other way", 2, -1.5f, -1.0f, 2},
      {"no progress axis: by duration whatever the threshold", 0, 0.1f, 5.0f, 4},
      {"forward axis, no spin about it", 3, 0.5f, 0.0f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ManeuverStep step{0.0f, 0.0f, 0.0f, 0, 0.3f, 0.3f, 0.3f, c.axis, c.threshold, 3.5f};
    ExecuteManeuver maneuver(&owner_, Place({0, Steps({step}), 1}), 3);
    ship_.location.spin = oVector4(0.0f, c.spin, 0.0f, 0.0f);
    int frames = 0;
    while (maneuver.GetInt() == 0 && frames < 10) {
      maneuver.Update(1.0f);
      ++frames;
      // Thrust flag 0: no thrust whatever the step's fields hold.
      EXPECT_EQ(Demand(IShipControl::kDemandRight), 0.0f);
    }
    EXPECT_EQ(frames, c.framesToEnd);
  }
}

// An empty maneuver counts in its first update. It clears the preset thrust but keeps the preset
// yaw.
TEST_F(RecipeCommandsTest, NoStepsCountAtOnceAndLeaveTheRotationAlone) {
  ship_.control.controls[IShipControl::kDemandYaw] = oVector4(0.4f, -1.0f, -1.0f, -1.0f);
  ship_.control.controls[IShipControl::kDemandForward] = oVector4(0.4f, -1.0f, -1.0f, -1.0f);
  ExecuteManeuver maneuver(&owner_, Place({0, 0, 0}), 3);
  maneuver.Update(0.1f);
  EXPECT_EQ(maneuver.GetInt(), 1);
  EXPECT_EQ(Demand(IShipControl::kDemandYaw), 0.4f);
  EXPECT_EQ(Demand(IShipControl::kDemandForward), 0.0f);
  // A step table that does not lie in the data is no steps.
  ExecuteManeuver outside(&owner_, Place({0, 0x7FFFFF00u, 4}), 3);
  outside.Update(0.1f);
  EXPECT_EQ(outside.GetInt(), 1);
}

TEST_F(RecipeCommandsTest, StepRotationsAddToTheHeldAttitude) {
  const ManeuverStep step{0.3f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0, 0.0f, 100.0f};
  ManeuverPlayback playback;
  RecipeShip ship;
  ship.control = &ship_.control;
  ship.location = &ship_.location;
  ship_.control.controls[IShipControl::kDemandYaw] = oVector4(0.9f, -1.0f, -1.0f, -1.0f);
  // The last argument adds the step's rotation to the demand already there: 0.9 + 0.3 = 1.2,
  // limited to 1. Without it the step replaces the demand, giving 0.3.
  playback.Play(ship, &step, 1, 0.1f, true);
  EXPECT_EQ(Demand(IShipControl::kDemandYaw), 1.0f);
  playback.Play(ship, &step, 1, 0.1f, false);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandYaw), 0.3f);
}

// The target is 50 m ahead and the top speed is 100, so a forward thrust of 1 becomes 0.5.
TEST_F(RecipeCommandsTest, SetThrustersScalesByTheDistanceOverTopSpeedOrStopsWhenDisabled) {
  steering_test::Target target;
  target.transform.translation = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
  class Targeting final : public ITargetCalculation {
   public:
    // The command's target is number 0; other numbers have none.
    ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? state : nullptr; }
    ITargetState* state = nullptr;
  } targeting;
  targeting.state = &target;
  owner_.Offer<ITargetCalculation>(&targeting);
  ship_.drive.flight.scalars[FlightWords::kMaxSpeed] = 100.0f;
  // Enabled, scaling mode 1, no avoidance, boost; forward 1.
  SetThrusters scaled(&owner_, Place({0, 0x01000101u, 0, 0, Bits(1.0f)}), 5);
  scaled.Start();
  scaled.Update(0.1f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 0.5f);
  EXPECT_TRUE(ship_.control.boostInput);
  // Only the lowest byte, the enabled flag, differs. The boost byte is still set and all three
  // thrusts are 1, yet boost goes off and the demands go to zero.
  SetThrusters disabled(&owner_, Place({0, 0x01000100u, Bits(1.0f), Bits(1.0f), Bits(1.0f)}), 5);
  disabled.Start();
  disabled.Update(0.1f);
  EXPECT_FALSE(ship_.control.boostInput);
  EXPECT_EQ(Demand(IShipControl::kDemandForward), 0.0f);
  EXPECT_EQ(Demand(IShipControl::kDemandRight), 0.0f);
  EXPECT_EQ(Demand(IShipControl::kDemandUp), 0.0f);
  scaled.Stop();
  disabled.Stop();
}

// Every channel is preset to 0.6, so one that is skipped would show. This command needs no record.
TEST_F(RecipeCommandsTest, IdleFlightInOpenSpaceZeroesAllSixDemands) {
  for (auto& demand : ship_.control.controls) demand = oVector4(0.6f, -1.0f, -1.0f, -1.0f);
  IdleFlight idle(&owner_, nullptr, 0);
  idle.Update(0.1f);
  for (const auto& demand : ship_.control.controls) EXPECT_EQ(demand.x(), 0.0f);
}

TEST_F(RecipeCommandsTest, SetOrientationSteersTowardItsSpecAndLeavesTheThrust) {
  // ZY from the own right and up: wanted forward = the ship's right, a
  // quarter turn; the thrust demand stays.
  ship_.control.controls[IShipControl::kDemandForward] = oVector4(0.8f, -1.0f, -1.0f, -1.0f);
  std::vector<uint32_t> words(10, 0);
  words[1] = 4u | (0u << 8) | (0u << 16) | (1u << 24);  // basis ZY, primary own right, hint own up
  words[6] = words[7] = words[8] = Bits(1.0f);
  words[9] = Bits(7.5f);
  SetOrientation orientation(&owner_, Place(words), 10);
  orientation.Start();
  orientation.Update(1.0e6f);
  // The turn may be shared between yaw and roll, so their sizes are summed instead of expecting
  // one channel to carry it.
  EXPECT_GT(std::fabs(Demand(IShipControl::kDemandYaw)) + std::fabs(Demand(IShipControl::kDemandRoll)), 0.01f);
  // Still the preset value: this command controls rotation only.
  EXPECT_EQ(Demand(IShipControl::kDemandForward), 0.8f);
  orientation.Stop();
}
