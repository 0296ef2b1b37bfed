// The player's ship control over a scripted input manager and a ship whose
// neighbours are recording fakes: the demands and their activity, the
// blocked, locked and forced frames, flight assist against the speed, the
// fire-group message, the power commands, boost, button-up and the module's
// factory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/input/control_bindings.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/player_ship_control.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/cockpit/standin_pilot_wait.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cockpit_switches.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_services.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/drive_properties_stub.h"

namespace {

class Ship final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return local; }
  bool local = true;
};

class Drive final : public DrivePropertiesStub {
 public:
  float GetSpeedProportion() const override { return proportion; }
  float GetSignedSpeedProportion() const override { return signedProportion; }
  float proportion = 0.0f, signedProportion = 0.0f;
};

class DriveState final : public IDriveState {
 public:
  int32_t GetState() const override { return state; }
  int32_t state = 0;
};

class Lock final : public IShipControlLock {
 public:
  bool IsControlLocked() const override { return locked; }
  bool locked = false;
};

class Messages final : public IShipMessages {
 public:
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + ":" + message.Text());
  }
  std::vector<std::string> posted;
};

class FireGroups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 3; }
  bool HasWeapons(int32_t group) const override { return usable && group == 3; }
  bool usable = false;
};

class ButtonUp final : public IAudioButtonUp {
 public:
  void SetButtonUp(bool held) override { calls.push_back(held); }
  std::vector<bool> calls;
};

class Cockpit final : public ICockpitRendering {
 public:
  bool IsCockpitRendered() const override { return on; }
  void SetCockpitRendered(bool value) override { on = value; }
  bool on = true;
};

// Only the boolean options by kind are read.
class Options final : public IControlBindings {
 public:
  bool GetBoolByKind(uint32_t kind) const override { return kind == 22 && fireGroupCheck; }
  bool fireGroupCheck = true;

  void AddListener(BindingsListener*) override {}
  void RemoveListener(BindingsListener*) override {}
  bool FindButton(const oStringA&, ButtonBinding*) const override { return false; }
  bool FindAxis(const oStringA&, AxisBinding*) const override { return false; }
  bool GetToggleState(const oStringA&) const override { return false; }
  void SetToggleState(const oStringA&, bool) override {}
  const oStringA& GetTextByKind(uint32_t) const override { return empty_; }
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char*) const override { return 0.0f; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return -1; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {}

 private:
  oStringA empty_;
};

class ShipOwner final : public IActivityOwner {
 public:
  ShipOwner() {
    Offer<IShipControl>(&ship);
    Offer<HeadlookState>(&headlook);
    Offer<IDriveProperties>(&drive);
    Offer<IDriveState>(&driveState);
    Offer<IShipControlLock>(&lock);
    Offer<IShipMessages>(&messages);
    Offer<IFireGroups>(&fireGroups);
    Offer<IAudioButtonUp>(&buttonUp);
    Offer<ICockpitRendering>(&cockpit);
    Offer<IControlBindings>(&options);
    Offer<IInputManager>(&input);
  }
  template <class I>
  void Offer(I* face) {
    faces_[InterfaceIdFor<I>()] = face;
  }
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto it = faces_.find(id);
    return it != faces_.end() ? it->second : nullptr;
  }
  using IActivityOwner::LookupInterface;

  input_test::ScriptedInput input;
  Ship ship;
  HeadlookState headlook;
  Drive drive;
  DriveState driveState;
  Lock lock;
  Messages messages;
  FireGroups fireGroups;
  ButtonUp buttonUp;
  Cockpit cockpit;
  Options options;

 private:
  std::map<InterfaceId, void*> faces_;
};

class PlayerShipControlTest : public testing::Test {
 protected:
  PlayerShipControlTest() : control_(&owner_, kBlock, 1) {
    owner_.input["FlightAssistFinal"].down = 1;  // assist on
  }
  // A press this frame, held or not.
  void Press(const char* name, bool hold = false) {
    owner_.input[name].presses = 1;
    owner_.input[name].down = hold ? 1 : 0;
  }
  void Hold(const char* name, bool on = true) { owner_.input[name].down = on ? 1 : 0; }
  void Set(const char* name, float value) { owner_.input[name].value = value; }
  // One frame, then this frame's presses are over.
  void Frame(float dt = 1.0f / 60.0f) {
    control_.Update(dt);
    for (auto& [name, ref] : owner_.input.refs) ref->presses = 0;
  }
  float Demand(int channel) const { return owner_.ship.controls[channel].x(); }

