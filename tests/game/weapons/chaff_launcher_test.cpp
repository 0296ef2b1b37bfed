/*
 * Steps a chaff launcher frame by frame against a fake mount and state machine and checks its
 * cycle: ready, deploying, reloading and back to ready, with a jam also leading into the reload.
 * The launcher reaches its surroundings through a struct of interface links, and several tests
 * leave some of them unset. The last argument of Step says whether this side has authority;
 * without it, state arrives packed in an integer from a peer. A closing test checks that the
 * module's device classes enter and leave the global factory registry.
 */
#include "game/weapons/chaff_launcher.h"

#include <gtest/gtest.h>

#include "engine/objects/component_type.h"
#include "game/weapons/electronic_countermeasure.h"
#include "game/weapons/pulse_emitter.h"
#include "game/weapons/target_scanner.h"
#include "game/weapons/weapons_module.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/weapons/device_fakes.h"

namespace chaff_launcher_test {

using device_fakes::Machine;
using device_fakes::Mount;

// A launcher with a 2 s deploy, a 4 s jam and a 1 s reload; the definition
// gives a slow-reload factor of 3, a jam-clear factor of 1 and a cap of
// 0.5.
class ChaffLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size covers the three floats of the definition, 12 bytes. The timing that follows is in
    // the order deploy, jam, reload.
    launcher_.SetDataBytes(sizeof(definition_));
    launcher_.SetTiming({2.0f, 4.0f, 1.0f});
    links_.hardpoint = &mount_;
    links_.activation = &mount_;
    links_.power = &mount_;
    links_.malfunctions = &mount_;
    links_.store = &mount_;
    links_.audio = &mount_;
    links_.machine = &binding_;
  }
  // Frames of dt until the state changes from `from` (at most `limit`).
  int FramesIn(uint8_t from, float dt, int limit = 100) {
    for (int frame = 1; frame <= limit; ++frame) {
      launcher_.Step(links_, dt, true);
      if (launcher_.GetState() != from) return frame;
    }
    return -1;
  }

  // Declaration order matters from here on: the launcher is given the definition's address, and
  // the binding is made from the machine, so each source has to be constructed before its user.
  const float definition_[3] = {3.0f, 1.0f, 0.5f};
  ChaffLauncher launcher_{nullptr, definition_};
  Mount mount_;
  Machine machine_;
  BoundInterface binding_ = machine_.Binding();
  ChaffLauncher::Links links_;
};

TEST_F(ChaffLauncherTest, ADeployOfTwoSecondsEndsOnTheFourthHalfSecondFrameAndReloadsOneCharge) {
  // The loaded rounds sit in the byte above the state: one round and state 0 give 1 × 256 + 0.
  EXPECT_EQ(launcher_.Packed(), 256);
  launcher_.RequestDeploy();
  EXPECT_TRUE(launcher_.Step(links_, 0.5f, true));
  EXPECT_TRUE(launcher_.IsDeploying());
  // The charge is spent as the deployment starts, not when it ends.
  EXPECT_EQ(launcher_.RoundsLoaded(), 0);
  EXPECT_EQ(mount_.rolls, std::vector<uint32_t>{IMalfunctions::kUse});
  EXPECT_EQ(machine_.asked, std::vector<std::string>{"Chaffing"});
  // The step that started the deployment used up none of its time, so four more frames of 0.5 s
  // make up the 2 s.
  EXPECT_EQ(FramesIn(ChaffLauncher::kDeploying, 0.5f), 4);
  EXPECT_TRUE(launcher_.IsReloading());
  EXPECT_FLOAT_EQ(launcher_.ActiveRemaining(), 0.0f);
  // The reload starts with its full second on the frame that ends the deployment, and two further
  // frames run it down.
  EXPECT_FLOAT_EQ(launcher_.ReloadRemaining(), 1.0f);
  EXPECT_EQ(machine_.asked, (std::vector<std::string>{"Chaffing", "Idle"}));
  EXPECT_EQ(FramesIn(ChaffLauncher::kReloading, 0.5f), 2);
  EXPECT_TRUE(launcher_.CanDeploy());
  EXPECT_EQ(mount_.rounds, 4u);
  EXPECT_EQ(launcher_.Packed(), 256);
}

