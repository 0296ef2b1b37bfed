// The targeting's selection pass on the pilot's ship: the pilot's requests,
// the candidate ahead, the target's validity, the subsystem list, the
// cockpit's list mode and the pruning of contacts gone.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"
#include "game/weapons/ship_targeting_component.h"
#include "src/core/memory/resource_arena.h"

namespace ship_target_selection_test {

// Marks an object as a ship; the own ship names its cockpit.
class Hull final : public ComponentBase, public ISpaceShip {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetCockpitObject() const override { return cockpit; }
  GameObjectHandle cockpit;
};

class Place final : public ComponentBase, public ILocation {
 public:
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// A control block; the own ship's is flown by the local player.
class Control final : public ComponentBase, public IShipControl {
 public:
  Control(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local; }
  bool local = false;
};

// The own ship's contact list, its hostile set and its messages.
class Radar final : public ComponentBase, public ISensorContacts, public IShipMessages {
 public:
  Radar(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~Radar() override { map.ClearReleasingKeys(); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  bool FindNearestHostile(oVector4*, oVector4*, GameObjectHandle* handle, bool) const override {
    *handle = hostile;
    return hostile.IsSet();
  }
  void Broadcast(int32_t channel, const oStringA& message) override {
    messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  RadarContactMap map;
  GameObjectHandle hostile;
  std::vector<std::string> messages;
};

// A module: switched on or off.
class Module final : public ComponentBase, public IModule {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool GetSwitchFlag() const override { return on; }
  bool on = true;
};

// An AI ship's unit: police or not.
class Unit final : public ComponentBase, public IUnitController {
 public:
  Unit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  bool IsPolice() const override { return police; }
  bool police = false;
};

// A ship's module rack.
class Rack final : public ComponentBase, public IModuleProvider {
 public:
  Rack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < slots.size() ? slots[index] : GameObjectHandle();
  }
  std::vector<GameObjectHandle> slots;
};

// The own ship's cockpit object: its target panel's list mode.
class Panels final : public ComponentBase, public ICockpitPanelProvider {
 public:
  Panels(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitPanelProvider>(registry, this, clearing);
  }
  void SetSourceShip(const GameObjectHandle&) override {}
  bool IsTargetListMode() const override { return listMode; }
  bool listMode = false;
};

class ShipTargetSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    own_ = Live({"Hull", "Control", "Radar", ShipTargetingComponent::kClassName});
    targeting_ = static_cast<ShipTargetingComponent*>(own_.GetInterfacePlain<ITargeting>());
    ASSERT_NE(targeting_, nullptr);
    ShipTargetingComponent::SightSettings settings;
    settings.levelTimes[0] = 1.0f;
    settings.levelTimes[1] = 2.0f;
    settings.levelTimes[2] = 3.0f;
    settings.prunePeriod = 10.0f;
    settings.coneDegrees = 10.0f;
    targeting_->SetSightSettings(settings);
    control_ = static_cast<Control*>(own_.GetInterfacePlain<IShipControl>());
    control_->local = true;
    radar_ = static_cast<Radar*>(own_.GetInterfacePlain<ISensorContacts>());
  }
  void TearDown() override {
    radar_->map.ClearReleasingKeys();
    radar_->hostile = GameObjectHandle();
    for (const GameObjectHandle& ship : ships_) {
      if (auto* rack = static_cast<Rack*>(ship.GetInterfacePlain<IModuleProvider>())) rack->slots.clear();
    }
    static_cast<Hull*>(own_.GetInterfacePlain<ISpaceShip>())->cockpit = GameObjectHandle();
    targeting_ = nullptr;
    ships_.clear();
    own_ = GameObjectHandle();
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  GameObjectHandle Live(std::vector<const char*> components, const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Object"));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  // A contact ship at (x, y, z) with a control block, listed by the radar
  // with that signal and standing; made in order, so ids rise.
  GameObjectHandle Contact(float x, float y, float z, float signal = 1.0f, float standing = 0.0f) {
    const GameObjectHandle ship = Live({"Hull", "Place", "Control", "Rack"});
    At(ship, x, y, z);
    List(ship, signal, standing);
    ships_.push_back(ship);
    return ship;
  }
  static void At(const GameObjectHandle& object, float x, float y, float z) {
    static_cast<Place*>(object.GetInterfacePlain<ILocation>())->transform.translation = oVector4(x, y, z, 1.0f);
  }
  void List(const GameObjectHandle& ship, float signal, float standing) {
    RadarContact value;
    value.signal = signal;
    value.relation = standing;
    radar_->map.FindOrInsert(ship)->value = value;
  }
  static Control* ControlOf(const GameObjectHandle& ship) {
    return static_cast<Control*>(ship.GetInterfacePlain<IShipControl>());
  }
  // A switched-on (or off) module of the ship in its next slot.
  GameObjectHandle Fit(const GameObjectHandle& ship, float x, float y, float z, bool on = true) {
    const GameObjectHandle module = Live({"Module", "Place"}, ship);
    static_cast<Module*>(module.GetInterfacePlain<IModule>())->on = on;
    At(module, x, y, z);
    static_cast<Rack*>(ship.GetInterfacePlain<IModuleProvider>())->slots.push_back(module);
    return module;
  }
  // One frame of the pass looking along +z from the origin, with the
  // request pressed for it.
  void Frame(int32_t request = -1, float dt = 0.1f) {
    for (bool& pressed : control_->targetRequests) pressed = false;
    if (request >= 0) control_->targetRequests[request] = true;
    targeting_->SelectionStep(true, oMatrix44::Identity(), dt);
    for (bool& pressed : control_->targetRequests) pressed = false;
  }
  void Kill(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->Kill(0);
    for (int i = 0; i < 20 && object.IsGoingLiveOrLater(); ++i) system_->RunPass(0.016f);
  }

  // The control block's request indices.
  static constexpr int32_t kSelectAhead = 0, kNearestHostile = 1, kNext = 2, kPrevious = 3, kSubsystemAhead = 4,
                           kNextSubsystem = 5, kPreviousSubsystem = 6, kNextHostile = 7, kPreviousHostile = 8;

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  std::vector<GameObjectHandle> ships_;
  GameObjectHandle own_;
  ShipTargetingComponent* targeting_ = nullptr;
  Control* control_ = nullptr;
  Radar* radar_ = nullptr;
  ComponentType<Hull> hullType_{"Hull", 16};
  ComponentType<Place> placeType_{"Place", 32};
  ComponentType<Control> controlType_{"Control", 16};
  ComponentType<Radar> radarType_{"Radar", 2};
  ComponentType<Module> moduleType_{"Module", 16};
  ComponentType<Rack> rackType_{"Rack", 16};
  ComponentType<Panels> panelsType_{"Panels", 2};
  ComponentType<Unit> unitType_{"Unit", 8};
  ComponentType<ShipTargetingComponent> targetingType_{ShipTargetingComponent::kClassName, 16};
};

// Five contacts, by rising id: A straight ahead, B slightly off the axis,
// C at war (standing -80) off to the side, D just short of hostile (-79.9)
// straight behind (never ahead), E ahead but faint (signal 0.5: never
// picked). Each row starts from a target
// and presses one request (or two: the first in the request order wins).
TEST_F(ShipTargetSelectionTest, ThePilotsRequestsPickTheTarget) {
  const GameObjectHandle a = Contact(0.0f, 0.0f, 3000.0f);
  const GameObjectHandle b = Contact(100.0f, 0.0f, 1000.0f);
  const GameObjectHandle c = Contact(2000.0f, 0.0f, 0.0f, 1.0f, -80.0f);
  const GameObjectHandle d = Contact(0.0f, 0.0f, -500.0f, 1.0f, -79.9f);
  const GameObjectHandle e = Contact(0.0f, 10.0f, 800.0f, 0.5f);
  const GameObjectHandle none;
  const struct {
    const char* name;
    GameObjectHandle from;
    std::vector<int32_t> requests;
    GameObjectHandle expected;
  } rows[] = {
      {"ahead: on the axis wins over near and faint", none, {kSelectAhead}, a},
      {"ahead: the target ship is passed over", a, {kSelectAhead}, b},
      {"next from none: lowest id", none, {kNext}, a},
      {"previous from none: the highest bright id", none, {kPrevious}, d},
      {"next wraps past the highest", d, {kNext}, a},
      {"previous wraps below the lowest", a, {kPrevious}, d},
      {"next from B", b, {kNext}, c},
      {"next hostile takes -80, skips -79.9", none, {kNextHostile}, c},
      {"previous hostile from the only hostile is itself", c, {kPreviousHostile}, c},
      {"nearest hostile comes before select ahead", none, {kSelectAhead, kNearestHostile}, d},
      {"subsystem ahead needs a known target", a, {kSubsystemAhead}, a},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    targeting_->SetTarget(row.from);
    for (bool& pressed : control_->targetRequests) pressed = false;
    for (const int32_t request : row.requests) control_->targetRequests[request] = true;
    targeting_->SelectionStep(true, oMatrix44::Identity(), 0.1f);
    EXPECT_EQ(targeting_->GetTarget(), row.expected);
    EXPECT_EQ(targeting_->GetTargetShip(), row.expected);
  }
  // Between requests the candidate ahead is kept pending; once selected it
  // is no longer pending.
  targeting_->SetTarget(none);
  Frame();
  EXPECT_EQ(targeting_->GetPendingTarget(), a);
  Frame(kSelectAhead);
  EXPECT_EQ(targeting_->GetTarget(), a);
  EXPECT_FALSE(targeting_->GetPendingTarget().IsSet());
  EXPECT_TRUE(radar_->messages.empty());
}

// Nearest hostile: the radar's hostile set first; else among contacts with
// a control block the nearest with hardpoints deployed, else the nearest;
// with no such contact a message and the target as it was.
TEST_F(ShipTargetSelectionTest, NearestHostileFallsBackFromTheHostileSetToArmedShips) {
  const GameObjectHandle far = Contact(0.0f, 0.0f, 5000.0f);
  const GameObjectHandle near = Contact(0.0f, 0.0f, 500.0f);
  const GameObjectHandle armed = Contact(0.0f, 0.0f, 3000.0f);
  ControlOf(armed)->hardpointsDeployed = true;
  Frame(kNearestHostile);
  EXPECT_EQ(targeting_->GetTarget(), armed);
  ControlOf(armed)->hardpointsDeployed = false;
  Frame(kNearestHostile);
  EXPECT_EQ(targeting_->GetTarget(), near);
  radar_->hostile = far;
  Frame(kNearestHostile);
  EXPECT_EQ(targeting_->GetTarget(), far);
  EXPECT_TRUE(radar_->messages.empty());

  // Only a canister (no control block) on the radar, and it the target.
  radar_->hostile = GameObjectHandle();
  radar_->map.ClearReleasingKeys();
  const GameObjectHandle canister = Live({"Place"});
  At(canister, 0.0f, 0.0f, 100.0f);
  List(canister, 1.0f, -100.0f);
  targeting_->SetTarget(canister);
  Frame(kNearestHostile);
  EXPECT_EQ(radar_->messages, (std::vector<std::string>{"0 $INFO_no_hostiles_in_range;"}));
  EXPECT_EQ(targeting_->GetTarget(), canister);
}

// The target ship stays only while it is live, listed and bright; a
// selected module that goes gives the target back to its ship.
TEST_F(ShipTargetSelectionTest, ATargetOffTheRadarFaintOrGoneIsDropped) {
  const struct {
    const char* name;
    int change;  // 0 off the radar, 1 signal below 1, 2 destroyed, 3 none
    bool kept;
  } rows[] = {{"off the radar", 0, false}, {"faint", 1, false}, {"destroyed", 2, false}, {"unchanged", 3, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GameObjectHandle ship = Contact(0.0f, 0.0f, 1000.0f);
    targeting_->SetTarget(ship);
    Frame();
    ASSERT_EQ(targeting_->GetTarget(), ship);
    if (row.change == 0) radar_->map.Erase(ship);
    if (row.change == 1) List(ship, 0.99f, 0.0f);
    if (row.change == 2) Kill(ship);
    Frame();
    EXPECT_EQ(targeting_->GetTarget().IsSet(), row.kept);
    EXPECT_EQ(targeting_->GetTargetShip().IsSet(), row.kept);
    radar_->map.Erase(ship);
  }
  const GameObjectHandle ship = Contact(0.0f, 0.0f, 1000.0f);
  const GameObjectHandle drive = Fit(ship, 0.0f, 0.0f, 990.0f);
  targeting_->SetTarget(drive);
  EXPECT_EQ(targeting_->GetTargetShip(), ship);
  static_cast<Rack*>(ship.GetInterfacePlain<IModuleProvider>())->slots.clear();
  Kill(drive);
  Frame();
  EXPECT_EQ(targeting_->GetTarget(), ship);
  EXPECT_EQ(targeting_->GetTargetShip(), ship);
}

// The subsystem list holds the target ship's switched-on modules in slot
// order; stepping through it wraps and needs the ship known at level 3.
TEST_F(ShipTargetSelectionTest, SubsystemsAreTheSwitchedOnModulesSteppedInSlotOrder) {
  const GameObjectHandle ship = Contact(0.0f, 0.0f, 1000.0f);
  const GameObjectHandle drive = Fit(ship, 0.0f, 0.0f, 990.0f);
  Fit(ship, 0.0f, 20.0f, 1000.0f, false);  // switched off: never listed
  const GameObjectHandle plant = Fit(ship, 200.0f, 0.0f, 1000.0f);
  const GameObjectHandle shield = Fit(ship, 0.0f, 30.0f, 1010.0f);
  targeting_->SetTarget(ship);
  Frame();
  EXPECT_EQ(targeting_->GetSubsystemList(), (std::vector<GameObjectHandle>{drive, plant, shield}));

  // Not yet known: no stepping, no subsystem ahead.
  Frame(kNextSubsystem);
  EXPECT_EQ(targeting_->GetTarget(), ship);
  targeting_->ReportIdentificationLevel(ship, 3);
  const struct {
    const char* name;
    int32_t request;
    GameObjectHandle expected;
  } steps[] = {
      {"next from the ship: the first", kNextSubsystem, drive},
      {"next", kNextSubsystem, plant},
      {"next", kNextSubsystem, shield},
      {"next from the last wraps to the first", kNextSubsystem, drive},
      {"previous from the first wraps to the last", kPreviousSubsystem, shield},
      {"previous", kPreviousSubsystem, plant},
      {"subsystem ahead: the one on the axis", kSubsystemAhead, drive},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    Frame(step.request);
    EXPECT_EQ(targeting_->GetTarget(), step.expected);
    EXPECT_EQ(targeting_->GetTargetShip(), ship);
  }
  // Holding the sub-target control makes the subsystem ahead pending.
  control_->subtargetMode = true;
  Frame();
  EXPECT_EQ(targeting_->GetPendingTarget(), drive);
  control_->subtargetMode = false;

  // A ship whose control state's first flag is set shows no subsystems.
  ControlOf(ship)->flagsA[0] = true;
  Frame();
  EXPECT_TRUE(targeting_->GetSubsystemList().empty());
  ControlOf(ship)->flagsA[0] = false;
}

// With the cockpit's target panel in list mode the panel's highlights and
// selections are taken (by object id and by list index) and the pilot's
// requests are not; out of list mode a panel selection is dropped.
TEST_F(ShipTargetSelectionTest, InListModeThePanelsPicksAreTakenAndThePilotsRequestsAreNot) {
  const GameObjectHandle cockpit = Live({"Panels"});
  static_cast<Hull*>(own_.GetInterfacePlain<ISpaceShip>())->cockpit = cockpit;
  auto* panels = static_cast<Panels*>(cockpit.GetInterfacePlain<ICockpitPanelProvider>());
  const GameObjectHandle a = Contact(0.0f, 0.0f, 1000.0f);
  const GameObjectHandle b = Contact(500.0f, 0.0f, 0.0f);
  const GameObjectHandle drive = Fit(b, 500.0f, 0.0f, 10.0f);
  const GameObjectHandle plant = Fit(b, 500.0f, 10.0f, 0.0f);

  // Out of list mode: the selection is cleared unheeded.
  control_->contactSelect = {true, b.GetId()};
  Frame();
  EXPECT_FALSE(control_->contactSelect.flag);
  EXPECT_FALSE(targeting_->GetTarget().IsSet());
  EXPECT_EQ(targeting_->GetPendingTarget(), a);

  panels->listMode = true;
  control_->contactHighlight = {true, b.GetId()};
  Frame(kSelectAhead);
  EXPECT_FALSE(control_->contactHighlight.flag);
  EXPECT_EQ(targeting_->GetPendingTarget(), b);
  EXPECT_FALSE(targeting_->GetTarget().IsSet());  // the pilot's request is not taken

  control_->contactSelect = {true, b.GetId()};
  Frame();
  EXPECT_FALSE(control_->contactSelect.flag);
  EXPECT_EQ(targeting_->GetTarget(), b);
  Frame();  // the list is built for the new target ship
  ASSERT_EQ(targeting_->GetSubsystemList(), (std::vector<GameObjectHandle>{drive, plant}));

  const struct {
    const char* name;
    uint32_t index;
    GameObjectHandle pending;
    GameObjectHandle target;
  } picks[] = {{"second", 1, plant, plant}, {"past the list", 2, plant, plant}, {"first", 0, drive, drive}};
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.name);
    control_->subTargetHighlight = {true, pick.index};
    Frame();
    EXPECT_FALSE(control_->subTargetHighlight.flag);
    EXPECT_EQ(targeting_->GetPendingTarget(), pick.pending);
    control_->subTargetSelect = {true, pick.index};
    Frame();
    EXPECT_FALSE(control_->subTargetSelect.flag);
    EXPECT_EQ(targeting_->GetTarget(), pick.target);
  }
  // A contact the radar does not list is not selected.
  control_->contactSelect = {true, 0x7777u};
  Frame();
  EXPECT_EQ(targeting_->GetTarget(), drive);
}

// A contact first asked about starts at 3 when its control state's first
// flag is set or the radar's signal of it is above 80 (and not the
// largest float), at 1 when it is police, else at 0; a known contact is
// told so at once.
TEST_F(ShipTargetSelectionTest, ANewContactStartsAtTheLevelWhatItIsGivesIt) {
  const struct {
    const char* name;
    bool firstFlag;
    bool police;
    float signal;  // 0: not on the radar
    int32_t level;
  } rows[] = {
      {"plain", false, false, 1.0f, 0},
      {"first flag", true, false, 0.0f, 3},
      {"signal 80", false, false, 80.0f, 0},
      {"signal 80.5", false, false, 80.5f, 3},
      {"largest float", false, false, FLT_MAX, 0},
      {"police", false, true, 1.0f, 1},
      {"police, signal 81", false, true, 81.0f, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GameObjectHandle ship = Live({"Hull", "Place", "Control", "Unit", ShipTargetingComponent::kClassName});
    ControlOf(ship)->flagsA[0] = row.firstFlag;
    static_cast<Unit*>(ship.GetInterfacePlain<IUnitController>())->police = row.police;
    if (row.signal > 0.0f) List(ship, row.signal, 0.0f);
    EXPECT_EQ(targeting_->GetIdentificationLevel(ship), row.level);
    auto* theirs = static_cast<ShipTargetingComponent*>(ship.GetInterfacePlain<ITargeting>());
    EXPECT_EQ(theirs->IsIdentifiedBy(own_), row.level == 3);
    radar_->map.Erase(ship);
  }
}

// Contacts gone stay in the identification map and the identified-by
// list until the prune period has run out, then leave both; live ones
// stay.
TEST_F(ShipTargetSelectionTest, ContactsGoneArePrunedOncePerPrunePeriod) {
  const GameObjectHandle kept = Contact(0.0f, 0.0f, 1000.0f);
  const GameObjectHandle lost = Contact(0.0f, 0.0f, 2000.0f);
  Frame(-1, 0.0f);  // the first pass prunes (nothing) and starts the period
  targeting_->GetIdentificationLevel(kept);
  targeting_->ReportIdentificationLevel(lost, 2);
  targeting_->TakeIdentifiedBy(kept, 1);
  targeting_->TakeIdentifiedBy(lost, 1);
  ASSERT_EQ(targeting_->KnownContactCount(), 2u);
  radar_->map.Erase(lost);
  Kill(lost);
  for (int i = 0; i < 98; ++i) Frame(-1, 0.1f);  // 9.8 s
  EXPECT_EQ(targeting_->KnownContactCount(), 2u);
  EXPECT_TRUE(targeting_->IsIdentifiedBy(lost));
  for (int i = 0; i < 3; ++i) Frame(-1, 0.1f);  // past 10 s
  EXPECT_EQ(targeting_->KnownContactCount(), 1u);
  EXPECT_FALSE(targeting_->IsIdentifiedBy(lost));
  EXPECT_TRUE(targeting_->IsIdentifiedBy(kept));
  EXPECT_EQ(targeting_->GetIdentificationLevel(kept), 0);
}

}  // namespace ship_target_selection_test
