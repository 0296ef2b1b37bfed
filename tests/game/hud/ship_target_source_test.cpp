/*
 * Checks what a ship target source reads from live game objects and hand-set fakes: the target's
 * facts, cruise data, marker places, sub-target modules, the compass choice and, through a target
 * panel, the calls that reach two movies. Objects come from prototypes with one data byte, whose
 * bits choose the interfaces their component registers, so a test can present a full ship, a cloud
 * or a bare object. A test changes fields on those components or on the fakes and asks the source
 * again, which reads them through the pointers and the ship handle given at construction. Objects
 * need passes of the object system before they are live, and their handles are let go before that
 * system is destroyed.
 */
#include "game/hud/ship_target_source.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_target_panel.h"
#include "game/interfaces/authority_handoff.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_summary.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace ship_target_source_test {

// What an object offers, chosen by the prototype's data byte.
enum Offer : uint8_t { kControl = 1, kLaw = 2, kDamage = 4, kDrive = 8, kCloud = 16, kPlace = 32 };

// One component stands in for every kind of object. It implements all the interfaces in C++, but
// an object offers just those it registers, so a lookup on a handle finds nothing for a bit that
// was left out.
class Parts final : public ComponentBase,
                    public IShipControl,
                    public ICrimeAndLaw,
                    public IDamageSummary,
                    public IFrameShiftDrive,
                    public IHyperspaceCloud,
                    public ILocation,
                    public IKinematicRigBounds {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Without data the object offers nothing.
    offers = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
  }
  // The same bits steer registering and clearing, so offers must keep its value after
  // construction. Otherwise an interface entered earlier would not be taken out again.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (offers & kControl) RegisterInterface<IShipControl>(registry, this, clearing);
    if (offers & kLaw) RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    if (offers & kDamage) RegisterInterface<IDamageSummary>(registry, this, clearing);
    if (offers & kDrive) RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    if (offers & kCloud) RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
    // One bit brings both the position and the bounds, so an object that can be placed also has a
    // sphere of radius 40.
    if (offers & kPlace) {
      RegisterInterface<ILocation>(registry, this, clearing);
      RegisterInterface<IKinematicRigBounds>(registry, this, clearing);
    }
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  uint32_t GetLocalBounty() const override { return local; }
  // Total and local bounty are the same number, so the tests do not tell the two apart.
  uint64_t GetTotalBounty() const override { return local; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  DamageSummary GetDamageSummary() const override { return summary; }
  void SetSetupFlag(uint32_t) override {}
  bool IsJumping() const override { return jumping; }
  float GetChargeDuration() const override { return 15.0f; }
  // Set against the fixed duration of 15 s: with 7 s elapsed the facts show 15 - 7 = 8 s left.
  float GetChargeElapsed() const override { return chargeElapsed; }
  bool IsHidden() const override { return false; }
  bool IsHighEnergy() const override { return highEnergy; }
  oStringA GetDisplayName() const override { return oStringA("$HyperspaceCloud_Low;"); }
  // Writes at as the translation with no rotation, so the ship's axes are the world's axes and an
  // offset relative to the ship just adds to its position.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(at.x, at.y, at.z, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint32_t GetLocationKind() const override { return locationKind; }
  // Destinations knows a star for this number, which is how the compass gets from the ship's own
  // location to the star.
  uint64_t GetSystemAddress() const override { return 99; }
  float GetBoundsRadius() const override { return 40.0f; }
  float GetBoundsSecondValue() const override { return 0.0f; }
  bool GetBoundsFlag() const override { return false; }

  uint8_t offers = 0;
  uint32_t local = 0;
  DamageSummary summary;
  bool jumping = false;
  float chargeElapsed = -1.0f;
  bool highEnergy = false;
  oVector3d at{0.0, 0.0, 0.0};
  uint32_t locationKind = 0;
};

