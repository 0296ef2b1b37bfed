// The drive module: its machines (with and without a retro drive, the
// rig postfix's flip, operation mode 2 stopping and restarting them), the
// published flight values under the module's names, the "!" mount name and
// the retro bone, heat only while it may thrust, the main drive's power
// switch mirrored.
#include "game/ship_modules/drive_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/supercruise.h"
#include "src/core/text/symbol.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/ship_modules/hull_module_fakes.h"

namespace drive_module_test {

// The ship's side of the drive: its parameter table, operation mode,
// supercruise, pilot control, drive properties and sound.
class ShipSide final : public ComponentBase,
                       public IOperationMode,
                       public ISupercruise,
                       public IShipControl,
                       public DrivePropertiesStub,
                       public IShipAudio {
 public:
  static constexpr const char* kClassName = "DriveTestShipSide";
  ShipSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The table is registered by the address of a member, so it lives as long as this component. The
  // cast for the drive properties picks out the interface base that is inherited through the stub.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
    RegisterInterface<IOperationMode>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
  }
  // Mode requests are ignored, so the mode changes only when a test writes the field.
  void SetRequestedMode(int32_t) override {}
  void SelectMode(int32_t) override {}
  bool IsModeAvailable(int32_t) const override { return true; }
  int32_t GetMode() const override { return mode; }
  bool IsSupercruising() const override { return cruising; }
  bool IsFlownByLocalPlayer() const override { return false; }
  float GetThrustEffort() const override { return 0.5f; }
  // The caller gets the address of the field and can write to it directly.
  float* LargestRise() override { return &rise; }
  GameObjectHandle GetDriveModule() const override { return mainDrive; }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  // Calls are counted and the vector is dropped; the count shows that the module's frame pass ran.
  void SetThrust(const oVector4&) override { ++thrustCalls; }

  GenericParamTable table;
  int32_t mode = 0;
  bool cruising = false;
  float rise = 0.0f;
  // Left empty until a test assigns it, which stands for a ship with no main drive named.
  GameObjectHandle mainDrive;
  int thrustCalls = 0;
};

// A module's heat and power switch.
class HeatAndPower final : public ComponentBase, public IModuleHeat, public IModulePowerState {
 public:
  // The same component is used on the drive module, where it records what it is given, and on a
  // main drive, where its state is the source to be mirrored.
  static constexpr const char* kClassName = "DriveTestHeatAndPower";
  HeatAndPower(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleHeat>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  void AddHeat(float heat) override { heats.push_back(heat); }
  int32_t State() const override { return state; }
  // The request is recorded without changing state, so what a module is told never alters what it
  // reports.
  void SetSwitch(bool on) override { switches.push_back(on); }
  void Hold() override {}

  std::vector<float> heats;
  std::vector<bool> switches;
  int32_t state = kOff;
};

// MakeDrive sets up a ship and a drive, tests change the ship side's fields, and Frame runs the
// hub so that the drive reacts. Results are read from the fake machines, the parameter table and
// the recorded heat and switches.
class DriveModuleTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    HullModuleWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The hub has to be registered before a drive goes live, because Frame reaches the drive
    // through it.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
  }
  void TearDown() override {
    // The base tears its objects down first; the symbol table is released after that, so it is
    // still there while they go.
    HullModuleWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // A ship and its drive module on `mount`; `retro` gives the module a
  // "RetroDrive" entry; `postfix` is the module's "KinematicRigPostfix".
  DriveModule& MakeDrive(const std::string& mount, bool retro = false, const char* postfix = nullptr,
                         int32_t mode = 0) {
    // The ship goes live before the drive exists, and its mode and postfix are set in between, so
    // the drive finds them when it goes live itself.
    ship_ = Make({hull_test::Vessel::kClassName, ShipSide::kClassName}, {});
    VesselOf(ship_).AddNode("Engine", oMatrix44::Identity());
    // The second node is what the mount "!Engine" resolves to. Without it that mount would find
    // nothing to attach to, as "Nowhere" does.
    VesselOf(ship_).AddNode("S!Engine", oMatrix44::Identity());
    EXPECT_TRUE(Live(ship_));
    Side().mode = mode;
    // The key is the module's qualifier "Slot", an underscore and the parameter name, so it must
    // change together with the qualifier set below. A null postfix leaves the table untouched.
    if (postfix != nullptr) *Side().table.GetOrInsertText("Slot_KinematicRigPostfix") = oStringA(postfix);
    // This is static and holds the values for the next module record, so it must be set before the
    // Make that creates the drive.
    hull_test::ModuleRecord::next = {true, mount};
    drive_ = Make({hull_test::ModuleRecord::kClassName, hull_test::Machines::kClassName, ModuleLocation::kClassName,
                   HeatAndPower::kClassName},
                  {DriveModule::kClassKey}, ship_);
    ModuleOf(drive_).qualifier = "Slot";
    // The entry must be there before the drive goes live: its presence decides whether the module
    // has a retro drive.
    if (retro) MachinesOf(drive_).entries.push_back({"RetroDrive", "", "", "", "", "", false, 0});
    EXPECT_TRUE(Live(drive_));
    // The drive module is found by its type among the object's components.
    for (ComponentBase* component : GameObject::FromHandle(drive_)->Components()) {
      if (auto* drive = dynamic_cast<DriveModule*>(component)) return *drive;
    }
    ADD_FAILURE() << "no drive module";
    // The function returns a reference, so with no drive found there is nothing valid to return
    // and the test cannot go on.
    std::abort();
  }
  ShipSide& Side() { return *static_cast<ShipSide*>(ship_.GetInterfacePlain<IOperationMode>()); }
  HeatAndPower& Parts(const GameObjectHandle& object) {
    return *static_cast<HeatAndPower*>(object.GetInterfacePlain<IModuleHeat>());
  }
  // "(none)" covers both a machine that does not exist and one that has not been asked for a
  // state.
  std::string Target(const char* machine) {
    const hull_test::Machines::Entry* entry = MachinesOf(drive_).Named(machine);
    return entry != nullptr && entry->hasTarget ? entry->target : "(none)";
  }
  void Frame(float dt = 0.25f) { hub_.Run(&dt); }

  SubscriberHub hub_;
  GameObjectHandle ship_, drive_;
  ComponentType<ShipSide> sideType_{ShipSide::kClassName, 4};
  ComponentType<HeatAndPower> partsType_{HeatAndPower::kClassName, 8};
  ComponentType<DriveModule> driveType_{DriveModule::kClassName, 4, 1, DriveModule::kClassKey};
};

