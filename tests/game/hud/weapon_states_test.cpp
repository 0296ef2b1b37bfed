// The weapon ring's per-weapon values over live module objects that answer
// a chosen set of interfaces: the status read-outs of each module kind
// (with a clip size or drone maximum of 0 and more drones out than
// allowed), the display state table, the trigger sides, the range factor,
// and the frame hook sending only what changed.
#include "game/hud/weapon_states.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace weapon_states_test {

enum Face : uint32_t {
  kStatus = 1u << 0,
  kHardpoint = 1u << 1,
  kClip = 1u << 2,
  kReserve = 1u << 3,
  kAmmo = 1u << 4,
  kFiring = 1u << 5,
  kPower = 1u << 6,
  kHealth = 1u << 7,
  kGroup = 1u << 8,
  kInterdictor = 1u << 9,
  kScanner = 1u << 10,
  kDrones = 1u << 11,
  kCycle = 1u << 12,
  kTimer = 1u << 13,
  kCharge = 1u << 14,
  kDistributor = 1u << 15,
  kLocation = 1u << 16,
};

// A module object answering the interfaces of its face mask (taken from
// `nextFaces` when it is made), every value a plain field.
class RingModule final : public ComponentBase,
                         public IModuleStatus,
                         public IHardpoint,
                         public IMagazine,
                         public IAmmoStore,
                         public IAmmoConsumer,
                         public IWeaponFiring,
                         public IModulePowerState,
                         public IModuleHealth,
                         public IModulePowerGroup,
                         public IInterdictor,
                         public IScanner,
                         public IDroneController,
                         public IUtilityCycle,
                         public IUtilityTimer,
                         public IUtilityCharge,
                         public IPowerDistributor,
                         public ILocation {
 public:
  RingModule(GameObject* owner, const void* block) : ComponentBase(owner, block), faces(nextFaces) { last = this; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (faces & kStatus) RegisterInterface<IModuleStatus>(registry, this, clearing);
    if (faces & kHardpoint) RegisterInterface<IHardpoint>(registry, this, clearing);
    if (faces & kClip) RegisterInterface<IMagazine>(registry, this, clearing);
    if (faces & kReserve) RegisterInterface<IAmmoStore>(registry, this, clearing);
    if (faces & kAmmo) RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    if (faces & kFiring) RegisterInterface<IWeaponFiring>(registry, this, clearing);
    if (faces & kPower) RegisterInterface<IModulePowerState>(registry, this, clearing);
    if (faces & kHealth) RegisterInterface<IModuleHealth>(registry, this, clearing);
    if (faces & kGroup) RegisterInterface<IModulePowerGroup>(registry, this, clearing);
    if (faces & kInterdictor) RegisterInterface<IInterdictor>(registry, this, clearing);
    if (faces & kScanner) RegisterInterface<IScanner>(registry, this, clearing);
    if (faces & kDrones) RegisterInterface<IDroneController>(registry, this, clearing);
    if (faces & kCycle) RegisterInterface<IUtilityCycle>(registry, this, clearing);
    if (faces & kTimer) RegisterInterface<IUtilityTimer>(registry, this, clearing);
    if (faces & kCharge) RegisterInterface<IUtilityCharge>(registry, this, clearing);
    if (faces & kDistributor) RegisterInterface<IPowerDistributor>(registry, this, clearing);
    if (faces & kLocation) RegisterInterface<ILocation>(registry, this, clearing);
  }
  // IModuleStatus
  bool IsWorking() const override { return true; }
  int32_t GetHudCategory() const override { return category; }
  bool IsActive() const override { return active; }
  int32_t GetDeployState() const override { return deploy; }
  float GetRange() const override { return range; }
  // IHardpoint
  uint32_t GetKindBits() const override { return bits; }
  const HardpointFiringDefinition* GetFiringDefinition() const override {
    return withDefinition ? &definition : nullptr;
  }
  bool TestCondition(uint32_t mask) const override { return (condition & mask) != 0; }
  // IMagazine
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return clipSize; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t) override {}
  // IAmmoStore
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return reserve; }
  uint32_t GetCapacity(uint32_t) const override { return reserve; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return reserve; }
  // IAmmoConsumer
  ItemHandle GetAmmunition() const override { return ItemHandle(); }
  void SetAmmunition(const ItemHandle&) override {}
  bool UsesAmmunition() const override { return usesAmmunition; }
  // IWeaponFiring, IUtilityCharge
  bool IsBusy() const override { return busy; }
  // IModulePowerState
  int32_t State() const override { return powerState; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  // IModuleHealth
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  // IModulePowerGroup
  uint32_t GetGroup() const override { return group; }
  // IInterdictor, IScanner
  int32_t GetState() const override { return state; }
  float GetProgress() const override { return progress; }
  int32_t GetSubState() const override { return subState; }
  // IDroneController
  void DroneFinished(const GameObjectHandle&) override {}
  void ConfigureDrone(const GameObjectHandle&) override {}
  void SetupRemoteDrone(const GameObjectHandle&) override {}
  uint32_t GetCarried() const override { return carried; }
  uint32_t GetActive() const override { return out; }
  uint32_t GetMaximumActive() const override { return maximum; }
  bool IsLaunching() const override { return launching; }
  bool HasRoom() const override { return room; }
  bool IsUnavailable() const override { return unavailable; }
  // IUtilityCycle, IUtilityTimer
  bool IsPhase1() const override { return phase == 1; }
  bool IsPhase3() const override { return phase == 3; }
  float GetRemaining() const override { return remaining; }
  void GetRangeValues(float* fraction, float* metres) const override {
    *fraction = rangeFraction;
    *metres = rangeMetres;
  }
  // IPowerDistributor
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  float ChargeFraction(int32_t channel) const override { return channel == 0 ? charge : -1.0f; }
  // ILocation
  void GetTransform(oMatrix44* transform) const override {
    *transform = oMatrix44::Identity();
    transform->translation = oVector4(0.0f, 0.0f, z, 1.0f);
  }
  void GetVelocity(oVector4* velocity) const override { *velocity = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  BodyFrameLocation GetLocation() const override { return BodyFrameLocation(); }

  static inline uint32_t nextFaces = 0;
  static inline RingModule* last = nullptr;
  uint32_t faces;
  int32_t category = 0, deploy = 3, state = 0, subState = 0, phase = 0, loaded = 0, clipSize = 0, powerState = 6;
  bool active = true, withDefinition = false, usesAmmunition = true, busy = false;
  bool launching = false, room = false, unavailable = false;
  uint32_t bits = 0, condition = 0, reserve = 0, group = 2, carried = 0, out = 0, maximum = 0;
  float range = 0.0f, health = 1.0f, progress = 0.0f, remaining = 0.0f, rangeFraction = 0.0f, rangeMetres = 0.0f;
  float charge = 0.0f, z = 0.0f;
  HardpointFiringData data;
  HardpointFiringDefinition definition{0.0f, &data};
};

class Rack final : public IModuleProvider {
 public:
  ICockpitModule* FindCockpitModule(const char*) override { return nullptr; }
  void SetProviderValue(uint32_t) override {}
  int32_t GetSlotIndex(const char*) const override { return -1; }
  bool FitItem(int32_t, const void*) override { return false; }
  int32_t GetModuleIndex(const char*) const override { return -1; }
  int32_t GetFirstModuleIndex() const override { return 0; }
  int32_t GetLastModuleIndex() const override { return -1; }
  GameObjectHandle GetModuleHandle(int32_t) const override { return GameObjectHandle(); }
  uint32_t SlotCount() const override { return 8; }
  const ModuleSlotDefinition* SlotDefinition(uint32_t) const override { return &definition; }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    const auto it = modules.find(index);
    return it != modules.end() ? it->second : GameObjectHandle();
  }
  ModuleSlotDefinition definition;
  std::map<uint32_t, GameObjectHandle> modules;
};