// The own drive: its state, jump kind, destinations and flags.
struct Drive final : IFrameShiftDrive {
  void SetSetupFlag(uint32_t) override {}
  int32_t GetState() const override { return state; }
  int32_t GetJumpKind() const override { return kind; }
  BodyFrameLocation GetDestination() const override { return destination; }
  bool IsLocalDestinationJump() const override { return local; }
  // The place is written even when the answer is false, so the return value has to be checked
  // before the place is used.
  bool GetLocalDestination(BodyFrameLocation* out) const override {
    *out = localPlace;
    return local;
  }
  // 0 asks for the first flag, and any other number gives the second.
  bool GetDestinationFlag(int32_t which) const override { return which == 0 ? first : second; }
  int32_t state = 0;
  int32_t kind = 1;
  BodyFrameLocation destination;
  BodyFrameLocation localPlace;
  bool local = false;
  bool first = false;
  bool second = false;
};

// The destinations: a selected place, the star of the ship's system, their
// bearings, and places relative to the ship by body key.
struct Destinations final : ISystemLocations {
  bool IsKnownLocation(uint32_t) const override { return true; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t system) const override { return system == 99 ? &star : nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return true; }
  void SelectLocation(uint32_t) override {}
  void ClearSelection() override {}
  bool HasSelection() const override { return selected; }
  const LocationRecord* GetSelectedLocation() const override { return selected ? &place : nullptr; }
  // -1 stands for no selection, matching the null from GetSelectedLocation.
  int32_t GetSelectedId() const override { return selected ? static_cast<int32_t>(place.id) : -1; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  // A body missing from the map gives false and leaves the position alone. That is how a test says
  // that a destination cannot be placed yet. The ship's matrix is ignored, so the map holds the
  // finished offset.
  bool GetRelativePosition(uint64_t bodyKey, const oMatrix44d&, oVector3d* position) const override {
    auto it = relative.find(bodyKey);
    if (it == relative.end()) return false;
    *position = it->second;
    return true;
  }
  // Gives a unit direction and a distance separately: the place lies 2000 along +x and the star
  // 5.0e10 along -y. The axes differ so that a wrong choice shows in the position, and an unknown
  // id gives false without writing anything.
  bool GetBearing(uint32_t id, oVector3d* direction, double* distance) const override {
    if (id != place.id && id != star.id) return false;
    *direction = id == place.id ? oVector3d{1.0, 0.0, 0.0} : oVector3d{0.0, -1.0, 0.0};
    *distance = id == place.id ? 2000.0 : 5.0e10;
    return true;
  }
  // The two ids must differ, because GetBearing tells the place from the star by them.
  Destinations() {
    place.id = 12001;
    star.id = 12000;
  }
  LocationRecord place;
  LocationRecord star;
  bool selected = false;
  std::map<uint64_t, oVector3d> relative;
};

// A module: its power state and health.
class ModuleParts final : public ComponentBase, public IModuleHealth, public IModulePowerState {
 public:
  ModuleParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  int32_t State() const override { return state; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  float health = 1.0f;
  int32_t state = kOn;
};

// Scan level and progress belong to the target: asking about a different contact gives 0 for both.
// The target, picked and modules fields hold handles, which TearDown has to release.
struct Targeting final : ITargeting {
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  GameObjectHandle GetPickedObject() const override { return picked; }
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override { return contact == target ? level : 0; }
  float GetScanProgress(const GameObjectHandle& contact) override { return contact == target ? progress : 0.0f; }
  // Replaces what the caller's list held, so an emptied module list also empties the caller's.
  void GetSubTargetModules(std::vector<GameObjectHandle>* out) const override { *out = modules; }
  GameObjectHandle target;
  std::vector<GameObjectHandle> modules;
  GameObjectHandle picked;
  int32_t level = 3;
  float progress = 1.0f;
};

struct Sensors final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // Hands out the fake's own map, so an entry added by Sense is seen without telling the source.
  const RadarContactMap* GetContactMap() const override { return &map; }
  RadarContactMap map;
};

struct Cruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  CruiseRecord GetCruiseRecord() const override { return record; }
  bool on = false;
  CruiseRecord record;
};