TEST_F(DriveModuleTest, TheMachinesStartActiveFlipWithAPostfixAndStopInOperationModeTwo) {
  const struct {
    const char* what;
    bool retro;
    const char* postfix;
    const char* drive;
    const char* retroState;
  } cases[] = {
      {"no postfix, no retro drive", false, nullptr, "Active", "(none)"},
      {"an empty postfix", true, "", "Active", "Active"},
      {"a postfix", true, "_Flip", "Active_Flip", "Active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriveModule& drive = MakeDrive("Engine", c.retro, c.postfix);
    EXPECT_EQ(drive.HasRetro(), c.retro);
    // MakeDrive adds no "Drive" entry, so its definition and initial state here come from the
    // module's own binding.
    EXPECT_EQ(MachinesOf(drive_).Named("Drive")->definition, "ModuleItem");
    EXPECT_EQ(MachinesOf(drive_).Named("Drive")->initial, "Off");
    // The postfix is appended to the main machine's state only: "Active" and "_Flip" give
    // "Active_Flip", while the retro machine stays at "Active".
    EXPECT_EQ(Target("Drive"), c.drive);
    EXPECT_EQ(Target("RetroDrive"), c.retroState);
    // Into mode 2 and out again.
    Side().mode = 2;
    // The new mode takes effect in the frame pass, so the targets are read after it. "Off" carries
    // no postfix.
    Frame();
    EXPECT_EQ(Target("Drive"), "Off");
    EXPECT_EQ(Target("RetroDrive"), c.retro ? "Off" : "(none)");
    Side().mode = 1;
    Frame();
    // Leaving mode 2 must bring back the state with its postfix, not plain "Active".
    EXPECT_EQ(Target("Drive"), c.drive);
  }
}

TEST_F(DriveModuleTest, ModeTwoFromTheStartLeavesTheActiveStateOfGoingLive) {
  MakeDrive("Engine", false, nullptr, 2);
  EXPECT_EQ(Target("Drive"), "Active");
  // Requests are counted because asking again for the same state would leave the target looking
  // unchanged.
  const int requests = MachinesOf(drive_).Named("Drive")->requests;
  Frame();
  EXPECT_EQ(MachinesOf(drive_).Named("Drive")->requests, requests);
}

TEST_F(DriveModuleTest, TheFlightValuesArePublishedUnderTheModulesNamesAndTheMountNameOfTheShipsItem) {
  DriveModule& drive = MakeDrive("!Engine", true);
  EXPECT_EQ(drive.NodeName(), oStringA("S!Engine"));
  EXPECT_NE(drive.AttachNode(), nullptr);
  GenericParamTable& table = Side().table;
  // The value is written under the plain name after the drive went live and read back under the
  // qualified one, so a copy made once at going live would not pass.
  for (const char* name : {"AbsoluteSpeed", "Prop_Of_MaxSpeed", "Prop_Of_AvailSpeed", "BoostLevel"}) {
    SCOPED_TRACE(name);
    *table.GetOrInsertFloat(name) = 7.0f;
    const float* qualified = table.GetOrInsertFloat((std::string("Slot_") + name).c_str());
    ASSERT_NE(qualified, nullptr);
    EXPECT_EQ(*qualified, 7.0f);  // one value under both names
  }
  *table.GetOrInsertBool("BoostActivated") = true;
  EXPECT_TRUE(*table.GetOrInsertBool("Slot_BoostActivated"));
  const oStringA* bone = table.GetOrInsertText("Slot_RetroThrusterBoneName");
  ASSERT_NE(bone, nullptr);
  // The bone name is built from the mount without its "!" and without the "S" of the resolved
  // node: "!Engine" gives "EngineRetro".
  EXPECT_EQ(*bone, oStringA("EngineRetro"));
}

TEST_F(DriveModuleTest, WithoutARetroDriveNoBoneIsNamedAndAMissingNodeLeavesTheModuleUnbound) {
  DriveModule& drive = MakeDrive("Nowhere");
  EXPECT_EQ(drive.AttachNode(), nullptr);
  // Get is used for the lookup because GetOrInsertText would create the very entry that must be
  // absent.
  EXPECT_EQ(Side().table.Get("Slot_RetroThrusterBoneName").Get(), nullptr);
  Frame();  // the passes still run
  // Exactly one call after one frame also shows that going live sets no thrust by itself.
  EXPECT_EQ(Side().thrustCalls, 1);
}

// Heat each frame unless operation mode 2, the pilot control's start flag
// or supercruise stops it.
TEST_F(DriveModuleTest, TheModuleHeatsOnlyWhileItMayThrust) {
  MakeDrive("Engine");
  const struct {
    const char* what;
    int32_t mode;
    bool startFlag;
    bool cruising;
    bool heats;
  } cases[] = {
      {"flying", 1, false, false, true},
      {"operation mode 2", 2, false, false, false},
      {"the start flag", 1, true, false, false},
      {"supercruise", 1, false, true, false},
  };
  // One drive serves all cases, so each sets all three conditions again and clears the recorded
  // heat. The last three differ from "flying" in a single condition, which ties the missing heat
  // to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Side().mode = c.mode;
    Side().startFlag = c.startFlag;
    Side().cruising = c.cruising;
    Parts(drive_).heats.clear();
    Frame();
    EXPECT_EQ(Parts(drive_).heats.size(), c.heats ? 1u : 0u);
  }
}

TEST_F(DriveModuleTest, TheMainDrivesPowerSwitchIsMirroredOnceItIsGoingLive) {
  MakeDrive("Engine");
  Frame();
  EXPECT_TRUE(Parts(drive_).switches.empty());  // no main drive named
  // The main drive is a separate child of the ship carrying just the heat and power component, so
  // the switches recorded on the module cannot be its own.
  const GameObjectHandle main = Make({HeatAndPower::kClassName}, {}, ship_);
  ASSERT_TRUE(Live(main));
  Side().mainDrive = main;
  // The state starts as off, so it is turned on before the first frame to make the two frames give
  // different values.
  Parts(main).state = IModulePowerState::kOn;
  Frame();
  Parts(main).state = IModulePowerState::kOff;
  Frame();
  // There is one frame per state, giving on and then off. The state changes before each frame, so
  // this does not show whether an unchanged state is sent again.
  EXPECT_EQ(Parts(drive_).switches, (std::vector<bool>{true, false}));
}

}  // namespace drive_module_test
