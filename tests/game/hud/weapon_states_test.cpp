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
#include "game/hud/gunsight_markers.h"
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
#include "tests/game/hud/ring_module_fake.h"

namespace weapon_states_test {

using Rack = hud_test::RingRack;
using hud_test::RingModule;
using namespace hud_test::ring_faces;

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

TEST_F(WeaponStatesTest, TheGunsightChargeFollowsTheHardpointKind) {
  // The weapons target 800 m ahead, or behind.
  RingModule* ahead = Make(kLocation, -1);
  ahead->z = 800.0f;
  const GameObjectHandle front = Last();
  RingModule* behind = Make(kLocation, -1);
  behind->z = -800.0f;
  const GameObjectHandle back = Last();
  struct Case {
    const char* name;
    uint32_t faces;
    uint32_t bits;
    bool complete;
    float fraction;
    bool lockedOn;
    bool targetAhead;
    float scannerCharge;
    float progress;
    float percent;
  } cases[] = {
      {"missile locked", kHardpoint | kFiring, 4, true, 0.3f, false, true, 0, 0, 1.0f},
      {"missile locking", kHardpoint | kFiring, 4, false, 0.3f, false, true, 0, 0, 0.3f},
      {"missile without firing", kHardpoint, 4, true, 0.3f, false, true, 0, 0, 0.0f},
      {"fixed gun, target in the cone", kHardpoint | kFiring, 1, false, 0.6f, false, true, 0, 0, 0.5f},
      {"fixed gun, target behind", kHardpoint | kFiring, 1, false, 0.6f, false, false, 0, 0, 0.0f},
      {"fixed gun locked on", kHardpoint | kFiring, 1, false, 0.6f, true, false, 0, 0, 0.6f},
      {"charging weapon", kHardpoint | kFiring, 2, false, 0.8f, false, true, 0, 0, 0.8f},
      {"scanner scanning", kHardpoint | kScanner, 0x400, false, 0, false, true, 1.0f, 0.4f, 0.4f},
      {"scanner by the ship's scan", kHardpoint | kScanner, 0x400, false, 0, false, true, 1.0f, 0.0f, 0.7f},
      {"scanner not charged", kHardpoint | kScanner, 0x400, false, 0, false, true, 0.9f, 0.4f, 0.0f},
      {"no hardpoint", kStatus | kFiring, 4, true, 0, false, true, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingModule* m = Make(c.faces, -1);
    m->bits = c.bits;
    m->lock.complete = c.complete;
    m->lock.fraction = c.fraction;
    m->lock.target = c.lockedOn ? front : GameObjectHandle();
    m->scannerCharge = c.scannerCharge;
    m->progress = c.progress;
    EXPECT_FLOAT_EQ(Gunsight::Charge(Last(), oMatrix44::Identity(), c.targetAhead ? front : back, &scans_), c.percent);
  }
}

}  // namespace weapon_states_test