class Groups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return true; }
  int32_t GetCurrentAssignment(uint32_t slot) const override {
    const auto it = triggers.find(slot);
    return it != triggers.end() ? it->second : 0;
  }
  std::map<uint32_t, int32_t> triggers;
};

class Plant final : public IPowerPlant {
 public:
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  GameObjectHandle GetDistributorModule() const override { return module; }
  int32_t MapChannel(int32_t index) const override { return index; }
  GameObjectHandle module;
};

class Targeting final : public ITargeting {
 public:
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  GameObjectHandle target;
};

class Scans final : public IScannerState {
 public:
  int32_t GetScanState(const GameObjectHandle&, int32_t kind) const override { return kind == 1 ? 2 : 0; }
  float GetScanProgress(const GameObjectHandle&, int32_t) const override { return 0.7f; }
};

class Ship final : public ISpaceShip {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetHandle() const override { return handle; }
  GameObjectHandle handle;
};

class WeaponStatesTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("RingModule");
    ASSERT_TRUE(prototype_->AddComponent("HudTestRingModule", &byte, 1));
    sources_.rack = &rack_;
    sources_.fireGroups = &groups_;
    sources_.targeting = &targeting_;
    sources_.ship = &ship_;
    sources_.readouts.rack = &rack_;
    sources_.readouts.plant = &plant_;
    sources_.readouts.targeting = &targeting_;
    sources_.readouts.scans = &scans_;
  }
  void TearDown() override {
    rack_.modules.clear();
    plant_.module = GameObjectHandle();
    targeting_.target = GameObjectHandle();
    ship_.handle = GameObjectHandle();
    handles_.clear();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  // A live module answering `faces`, put in `slot` (-1: in none).
  RingModule* Make(uint32_t faces, int32_t slot = 0) {
    RingModule::nextFaces = faces;
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    if (slot >= 0) rack_.modules[static_cast<uint32_t>(slot)] = handle;
    handles_.push_back(handle);
    return RingModule::last;
  }
  GameObjectHandle Last() const { return handles_.back(); }
  static std::string Text(const ModuleStatusReadout& r) {
    return "{" + std::to_string(r.kind) + ", " + std::to_string(r.value) + ", " + r.text.Text() + "}";
  }

  Rack rack_;
  Groups groups_;
  Plant plant_;
  Targeting targeting_;
  Scans scans_;
  Ship ship_;
  WeaponStates::Sources sources_;
  std::vector<GameObjectHandle> handles_;
  ComponentType<RingModule> type_{"HudTestRingModule", 64};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
};

