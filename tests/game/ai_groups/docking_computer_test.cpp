/*
 * Drives a docking computer component on a ship object assembled from fakes, checking when it
 * takes the ship over and when it gives it back. A station reaches the computer through Engage or
 * OnDockingGranted, each Frame call then advances it by a chosen time, and the outcome is read
 * from its status, its Logic() and what the fakes recorded. The fakes hold plain public fields
 * that a test changes between frames, so a condition can be broken or restored at a known moment.
 * The fixture registers the hubs and the scripted input before it creates any object, and builds
 * the ship last because its rack holds the module made earlier.
 */
#include "game/ai_groups/docking_computer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/tactic_sets.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/engine/objects/object_fixture.h"

namespace docking_computer_test {

// The player's ship: control block, place, contacts, nuisances, docking,
// headlook and duty parameters (the docking requests recorded).
class PlayerShip final : public ComponentBase,
                         public IShipControl,
                         public ILocation,
                         public ISensorContacts,
                         public INiggleTracker,
                         public IShipDocking,
                         public ITacticSets {
 public:
  // Reads the static choice once and keeps it, so later changes to NextLocal() leave this ship as
  // it was built.
  PlayerShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { local = NextLocal(); }
  // Carries a choice into the constructor, whose arguments come from the object factory and not
  // from the test. MakePlayerShip sets it just before Create and puts it back to true straight
  // after, so a remote ship does not affect the next one.
  static bool& NextLocal() {
    static bool next = true;
    return next;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<INiggleTracker>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ITacticSets>(registry, this, clearing);
    // The headlook state is registered as a plain struct living in this component: the computer
    // writes into the same object that the tests read back through player_->headlook.
    RegisterInterface<HeadlookState>(registry, &headlook, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local; }
  // The rotation stays identity, so a test moves the ship by setting `position` alone.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->Row(3) = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  // Hands out the member itself, so a contact inserted by a test is there at the next frame
  // without any further call.
  const RadarContactMap* GetShipContactMap() const override { return &seen; }
  void RecordNuisance(const GameObjectHandle&) override {}
  float NuisanceOf(const GameObjectHandle&) const override { return 0.0f; }
  GameObjectHandle WorstObject() const override { return worst; }
  void SetFlag(uint8_t) override {}
  uint8_t GetFlag() const override { return 0; }
  void Forget(const GameObjectHandle&) override {}
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  uint8_t GetAssignedPadIndex() const override { return pad; }
  void SetAttackParameters(float, const GameObjectHandle&, const GameObjectHandle&, int32_t, bool) override {}
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  void SetFormationParameters(float, float, float, const GameObjectHandle&, const GameObjectHandle&, const oMatrix44&,
                              bool, bool, bool) override {}
  void SetPatrolParameters(const float*, oVector4, float, const GameObjectHandle&, const GameObjectHandle&,
                           const oMatrix44&, float, const PatrolPoint*, uint32_t, float, bool) override {}
  // The checks sit in the fake, so every hand-over in every test must name no member, stage 0 and
  // an enabled duty. Weight and target are kept for the test to compare.
  void SetDockingParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                            uint32_t stage, bool disabled) override {
    EXPECT_FALSE(member.IsSet());
    EXPECT_EQ(stage, 0u);
    EXPECT_FALSE(disabled);
    dockingWeight = weight;
    dockingTarget = target;
  }
  // Counted rather than flagged, so that a test can tell one release from a repeated one.
  void ClearDockingParameters(const GameObjectHandle& member) override {
    EXPECT_FALSE(member.IsSet());
    ++dockingCleared;
    dockingTarget = GameObjectHandle();
  }

  bool local = true;
  // The start lies 500 along +z from the pad at the origin. The pad's approach direction is +z
  // too, so by default the ship is on the approach side.
  oVector4 position = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
  RadarContactMap seen;
  GameObjectHandle worst;
  bool landed = false;
  // Must be the pad that Station::GetPadTransform answers for; with another index the station
  // gives no transform.
  uint8_t pad = 2;
  HeadlookState headlook;
  float dockingWeight = 0.0f;
  GameObjectHandle dockingTarget;
  int dockingCleared = 0;
};

// The ship's module rack, power plant and physics.
class Rack final : public ComponentBase, public IModuleProvider, public IPowerPlant, public IShipPhysics {
 public:
  Rack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  // The last index, not the count: an empty rack gives -1, and the fixture's two entries give 1.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // An index outside the rack gives an unset handle, the same answer as an empty place such as
  // entry 0 in the fixture.
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && index < static_cast<int32_t>(modules.size()) ? modules[index] : GameObjectHandle();
  }
  // Keeps one listener. Changing `modules` or a module's flags tells nobody, so a test must call
  // OnModulesChanged through this pointer itself.
  void AddListener(IModuleListener* l) override { listener = l; }
  void RemoveListener(IModuleListener* l) override {
    if (listener == l) listener = nullptr;
  }
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  // Counts the notices, which lets the engage test demand exactly one for one engagement.
  void OnDockingComputerEngaged() override { ++plantTold; }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void SetDockingAssist(bool on) override { assist = on; }

