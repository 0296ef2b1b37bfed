// A ship's information on a ship with three module slots (values 100, 250
// and one module not live): the total value, the threshold test with and
// without a damage status, the hardpoint check and its 0.2 s window, the
// life-support clock, and the pilot's flag taken at attach and replicated.
#include "game/ship/cockpit/ship_information.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_information_test {

// A module: its value, a hardpoint that may be active, and life support
// that may fail.
struct ModuleData {
  uint64_t value = 0;
  bool hardpoint = false;
  bool lifeSupport = false;
};

// One class stands in for every kind of module. The data block decides which interfaces an
// instance offers, so a lookup for a hardpoint on a plain module finds nothing.
class Module final : public ComponentBase, public IModule, public IHardpoint, public ILifeSupport {
 public:
  static constexpr const char* kClassName = "InformationTestModule";
  // The block is copied, so later changes to the caller's ModuleData do not reach the module. It
  // is read without a null check, so every prototype that names this class has to supply one.
  Module(GameObject* owner, const void* data)
      : ComponentBase(owner, data), data_(*static_cast<const ModuleData*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    // Both conditions read data_, which is not changed after construction. The pass with clearing
    // set therefore withdraws exactly the interfaces that the first pass registered.
    if (data_.hardpoint) RegisterInterface<IHardpoint>(registry, this, clearing);
    if (data_.lifeSupport) RegisterInterface<ILifeSupport>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  uint64_t GetValue() const override { return data_.value; }
  void SetMiningCountdown(float) override {}
  bool IsActive() const override { return active; }
  bool IsWorking() const override { return working; }

  // Unlike data_, these two are public and change during a test, to switch a gun on or make life
  // support fail between frames.
  bool active = false;
  bool working = true;

 private:
  ModuleData data_;
};

// The ship's rack (life support by name), its status counter and, when
// asked, a damage status.
class Stage final : public ComponentBase, public IModuleProvider, public ISpaceShip, public IDamageStatus {
 public:
  static constexpr const char* kClassName = "InformationTestStage";
  Stage(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    // Read while the ship is being built, so MakeShip has to set the static before it creates the
    // object.
    if (withStatus) RegisterInterface<IDamageStatus>(registry, this, clearing);
  }
  // The pilot is seated before the information component is attached.
  void OnAttached() override {
    // Works only because MakeShip adds ShipControl to the prototype as well; without that
    // component the lookup gives null and no pilot is seated.
    if (auto* control = LookupInterface<IShipControl>()) control->pilot = pilot;
  }
  int32_t GetModuleIndex(const char* name) const override {
    // Only the life-support name is known to this rack. Any other name gives -1, and so does life
    // support itself until a test sets lifeSupportIndex.
    return std::string(name) == ShipInformationComponent::kLifeSupportModule ? lifeSupportIndex : -1;
  }
  // The last valid index, not a count: three modules give 2 and an empty rack gives -1, so a loop
  // up to and including it runs zero times.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    // The lower bound matters because GetModuleIndex answers -1 for a missing module; that index
    // yields an empty handle instead of reading before the vector.
    return index >= 0 && index < static_cast<int32_t>(modules.size()) ? modules[index] : GameObjectHandle();
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(modules.size()); }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < modules.size() ? modules[index] : GameObjectHandle();
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  uint32_t GetStatusCounter() const override { return statusCounter; }
  // The damage status is active whenever it is registered, so withStatus alone decides whether the
  // threshold test meets an active one.
  bool IsActive() const override { return true; }
  float GetHealth() const override { return 1.0f; }

  // Static because the stage is built and attached inside MakeShip, before a test holds any
  // pointer to it. A test that wants a pilot assigns this first.
  static GameObjectHandle pilot;
  std::vector<GameObjectHandle> modules;
  int32_t lifeSupportIndex = -1;
  uint32_t statusCounter = 0;
  static bool withStatus;
};
GameObjectHandle Stage::pilot;
bool Stage::withStatus = false;

class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "InformationTestPilot";
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  // True, so that a flag taken from the pilot can be told from one that was left clear.
  bool GetStatusFlag() const override { return true; }
};

class ShipInformationTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // Frames drives the information component through this hub, so the hub is in the global
    // registry before any ship is made.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  void TearDown() override {
    // The pilot handle and the debug switch below are static and would carry over into the next
    // test if they were not put back here.
    Stage::pilot = GameObjectHandle();
    ShipInformationComponent::SetDebugAllHardpointsActive(false);
    ShipWorld::TearDown();
    // Shut down after the world, not in the reverse order of SetUp, so that what the module
    // registered is still in place while the world is torn down.
    ShipCockpitModule::ShutDown();
  }
  // Can be called more than once in a test: ship_, stage_ and info_ then refer to the newest ship.
  // AddModule puts its modules on that ship, so it needs a MakeShip before it.
  void MakeShip(bool withStatus = false, int32_t threshold = 5) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    Stage::withStatus = withStatus;
    EXPECT_TRUE(prototype.AddComponent(oStringA(Stage::kClassName)));
    // The information component's settings are three 32-bit integers and the threshold is the
    // last. With the default of 5, a count of 4 is below the threshold and a count of 5 is not.
    const int32_t settings[3] = {0, 0, threshold};
    EXPECT_TRUE(prototype.AddComponentByKey(ShipInformationComponent::kClassKey, settings, sizeof settings));
    ship_ = MakeLive(prototype);
    stage_ = ComponentOf<Stage>(ship_);
    info_ = ComponentOf<ShipInformationComponent>(ship_);
    ASSERT_NE(info_, nullptr);
    // Checks that the interface found on the ship is this very component, so the tests may call
    // info_ directly and still speak for what other code reaches through the handle.
    ASSERT_EQ(ship_.GetInterfacePlain<IShipInformation>(), static_cast<IShipInformation*>(info_));
  }
  Module* AddModule(const ModuleData& data, bool live = true) {
    // Each block gets its own heap allocation, so the address handed to the prototype stays the
    // same when data_ grows with the next module.
    data_.push_back(std::make_unique<ModuleData>(data));
    ObjectPrototype& prototype = NewPrototype("Module");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Module::kClassName), data_.back().get(), sizeof(ModuleData)));
    GameObjectHandle module;
    if (live) {
      module = MakeLive(prototype);
    } else {
      // Created but never told to go live. The handle still goes into the rack, so the component
      // itself has to notice that the module does not count.
      module = Create(prototype);
      objects_.push_back(module);
    }
    stage_->modules.push_back(module);
    return ComponentOf<Module>(module);
  }
  // Runs only the phase C hub, n times with the same step, so the time the component sees is n *
  // dt: Frames(4, 0.25f) is one second.
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  std::vector<std::unique_ptr<ModuleData>> data_;
  GameObjectHandle ship_;
  Stage* stage_ = nullptr;
  ShipInformationComponent* info_ = nullptr;
  ComponentType<Stage> stageType_{Stage::kClassName, 2};
  ComponentType<Module> moduleType_{Module::kClassName, 8};
  ComponentType<Pilot> pilotType_{Pilot::kClassName, 2};
};

TEST_F(ShipInformationTest, TheTotalValueAddsEveryLiveModuleToTheBaseValue) {
  MakeShip();
  // Larger than 32 bits can hold: cut to 32 bits, 5000000000 would read 705032704. The base value
  // and the sum therefore both have to stay 64 bits wide.
  info_->SetBaseValue(uint64_t{5000000000});
  EXPECT_EQ(info_->GetTotalValue(), uint64_t{5000000000});
  AddModule({100});
  AddModule({250});
  AddModule({1000}, false);  // not live: not counted
  EXPECT_EQ(info_->GetTotalValue(), uint64_t{5000000350});
  // These three are plain stored values. The count is negative to show that it is signed.
  info_->SetSecondValue(7);
  info_->SetCount(-3);
  info_->SetRecreatedFlag(true);
  EXPECT_EQ(info_->GetSecondValue(), 7u);
  EXPECT_EQ(info_->GetCount(), -3);
  EXPECT_TRUE(info_->GetRecreatedFlag());
}

TEST_F(ShipInformationTest, TheThresholdTestFollowsTheFlagTheDamageStatusAndTheCount) {
  struct Case {
    bool withStatus;
    bool flag;
    int32_t count;
    bool below;
  };
  // In the last two rows 5 > 0 holds, so the comparison alone would answer true; only the flag, or
  // the damage status, can turn the answer to false.
  const Case cases[] = {
      {false, false, 4, true},   // 5 > 4
      {false, false, 5, false},  // not above
      {false, true, 0, false},   // the flag answers false
      {true, false, 0, false},   // an active damage status answers false
  };
  for (const Case& c : cases) {
    // A new ship for each row, because whether the stage offers a damage status is settled when
    // the ship is built.
    MakeShip(c.withStatus);
    info_->SetFlag(c.flag);
    info_->SetCount(c.count);
    EXPECT_EQ(info_->IsBelowThreshold(), c.below) << c.withStatus << c.flag << c.count;
  }
}