  static constexpr uint32_t kBlock[1] = {PlayerShipControl::kClassKey};
  ShipOwner owner_;
  PlayerShipControl control_;
};

TEST_F(PlayerShipControlTest, TheSticksBecomeClampedDemandsAndTheirUnclampedChangesTheActivity) {
  Set("ForwardReverseThrust", 0.5f);
  Set("LateralThrust", -0.25f);
  Set("Yaw", 0.75f);
  Set("TrimYawAxis", 0.5f);  // 1.25 asked: 1 stored
  Set("Pitch", -0.125f);
  Set("HeadlookYaw", 0.3f);
  Set("HeadlookPitch", -0.2f);
  owner_.drive.proportion = 0.4f;
  Frame(0.0f);  // a frame of no time writes nothing
  EXPECT_EQ(Demand(IShipControl::kDemandForward), 0.0f);
  EXPECT_EQ(owner_.headlook.enabled, 0);
  EXPECT_EQ(owner_.ship.activity, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 0.5f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandRight), -0.25f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandYaw), 1.0f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandPitch), -0.125f);
  EXPECT_EQ(owner_.ship.controls[IShipControl::kDemandYaw].w(), -1.0f);
  EXPECT_FLOAT_EQ(owner_.ship.activity, 1.0f);  // 0.5 + 0.25 + 1.25 + 0.125, capped
  EXPECT_EQ(owner_.headlook.enabled, 1);
  EXPECT_FLOAT_EQ(owner_.headlook.yaw, 0.3f);
  EXPECT_FLOAT_EQ(owner_.headlook.pitch, -0.2f);
  EXPECT_FLOAT_EQ(owner_.input["CurrentSpeedFeedback"].value, 0.4f);
  EXPECT_EQ(owner_.input["HasNoTarget"].down, 1);  // no targeting at all
  EXPECT_EQ(owner_.ship.flightAssistMode, 0);
  EXPECT_FALSE(owner_.ship.flightAssistOff);
  // Unchanged sticks add nothing.
  owner_.ship.activity = 0.0f;
  Frame();
  EXPECT_NEAR(owner_.ship.activity, 0.25f, 1e-6f);  // only the clamped yaw moves back from 1 to 1.25
  // The toggles flip on their presses and stay in the block.
  Press("LandingGearToggle");
  Press("ShipSpotLightToggle");
  Press("DeployHardpointToggle");
  Press("ToggleCockpitRender");
  Frame();
  EXPECT_TRUE(owner_.ship.landingGearDown);
  EXPECT_TRUE(owner_.ship.headlightsOn);
  EXPECT_TRUE(owner_.ship.hardpointsDeployed);
  EXPECT_FALSE(owner_.cockpit.on);
  Frame();
  EXPECT_TRUE(owner_.ship.landingGearDown);
  EXPECT_FALSE(owner_.cockpit.on);
}

TEST_F(PlayerShipControlTest, BoostNeedsTheGearUpAndTheScoopIn) {
  struct Case {
    bool gear, scoop, boost;
  };
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    owner_.ship.landingGearDown = c.gear;
    owner_.ship.cargoScoopLowered = c.scoop;  // as written the frame before
    Hold("CargoScoopLowered", c.scoop);
    Press("UseBoostJuice");
    Frame();
    EXPECT_EQ(owner_.ship.boostInput, c.boost) << c.gear << c.scoop;
  }
}