  std::vector<GameObjectHandle> modules;
  IModuleListener* listener = nullptr;
  int plantTold = 0;
  bool assist = false;
};

// A module with its item flags and power.
class Module final : public ComponentBase, public IModule, public IModuleState {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleState>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  uint32_t GetItemFlags() const override { return flags; }
  bool IsOn() const override { return on; }
  int32_t GetState() const override { return 6; }
  // The flag by which the computer recognises its module. Clearing it stands for taking the module
  // out while the module object itself stays alive.
  uint32_t flags = DockingComputer::kDockingComputerFlag;
  bool on = true;
};

// A station: pad 2 at the origin facing +z along its second row, or a
// holding area whose approach lane runs in from its outer end (0, 0, 100)
// to its inner end (0, 100, 100).
class Station final : public ComponentBase, public IStationDocking {
 public:
  Station(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationDocking>(registry, this, clearing);
  }
  GameObjectHandle TakePadWithFreeHangar() override { return GameObjectHandle(); }
  bool HasHoldingArea() const override { return holdingArea; }
  // The holding area is asked for lane 0 although the ship's assigned pad is 2. Distance maps
  // straight to y: 0 gives (0, 0, 100) and 100 gives (0, 100, 100).
  oMatrix44 GetApproachPoint(uint8_t pad, float distance) const override {
    EXPECT_EQ(pad, 0);
    oMatrix44 m = oMatrix44::Identity();
    m.Row(3) = oVector4(0.0f, distance, 100.0f, 1.0f);
    return m;
  }
  // Must agree with GetApproachPoint: a distance of 100 is what yields the inner end.
  float GetApproachLength(uint8_t) const override { return 100.0f; }
  bool GetPadTransform(uint8_t pad, oMatrix44* out) const override {
    // Any other pad is refused with `out` left untouched.
    if (pad != 2) return false;
    *out = oMatrix44::Identity();
    // Rows 1 and 2 are turned together about x, which keeps the matrix a proper rotation; the
    // translation stays at the origin. Row 1 is the one the tests find again as the approach
    // direction.
    out->Row(1) = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    out->Row(2) = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
    return true;
  }
  bool holdingArea = false;
};