struct Combat final : IShipCombat {
  GameObjectHandle GetTrackedObject() const override { return tracked; }
  GameObjectHandle tracked;
};

using CallList = std::vector<std::string>;

// Keeps a small object world alive for one ShipTargetSource. The fakes are members, so tests can
// change them after the source was built, and each object made is remembered in objects_ so that
// TearDown can let it go.
class ShipTargetSourceTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // The own ship must exist before the source, which is given its handle below. It has a place
    // and bounds but no control, law or drive.
    own_ = Make(kPlace);
    // Location, locations and drive are left unset here, so the compass test builds a source of
    // its own.
    ShipTargetSources sources;
    sources.ship = own_;
    sources.targeting = &targeting_;
    sources.sensors = &sensors_;
    sources.supercruise = &cruise_;
    sources.combat = &combat_;
    source_ = std::make_unique<ShipTargetSource>(sources);
  }
  // The source goes first because it points at the fakes. Next, each holder of object handles is
  // emptied: the contact map, the targeting, the tracked object, the list and the own ship. After
  // that the prototypes, factory, system and context can go, and the arena stops last among them.
  void TearDown() override {
    source_.reset();
    sensors_.map.ClearReleasingKeys();
    // Assigning a fresh value drops the target, the picked object and the module list in one step.
    targeting_ = Targeting();
    combat_.tracked = GameObjectHandle();
    objects_.clear();
    own_ = GameObjectHandle();
    prototypes_.clear();
    modulePrototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  GameObjectHandle Make(uint8_t offers) {
    // One prototype is kept per combination of bits. The first request creates an empty slot,
    // which the null check then fills, and later requests reuse it.
    auto& prototype = prototypes_[offers];
    if (prototype == nullptr) {
      prototype = std::make_unique<ObjectPrototype>("Object");
      EXPECT_TRUE(prototype->AddComponent("TargetParts", &offers, 1));
    }
    const GameObjectHandle handle = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    // Going live takes later passes of the system. The limit of 20 makes a stuck object fail the
    // expectation instead of hanging the test.
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    objects_.push_back(handle);
    return handle;
  }
  // Finds the Parts component by its runtime type. An object from Module has none and gives null,
  // and the callers use the result unchecked, so pass handles that came from Make.
  static Parts* Of(const GameObjectHandle& h) {
    for (ComponentBase* c : GameObject::FromHandle(h)->Components()) {
      if (auto* parts = dynamic_cast<Parts*>(c)) return parts;
    }
    return nullptr;
  }
  void Sense(const GameObjectHandle& h, float relation) {
    RadarContact value;
    value.signal = 1.0f;
    value.relation = relation;
    // Inserts or overwrites, so sensing an object twice keeps the later relation.
    sensors_.map.FindOrInsert(h)->value = value;
  }

  GameObjectHandle Module(float health, int32_t state) {
    if (modulePrototype_ == nullptr) {
      modulePrototype_ = std::make_unique<ObjectPrototype>("Module");
      const char byte = 0;
      EXPECT_TRUE(modulePrototype_->AddComponent("ModuleParts", &byte, 1));
    }
    const GameObjectHandle handle = factory_->CreateFromPrototype(*modulePrototype_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    // The cast from the interface to the component is valid because this prototype carries
    // ModuleParts alone. It opens up the fields, which are set once the module is live.
    auto* parts = static_cast<ModuleParts*>(handle.GetInterfacePlain<IModuleHealth>());
    parts->health = health;
    parts->state = state;
    objects_.push_back(handle);
    return handle;
  }

  // The names here must match those passed to AddComponent. Both types are declared before the
  // prototypes and the system, so they are destroyed after them.
  ComponentType<Parts> partsType_{"TargetParts", 16};
  ComponentType<ModuleParts> moduleType_{"ModuleParts", 8};
  std::unique_ptr<ObjectPrototype> modulePrototype_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::map<uint8_t, std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle own_;
  Targeting targeting_;
  Sensors sensors_;
  Cruise cruise_;
  Combat combat_;
  std::unique_ptr<ShipTargetSource> source_;
};

TEST_F(ShipTargetSourceTest, TheFactsAreThoseOfTheTargetingsTarget) {
  EXPECT_EQ(source_->Target(), 0u);
  const GameObjectHandle ship = Make(kControl | kLaw | kDamage | kDrive | kPlace);
  Parts* parts = Of(ship);
  parts->SetName(oStringA("Crane"));
  parts->local = 300;
  // The damage entry {1, 2} is expected below as a shield entry {1.0f, 2}: the value becomes a
  // float and the second number stays as it is.
  parts->summary = DamageSummary{true, 0.75f, {{1, 2}}};
  // The own ship is at the origin, so the distance is the root of 300 * 300 + 400 * 400, which is
  // 500.
  parts->at = oVector3d{0.0, 300.0, 400.0};
  parts->chargeElapsed = 7.0f;  // 8 s to the jump: a surge
  parts->hardpointsDeployed = true;
  // A relation of -90 is expected as relationship 2. The marker test senses 90 and expects 0, and
  // an object that was never sensed gives 3.
  Sense(ship, -90.0f);
  targeting_.target = ship;
  targeting_.level = 2;
  targeting_.progress = 0.5f;

  EXPECT_EQ(source_->Target(), ship.GetId());
  EXPECT_EQ(source_->ScanLevel(), 2);
  EXPECT_EQ(source_->ScanProgress(), 0.5f);
  EXPECT_TRUE(source_->HardpointsDeployed());
  TargetFacts facts;
  source_->Gather(&facts);
  EXPECT_EQ(facts.type, ship.GetDebugName());
  // The source puts an & in front of a name set on the object, while the bare object below gets an
  // empty name without it.
  EXPECT_EQ(facts.name, oStringA("&Crane"));
  EXPECT_EQ(facts.rankText, oStringA("$Rank_Type1_0;"));
  EXPECT_EQ(facts.rankIndex, 0);
  EXPECT_FALSE(facts.hasFaction);
  EXPECT_TRUE(facts.present);
  EXPECT_EQ(facts.hull, 0.75f);
  EXPECT_EQ(facts.shields, (std::vector<ShieldEntry>{{1.0f, 2}}));
  EXPECT_EQ(facts.bountyClass, 4);
  EXPECT_EQ(facts.relationship, 2);
  EXPECT_TRUE(facts.hasDrive);
  EXPECT_EQ(facts.chargeTime, 8.0f);
  EXPECT_FALSE(facts.driveEngaged);
  EXPECT_EQ(facts.distance, 500.0f);

  // A bare object: no name, no details, no drive, the rank index kept.
  const GameObjectHandle rock = Make(0);
  targeting_.target = rock;
  // Reuses the filled facts on purpose: the name, hull details and drive of the ship must be
  // overwritten, not left over from the previous target.
  source_->Gather(&facts);
  EXPECT_EQ(facts.name, oStringA());
  EXPECT_EQ(facts.rankText, oStringA());
  EXPECT_EQ(facts.rankIndex, 0);
  EXPECT_FALSE(facts.present);
  EXPECT_EQ(facts.bountyClass, 1);
  EXPECT_EQ(facts.relationship, 3);
  EXPECT_FALSE(facts.hasDrive);
  // Without a place there is nothing to measure, and the distance is 0.
  EXPECT_EQ(facts.distance, 0.0f);
  EXPECT_FALSE(source_->HardpointsDeployed());

  // Without targeting there is no target.
  ShipTargetSource blind{ShipTargetSources{}};
  EXPECT_EQ(blind.Target(), 0u);
  EXPECT_EQ(blind.ScanLevel(), 0);
}

TEST_F(ShipTargetSourceTest, AFrameShiftCloudIsAPlaceOnlyInSupercruiseAndWhenItStaysInTheSystem) {
  struct Case {
    const char* name;
    bool supercruise;
    uint8_t offers;
    bool highEnergy;
    bool place;
  };
  // Each of the last three rows changes one condition of the first: the energy, the supercruise,
  // or the kind of object. All three conditions are needed for a place.
  const Case cases[] = {
      {"a low cloud in supercruise", true, kCloud, false, true},
      {"a departure's cloud", true, kCloud, true, false},
      {"a low cloud in normal space", false, kCloud, false, false},
      {"a ship in supercruise", true, kControl, false, false},
  };
  // The record is expected back unchanged in every row, whatever the target is and even outside
  // supercruise. Only the location depends on the cloud.
  cruise_.record.availability = 0.0f;
  cruise_.record.distance = 1.0e6f;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cruise_.on = k.supercruise;
    targeting_.target = Make(k.offers);
    Of(targeting_.target)->highEnergy = k.highEnergy;
    EXPECT_EQ(source_->IsLocalWakeInSupercruise(), k.place);
    LocationInfo location;
    CruiseRecord record;
    source_->CruiseData(&location, &record);
    EXPECT_EQ(location.type, k.place ? 5 : 0);
    EXPECT_EQ(location.locationName, oStringA(k.place ? "$HyperspaceCloud_Low;" : ""));
    EXPECT_EQ(record, cruise_.record);
  }
  // Without a supercruise there is no cruise data.
  ShipTargetSource still{ShipTargetSources{}};
  LocationInfo location;
  CruiseRecord record;
  // Filled in beforehand, so that the check shows CruiseData writing the record and not leaving
  // the caller's value.
  record.availability = 1.0f;
  still.CruiseData(&location, &record);
  EXPECT_FALSE(record.IsAvailable());
}