TEST_F(PlayerShipControlTest, FlightAssistOffRaisesTheThrottleToTheSpeedFirstAndBackOnLeavesIt) {
  owner_.drive.signedProportion = 0.6f;
  Set("ForwardReverseThrust", 0.2f);
  Hold("FlightAssistFinal", false);
  Frame();
  EXPECT_EQ(owner_.ship.flightAssistMode, 2);
  EXPECT_TRUE(owner_.ship.flightAssistOff);
  EXPECT_FLOAT_EQ(owner_.input["ForwardReverseThrust"].value, 0.6f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 0.6f);
  // Rotation correction off: mode 1.
  Hold("DisableRotationCorrect");
  Frame();
  EXPECT_EQ(owner_.ship.flightAssistMode, 1);
  // A lower speed never lowers a larger throttle.
  Hold("DisableRotationCorrect", false);
  Hold("FlightAssistFinal");
  owner_.drive.signedProportion = 0.1f;
  Set("ForwardReverseThrust", 0.8f);
  Frame();
  EXPECT_EQ(owner_.ship.flightAssistMode, 0);
  EXPECT_FALSE(owner_.ship.flightAssistOff);
  EXPECT_FLOAT_EQ(owner_.input["ForwardReverseThrust"].value, 0.8f);
}

TEST_F(PlayerShipControlTest, AForcingDriveAndALockOverrideThePilotAsEachShould) {
  Set("ForwardReverseThrust", 0.3f);
  Set("Yaw", 0.5f);
  Frame();
  ASSERT_FLOAT_EQ(Demand(IShipControl::kDemandYaw), 0.5f);
  // The drive forces the ship: full forward, no rotation, fire and radar off.
  owner_.driveState.state = 2;
  Hold("PrimaryFire");
  Press("RadarIncreaseRange");
  Press("CycleFireGroupPrevious");
  Frame();
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 1.0f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandYaw), 0.0f);
  EXPECT_FALSE(owner_.ship.firePrimary);
  EXPECT_FALSE(owner_.ship.rangeUpRequest);
  EXPECT_TRUE(owner_.ship.fireGroupPrevious);  // not cleared
  // Locked controls alone: the thrust demands stay, the rotation is zeroed.
  owner_.driveState.state = 0;
  Frame();
  ASSERT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 0.3f);
  owner_.lock.locked = true;
  Set("ForwardReverseThrust", -0.9f);
  owner_.ship.supercruiseRequested = true;
  Frame();
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 0.3f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandYaw), 0.0f);
  EXPECT_TRUE(owner_.ship.supercruiseRequested);  // kept without the clearing flag
  owner_.ship.clearJumpRequestsWhenBlocked = true;
  Frame();
  EXPECT_FALSE(owner_.ship.supercruiseRequested);
  // A hyperspace departure takes assist off at the current speed.
  owner_.lock.locked = false;
  owner_.ship.hyperspaceDeparting = true;
  owner_.drive.signedProportion = 0.95f;
  Frame();
  EXPECT_EQ(owner_.ship.flightAssistMode, 2);
  EXPECT_FLOAT_EQ(owner_.input["ForwardReverseThrust"].value, 0.95f);
  EXPECT_FLOAT_EQ(Demand(IShipControl::kDemandForward), 1.0f);
}

TEST_F(PlayerShipControlTest, FiringWithoutAUsableGroupSaysSoOnceUntilTheButtonsGo) {
  Hold("PrimaryFire");
  Frame();
  Frame();
  EXPECT_EQ(owner_.messages.posted, std::vector<std::string>{"1:$NoFiregroupsDefined;"});
  EXPECT_TRUE(control_.NoFireGroupsReported());
  Hold("PrimaryFire", false);
  Frame();
  EXPECT_FALSE(control_.NoFireGroupsReported());
  Press("SecondaryFire");
  Frame();
  EXPECT_EQ(owner_.messages.posted.size(), 2u);
  // A usable group deploys the hardpoints, even retracted ones.
  owner_.fireGroups.usable = true;
  owner_.ship.hardpointsDeployed = false;
  Hold("PrimaryFire");
  Frame();
  EXPECT_TRUE(owner_.ship.hardpointsDeployed);
  EXPECT_EQ(owner_.messages.posted.size(), 2u);
  // Without the option the groups are not asked.
  owner_.options.fireGroupCheck = false;
  owner_.fireGroups.usable = false;
  Frame();
  EXPECT_EQ(owner_.messages.posted.size(), 2u);
}