class DockingComputerTest : public object_test::ObjectWorld {
 protected:
  // The order matters at the end: MakePlayerShip puts module_ in the rack, so the module has to
  // exist first. The hubs are registered with the world but run by hand, which leaves the test in
  // charge of time and of shifts.
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    module_ = MakeLive("DockingModule", "Module");
    station_ = MakeLive("Station", "Station");
    MakePlayerShip(true);
  }
  // Undoes SetUp from the inside out: the object world goes while the hubs still have their lists,
  // and the AI groups module, started first, is shut down last.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    shiftHub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Going live takes passes of the world, so the handle is polled until it reports live instead of
  // being used straight after GoLive.
  GameObjectHandle MakeLive(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // Builds a ship from the two fakes and the real computer, then points ship_, rack_, player_ and
  // computer_ at it. A test that calls it again works on the new ship from then on.
  void MakePlayerShip(bool local) {
    ObjectPrototype& prototype = Prototype(local ? "Player" : "Remote", {});
    EXPECT_TRUE(prototype.AddComponent("PlayerShip"));
    EXPECT_TRUE(prototype.AddComponent("Rack"));
    EXPECT_TRUE(prototype.AddComponentByKey(DockingComputer::kClassKey, nullptr, 0));
    PlayerShip::NextLocal() = local;
    ship_ = Create(prototype);
    PlayerShip::NextLocal() = true;
    rack_ = static_cast<Rack*>(ship_.GetInterfacePlain<IModuleProvider>());
    // Filled before GoLive, since no OnModulesChanged call is made here to announce the modules.
    // The empty first entry makes the expected module index 1, so a scan that stops at an unset
    // handle would be noticed.
    rack_->modules = {GameObjectHandle(), module_};
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    player_ = static_cast<PlayerShip*>(ship_.GetInterface<IShipControl>());
    computer_ = static_cast<DockingComputer*>(ship_.GetInterface<IDockingComputer>());
    ASSERT_NE(computer_, nullptr);
  }
  // One update of dt seconds. The hub gets the address of the local, which is valid for the length
  // of this call.
  void Frame(float dt) { hub_.Run(&dt); }
  void Shift(const oMatrix44& shift) { shiftHub_.Run(&shift); }
  // Engaged after more than 2 s still on the approach.
  void EngageFully() {
    computer_->Engage(station_);
    // Below 0.04, the demand at which the status test finds the ship too fast.
    player_->controls[IShipControl::kDemandForward] = oVector4::Splat(0.03f);
    Frame(1.0f);
    Frame(1.0f);
    Frame(0.1f);
    // A failed ASSERT here leaves this helper but not the test that called it.
    ASSERT_TRUE(computer_->IsEngaged());
  }

  SubscriberHub hub_, shiftHub_;
  input_test::ScriptedInput input_;
  ComponentType<PlayerShip> shipType_{"PlayerShip", 2};
  ComponentType<Rack> rackType_{"Rack", 2};
  ComponentType<Module> moduleType_{"Module", 2};
  ComponentType<Station> stationType_{"Station", 1};
  GameObjectHandle module_, station_, ship_;
  PlayerShip* player_ = nullptr;
  Rack* rack_ = nullptr;
  DockingComputer* computer_ = nullptr;
};

TEST_F(DockingComputerTest, EngagesAfterMoreThanTwoSecondsStillOnTheApproachAndHandsTheShipToItsDuty) {
  EXPECT_TRUE(computer_->HasModule());
  EXPECT_EQ(computer_->ModuleIndex(), 1);
  Frame(0.1f);
  EXPECT_EQ(computer_->GetStatus(), 0);  // no target yet
  computer_->Engage(station_);
  // Checked before any frame has run: Engage itself works out the approach.
  EXPECT_EQ(computer_->Logic().ApproachDirection().Lane(2), 1.0f);  // the pad's second row
  player_->controls[IShipControl::kDemandForward] = oVector4::Splat(0.03f);
  Frame(1.0f);
  Frame(1.0f);
  EXPECT_EQ(computer_->GetStatus(), 4);  // exactly 2.0 s: still waiting
  EXPECT_FALSE(computer_->IsEngaged());
  Frame(0.1f);
  EXPECT_TRUE(computer_->IsEngaged());
  EXPECT_EQ(computer_->GetStatus(), 1);
  EXPECT_EQ(player_->dockingWeight, 2.0f);
  EXPECT_EQ(player_->dockingTarget, station_);
  EXPECT_TRUE(rack_->assist);
  EXPECT_EQ(rack_->plantTold, 1);
  // The variant changes the reported status from 1 to 6 at the next frame; the ship stays engaged.
  computer_->SetVariant(1);
  Frame(0.1f);
  EXPECT_EQ(computer_->GetStatus(), 6);

  // While engaged the player looks around; thrust beyond 0.04 takes back.
  input_["HeadlookYaw"].value = 0.5f;
  // Exactly at the limit the computer keeps the ship; 0.05 below is past it.
  input_["ForwardReverseThrust"].value = -0.04f;
  Frame(0.1f);
  EXPECT_TRUE(computer_->IsEngaged());
  EXPECT_EQ(player_->headlook.enabled, 1);
  EXPECT_EQ(player_->headlook.yaw, 0.5f);
  input_["ForwardReverseThrust"].value = 0.05f;
  Frame(0.1f);
  EXPECT_FALSE(computer_->IsEngaged());
  EXPECT_FALSE(rack_->assist);
  EXPECT_EQ(player_->dockingCleared, 1);
  EXPECT_EQ(computer_->Logic().Target(), station_);  // kept: it may engage again
}