TEST_F(ShipTargetSourceTest, TheMarkersFollowTheTrackedAndPickedObjectsAndTheTargetsSphere) {
  const GameObjectHandle ship = Make(kControl | kPlace);
  Of(ship)->at = oVector3d{10.0, 0.0, 0.0};
  const GameObjectHandle module = Make(kPlace);
  Of(module)->at = oVector3d{12.0, 0.0, 0.0};
  Sense(ship, 90.0f);
  // Starts at -1 so that the expected 0 has to be written by the call.
  int32_t relationship = -1;
  oVector3d at{0.0, 0.0, 0.0};
  double radius = 0.0;
  // With nothing tracked, picked or targeted, each query answers false.
  EXPECT_FALSE(source_->TrackedObject(&relationship, &at));
  EXPECT_FALSE(source_->PickedObject(&relationship, &at));
  EXPECT_FALSE(source_->TargetSphere(&at, &radius));

  combat_.tracked = ship;
  ASSERT_TRUE(source_->TrackedObject(&relationship, &at));
  EXPECT_EQ(relationship, 0);
  EXPECT_EQ(at.x, 10.0);

  targeting_.target = ship;
  targeting_.picked = ship;  // the target itself is not a picked object
  EXPECT_FALSE(source_->PickedObject(&relationship, &at));
  targeting_.picked = module;  // a module: the target's standing
  ASSERT_TRUE(source_->PickedObject(&relationship, &at));
  // The module itself was never sensed, so its own standing would be 3. The 0 comes from the
  // target, which was sensed at 90, while the position is still the module's own 12.
  EXPECT_EQ(relationship, 0);
  EXPECT_EQ(at.x, 12.0);
  ASSERT_TRUE(source_->TargetSphere(&at, &radius));
  EXPECT_EQ(at.x, 10.0);
  // The radius comes from the bounds that the place bit registers along with the position.
  EXPECT_EQ(radius, 40.0);
  EXPECT_EQ(source_->OwnPosition().x, 0.0);
}