TEST_F(WeaponStatesTest, ReadOutsOfWeapons) {
  struct Case {
    const char* what;
    uint32_t faces;
    uint32_t bits;
    bool definition;
    uint16_t word;
    int32_t loaded, clip;
    uint32_t reserve;
    float metres;
    const char* readout;
  };
  const Case cases[] = {
      {"projectile weapon", kStatus | kHardpoint | kClip | kReserve, 0x40, false, 0, 12, 30, 240, 0.0f,
       "{2, 0.400000, &12/240}"},
      {"rounds without a reserve", kStatus | kHardpoint | kClip, 0x40, false, 0, 12, 30, 0, 0.0f, "{1, 0.000000, }"},
      {"a clip size of 0 sends 0", kStatus | kHardpoint | kClip | kReserve, 0x80, false, 0, 0, 0, 10, 0.0f,
       "{2, 0.000000, &0/10}"},
      {"fired weapon fed by rounds", kStatus | kHardpoint | kClip | kReserve, 0x1, true, 5, 3, 4, 8, 0.0f,
       "{2, 0.750000, &3/8}"},
      {"capacitor weapon", kStatus | kHardpoint, 0x1, true, 0, 0, 0, 0, 0.0f, "{1, 0.600000, }"},
      {"no firing definition, no range", kStatus | kHardpoint, 0x2, false, 0, 0, 0, 0, 0.0f, "{1, 0.000000, }"},
      {"range utility", kStatus | kHardpoint | kTimer, 0x100, false, 0, 0, 0, 0, 1500.0f,
       "{3, 0.250000, $METERS_DISTANCE:#value=1500.000000;}"},
      {"range of minus zero", kStatus | kHardpoint | kTimer, 0x100, false, 0, 0, 0, 0, -0.0f,
       "{3, 0.250000, $METERS_DISTANCE:#value=0.000000;}"},
      {"range without a timer", kStatus | kHardpoint, 0x100, false, 0, 0, 0, 0, 0.0f,
       "{3, 0.000000, $METERS_DISTANCE:#value=0.000000;}"},
      {"no hardpoint, clip and reserve", kStatus | kClip | kReserve, 0, false, 0, 1, 2, 3, 0.0f, "{2, 0.500000, &1/3}"},
      {"no hardpoint, clip alone", kStatus | kClip, 0, false, 0, 1, 2, 3, 0.0f, "{1, 0.000000, }"},
  };
  RingModule* distributor = Make(kDistributor, -1);
  distributor->charge = 0.6f;
  plant_.module = Last();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingModule* m = Make(c.faces);
    m->bits = c.bits;
    m->withDefinition = c.definition;
    m->data.ammunitionWord = c.word;
    m->loaded = c.loaded;
    m->clipSize = c.clip;
    m->reserve = c.reserve;
    m->rangeFraction = 0.25f;
    m->rangeMetres = c.metres;
    EXPECT_EQ(Text(ModuleReadouts::ReadSlot(0, sources_.readouts)), c.readout);
  }
  // A full capacitor reads 1; no distributor, the empty read-out.
  RingModule* energy = Make(kStatus | kHardpoint);
  energy->bits = 0x1;
  energy->withDefinition = true;
  distributor->charge = 1.0f;
  EXPECT_EQ(Text(ModuleReadouts::ReadSlot(0, sources_.readouts)), "{1, 1.000000, }");
  plant_.module = GameObjectHandle();
  EXPECT_EQ(Text(ModuleReadouts::ReadSlot(0, sources_.readouts)), "{1, 0.000000, }");
  // An empty slot and a module without IModuleStatus read empty.
  EXPECT_EQ(Text(ModuleReadouts::ReadSlot(5, sources_.readouts)), "{1, 0.000000, }");
  Make(kClip | kReserve);
  EXPECT_EQ(Text(ModuleReadouts::ReadSlot(0, sources_.readouts)), "{1, 0.000000, }");
}