// Each round starts from a state that would engage, breaks one condition and then runs four
// seconds. The timer has to stay at 0, so a broken condition must hold back the waiting itself and
// not just the final step.
TEST_F(DockingComputerTest, EachReasonNotToEngageHasItsStatus) {
  struct Case {
    const char* what;
    void (*set)(PlayerShip*, Module*);
    int32_t status;
  };
  // A demand of 0.04 already counts as too fast while 0.03 passes, so that limit is exclusive.
  // Status 4 is shared with a ship that is merely still waiting.
  const Case cases[] = {
      {"too fast", [](PlayerShip* p, Module*) { p->controls[IShipControl::kDemandForward] = oVector4::Splat(0.04f); },
       4},
      {"behind the approach point", [](PlayerShip* p, Module*) { p->position = oVector4(0.0f, 0.0f, -10.0f, 1.0f); },
       3},
      {"flight assist off", [](PlayerShip* p, Module*) { p->flightAssistOff = true; }, 5},
      {"a hostile",
       [](PlayerShip* p, Module*) {
         RadarContact hostile;
         hostile.relation = -90.0f;
         // The ship's own handle serves as a convenient key here; the relation of -90 is what
         // makes the contact hostile.
         p->seen.Insert(p->GetOwnerHandle(), hostile);
       },
       2},
      {"the module unpowered", [](PlayerShip*, Module* m) { m->on = false; }, 0},
  };
  auto* module = static_cast<Module*>(module_.GetInterface<IModule>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything a case may have changed is put back, as all of them share one ship and one
    // module.
    player_->controls[IShipControl::kDemandForward] = oVector4::Zero();
    player_->position = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
    player_->flightAssistOff = false;
    player_->seen.ClearReleasingKeys();
    module->on = true;
    computer_->Engage(station_);
    c.set(player_, module);
    // Four seconds is twice the wait: with nothing broken the computer would have engaged at the
    // third frame.
    for (int i = 0; i < 4; ++i) Frame(1.0f);
    EXPECT_EQ(computer_->GetStatus(), c.status);
    EXPECT_FALSE(computer_->IsEngaged());
    EXPECT_EQ(computer_->Logic().Timer(), 0.0f);
  }
}

TEST_F(DockingComputerTest, AModuleTakenOutWhileEngagedGivesControlBackAtTheNextUpdate) {
  EngageFully();
  auto* module = static_cast<Module*>(module_.GetInterface<IModule>());
  // Nothing happens on this change alone; the listener call below makes the computer look again.
  module->flags = 0;
  ASSERT_NE(rack_->listener, nullptr);
  rack_->listener->OnModulesChanged();
  // The module is gone at once, but the ship is handed back in the next frame, and the status of 0
  // is checked one frame after that.
  EXPECT_FALSE(computer_->HasModule());
  Frame(0.1f);
  EXPECT_FALSE(computer_->IsEngaged());
  Frame(0.1f);
  EXPECT_EQ(computer_->GetStatus(), 0);  // no module
}

TEST_F(DockingComputerTest, WithoutAnAssignedPadItDisengagesAndForgetsTheStation) {
  EngageFully();
  // The press falls in the same frame as the loss of the pad, so the test shows that the switch is
  // still handled when the computer lets go.
  input_["FlightAssistFinal"].presses = 1;
  player_->pad = DockingComputerLogic::kNoPad;
  Frame(0.1f);
  EXPECT_TRUE(player_->flightAssistOff);  // the press switched flight assist off
  EXPECT_FALSE(computer_->IsEngaged());
  // Unlike a takeover by thrust, which keeps the target, losing the pad drops it.
  EXPECT_FALSE(computer_->Logic().Target().IsSet());
}