TEST_F(ChaffLauncherTest, ARequestWhileUnloadedOnlyStartsTheReload) {
  launcher_.SetRounds(0);
  launcher_.RequestDeploy();
  launcher_.Step(links_, 0.5f, true);
  EXPECT_TRUE(launcher_.IsReloading());
  // The malfunction roll goes with an actual use; a request that finds nothing loaded causes
  // neither a roll nor a change of the machine's state.
  EXPECT_TRUE(mount_.rolls.empty());
  EXPECT_TRUE(machine_.asked.empty());
}

TEST_F(ChaffLauncherTest, OnlyPressesShortenAJam) {
  struct Case {
    const char* name;
    bool pressing;  // release every other frame, else hold
    int frames;
  };
  // Held: 4 s of jam is eight frames of 0.125. Pressing: every second
  // frame is a new press worth 1 × min(0.5, 1.0) more.
  const Case cases[] = {{"held", false, 8}, {"pressing", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChaffLauncher launcher(nullptr, definition_);
    launcher.SetDataBytes(sizeof(definition_));
    launcher.SetTiming({2.0f, 4.0f, 1.0f});
    Mount mount;
    // The roll made on use now yields a jam, so the first step with the trigger down jams the
    // launcher instead of deploying.
    mount.onUse = ChaffLauncher::kJam;
    ChaffLauncher::Links links;
    links.hardpoint = &mount;
    links.activation = &mount;
    links.power = &mount;
    links.malfunctions = &mount;
    links.store = &mount;
    mount.trigger = true;
    launcher.Step(links, 0.5f, true);
    ASSERT_EQ(launcher.GetState(), ChaffLauncher::kJammed);
    int frames = 0;
    while (launcher.GetState() == ChaffLauncher::kJammed && frames < 100) {
      // The trigger is already down when the jam begins, so the first flip is a release and the
      // presses fall on frames 2 and 4. The cleared share goes 0.125, then 0.25 + 0.5 = 0.75, then
      // 0.875, and is full on frame 4. A held trigger gives no new press and needs all eight.
      if (c.pressing) mount.trigger = !mount.trigger;
      launcher.Step(links, 0.5f, true);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(launcher.IsReloading());
    EXPECT_EQ(mount.malfunction, "Fine");
  }
}

TEST_F(ChaffLauncherTest, TheSlowReloadMalfunctionMultipliesTheReloadTime) {
  struct Case {
    const char* malfunction;
    int frames;
  };
  const Case cases[] = {{"Fine", 2}, {ChaffLauncher::kSlowReload, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.malfunction);
    ChaffLauncher launcher(nullptr, definition_);
    launcher.SetDataBytes(sizeof(definition_));
    launcher.SetTiming({2.0f, 4.0f, 1.0f});
    Mount mount;
    ChaffLauncher::Links links;
    links.hardpoint = &mount;
    links.power = &mount;
    links.malfunctions = &mount;
    links.store = &mount;
    launcher.RequestDeploy();
    // Five steps, as the first one just enters the deployment and the other four count its 2 s.
    for (int i = 0; i < 5; ++i) launcher.Step(links, 0.5f, true);  // the 2 s deploy
    ASSERT_TRUE(launcher.IsReloading());
    // The malfunction is set once the reload is under way and still counts: 1 s × 3 takes six
    // frames of 0.5 s. It is cleared by the time the reload ends.
    mount.malfunction = c.malfunction;
    int frames = 0;
    while (launcher.IsReloading() && frames < 100) {
      launcher.Step(links, 0.5f, true);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(mount.malfunction, "Fine");
  }
}

TEST_F(ChaffLauncherTest, FoldingAwayEndsADeploymentAtOnce) {
  launcher_.RequestDeploy();
  launcher_.Step(links_, 0.1f, true);
  ASSERT_TRUE(launcher_.IsDeploying());
  // Nearly all of the 2 s is still to run here; the rest is dropped and a full reload follows.
  mount_.deploy = kDeployMovingIn;
  launcher_.Step(links_, 0.1f, true);
  EXPECT_TRUE(launcher_.IsReloading());
  EXPECT_FLOAT_EQ(launcher_.ReloadRemaining(), 1.0f);
}

TEST_F(ChaffLauncherTest, AForcedDeploymentWhileFoldedOnlyClearsTheMalfunction) {
  mount_.deploy = kDeployFolded;
  mount_.malfunction = ChaffLauncher::kForceActivate;
  launcher_.Step(links_, 0.1f, true);
  EXPECT_EQ(launcher_.GetState(), ChaffLauncher::kReady);
  EXPECT_EQ(mount_.malfunction, "Fine");
  // The round is still loaded, so the forced use cost nothing.
  EXPECT_EQ(launcher_.RoundsLoaded(), 1);
}

TEST_F(ChaffLauncherTest, WithoutAmmunitionOrPowerTheReloadIsHeldAtItsStart) {
  // Each pass lacks exactly one thing: 5 rounds without power, then power without rounds. Ten
  // frames are 5 s, five times what the reload needs, yet the timer must not have moved.
  for (const bool power : {false, true}) {
    SCOPED_TRACE(power ? "empty store" : "no power");
    ChaffLauncher launcher(nullptr, definition_);
    launcher.SetTiming({2.0f, 4.0f, 1.0f});
    launcher.SetRounds(0);
    Mount mount;
    mount.switchedOn = power;
    mount.rounds = power ? 0 : 5;
    ChaffLauncher::Links links;
    links.hardpoint = &mount;
    links.power = &mount;
    links.store = &mount;
    for (int i = 0; i < 10; ++i) launcher.Step(links, 0.5f, true);
    EXPECT_TRUE(launcher.IsReloading());
    EXPECT_FLOAT_EQ(launcher.ReloadRemaining(), 1.0f);
  }
}

TEST_F(ChaffLauncherTest, OffTheAuthorityOnlyTheReplicatedStateDrivesTheMachine) {
  launcher_.RequestDeploy();
  mount_.trigger = true;
  EXPECT_FALSE(launcher_.Step(links_, 0.5f, false));
  EXPECT_EQ(launcher_.GetState(), ChaffLauncher::kReady);
  // A peer's value: state in the low byte; states above 3 are refused.
  EXPECT_FALSE(launcher_.ApplyPacked(0x0104));
  EXPECT_FALSE(launcher_.ApplyPacked(0x10001));
  EXPECT_EQ(launcher_.GetState(), ChaffLauncher::kReady);
  EXPECT_TRUE(launcher_.ApplyPacked(0x0001));
  EXPECT_TRUE(launcher_.IsDeploying());
  EXPECT_EQ(launcher_.RoundsLoaded(), 0);
  launcher_.Step(links_, 0.5f, false);
  EXPECT_EQ(machine_.asked, std::vector<std::string>{"Chaffing"});
  launcher_.Step(links_, 0.5f, false);
  // The machine is asked when the state changes, not on each frame, so the second step adds no
  // entry.
  EXPECT_EQ(machine_.asked.size(), 1u);
  EXPECT_TRUE(mount_.engaged);
}

}  // namespace chaff_launcher_test

namespace chaff_launcher_test {

TEST(WeaponsModule, TheUtilityDevicesAreRegisteredUnderTheirKeys) {
  const uint32_t keys[] = {ChaffLauncher::kClassKey, ElectronicCountermeasure::kClassKey, PulseEmitter::kClassKey,
                           Scanner::kClassKey};
  // This relies on no other test in the process leaving the module registered, since the registry
  // is global. The closing unregister keeps the same promise to the tests that follow.
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr);
  RegisterWeaponsModule();
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterWeaponsModule();
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr);
}

}  // namespace chaff_launcher_test