TEST_F(WeaponStatesTest, ReadOutsOfDronesScannersAndInterdictors) {
  struct Case {
    const char* what;
    uint32_t faces;
    int32_t category;
    uint32_t carried, out, maximum;
    bool launching;
    int32_t state, subState;
    float progress;
    bool target;
    const char* readout;
  };
  const uint32_t drones = kStatus | kDrones;
  const uint32_t scanner = kStatus | kScanner;
  const uint32_t interdictor = kStatus | kInterdictor;
  const Case cases[] = {
      {"drones", drones, 10, 5, 1, 2, false, 0, 0, 0.0f, false, "{2, 0.500000, &1/4}"},
      {"drones launching", drones, 10, 5, 1, 2, true, 0, 0, 0.0f, false, "{2, 0.000000, &0/4}"},
      {"more drones out than allowed", drones, 10, 5, 3, 2, false, 0, 0, 0.0f, false, "{2, 0.000000, &0/5}"},
      {"a drone maximum of 0", drones, 10, 5, 0, 0, false, 0, 0, 0.0f, false, "{2, 0.000000, &0/5}"},
      {"category 10 without a controller", kStatus, 10, 0, 0, 0, false, 0, 0, 0.0f, false, "{1, 0.000000, }"},
      {"scanner charging", scanner, 7, 0, 0, 0, false, 3, 2, 0.25f, false, "{3, 0.250000, $WEAPON_STATUS_charging;}"},
      {"scanner complete", scanner, 7, 0, 0, 0, false, 3, 3, 1.0f, false, "{3, 1.000000, $WEAPON_STATUS_complete;}"},
      {"scanner, no target", scanner, 7, 0, 0, 0, false, 0, 0, 0.5f, false, "{3, 0.000000, }"},
      {"scanner scanning the target", scanner, 7, 0, 0, 0, false, 1, 0, 0.0f, true,
       "{3, 0.700000, $WEAPON_STATUS_scanning;}"},
      {"scanner in state 4", scanner, 7, 0, 0, 0, false, 4, 0, 0.0f, true, "{0, 0.000000, }"},
      {"category 7 without a scanner", kStatus, 7, 0, 0, 0, false, 0, 0, 0.0f, false, "{0, 0.000000, }"},
      {"interdicting", interdictor, 12, 0, 0, 0, false, 1, 0, 0.6f, false,
       "{3, 0.600000, $WEAPON_STATUS_interdicting;}"},
      {"interdiction complete", interdictor, 12, 0, 0, 0, false, 2, 0, 0.6f, false,
       "{3, 0.000000, $WEAPON_STATUS_interdictionComplete;}"},
      {"interdiction failed", interdictor, 12, 0, 0, 0, false, 3, 0, 0.6f, false,
       "{3, 0.000000, $WEAPON_STATUS_interdictionFailed;}"},
      {"interdictor idle", interdictor, 12, 0, 0, 0, false, 0, 0, 0.6f, false, "{3, 0.000000, }"},
      {"interdictor in another state", interdictor, 12, 0, 0, 0, false, 5, 0, 0.6f, false, "{1, 0.000000, }"},
      {"category 12 without an interdictor", kStatus, 12, 0, 0, 0, false, 0, 0, 0.0f, false, "{3, 0.000000, }"},
  };
  Make(kLocation, -1);
  const GameObjectHandle target = Last();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingModule* m = Make(c.faces);
    m->category = c.category;
    m->carried = c.carried;
    m->out = c.out;
    m->maximum = c.maximum;
    m->launching = c.launching;
    m->state = c.state;
    m->subState = c.subState;
    m->progress = c.progress;
    targeting_.target = c.target ? target : GameObjectHandle();
    EXPECT_EQ(Text(ModuleReadouts::ReadSlot(0, sources_.readouts)), c.readout);
  }
}