TEST_F(DockingComputerTest, AHoldingAreaGivesTheApproachAndAShiftReBasesIt) {
  // Set before Engage, which is where the approach is read from the station.
  static_cast<Station*>(station_.GetInterface<IStationDocking>())->holdingArea = true;
  computer_->Engage(station_);
  // The lane's inner end, the approach running out toward its outer end.
  EXPECT_EQ(computer_->Logic().ApproachPoint().Lane(1), 100.0f);
  EXPECT_EQ(computer_->Logic().ApproachPoint().Lane(2), 100.0f);
  // Outer minus inner end is (0, 0, 100) - (0, 100, 100) = (0, -100, 0), which has the unit
  // direction -y.
  EXPECT_EQ(computer_->Logic().ApproachDirection().Lane(1), -1.0f);
  oMatrix44 shift = oMatrix44::Identity();
  shift.Row(3) = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  Shift(shift);
  EXPECT_EQ(computer_->Logic().ApproachPoint().Lane(0), 10.0f);
  EXPECT_EQ(computer_->Logic().ApproachDirection().Lane(1), -1.0f);  // a direction does not move
  // A ship out beyond the outer end is on the approach side; one inside,
  // past the inner end, is not.
  const struct {
    float y;
    int32_t status;
  } kSides[] = {{-50.0f, 4}, {150.0f, 3}};
  // With the inner end at y = 100 and the direction -y, y = -50 lies 150 out along the approach
  // and gets 4, while y = 150 lies 50 behind it and gets 3.
  for (const auto& side : kSides) {
    player_->position = oVector4(10.0f, side.y, 100.0f, 1.0f);
    Frame(0.1f);
    EXPECT_EQ(computer_->GetStatus(), side.status) << side.y;
  }
}

// The ship's docking component tells the computer of the grant and of the
// touchdown: the granted station becomes the target the ship is flown to,
// and once docked the ship is the pilot's again.
TEST_F(DockingComputerTest, AGrantedDockingTargetsTheStationAndTheTouchdownGivesControlBack) {
  // Called through the interface, the way another component of the ship reaches the computer.
  IDockingComputer* approach = computer_;
  approach->OnDockingGranted(station_);
  EXPECT_EQ(computer_->Logic().Target(), station_);
  EXPECT_EQ(computer_->Logic().ApproachDirection().Lane(2), 1.0f);  // the granted pad's second row
  player_->controls[IShipControl::kDemandForward] = oVector4::Splat(0.03f);
  for (int i = 0; i < 3; ++i) Frame(1.0f);
  ASSERT_TRUE(computer_->IsEngaged());
  EXPECT_EQ(player_->dockingTarget, station_);
  // The ship is released within this call; no frame runs before the checks.
  approach->OnDocked();
  EXPECT_FALSE(computer_->IsEngaged());
  EXPECT_FALSE(rack_->assist);
  EXPECT_EQ(player_->dockingCleared, 1);
  EXPECT_FALSE(computer_->Logic().Target().IsSet());
  Frame(0.1f);
  EXPECT_EQ(computer_->GetStatus(), 0);
}

// A remote ship subscribes to shifts but not to activity updates, so it has no frame in which it
// could engage. The two slots are inspected directly because neither has an effect visible from
// outside here.
TEST_F(DockingComputerTest, AShipNotFlownByTheLocalPlayerIsNeverEngagedButItsApproachIsReBased) {
  MakePlayerShip(false);
  computer_->Engage(station_);
  EXPECT_FALSE(computer_->Logic().Target().IsSet());
  EXPECT_EQ(computer_->slot_.slot.GetState(), SubscriberSlot::kNone);
  EXPECT_NE(computer_->shiftSlot_.slot.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(computer_->ModuleIndex(), -1);  // modules are scanned for the local player only
  // A ship at a pad does not take a target either.
  MakePlayerShip(true);
  player_->landed = true;
  computer_->Engage(station_);
  EXPECT_FALSE(computer_->Logic().Target().IsSet());
}

}  // namespace docking_computer_test