TEST_F(ShipInformationTest, TheHardpointsAreLookedAtAgainOnlyAfterTheWindow) {
  MakeShip();
  AddModule({0, false});
  Module* gun = AddModule({0, true});
  // This first call looks at the modules, remembers false and starts the window. Without it the
  // next check would be a first look and would see the active gun.
  EXPECT_FALSE(info_->HasActiveHardpoint());
  gun->active = true;
  Frames(1, 0.1f);
  EXPECT_FALSE(info_->HasActiveHardpoint());  // within 0.2 s of the last look
  // Brings the time since the last look to 0.3 s, clearly past the window. Stopping at 0.2 s would
  // leave the result to float rounding.
  Frames(2, 0.1f);
  EXPECT_TRUE(info_->HasActiveHardpoint());
  gun->active = false;
  Frames(3, 0.1f);
  EXPECT_FALSE(info_->HasActiveHardpoint());
  // No frame runs after the switch is set and the gun is off, so the true answer comes neither
  // from a module nor from a new look.
  ShipInformationComponent::SetDebugAllHardpointsActive(true);
  EXPECT_TRUE(info_->HasActiveHardpoint());
}

TEST_F(ShipInformationTest, LifeSupportTimeStartsAgainWhileLifeSupportFailsOrTheStatusCounterHolds) {
  MakeShip();
  // A plain module fills index 0, so life support sits at 1 and is found by its index and not by
  // being first in the rack.
  AddModule({});
  Module* lifeSupport = AddModule({0, false, true});
  stage_->lifeSupportIndex = 1;
  // Steps of 0.25 are exact in binary floating point, so the sums carry no rounding error.
  Frames(4, 0.25f);
  EXPECT_FLOAT_EQ(info_->LifeSupportTime(), 1.0f);
  lifeSupport->working = false;
  // The clock reads 0 and not 0.25 after this frame: a frame in which life support fails adds
  // nothing.
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(info_->LifeSupportTime(), 0.0f);
  lifeSupport->working = true;
  Frames(2, 0.25f);
  EXPECT_FLOAT_EQ(info_->LifeSupportTime(), 0.5f);
  // Life support works again here, so this reset comes from the status counter alone.
  stage_->statusCounter = 1;
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(info_->LifeSupportTime(), 0.0f);
  // The total clock ignores the resets: 4 + 1 + 2 + 1 = 8 frames of 0.25 s make 2.0.
  EXPECT_FLOAT_EQ(info_->TotalTime(), 2.0f);
}

TEST_F(ShipInformationTest, ThePilotsFlagIsTakenAtAttachAndReplicated) {
  ObjectPrototype& pilot = NewPrototype("Pilot");
  EXPECT_TRUE(pilot.AddComponent(oStringA(Pilot::kClassName)));
  // Set before MakeShip, since the flag is read once while the ship attaches; a pilot seated later
  // would not be seen by this check.
  Stage::pilot = MakeLive(pilot);
  MakeShip();
  EXPECT_TRUE(info_->PilotFlag());
  // The one replicated variable is the flag: a value received changes it.
  MessageDispatcher records;
  // The record holds the address of the component's own flag, so writing through it below has the
  // effect of a received value without any network.
  info_->RegisterVariables(records);
  ASSERT_EQ(records.Variables().size(), 1u);
  *static_cast<bool*>(const_cast<void*>(records.Variables()[0].address)) = false;
  EXPECT_FALSE(info_->PilotFlag());
}

TEST_F(ShipInformationTest, WithoutAPlayerCharacterAsPilotTheFlagStaysClear) {
  // The pilot is a live object that lacks IPlayerCharacter, which is a different path from having
  // no pilot at all.
  Stage::pilot = MakeLive(NewPrototype("Nobody"));
  MakeShip();
  EXPECT_FALSE(info_->PilotFlag());
}

}  // namespace ship_information_test