TEST_F(PlayerShipControlTest, OnePowerCommandAFrameInItsOrderAndTheQueueStaysBounded) {
  struct Case {
    std::vector<const char*> pressed;
    int32_t kind, channel;
  };
  const Case cases[] = {
      {{"IncreaseWeaponsPower", "IncreaseEnginesPower"}, 2, 1},
      {{"ResetPowerDistribution", "IncreaseWeaponsPower"}, 2, 0},
      {{"ResetPowerDistribution", "IncreaseSystemsPower"}, 2, 2},
      {{"ResetPowerDistribution"}, 0, -1},
  };
  for (const Case& c : cases) {
    owner_.ship.powerCommands.Clear();
    for (const char* name : c.pressed) Press(name);
    Frame();
    ASSERT_EQ(owner_.ship.powerCommands.Count(), 1u);
    EXPECT_EQ(owner_.ship.powerCommands[0].kind, c.kind);
    EXPECT_EQ(owner_.ship.powerCommands[0].channel, c.channel);
  }
  owner_.ship.powerCommands.Clear();
  for (uint32_t i = 0; i < IShipControl::kMaxPowerCommands + 5; ++i) {
    Press("IncreaseEnginesPower");
    Frame();
  }
  EXPECT_EQ(owner_.ship.powerCommands.Count(), IShipControl::kMaxPowerCommands);
}

TEST_F(PlayerShipControlTest, TheButtonUpControlPostsItsBeginAndEndAndTellsTheAudio) {
  Hold("ToggleButtonUp");
  Frame();
  Frame();
  Hold("ToggleButtonUp", false);
  Frame();
  EXPECT_EQ(owner_.messages.posted, (std::vector<std::string>{"0:$ButtonUpBegin;", "0:$ButtonUpEnd;"}));
  EXPECT_EQ(owner_.buttonUp.calls, (std::vector<bool>{true, false}));
  // Another pilot's ship: the messages, but not the audio.
  owner_.ship.local = false;
  Hold("ToggleButtonUp");
  Frame();
  EXPECT_EQ(owner_.messages.posted.size(), 3u);
  EXPECT_EQ(owner_.buttonUp.calls.size(), 2u);
  // Requests that follow the presses of the frame.
  Press("Supercruise");
  Press("CycleNextHostileTarget");
  Press("EjectAllCargo");
  Hold("UseShieldCell");
  Frame();
  EXPECT_TRUE(owner_.ship.supercruiseRequested);
  EXPECT_TRUE(owner_.ship.targetRequests[7]);
  EXPECT_EQ(owner_.ship.ejectAll, 1);
  EXPECT_EQ(owner_.ship.shieldCellRequest, 6);
  Frame();
  EXPECT_FALSE(owner_.ship.supercruiseRequested);
  EXPECT_FALSE(owner_.ship.targetRequests[7]);
}

TEST(PlayerShipControlModule, TheFactoryMakesTheActivityWhichRunsInTheFrameListWhileStarted) {
  ShipActivityModule::StartUp();
  ActivityFactory* factory = FindActivityFactory(PlayerShipControl::kClassKey);
  ASSERT_NE(factory, nullptr);
  // The stand-in ship's pilot machine waits in this one first.
  EXPECT_NE(FindActivityFactory(ClassKeyOf(StandInWaitForLocalPilot::kClassName)), nullptr);
  ShipOwner owner;
  const uint32_t block[1] = {PlayerShipControl::kClassKey};
  Activity* made = factory->Create(&owner, block, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->TypeName(), "PlayerShipControl");
  auto* control = static_cast<PlayerShipControl*>(made);
  made->Start();
  EXPECT_TRUE(control->InUpdateList());
  made->Stop();
  EXPECT_FALSE(control->InUpdateList());
  factory->Destroy(made);
  ShipActivityModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(PlayerShipControl::kClassKey), nullptr);
}

TEST(StandInWaitForLocalPilot, BlocksUntilTheLocalPlayerFliesTheShip) {
  ShipOwner owner;
  owner.ship.local = false;
  const uint32_t block[1] = {0};
  StandInWaitForLocalPilot wait(&owner, block, 1);
  EXPECT_TRUE(wait.IsBlocking());
  owner.ship.local = true;
  EXPECT_FALSE(wait.IsBlocking());
  ShipOwner shipless;
  shipless.Offer<IShipControl>(nullptr);
  StandInWaitForLocalPilot nowhere(&shipless, block, 1);
  EXPECT_TRUE(nowhere.IsBlocking());
}

}  // namespace