TEST_F(ShipTargetSourceTest, SubTargetsAreTheTargetingsModulesWithTheirPowerAndHealth) {
  const GameObjectHandle ship = Make(kControl);
  const GameObjectHandle drive = Module(0.5f, IModulePowerState::kOn);
  const GameObjectHandle plant = Module(1.0f, IModulePowerState::kOff);
  EXPECT_FALSE(source_->HasTarget());
  targeting_.target = ship;
  targeting_.modules = {drive, plant};
  EXPECT_TRUE(source_->HasTarget());
  // The ids keep the order of the targeting's list.
  EXPECT_EQ(source_->Modules(), (std::vector<uint64_t>{drive.GetId(), plant.GetId()}));

  const TargetModuleFacts on = source_->Describe(drive.GetId());
  EXPECT_TRUE(on.powerOn);
  EXPECT_TRUE(on.present);
  EXPECT_EQ(on.hull, 0.5f);
  EXPECT_TRUE(on.shields.empty());
  EXPECT_EQ(on.label, oStringA());  // no module interface
  const TargetModuleFacts off = source_->Describe(plant.GetId());
  EXPECT_FALSE(off.powerOn);
  EXPECT_EQ(off.hull, 1.0f);
  // An id that is no module of the list gives nothing.
  EXPECT_FALSE(source_->Describe(ship.GetId()).present);

  // The picked object counts unless it is the target; a picked module is
  // described even before the list is read.
  EXPECT_EQ(source_->PickedObject(), 0u);
  targeting_.picked = ship;
  EXPECT_EQ(source_->PickedObject(), 0u);
  targeting_.picked = plant;
  EXPECT_EQ(source_->PickedObject(), plant.GetId());
  ShipTargetSources bare;
  bare.ship = own_;
  bare.targeting = &targeting_;
  ShipTargetSource fresh{bare};
  // This source has not been asked for its modules, so the plant can be found through the picked
  // handle. The hull of 1.0 is the health it was made with.
  EXPECT_EQ(fresh.Describe(plant.GetId()).hull, 1.0f);
  targeting_.modules.clear();
  // The list is read anew on each call, so a module list that has been emptied shows at once.
  EXPECT_TRUE(source_->Modules().empty());
}