TEST_F(WeaponStatesTest, DisplayStates) {
  struct Case {
    const char* what;
    uint32_t faces;
    int32_t deploy;
    bool active;
    int32_t trigger;
    float timer;
    void (*set)(RingModule*);
    int32_t state;
  };
  const uint32_t gun = kStatus | kHardpoint | kFiring | kAmmo | kClip | kReserve;
  const Case cases[] = {
      {"stowed, off and outside the group", kStatus, 0, false, 0, 5.0f, nullptr, 0},
      {"stowed in the group while the timer runs", kStatus, 0, false, 1, 5.0f, nullptr, 14},
      {"stowed in the group, timer over", kStatus, 0, false, 1, -0.01f, nullptr, 0},
      {"moving out", kStatus, 2, true, 0, 0.0f, nullptr, 2},
      {"moving in", kStatus, 1, true, 0, 0.0f, nullptr, 2},
      {"mount state 4", kStatus, 4, true, 0, 0.0f, nullptr, 1},
      {"deploy state 5", kStatus, 5, true, 0, 0.0f, nullptr, 0},
      {"no IModuleStatus", kHardpoint, 3, true, 0, 0.0f, nullptr, 11},
      {"deployed, nothing else", kStatus, 3, true, 0, 0.0f, nullptr, 3},
      {"unpowered", kStatus | kPower, 3, true, 0, 0.0f, [](RingModule* m) { m->powerState = 0; }, 11},
      {"damaged", kStatus | kHealth, 3, true, 0, 0.0f, [](RingModule* m) { m->health = 0.5f; }, 10},
      {"condition 4", kStatus | kHardpoint, 3, true, 0, 0.0f, [](RingModule* m) { m->condition = 4; }, 9},
      {"condition 2, no power group", kStatus | kHardpoint, 3, true, 0, 0.0f, [](RingModule* m) { m->condition = 2; },
       6},
      {"condition 2, group 1", kStatus | kHardpoint | kGroup, 3, true, 0, 0.0f,
       [](RingModule* m) {
         m->condition = 2;
         m->group = 1;
       },
       7},
      {"condition 2, group 2", kStatus | kHardpoint | kGroup, 3, true, 0, 0.0f, [](RingModule* m) { m->condition = 2; },
       6},
      {"power state 3", kStatus | kPower, 3, true, 0, 0.0f, [](RingModule* m) { m->powerState = 3; }, 8},
      {"reloading", gun, 3, true, 0, 0.0f, [](RingModule* m) { m->reserve = 100; }, 4},
      {"out of ammunition", gun, 3, true, 0, 0.0f, nullptr, 5},
      {"firing", gun, 3, true, 0, 0.0f,
       [](RingModule* m) {
         m->loaded = 5;
         m->busy = true;
       },
       12},
      {"loaded and idle", gun, 3, true, 0, 0.0f, [](RingModule* m) { m->loaded = 5; }, 3},
      {"firing without a clip uses no ammunition", kStatus | kFiring | kAmmo, 3, true, 0, 0.0f,
       [](RingModule* m) { m->busy = true; }, 12},
      {"cycle phase 1", kStatus | kCycle, 3, true, 0, 0.0f, [](RingModule* m) { m->phase = 1; }, 12},
      {"cycle, nothing left", kStatus | kCycle | kClip | kReserve, 3, true, 0, 0.0f, nullptr, 5},
      {"cycle phase 3", kStatus | kCycle, 3, true, 0, 0.0f, [](RingModule* m) { m->phase = 3; }, 4},
      {"timer above 2 s", kStatus | kTimer, 3, true, 0, 0.0f, [](RingModule* m) { m->remaining = 2.5f; }, 4},
      {"timer in its last 2 s", kStatus | kTimer, 3, true, 0, 0.0f, [](RingModule* m) { m->remaining = 2.0f; }, 12},
      {"charging", kStatus | kCharge, 3, true, 0, 0.0f, [](RingModule* m) { m->busy = true; }, 12},
      {"charge, nothing left", kStatus | kCharge | kClip | kReserve, 3, true, 0, 0.0f, nullptr, 5},
      {"scanner charging", kStatus | kScanner, 3, true, 0, 0.0f, [](RingModule* m) { m->subState = 2; }, 13},
      {"drones unavailable", kStatus | kDrones, 3, true, 0, 0.0f, [](RingModule* m) { m->unavailable = true; }, 10},
      {"drones launching", kStatus | kDrones, 3, true, 0, 0.0f, [](RingModule* m) { m->launching = true; }, 12},
      {"drones with room", kStatus | kDrones, 3, true, 0, 0.0f,
       [](RingModule* m) {
         m->maximum = 2;
         m->room = true;
         m->carried = 3;
       },
       4},
      {"no drones carried", kStatus | kDrones, 3, true, 0, 0.0f, nullptr, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingModule* m = Make(c.faces);
    m->deploy = c.deploy;
    m->active = c.active;
    if (c.set != nullptr) c.set(m);
    groups_.triggers[0] = c.trigger;
    EXPECT_EQ(WeaponStates::State(0, c.timer, sources_), c.state);
  }
  EXPECT_EQ(WeaponStates::State(6, 5.0f, sources_), 0);  // an empty slot
}

TEST_F(WeaponStatesTest, SidesAndRangeFactors) {
  struct SideCase {
    int32_t trigger;
    bool active;
    int32_t category;
    int32_t side;
  };
  const SideCase sides[] = {
      {1, false, 0, 1}, {2, false, 0, 2}, {0, true, 5, 4}, {0, true, 11, 4}, {0, true, 0, 3}, {0, false, 5, 0},
  };
  RingModule* m = Make(kStatus | kLocation);
  for (const SideCase& c : sides) {
    SCOPED_TRACE(c.category);
    groups_.triggers[0] = c.trigger;
    m->active = c.active;
    m->category = c.category;
    EXPECT_EQ(WeaponStates::Side(0, sources_), c.side);
  }
  EXPECT_EQ(WeaponStates::Side(3, sources_), 0);

  ship_.handle = Last();  // the ship at z = 0
  RingModule* target = Make(kLocation, -1);
  targeting_.target = Last();
  struct RangeCase {
    float range, distance, factor;
  };
  const RangeCase ranges[] = {
      {3000.0f, 4000.0f, 0.5f}, {3000.0f, 2500.0f, 0.0f}, {3000.0f, 5000.0f, 0.75f}, {0.0f, 5000.0f, 0.0f}};
  for (const RangeCase& c : ranges) {
    SCOPED_TRACE(c.distance);
    m->range = c.range;
    target->z = c.distance;
    EXPECT_NEAR(WeaponStates::RangeFactor(0, sources_), c.factor, 1e-6f);
  }
  m->range = 3000.0f;
  targeting_.target = GameObjectHandle();
  EXPECT_EQ(WeaponStates::RangeFactor(0, sources_), 0.0f);
}

TEST_F(WeaponStatesTest, TheFrameHookSendsOnlyWhatChanged) {
  Open("HUDRing");
  HUDRingProxy* ring = GetHudPanelProxies(*this).ring;
  ASSERT_NE(ring, nullptr);
  RingModule* gun = Make(kStatus | kHardpoint | kClip | kReserve | kFiring | kAmmo, 2);
  gun->bits = 0x40;
  gun->clipSize = 30;
  gun->loaded = 12;
  gun->reserve = 240;
  RingModule* idle = Make(kStatus, 4);
  idle->active = false;
  idle->deploy = 0;
  oArray<WeaponEntry> entries;
  for (int32_t slot : {2, 4, 7}) {  // slot 7 holds nothing
    WeaponEntry entry;
    entry.slot = slot;
    entries.Append(entry);
  }
  auto frame = [&](float timer) {
    WeaponStates::Update(&entries, timer, sources_, ring);
    return Calls(1);
  };
  // First frame: the deployed gun (state 3, side 3: active without a
  // trigger) and its rounds; the stowed, idle module reads all zeros.
  EXPECT_EQ(frame(0.0f),
            (std::vector<std::string>{
                "HUDRing.UpdateWeapons([{state: 3, side: 3, range: 0, id: 2u}])",
                "HUDRing.UpdateWeaponAmmos([{id: 2u, ammoType: 2, ammoProp: 0.4, ammoString: \"&12/240\"}])",
            }));
  EXPECT_TRUE(frame(0.0f).empty());
  // Firing: only the state; a round spent: only the read-out.
  gun->busy = true;
  EXPECT_EQ(frame(0.0f), std::vector<std::string>{"HUDRing.UpdateWeapons([{state: 12, side: 3, range: 0, id: 2u}])"});
  gun->loaded = 11;
  EXPECT_EQ(frame(0.0f),
            std::vector<std::string>{"HUDRing.UpdateWeaponAmmos([{id: 2u, ammoType: 2, ammoProp: 0.366667, ammoString: "
                                     "\"&11/240\"}])"});
  // A fire group change puts the idle module in the group: 14 while the
  // timer runs, then 0 again.
  groups_.triggers[4] = 2;
  EXPECT_EQ(frame(5.0f), std::vector<std::string>{"HUDRing.UpdateWeapons([{state: 14, side: 2, range: 0, id: 4u}])"});
  EXPECT_TRUE(frame(4.9f).empty());
  EXPECT_EQ(frame(-0.1f), std::vector<std::string>{"HUDRing.UpdateWeapons([{state: 0, side: 2, range: 0, id: 4u}])"});
}

}  // namespace weapon_states_test