TEST_F(ShipTargetSourceTest, TheCompassPointsAtTheDrivesTheSelectedOrTheTargetsPlaceOrTheStar) {
  Parts* own = Of(own_);
  // An own position away from the origin separates offsets from absolute places: whatever is
  // measured from the ship gains 10 in x, while the target's position does not.
  own->at = oVector3d{10.0, 0.0, 0.0};
  Drive drive;
  for (BodyFrameLocation* place : {&drive.destination, &drive.localPlace}) {
    for (double& v : place->position) v = 0.0;
  }
  // The two addresses are the keys into places.relative, where 7 can be missing and 8 is always
  // filled in.
  drive.destination.bodyAddress = 7;
  drive.localPlace.bodyAddress = 8;
  Destinations places;
  ShipTargetSources sources;
  sources.ship = own_;
  sources.targeting = &targeting_;
  sources.location = own;
  sources.locations = &places;
  sources.drive = &drive;
  ShipTargetSource source(sources);
  const GameObjectHandle target = Make(kControl | kPlace);
  Of(target)->at = oVector3d{0.0, 50.0, 0.0};

  // The inputs come first and the expected choice follows. The rows run down the order of
  // preference: jump destination, local destination, selected place, target, star.
  struct Case {
    const char* name;
    int32_t state;
    int32_t kind;
    bool placed;  // the jump destination can be placed
    bool local;
    bool selected;
    bool targeted;
    uint32_t locationKind;
    int32_t compass;
    oVector3d at;
    bool destinationFlag;
    bool second;
  };
  // In the second row the jump destination has no entry, so the selected place is used: 2000 along
  // +x from a ship at 10 gives 2010. The flags still follow the jump. In the fourth row both drive
  // destinations are available, but state 5 with kind 3 does not count as engaged, so the
  // selection wins there too. The last row gives a fixed point at 100 in z, without the ship's 10
  // in x.
  const Case cases[] = {
      {"charging for a jump", 5, 5, true, false, true, true, 0, 2, {10.0, 0.0, 1000.0}, true, true},
      {"a jump destination not placed yet", 6, 5, false, false, true, true, 0, 7, {2010.0, 0.0, 0.0}, true, true},
      {"towards a local destination", 3, 1, false, true, true, true, 0, 3, {10.0, 0.0, -30.0}, true, false},
      {"leaving supercruise is not engaged", 5, 3, true, true, true, true, 0, 7, {2010.0, 0.0, 0.0}, false, false},
      {"the selected destination", 0, 1, false, false, true, true, 0, 7, {2010.0, 0.0, 0.0}, false, false},
      {"the target", 0, 1, false, false, false, true, 0, 1, {0.0, 50.0, 0.0}, false, false},
      {"the star", 0, 1, false, false, false, false, 0, 1, {10.0, -5.0e10, 0.0}, false, false},
      {"a location of another kind", 0, 1, false, false, false, false, 2, 1, {0.0, 0.0, 100.0}, false, false},
  };
  // Both flags stay the same for all rows. The jump rows nevertheless expect a true second flag,
  // so it is not simply the drive's own, and the rows without an engaged drive expect false for
  // the first although the drive says true.
  drive.first = true;
  drive.second = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    drive.state = k.state;
    drive.kind = k.kind;
    drive.local = k.local;
    // Removes the entry of an earlier row. Without this, a destination placed once would stay
    // placed in the row that needs it missing.
    places.relative.clear();
    if (k.placed) places.relative[7] = oVector3d{0.0, 0.0, 1000.0};
    places.relative[8] = oVector3d{0.0, 0.0, -30.0};
    places.selected = k.selected;
    targeting_.target = k.targeted ? target : GameObjectHandle();
    own->locationKind = k.locationKind;
    const TargetCompass::Choice c = TargetCompass::FindCompassTarget(source);
    EXPECT_EQ(c.kind, k.compass);
    EXPECT_EQ(c.position.x, k.at.x);
    EXPECT_EQ(c.position.y, k.at.y);
    EXPECT_EQ(c.position.z, k.at.z);
    EXPECT_EQ(c.destination, k.destinationFlag);
    EXPECT_EQ(c.second, k.second);
  }
}

TEST_F(ShipTargetSourceTest, ATargetSwitchReachesBothMoviesAsClearThenTheShipsTarget) {
  Open("ExternalDataPanel");
  Open("GaugePanel");
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  ASSERT_NE(proxies.external, nullptr);
  ASSERT_NE(proxies.gauge, nullptr);
  HudTargetSources sources;
  // One source fills three roles of the panel: target, marked objects and cargo.
  sources.target = source_.get();
  sources.marked = source_.get();
  sources.cargo = source_.get();
  sources.contacts = &sensors_;
  HudTargetPanel panel(sources);
  panel.Bind(proxies.external, proxies.gauge);
  panel.Update(0.1f);
  // Takes the calls of the update without a target and drops them, so that the list read below
  // begins with the switch.
  Calls(1);

  const GameObjectHandle ship = Make(kControl | kPlace);
  Of(ship)->SetName(oStringA("Albatros"));
  Sense(ship, 0.0f);
  targeting_.target = ship;
  panel.Update(0.1f);
  const CallList calls = Calls(3);
  std::vector<std::string> gauge;
  for (const std::string& c : calls) {
    // Cuts off the arguments, because the test is about the order of the methods. The name is
    // looked for separately, in the full text.
    if (c.rfind("GaugePanel.", 0) == 0) gauge.push_back(c.substr(0, c.find('(')));
  }
  ASSERT_GE(gauge.size(), 2u);
  EXPECT_EQ(gauge[0], "GaugePanel.ClearTarget");
  EXPECT_EQ(gauge[1], "GaugePanel.SetTarget");
  bool named = false;
  // Either movie may carry the name, so all the calls are searched and not just those of the gauge
  // panel.
  for (const std::string& c : calls) named = named || c.find("name: \"&Albatros\"") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(calls);
  // Lets go of the movies while the panel, its source and the contact map still exist.
  panel.Unbind();
}

}  // namespace ship_target_source_test
