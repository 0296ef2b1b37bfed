// A ship flies: a ship object of control, mass registry, the light
// stand-in ship's kinematic rig,
// physics and flight controller under a location with its physics world,
// its flight block from the ship record of its item. Full forward takes it
// to its top speed and never past it, assist brings it to rest, without
// assist it drifts, peers' bad demands are tamed, and a record it cannot
// fly with keeps it waiting with the member named.
#include "game/ship/cockpit/flight_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "galaxy/systems/game_services.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/flight_disturbance_component.h"
#include "game/ship/flight/ship_physics_component.h"
#include "game/travel/shipcomponents/drive_module_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/standin_rig_packs.h"

namespace {

using namespace FlightWords;

// The flight block holds its turn rates and accelerations in degrees, while a body's angular
// velocity is in radians, so the stopping-time test converts its expected figures with this.
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// Builds the block that the fixture's ships fly with, returned by value so that a test can change
// one member and leave the rest good. The expected figures below are worked from these numbers:
// for example 100 m/s shed at a reverse thrust of 16 m/s^2 takes at least 6.25 s. A change here
// moves the expectations of many tests at once.
FlightCharacteristics FlyingBlock() {
  FlightCharacteristics c;
  // The members not set below, word35 among them, must hold a known value. Left uninitialised,
  // they could hold a number that the record check refuses, such as 3 in word35, and the ship
  // would then never go live.
  std::memset(&c, 0, sizeof c);
  float* w = c.scalars;
  w[kMaxSpeed] = 100.0f;
  w[kReverseSpeedFraction] = 0.5f;
  w[kLateralSpeedFraction] = 0.5f;
  w[kBoostSpeed] = 150.0f;
  w[kForwardAcceleration] = 20.0f;
  w[kReverseAcceleration] = 16.0f;
  w[kLateralAcceleration] = 10.0f;
  w[kLinearJerk] = 40.0f;
  w[kLinearResponseTime] = 1.0f;
  w[kPitchRate] = 30.0f;
  w[kRollRate] = 60.0f;
  w[kYawRate] = 20.0f;
  w[kPitchAcceleration] = 60.0f;
  w[kRollAcceleration] = 120.0f;
  w[kYawAcceleration] = 40.0f;
  // The three angular response times lie in consecutive words, one for each turning axis.
  for (int i = 0; i < 3; ++i) w[kAngularResponseTime + i] = 0.5f;
  // A curve takes three consecutive words from its index, so one loop fills them all with the same
  // 1, 1 and 0.5.
  for (int curve : {kAngularAccelerationCurve, kPitchYawRateCurve, kRollRateCurve, kRailCurve}) {
    w[curve] = 1.0f;
    w[curve + 1] = 1.0f;
    w[curve + 2] = 0.5f;
  }
  return c;
}

// A ship item whose ship record (definition word 11) holds the flight block
// at its offset, bound through a scope that answers every name with it.
class TestShipItem {
 public:
  // The record stops at the end of its rumble fields, counted in 4-byte words. The same count goes
  // into the item entry, so a read past it can be refused; the member test below relies on
  // kBountyMultiplier lying outside.
  static constexpr uint32_t kRecordWords = ShipItemRecord::kRumbleEnd / 4;

  // Lays out the chain that a reader of the item follows: the entry's definition leads to the
  // scope's resource entry, whose data word points at the root block, whose definition word leads
  // to the record with the flight block inside. The resource arena must have been started before,
  // as both blocks are allocated from it.
  explicit TestShipItem(const FlightCharacteristics& block) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kRecordWords));
    // Zeroing both blocks gives the fields that no setter fills a fixed value: no boost duration,
    // no blend slot and no rumble present. Tests that leave those parts out depend on it.
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kRecordWords);
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kFlightCharacteristics, &block, sizeof block);
    // The link from root to record is an arena offset and not a pointer, as is the blend target's
    // slot further down.
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kRecordWords;
    // Unlike the link to the record, this one is the plain address of the root block.
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "StandInShipLight";
    entry_.key = ItemKeyOfName("StandInShipLight");
    entry_.definition = ResourceRef(oStringA("StandInShipLight:item"), scope_);
  }
  // The definition is let go first, since it refers to the scope; then the constructor's own hold
  // on the scope is released, and last the arena blocks that the scope's entry pointed into are
  // freed. Whatever still reads the item must be gone by now, which is why the fixture kills its
  // objects before it resets the item.
  ~TestShipItem() {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
    ResourceArena::Get()->Free(blend_);
  }
  // The destructor frees raw arena blocks, so a copy would free the same blocks a second time.
  TestShipItem(const TestShipItem&) = delete;
  TestShipItem& operator=(const TestShipItem&) = delete;

  // The handle refers to the entry inside this object, so it is good only as long as the object
  // lives and stays where it is. The const_cast is there because FromEntry is given a non-const
  // entry while this method is const.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  // The blend target block, in the arena behind the record's slot.
  void SetBlendTarget(const FlightCharacteristics& block) {
    ResourceArena* arena = ResourceArena::Get();
    // The arena block is allocated on the first call and reused by later ones, which works because
    // the size is the same each time.
    if (blend_ == nullptr) blend_ = arena->Allocate(sizeof block);
    std::memcpy(blend_, &block, sizeof block);
    const uint32_t slot = arena->OffsetOf(blend_);
    // What is stored is the four-byte offset of the block. Without a call the slot stays 0 from
    // the constructor, and the ship flies the record's own values whatever share the engines get.
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kBlendPointer, &slot, 4);
  }
  void SetBoost(const ShipBoostRecord& boost) {
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kBoost, &boost, sizeof boost);
  }
  void SetAlternate(const FlightCharacteristics& block) {
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kAlternateCharacteristics, &block, sizeof block);
  }
  // Writes raw bytes at a byte offset into the record with no bounds check, so the caller keeps
  // offset + bytes within kRecordWords * 4. The member test makes that comparison before it calls
  // this.
  void SetWords(uint32_t offset, const void* words, uint32_t bytes) {
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + offset, words, bytes);
  }
  void SetMass(float mass) { std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kMass, &mass, 4); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  // Made with new in the constructor and given back with Release, not with delete.
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  void* blend_ = nullptr;
  ItemEntry entry_;
};

// The hull: the ship's item, a location at the origin, at rest, a power
// plant whose "Engines" channel pays as told, the cockpit's messages, the
// local player's character, the heat it is given, and the docking and
// supercruise states as told.
class Hull final : public ComponentBase,
                   public ISpaceShip,
                   public ILocation,
                   public IPowerPlant,
                   public IPowerDistributor,
                   public ICockpitMessages,
                   public IPlayerService,
                   public IShipHeat,
                   public IShipDocking,
                   public ISupercruise,
                   public IModuleLevel {
 public:
  static constexpr const char* kClassName = "ShipFlightTestHull";
  // Components are made from an owner and a data pointer, which leaves no way to pass the item in.
  // MakeShip sets this just before it creates the ship, and the constructor takes it over into
  // item_. TearDown clears it so that a later hull cannot pick up an item that is gone.
  static const TestShipItem* gItem;
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data), item_(gItem) {}
  // The same list serves registering and clearing, told apart by the flag. IPowerDistributor is
  // missing from it on purpose: the distributor is reached through the power plant's
  // GetDistributor, not looked up on the object.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IPlayerService>(registry, this, clearing);
    RegisterInterface<IShipHeat>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IModuleLevel>(registry, this, clearing);
  }
  // Without an item an empty handle is returned, so a hull made while gItem is null still answers.
  ItemHandle GetShipItem() const override { return item_ != nullptr ? item_->Handle() : ItemHandle(); }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  IPowerDistributor* GetDistributor() override { return this; }
  // Channel 3 is this hull's number for "Engines"; GetShare pays out on the same number and the
  // boost test expects it in the payment record. Any other name gives -1, for which GetShare
  // returns 0.
  int32_t GetChannelId(const char* name) const override { return std::strcmp(name, "Engines") == 0 ? 3 : -1; }
  // Notes the request before answering, so refused payments are counted too. Tests use the list to
  // prove that payment was asked once, or not at all.
  bool CanPay(int32_t channel, float cost) const override {
    paid.push_back({channel, cost});
    return canPay;
  }
  float GetShare(int32_t channel) const override { return channel == 3 ? share : 0.0f; }
  void ShowMessage(int32_t kind, const oStringA& text) override { messages.push_back({kind, text.Text()}); }
  // A test makes the pilot local by storing the same handle here and in the control block's pilot.
  // By default it is unset, and no pilot counts as the local player.
  GameObjectHandle GetLocalCharacter() const override { return localCharacter; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  void AddHeat(float amount, const char* source) override { heat.push_back({amount, source}); }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool HasPadAssignment() const override { return padAssigned; }
  // Answers true in all cases, so a pad whose place is not finite reaches the physics as if it
  // were good. Whether the ship has a pad at all is told by HasPadAssignment instead.
  bool GetDockedTransform(oMatrix44* out) const override {
    *out = pad;
    return true;
  }
  GameObjectHandle GetStation() const override { return dockingBay; }
  // One object plays both station and bay. With no bay set the result is false and the two outputs
  // are left untouched.
  bool FindNearestStation(GameObjectHandle* station, GameObjectHandle* bay) const override {
    if (!dockingBay.IsSet()) return false;
    *station = dockingBay;
    *bay = dockingBay;
    return true;
  }
  bool IsSupercruising() const override { return supercruising; }
  bool IsFlightModelOff() const override { return flightModelOff; }
  // The level that the drive module's curves are read at; the module's object sits under the ship,
  // while the level is answered here by the ship.
  float GetLevel() const override { return driveLevel; }

  std::vector<std::pair<float, std::string>> heat;
  bool landed = false;
  GameObjectHandle dockingBay;
  bool padAssigned = false;
  oMatrix44 pad = oMatrix44::Identity();
  bool supercruising = false;
  bool flightModelOff = false;
  float driveLevel = 0.0f;
  bool canPay = true;
  float share = 1.0f;
  // Mutable because CanPay is const in its interface and still has to record the request.
  mutable std::vector<std::pair<int32_t, float>> paid;
  std::vector<std::pair<int32_t, std::string>> messages;
  GameObjectHandle localCharacter;

 private:
  // Borrowed from the fixture, which keeps the item alive until the ship has been destroyed.
  const TestShipItem* item_;
};
const TestShipItem* Hull::gItem = nullptr;

// A drive module object's own parts beside its drive module component:
// switched on and working as told, and an item whose speed-pair curve
// doubles the speeds at level 1 and whose first-triple curve halves the
// thrust accelerations there (both 1 at level 0).
class Drive final : public ComponentBase, public IModulePower, public IModule {
 public:
  static constexpr const char* kClassName = "ShipFlightTestDrive";
  Drive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModulePower>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  bool IsFunctional() const override { return functional; }
  bool IsEnabled() const override { return enabled; }
  // An empty handle is enough, because the values that an item would supply come from
  // GetDriveItemValues below.
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool GetDriveItemValues(DriveModuleItemValues* out) const override {
    *out = DriveModuleItemValues();
    // PowerCurve3 over levels (0, 0.5, 1): c at 0, b at 0.5, a at 1.
    const float speeds[6] = {0.0f, 0.5f, 1.0f, 2.0f, 1.5f, 1.0f};
    // The first three numbers are levels in rising order, the last three the values in falling
    // order of level. So thrust is 0.5 at level 1, 0.75 at level 0.5 and 1 at level 0: a forward
    // thrust of 20 m/s^2 becomes 10, 15 or 20. The speed curve is laid out in the same way.
    const float thrust[6] = {0.0f, 0.5f, 1.0f, 0.5f, 0.75f, 1.0f};
    // All three values are 1, so the second triple leaves what it scales unchanged at any level.
    const float flat[6] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(out->curves[DriveModuleItemValues::kSpeedPairCurve], speeds, sizeof speeds);
    std::memcpy(out->curves[DriveModuleItemValues::kFirstTripleCurve], thrust, sizeof thrust);
    std::memcpy(out->curves[DriveModuleItemValues::kSecondTripleCurve], flat, sizeof flat);
    return true;
  }
  bool functional = true;
  bool enabled = true;
};

// The physics of a ship form without a rigid body (as the supercruise
// form's): what the flight model hands it is summed; its place stays NaN
// until the test places it.
class BodilessPhysics final : public ComponentBase, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "ShipFlightTestBodilessPhysics";
  BodilessPhysics(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The member initialiser has already set the identity transform when this runs. Overwriting
    // the translation with NaN starts the form off without a usable place, the state in which it
    // must not be flown.
    transform.translation = oVector4(NAN, NAN, NAN, 1.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  float GetMass() const override { return 50.0f; }
  // The reported speed stays 0 however much force is added, so a full forward demand keeps asking
  // for thrust for as long as the test runs.
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // The null body is the point of this class: the flight controller has to take place and motion
  // from GetTransform and GetLinearVelocity instead.
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // Forces are summed over the whole test and never reset. The step count tells a ship that was
  // not flown from one that was flown with no force.
  void AddStepForceLocal(oVector4 force) override {
    forces += force;
    ++steps;
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 forces = oVector4::Zero();
  int steps = 0;
};

// A docking bay whose rail carries ships forward at 10 m/s everywhere, with
// a pad under every ship that remembers the ship over it.
class Bay final : public ComponentBase, public IDockingBay, public ILandingTarget {
 public:
  static constexpr const char* kClassName = "ShipFlightTestBay";
  Bay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDockingBay>(registry, this, clearing);
    RegisterInterface<ILandingTarget>(registry, this, clearing);
  }
  // Any position counts as inside, so a test need not steer the ship into the bay first.
  bool IsInsideInterior(const oVector4&) const override { return true; }
  oVector4 GetVelocityAt(const oVector4&) const override { return oVector4(0.0f, 0.0f, 10.0f, 0.0f); }
  oVector4 GetAngularVelocity() const override { return oVector4::Zero(); }
  // The shape matters little here, because GetClosestRailPoint puts any ship exactly on the rail.
  void GetRailShape(float* radius, float* coneAngle) const override {
    *radius = 10.0f;
    *coneAngle = 0.0f;
  }
  // Returns the ship's own position at a distance of 0. A ship is therefore never off the rail,
  // and no correction sideways is mixed into the forward speed that the tests measure.
  float GetClosestRailPoint(const oVector4& position, oVector4* point) const override {
    *point = position;
    return 0.0f;
  }
  // The bay names itself as the marker. As it also registers ILandingTarget, the report of the
  // ship overhead comes back to SetShipOver on this same object.
  GameObjectHandle GetEntranceMarker(const oMatrix44&) const override { return GetOwnerHandle(); }
  // Keeps the latest ship and transform and counts the calls, so a test can check both that the
  // pad is told often enough and that the place it is told moves along with the ship.
  void SetShipOver(const GameObjectHandle& ship, const oMatrix44& transform) override {
    shipOver = ship;
    shipTransform = transform;
    ++told;
  }
  GameObjectHandle shipOver;
  oMatrix44 shipTransform = oMatrix44::Identity();
  int told = 0;
};

// The input manager's named controls, without devices.
class Controls final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Test and controller ask for a control by name from the same table, so a value that one of them
  // writes is seen by the other.
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlTable table;
  ControlGroupTable groups;
};

// The fixture for ships in flight. MakeShip builds an item, a location with a physics world and a
// ship under it; Frame then advances objects, hubs and physics by one time step. Tests write to
// the ship's control block and read the outcome from its physics, its drive properties or the
// controller's model input. Members such as physicsClass_ and prepareItem_ are read inside
// MakeShip, so they have to be set before it is called.
class ShipFlight : public ship_test::ShipWorld {
 protected:
  // The job system and the physics library are started once for the whole suite, the job system
  // first. TearDownTestSuite takes them down in the opposite order.
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  // The symbol table comes first and is released last. The base world is set up next, since the
  // registrations below go into its global registry, and the modules start before any ship is
  // created.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    PhysicsGameModule::StartUp();
    ShipCockpitModule::StartUp();
    // The three hubs are registered under the ids that components look them up by, so that
    // whatever subscribes runs when Frame runs the hub. A hub run by Frame but not registered here
    // would have no subscribers.
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    std::string error;
    ASSERT_TRUE(rigs_.Start(test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA), &error)) << error;
    // The light ship's rig has to be added before a ship is made, as MakeShip asks for the
    // descriptor of the same name.
    rigs_.AddItem("StandInShipLight");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
  }
  // Kills the objects and keeps passing until none is left before anything they use goes away. The
  // hulls hold a plain pointer to the item and the physics bodies live in the location's world, so
  // resetting the item, the rigs or the modules earlier would leave live components with dangling
  // data.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    Hull::gItem = nullptr;
    item_.reset();
    rigs_.Stop();
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    PhysicsGameModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // A live location and a ship of the template under it, flown from the
  // item with the block; answers the ship (going live or still waiting).
  GameObjectHandle MakeShip(const FlightCharacteristics& block, const ShipBoostRecord& boost = ShipBoostRecord(),
                            const FlightCharacteristics* blend = nullptr,
                            const FlightCharacteristics* alternate = nullptr) {
    item_ = std::make_unique<TestShipItem>(block);
    item_->SetBoost(boost);
    if (blend != nullptr) item_->SetBlendTarget(*blend);
    if (alternate != nullptr) item_->SetAlternate(*alternate);
    // The hook runs after the standard parts of the record are written and before any component
    // exists to read them, so it can overwrite any field.
    if (prepareItem_) prepareItem_(*item_);
    // This has to come before the ship is created below, because the hull copies the pointer in
    // its constructor.
    Hull::gItem = item_.get();
    ObjectPrototype& place = NewPrototype("Location");
    // The location carries the physics system and is live before the ship is created under it, so
    // the ship's body has a world to join.
    EXPECT_TRUE(place.AddComponentByKey(PhysicsSystem::kClassKey));
    GameObjectHandle location = MakeLive(place);
    ObjectPrototype& prototype = NewPrototype("StandInShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(GenericParamsComponent::kClassName), paramsData_, sizeof paramsData_));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipMassComponent")));
    EXPECT_TRUE(prototype.AddComponentByKey(KinematicRig::kClassKey,
                                            test_support::StandInRigPacks::Descriptor("StandInShipLight"),
                                            sizeof(KinematicRigDescriptor)));
    // The class name is a member so that a test can replace the rigid-body physics with a form
    // that has none.
    EXPECT_TRUE(prototype.AddComponent(oStringA(physicsClass_)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("FlightController")));
    EXPECT_TRUE(prototype.AddComponentByKey(FlightDisturbanceComponent::kClassKey, &disturbance_, sizeof disturbance_));
    GameObjectHandle ship = factory_->CreateFromPrototype(prototype, true, location);
    // Remembered at once, so that TearDown also destroys a ship that never gets past waiting.
    objects_.push_back(ship);
    GameObject::FromHandle(ship)->GoLive();
    // Returns even if the ship is not live, as happens with a record it cannot fly with. That is
    // why the callers check IsLive before they use the ship's interfaces.
    PassUntil([&] { return ship.IsLive(); });
    return ship;
  }
  // The order stands for one frame of the game: object pass, frame hub, phase A, physics, phase C.
  // A demand set before the call is read by the controller ahead of the physics step, so it acts
  // within the same frame. What the step itself produces, such as the thrust effort, is seen by
  // the controller's update one frame later.
  void Frame(float dt) {
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    hubA_.Run(&dt);
    updateHub_.Run(&dt);
    hubC_.Run(&dt);
  }
  // Forward is the z lane. This is the ship's forward speed only while the ship faces along z,
  // which holds in the tests that use it, since they do not turn the ship before reading it.
  static float ForwardSpeed(IShipPhysics* physics) {
    oVector4 v;
    physics->GetLinearVelocity(&v);
    return _mm_cvtss_f32(SplatZ(v));
  }

  SubscriberHub updateHub_;
  SubscriberHub hubA_;
  SubscriberHub hubC_;
  std::unique_ptr<TestShipItem> item_;
  test_support::StandInRigPacks rigs_;
  // Run on the ship's item before the ship is made.
  std::function<void(TestShipItem&)> prepareItem_;
  FlightDisturbanceSettings disturbance_{1.0f, 4.0f, 1.0f, 1.0f};
  ComponentType<Hull> hullType_{Hull::kClassName, 4};
  ComponentType<Drive> driveType_{Drive::kClassName, 4};
  ComponentType<DriveModuleComponent> driveModuleType_{DriveModuleComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                       DriveModuleComponent::kClassKey};
  ComponentType<Bay> bayType_{Bay::kClassName, 4};
  ComponentType<BodilessPhysics> bodilessType_{BodilessPhysics::kClassName, 4};
  // Read by MakeShip; a test that wants another physics form assigns its class name first.
  const char* physicsClass_ = "ShipPhysicsComponent";
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  uint8_t paramsData_[4] = {0, 0, 0, 0};
};

// One flight through three stages, each starting from the speed the last one left: reach the top
// speed, drift without assist, then stop with assist.
TEST_F(ShipFlight, FullForwardReachesTopSpeedAssistStopsAndWithoutAssistItDrifts) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  ASSERT_NE(drive, nullptr);
  EXPECT_FLOAT_EQ(drive->GetItemMaxSpeed().x(), 100.0f);
  // The ticket is kept in a local so that the entry of 50 stays registered for the whole test; the
  // mass is checked again after 20 s of flight.
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  // A resting body may be put to sleep by the physics and would then no longer be stepped. Keeping
  // it awake makes sure the thrust acts from the first frame.
  physics->GetActiveBody()->SetSleepAllowed(false);

  // Full forward for 20 s: top speed within 1 %, never above it.
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  float fastest = 0.0f;
  // At 20 m/s^2 the top speed of 100 m/s takes 5 s, plus what the jerk limit and the easing near
  // the end add. 20 s leaves ample room to settle.
  for (int frame = 0; frame < 20 * 60; ++frame) {
    Frame(1.0f / 60.0f);
    // The peak is tracked in each frame because the final speed alone would hide an overshoot that
    // was corrected later.
    fastest = std::max(fastest, ForwardSpeed(physics));
  }
  EXPECT_FLOAT_EQ(physics->GetMass(), 50.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 100.0f, 1.0f);
  // The allowance of 0.01 %, or 0.01 m/s here, is for rounding only.
  EXPECT_LE(fastest, 100.0f * 1.0001f);
  EXPECT_NEAR(drive->GetSpeedProportion(), 1.0f, 0.01f);

  // Without assist and without demand it keeps its speed.
  control->controls[IShipControl::kDemandForward] = oVector4::Zero();
  control->flightAssistOff = true;
  // The drift is measured against the speed the ship actually had, not against 100, so a small
  // shortfall from the first stage does not count.
  const float drifting = ForwardSpeed(physics);
  for (int frame = 0; frame < 2 * 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_EQ(drive->GetAssistFactor().x(), 0.0f);
  EXPECT_NEAR(ForwardSpeed(physics), drifting, 0.01f);

  // Assist on again: it comes to rest (reverse thrust 16 m/s^2 from 100 m/s).
  control->flightAssistOff = false;
  // At 16 m/s^2 the 100 m/s are gone in 6.25 s at best, so 20 s are enough for the slower last
  // part too.
  for (int frame = 0; frame < 20 * 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 0.0f, 0.5f);
}

// A form without a rigid body is flown from the place and motion its
// physics reports, and not at all while its place is not finite.
TEST_F(ShipFlight, AFormWithoutARigidBodyIsFlownOnceItsPhysicsHasAPlace) {
  // Must be set before MakeShip, which adds the physics component by this name.
  physicsClass_ = BodilessPhysics::kClassName;
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  auto* form = ComponentOf<BodilessPhysics>(ship);
  ASSERT_NE(form, nullptr);
  ship.GetInterface<IShipControl>()->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  for (int frame = 0; frame < 10; ++frame) Frame(1.0f / 60.0f);
  // The forward demand was on for all ten frames, so a count of 0 shows that the missing place
  // held the model back and not a lack of demand.
  EXPECT_EQ(form->steps, 0);

  // The identity transform gives the form a finite place at the origin; nothing else changes
  // between the two halves of the test.
  form->transform = oMatrix44::Identity();
  for (int frame = 0; frame < 10; ++frame) Frame(1.0f / 60.0f);
  EXPECT_GT(form->steps, 0);
  EXPECT_GT(form->forces.z(), 0.0f);
  // The demand is purely forward and the ship is unturned and at rest, so no force may appear to
  // the side or upward.
  EXPECT_NEAR(form->forces.x(), 0.0f, 1e-3f);
  EXPECT_NEAR(form->forces.y(), 0.0f, 1e-3f);
}

TEST_F(ShipFlight, WhileTheFlightAssistFaultLastsTheShipDriftsAndOnceItStopsAssistBrakesAgain) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  physics->GetActiveBody()->SetSleepAllowed(false);
  // The ship is given its 50 m/s directly, which saves the time to accelerate and makes the speed
  // to be kept an exact figure.
  physics->GetActiveBody()->linearVelocity = oVector4(0.0f, 0.0f, 50.0f, 0.0f);

  // The fault finds the ship's control block through a component of the
  // ship, as a malfunction bound to a module does.
  ComponentActivityOwner owner(ComponentOf<FlightController>(ship));
  // The activity's data is a single word, its class key, and the count passed with it is 1 to
  // match.
  const uint32_t block[1] = {DisabledFlightAssistActivity::kClassKey};
  DisabledFlightAssistActivity fault(&owner, block, 1);
  fault.StartAll();
  for (int frame = 0; frame < 60; ++frame) Frame(1.0f / 60.0f);
  // The fault must act beside the pilot's switch and not through it. Were it to set the switch,
  // stopping the fault could not tell its own change from the pilot's choice.
  EXPECT_FALSE(control->flightAssistOff) << "the pilot's switch is left on";
  EXPECT_EQ(drive->GetAssistFactor().x(), 0.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 50.0f, 0.01f);

  // Reverse thrust of 16 m/s^2 takes about 16 m/s off in a second.
  fault.StopAll();
  for (int frame = 0; frame < 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_EQ(drive->GetAssistFactor().x(), 1.0f);
  // Thrust that grows at the jerk limit of 40 takes 0.4 s to reach 16 m/s^2, which costs about 3.2
  // m/s of braking. From 50 m/s the ship is then near 37 after one second, so 40 is a bound with
  // some room.
  EXPECT_LT(ForwardSpeed(physics), 40.0f);
}

TEST_F(ShipFlight, ADisturbanceTakesItsShareOfFlightAssist) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  IFlightDisturbance* disturbance = ship.GetInterface<IFlightDisturbance>();
  ASSERT_NE(disturbance, nullptr);
  // The held level stays until it is set again. At 0.4 it leaves 1 - 0.4 = 0.6 of the assist, and
  // at 0 the full 1.
  disturbance->SetHeldLevel(0.4f);
  Frame(1.0f / 60.0f);  // the controller reads it, the model applies it
  EXPECT_NEAR(ship.GetInterface<IDriveProperties>()->GetAssistFactor().x(), 0.6f, 1e-6f);
  disturbance->SetHeldLevel(0.0f);
  Frame(1.0f / 60.0f);
  EXPECT_EQ(ship.GetInterface<IDriveProperties>()->GetAssistFactor().x(), 1.0f);
}

// The rule has two parts: values that are not finite count as no demand, and finite ones are
// clamped to -1 to 1. Infinity therefore gives 0 and not 1, while 7 gives 1 and 0.25 passes
// unchanged.
TEST_F(ShipFlight, BadPeerDemandsAreTamedBeforeUse) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  auto* controller = ComponentOf<FlightController>(ship);
  struct Case {
    float value, expected;
  };
  const Case cases[] = {{NAN, 0.0f}, {INFINITY, 0.0f}, {-INFINITY, 0.0f}, {7.0f, 1.0f}, {-3.0f, -1.0f}, {0.25f, 0.25f}};
  for (const Case& c : cases) {
    // All controls get the bad value at once, so the six lanes of the model's input can be checked
    // together after a single frame.
    for (oVector4& demand : control->controls) demand = oVector4::Splat(c.value);
    Frame(1.0f / 60.0f);
    const FlightModelInput& input = controller->ModelInput();
    for (float lane : {input.linearDemand.x, input.linearDemand.y, input.linearDemand.z, input.angularDemand.x,
                       input.angularDemand.y, input.angularDemand.z}) {
      EXPECT_EQ(lane, c.expected) << c.value;
    }
  }
  // No non-finite value reached the body.
  oVector4 v;
  ship.GetInterface<IShipPhysics>()->GetLinearVelocity(&v);
  // NaN spreads through a body's state once it gets in, so a finite velocity after the last case
  // covers the earlier ones as well.
  EXPECT_TRUE(std::isfinite(v.x()) && std::isfinite(_mm_cvtss_f32(SplatZ(v))));
}

// Checks the record on its own first and then a ship made from such a record. Both have to name
// the same member, so that whoever reads the waiting ship's report learns which value to correct.
TEST_F(ShipFlight, ARecordItCannotFlyWithKeepsTheShipWaiting) {
  struct Case {
    int word;
    float value;
    const char* reason;
  };
  const Case cases[] = {
      {kMaxSpeed, 0.0f, "Ship record StandInShipLight: MaxSpeed 0"},
      {kMaxSpeed, -5.0f, "Ship record StandInShipLight: MaxSpeed -5"},
      {kYawRate, NAN, "Ship record StandInShipLight: YawRate nan"},
      {-1, 0.0f, "Ship record StandInShipLight: ReversalMode 3"},
  };
  for (const Case& c : cases) {
    FlightCharacteristics block = FlyingBlock();
    // A word of -1 marks the case that is not one of the scalars: it sets word35 to 3 instead,
    // which the check reports as ReversalMode.
    if (c.word >= 0) {
      block.scalars[c.word] = c.value;
    } else {
      block.word35 = 3;
    }
    EXPECT_EQ(ShipItemRecord::CheckFlightBlock("StandInShipLight", block), oStringA(c.reason));
  }
  FlightCharacteristics broken = FlyingBlock();
  broken.scalars[kMaxSpeed] = 0.0f;
  GameObjectHandle ship = MakeShip(broken);
  EXPECT_FALSE(ship.IsLive());
  // The reporter collects the reason as text; asking the controller's readiness again fills it,
  // since the ship is still waiting.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(ComponentOf<FlightController>(ship)->ReadinessPhase1(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Ship record StandInShipLight: MaxSpeed 0");
}

// Follows boost presses through refusal and grant, and then through the whole cycle of states. The
// message is shown only if the ship's pilot is the local character, and payment is asked on the
// engines' channel with the record's energy cost.
TEST_F(ShipFlight, ABoostChargesBoostsAtFullForwardAndCoolsDownOnlyWhenItLastsAndIsPaidFor) {
  // 0.5 s of charge, 1 s of boost, 2 s of cool-down, 7 energy units.
  const ShipBoostRecord boost{0.5f, 1.0f, 2.0f, 7.0f, 1.5f, 0.25f, 0.1f};
  GameObjectHandle ship = MakeShip(FlyingBlock(), boost);
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  auto* controller = ComponentOf<FlightController>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  EXPECT_EQ(drive->GetBoostDuration().x(), 1.0f);
  EXPECT_EQ(drive->GetBoostSpeed().x(), 150.0f);
  hull->localCharacter = ship;  // the pilot below is the local player
  control->pilot = ship;

  // The engines cannot pay: refused with the message, still idle.
  hull->canPay = false;
  // The input is held for one frame and then dropped, which makes a single press. The same pattern
  // is used for the later presses.
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  EXPECT_EQ(drive->GetBoostState(), FlightController::kBoostIdle);
  ASSERT_EQ(hull->paid.size(), 1u);
  // The pair is the hull's "Engines" channel and the cost of 7 from the boost record, so it checks
  // the channel lookup and the record read together.
  EXPECT_EQ(hull->paid[0], std::make_pair(3, 7.0f));
  ASSERT_EQ(hull->messages.size(), 1u);
  EXPECT_EQ(hull->messages[0], std::make_pair(1, std::string("$INFO_boost_denied_not_enough_energy;")));
  // Another pilot's refusal shows nothing.
  control->pilot = GameObjectHandle();
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  // The count is still the one message from the local pilot's refusal.
  EXPECT_EQ(hull->messages.size(), 1u);

  // Granted: BoostActivated for the first frame only, then charge, boost and
  // cool-down for their times (counted in frames of 1/60 s, within one).
  hull->canPay = true;
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  EXPECT_EQ(drive->GetBoostState(), FlightController::kBoostCharging);
  EXPECT_TRUE(controller->BoostActivated());
  // Indexed by the boost state, so the states have to stay within 0 to 3. Charging starts at 1
  // because the frame that granted the press has already been spent in that state.
  int frames[4] = {1, 0, 0, 0};
  bool forcedForward = true;
  // The cycle lasts 0.5 + 1 + 2 = 3.5 s, or 210 frames. The limit of 360 ends the loop should the
  // state never return to idle.
  for (int frame = 0; frame < 6 * 60; ++frame) {
    Frame(1.0f / 60.0f);
    const int32_t state = drive->GetBoostState();
    EXPECT_FALSE(controller->BoostActivated());
    if (state == FlightController::kBoostIdle) break;
    ++frames[state];
    if (state == FlightController::kBoosting) {
      // The pilot gives no forward demand in this test, so a value of 1 can only come from the
      // boost. The flag is gathered over all boosting frames, so a single frame that differs fails
      // the check.
      forcedForward = forcedForward && controller->ModelInput().linearDemand.z == 1.0f &&
                      controller->ModelInput().boosting && controller->BoostLevel() == 1.0f;
    }
  }
  EXPECT_EQ(drive->GetBoostState(), FlightController::kBoostIdle);
  // The expected counts are the times multiplied by 60: 30, 60 and 120 frames.
  EXPECT_NEAR(frames[FlightController::kBoostCharging], 30, 1);
  EXPECT_NEAR(frames[FlightController::kBoosting], 60, 1);
  EXPECT_NEAR(frames[FlightController::kBoostCoolingDown], 120, 1);
  EXPECT_TRUE(forcedForward);
  // With the boost over, the model input goes back to the pilot's own demand, which is 0 here.
  EXPECT_EQ(controller->ModelInput().linearDemand.z, 0.0f);
  EXPECT_EQ(controller->BoostLevel(), 0.0f);
}

TEST_F(ShipFlight, ARecordWhoseBoostHasNoDurationNeverLeavesIdle) {
  GameObjectHandle ship = MakeShip(FlyingBlock(), ShipBoostRecord{0.5f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  for (int frame = 0; frame < 120; ++frame) {
    // Pressing again in every tenth frame makes twelve separate presses in the two seconds, so a
    // state that slipped through on a later press would show.
    control->boostInput = frame % 10 == 0;
    Frame(1.0f / 60.0f);
    EXPECT_EQ(ship.GetInterface<IDriveProperties>()->GetBoostState(), FlightController::kBoostIdle);
  }
  // Payment was never asked for, so the press is dropped before the step that would ask the
  // engines.
  EXPECT_TRUE(ComponentOf<Hull>(ship)->paid.empty());
}

// The share moves each value linearly from the record to the target: at 0.5 the top speed is 100 +
// 0.5 * (200 - 100) = 150 and the forward thrust 20 + 0.5 * 20 = 30. A share of NaN behaves as 0,
// and a target value below 0 leaves the record's value in place.
TEST_F(ShipFlight, TheEnginesShareBlendsTheRecordTowardItsBlendTarget) {
  FlightCharacteristics target = FlyingBlock();
  target.scalars[kMaxSpeed] = 200.0f;
  target.scalars[kForwardAcceleration] = 40.0f;
  target.scalars[kLateralAcceleration] = -1.0f;  // below 0: the record's value stays
  GameObjectHandle ship = MakeShip(FlyingBlock(), ShipBoostRecord(), &target);
  ASSERT_TRUE(ship.IsLive());
  auto* hull = ComponentOf<Hull>(ship);
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  struct Case {
    float share, maxSpeed, acceleration;
  };
  const Case cases[] = {{0.5f, 150.0f, 30.0f}, {1.0f, 200.0f, 40.0f}, {0.0f, 100.0f, 20.0f}, {NAN, 100.0f, 20.0f}};
  for (const Case& c : cases) {
    hull->share = c.share;
    // The share is read once a frame, so a change of it needs one frame to show in the block.
    Frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(drive->GetCharacteristics()->scalars[kMaxSpeed], c.maxSpeed) << c.share;
    EXPECT_FLOAT_EQ(drive->GetCharacteristics()->scalars[kForwardAcceleration], c.acceleration) << c.share;
    EXPECT_FLOAT_EQ(drive->GetCharacteristics()->scalars[kLateralAcceleration], 10.0f) << c.share;
    // The available speed is set against the fully blended top speed of 200, so a share of 0.5
    // gives 150 / 200 = 0.75.
    EXPECT_FLOAT_EQ(drive->GetAvailableSpeedRatio(), c.maxSpeed / 200.0f) << c.share;
    // The nominal block is the record blended fully; the record stays itself.
    EXPECT_FLOAT_EQ(drive->GetNominalCharacteristics()->scalars[kMaxSpeed], 200.0f);
    EXPECT_FLOAT_EQ(drive->GetItemCharacteristics()->scalars[kMaxSpeed], 100.0f);
  }
}

// Calls the controller's Update directly instead of Frame. No physics step runs between the calls,
// so the ship stays at rest and the shown thrust depends on the demand alone.
TEST_F(ShipFlight, TheShipShowsThePilotsThrustOnItsOwnParametersFromItsFrameUpdate) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  GenericParamTable* table = ship.GetInterface<GenericParamTable>();
  ASSERT_NE(table, nullptr);
  IShipControl* control = ship.GetInterface<IShipControl>();
  auto* controller = ComponentOf<FlightController>(ship);
  // At rest: forward 0.2 gives 2.5 x 0.2 of thrust, reverse 0.3 retro
  // thrust at most 1.
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(0.2f);
  controller->Update(1.0f / 60.0f);
  oVector4 l, r;
  controller->GetDriveDemands(&l, &r);
  EXPECT_FLOAT_EQ(l.z(), 0.2f);
  EXPECT_NEAR(*table->GetOrInsertFloat("Thrust"), 0.5f, 1e-5f);
  EXPECT_EQ(*table->GetOrInsertFloat("RetroThrust"), 0.0f);
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(-0.3f);
  controller->Update(1.0f / 60.0f);
  EXPECT_EQ(*table->GetOrInsertFloat("Thrust"), 0.0f);
  // The factor is the same in both directions: 2.5 * 0.3 = 0.75, and the parameter for the
  // opposite direction goes back to 0.
  EXPECT_NEAR(*table->GetOrInsertFloat("RetroThrust"), 0.75f, 1e-5f);
  // A frame of dt 0 leaves what the last frame showed.
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  // Had this frame counted, the full forward demand would have set the retro thrust to 0.
  controller->Update(0.0f);
  EXPECT_NEAR(*table->GetOrInsertFloat("RetroThrust"), 0.75f, 1e-5f);
  // The rig's roll control follows the negated roll demand, 2 a second.
  IKinematicRig* rig = ship.GetInterface<IKinematicRig>();
  ASSERT_NE(rig, nullptr);
  float* roll = rig->FindControl("RollControl", 0);
  ASSERT_NE(roll, nullptr);
  // The light ship's rig has no such control, and looking it up gives null instead of creating it.
  // The controller has to cope with rigs that lack some of the controls.
  EXPECT_EQ(rig->FindControl("FlapControl", 0), nullptr);
  control->controls[IShipControl::kDemandRoll] = oVector4::Splat(1.0f);
  // A quarter of a second at 2 a second covers 0.5 of the way to the target of -1.
  controller->Update(0.25f);
  EXPECT_FLOAT_EQ(*roll, -0.5f);
}

// Covers speeds below, above and at zero against a top speed of 100, then the boost's two cells.
// Past the top speed one proportion stops at 1 while the other goes on to 1.3.
TEST_F(ShipFlight, TheSpeedCellsShowTheSpeedAndItsProportionsAndTheBoostItsFirstFrame) {
  GameObjectHandle ship = MakeShip(FlyingBlock(), ShipBoostRecord{0.5f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(ship.IsLive());
  GenericParamTable* table = ship.GetInterface<GenericParamTable>();
  ASSERT_NE(table, nullptr);
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  struct Case {
    float speed, ofMax, ofAvailable;
    float cap;  // handed to the body: the top speed, or the body's own speed past it
  };
  // MaxSpeed 100: past it the proportion of the top speed stays 1.
  for (const Case& c :
       {Case{50.0f, 0.5f, 0.5f, 100.0f}, Case{130.0f, 1.0f, 1.3f, 130.0f}, Case{0.0f, 0.0f, 0.0f, 100.0f}}) {
    // The speed is split 0.6 upward and 0.8 forward, whose squares add up to 1. The length of the
    // vector is then the case's speed while no single lane equals it, so a cell that showed the
    // forward speed alone would fail.
    physics->GetActiveBody()->linearVelocity = oVector4(0.0f, c.speed * 0.6f, c.speed * 0.8f, 0.0f);
    ship.GetInterface<IShipControl>()->flightAssistOff = true;
    // Update is called without a physics step, so the velocity just set is still exact when it is
    // read.
    ComponentOf<FlightController>(ship)->Update(1.0f / 60.0f);
    EXPECT_NEAR(*table->GetOrInsertFloat("AbsoluteSpeed"), c.speed, 1e-3f) << c.speed;
    EXPECT_NEAR(*table->GetOrInsertFloat("Prop_Of_MaxSpeed"), c.ofMax, 1e-5f) << c.speed;
    EXPECT_NEAR(*table->GetOrInsertFloat("Prop_Of_AvailSpeed"), c.ofAvailable, 1e-5f) << c.speed;
    // The cap is the larger of the top speed and the present speed: 100 for a ship at 50 m/s, but
    // 130 for one already at 130. The body is thus not cut back at once when it is too fast.
    EXPECT_NEAR(ComponentOf<FlightController>(ship)->SpeedCapHint().x(), c.cap, 1e-3f) << c.speed;
  }
  // "BoostActivated" for the granted press's frame only; "BoostLevel" 1
  // while boosting.
  IShipControl* control = ship.GetInterface<IShipControl>();
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  EXPECT_TRUE(*table->GetOrInsertBool("BoostActivated"));
  Frame(1.0f / 60.0f);
  EXPECT_FALSE(*table->GetOrInsertBool("BoostActivated"));
  // With the two frames before it, this makes 42 frames or 0.7 s after the press: past the 0.5 s
  // of charge and well inside the second of boost.
  for (int frame = 0; frame < 40; ++frame) Frame(1.0f / 60.0f);
  EXPECT_EQ(ship.GetInterface<IDriveProperties>()->GetBoostState(), FlightController::kBoosting);
  EXPECT_EQ(*table->GetOrInsertFloat("BoostLevel"), 1.0f);
  // Boosting, the cap is the boost speed (150).
  physics->GetActiveBody()->linearVelocity = oVector4(0.0f, 0.0f, 120.0f, 0.0f);
  ComponentOf<FlightController>(ship)->Update(1.0f / 60.0f);
  EXPECT_NEAR(ComponentOf<FlightController>(ship)->SpeedCapHint().x(), 150.0f, 1e-3f);
}

// Takes the three power scales in turn. B and C apply at once through their setters, with the
// lesser of the two counting; A is set together with a mode and taken over by the next frame. In
// supercruise the alternate block is scaled, otherwise the blend of the record and its target.
TEST_F(ShipFlight, ThePowerScalesAndTheSpeedFactorScaleTheCharacteristics) {
  FlightCharacteristics target = FlyingBlock();
  target.scalars[kMaxSpeed] = 200.0f;
  FlightCharacteristics cruise = FlyingBlock();
  cruise.scalars[kMaxSpeed] = 1000.0f;
  cruise.scalars[kBoostSpeed] = 1000.0f;
  GameObjectHandle ship = MakeShip(FlyingBlock(), ShipBoostRecord(), &target, &cruise);
  ASSERT_TRUE(ship.IsLive());
  auto* hull = ComponentOf<Hull>(ship);
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  ASSERT_NE(drive->GetAlternateCharacteristics(), nullptr);
  EXPECT_EQ(drive->GetAlternateCharacteristics()->scalars[kMaxSpeed], 1000.0f);
  // A reference to the block in use, which is recomputed in place, so the later checks read the
  // current values through it without asking again.
  const FlightCharacteristics& now = *drive->GetCharacteristics();
  hull->share = 0.5f;
  Frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 150.0f);

  // B and C recompute at once when they change and not when they do not:
  // the share changed meanwhile shows only with the recomputation.
  hull->share = 1.0f;
  drive->SetPowerScaleB(1.0);
  // B was 1 already, so nothing was recomputed and the blend at the old share of 0.5 still stands.
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 150.0f);
  drive->SetPowerScaleB(0.5);
  // The recomputation takes in the new share as well: the blend at share 1 is 200, and 200 * 0.5 =
  // 100. The boost speed is 150 in both blocks and becomes 75.
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 100.0f);
  EXPECT_FLOAT_EQ(now.scalars[kBoostSpeed], 75.0f);
  EXPECT_FLOAT_EQ(drive->GetNominalCharacteristics()->scalars[kMaxSpeed], 100.0f);
  // The lesser of B and C counts; a non-finite scale is refused.
  drive->SetPowerScaleC(0.25);
  // The lesser of 0.5 and 0.25 is applied once, giving 200 * 0.25 = 50. Multiplying both scales
  // would have given 25.
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 50.0f);
  drive->SetPowerScaleC(NAN);
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 50.0f);
  drive->SetPowerScaleB(1.0);
  drive->SetPowerScaleC(1.0);
  // With both scales back at 1 the full blend returns, so the scales work on the unscaled values
  // and do not pile up over the calls.
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 200.0f);

  // Supercruise's speed factor is scale A with its reason as the mode,
  // taken with the next frame; in supercruise it scales the alternate
  // block's speeds and accelerations by the mode (the ship at rest).
  hull->supercruising = true;
  struct Case {
    double factor;
    int32_t mode;
    float maxSpeed, forward, reverse;
  };
  // At 0.25 the speed and the forward thrust fall to a quarter in all three modes. In mode 1 the
  // reverse thrust falls only to 8 and not to 4, so the ship keeps more braking than forward
  // thrust.
  const Case cases[] = {
      {1.0, 2, 1000.0f, 20.0f, 16.0f},
      {0.25, 0, 250.0f, 5.0f, 4.0f},
      {0.25, 1, 250.0f, 5.0f, 8.0f},
      {0.25, 2, 250.0f, 5.0f, 4.0f},  // held up by the current speed: 0 at rest
  };
  for (const Case& c : cases) {
    drive->SetSpeedFactor(c.factor, c.mode);
    // The getter gives the new factor at once, while the characteristics wait for the frame below.
    EXPECT_EQ(drive->GetPowerScaleA(), c.factor);
    Frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], c.maxSpeed) << c.factor << " mode " << c.mode;
    EXPECT_FLOAT_EQ(now.scalars[kForwardAcceleration], c.forward) << c.factor << " mode " << c.mode;
    EXPECT_FLOAT_EQ(now.scalars[kReverseAcceleration], c.reverse) << c.factor << " mode " << c.mode;
  }
  // Out of supercruise (seen from the next frame on) scale A scales only
  // the speeds of the blended blocks.
  hull->supercruising = false;
  drive->SetSpeedFactor(0.5, 2);
  Frame(1.0f / 60.0f);
  Frame(1.0f / 60.0f);
  // Scale A halves the blended speeds, 200 to 100 and 150 to 75, but the thrust stays at 20,
  // unlike in supercruise.
  EXPECT_FLOAT_EQ(now.scalars[kMaxSpeed], 100.0f);
  EXPECT_FLOAT_EQ(now.scalars[kBoostSpeed], 75.0f);
  EXPECT_FLOAT_EQ(now.scalars[kForwardAcceleration], 20.0f);
}

TEST_F(ShipFlight, TheSupercruiseParameterIsTheForwardSpeedKeptWithoutDemand) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  physics->GetActiveBody()->SetSleepAllowed(false);
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  ship.GetInterface<IDriveProperties>()->SetSupercruiseParameter(30.0f);
  // The value reaches the model's input at once, without a frame in between.
  EXPECT_EQ(ComponentOf<FlightController>(ship)->ModelInput().minimumForwardSpeed, 30.0f);
  // No demand is given, so assist alone has to bring the ship from rest to 30 m/s and hold it
  // there, where it would otherwise keep the ship at 0.
  for (int frame = 0; frame < 15 * 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 30.0f, 0.3f);
  // Full forward still reaches the top speed.
  ship.GetInterface<IShipControl>()->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  for (int frame = 0; frame < 15 * 60; ++frame) Frame(1.0f / 60.0f);
  // The parameter is a lower bound on the forward speed and not a limit, so the demand still takes
  // the ship to 100.
  EXPECT_NEAR(ForwardSpeed(physics), 100.0f, 1.0f);
}

// Puts a drive module object under a ship and follows its three influences: its level scales the
// characteristics, switching it off removes the demands, and breaking it removes the thrust. At
// the end the module is destroyed and its scaling has to vanish with it.
TEST_F(ShipFlight, TheDriveModuleSwitchesTheEnginesTheThrustAndScalesTheCharacteristicsByItsLevel) {
  const ShipBoostRecord boost{0.5f, 1.0f, 2.0f, 7.0f, 1.5f, 0.25f, 0.1f};
  FlightCharacteristics cruise = FlyingBlock();
  cruise.scalars[kMaxSpeed] = 3000.0f;
  GameObjectHandle ship = MakeShip(FlyingBlock(), boost, nullptr, &cruise);
  ASSERT_TRUE(ship.IsLive());
  auto* hull = ComponentOf<Hull>(ship);
  auto* controller = ComponentOf<FlightController>(ship);
  IDriveProperties* properties = ship.GetInterface<IDriveProperties>();
  IShipControl* control = ship.GetInterface<IShipControl>();
  hull->localCharacter = ship;
  control->pilot = ship;
  // The module under the ship reports itself to the ship's drive.
  ObjectPrototype& prototype = NewPrototype("Drive");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Drive::kClassName)));
  ASSERT_TRUE(prototype.AddComponentByKey(DriveModuleComponent::kClassKey));
  // Created as a child of the ship, which is how the module finds the drive that it reports to.
  GameObjectHandle module = Create(prototype, ship);
  objects_.push_back(module);
  GameObject::FromHandle(module)->GoLive();
  PassUntil([&] { return module.IsLive(); });
  auto* drive = ComponentOf<Drive>(module);
  EXPECT_EQ(properties->GetDriveModule(), module);
  EXPECT_EQ(properties->GetCharacteristicsModifier(), module.GetInterface<IDriveModule>());

  // The module's performance at its level scales both blocks, never the
  // record's: speeds by the speed-pair curve, the thrust by the first triple.
  struct Level {
    float level, speedFactor, thrustFactor;
  };
  const Level levels[] = {{0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 0.5f}, {0.5f, 1.5f, 0.75f}};
  for (const Level& l : levels) {
    hull->driveLevel = l.level;
    Frame(1.0f / 60.0f);
    // The nominal block is scaled as well as the current one, so the ratio between the two does
    // not change with the module's level.
    for (const FlightCharacteristics* block :
         {properties->GetCharacteristics(), properties->GetNominalCharacteristics()}) {
      EXPECT_FLOAT_EQ(block->scalars[kMaxSpeed], 100.0f * l.speedFactor) << l.level;
      EXPECT_FLOAT_EQ(block->scalars[kBoostSpeed], 150.0f * l.speedFactor) << l.level;
      EXPECT_FLOAT_EQ(block->scalars[kForwardAcceleration], 20.0f * l.thrustFactor) << l.level;
      EXPECT_FLOAT_EQ(block->scalars[kLateralAcceleration], 10.0f * l.thrustFactor) << l.level;
      // The rate of turn stands outside the curves that change, so it stays at the record's 30
      // degrees a second.
      EXPECT_FLOAT_EQ(block->scalars[kPitchRate], 30.0f) << l.level;
    }
    EXPECT_FLOAT_EQ(properties->GetItemCharacteristics()->scalars[kMaxSpeed], 100.0f);
  }
  // In supercruise (seen from the next frame) the alternate block is flown
  // as the record holds it.
  hull->supercruising = true;
  Frame(1.0f / 60.0f);
  Frame(1.0f / 60.0f);
  // The level is still 0.5 from the last case, which would make 4500 of the 3000 if the module's
  // curves were applied here.
  EXPECT_FLOAT_EQ(properties->GetCharacteristics()->scalars[kMaxSpeed], 3000.0f);
  EXPECT_FLOAT_EQ(properties->GetCharacteristics()->scalars[kForwardAcceleration], 20.0f);
  hull->supercruising = false;
  Frame(1.0f / 60.0f);
  hull->driveLevel = 1.0f;
  Frame(1.0f / 60.0f);

  struct Case {
    bool enabled, functional;
    float demand, turnEnable;
  };
  // The two faults act at different places. A drive that is switched off has its demands set to 0
  // while thrust stays enabled; one that is broken keeps the demands but has thrust and turning
  // disabled.
  const Case cases[] = {{true, true, 1.0f, 1.0f}, {false, true, 0.0f, 1.0f}, {true, false, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    drive->enabled = c.enabled;
    drive->functional = c.functional;
    control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
    control->controls[IShipControl::kDemandYaw] = oVector4::Splat(1.0f);
    Frame(1.0f / 60.0f);
    EXPECT_EQ(controller->ModelInput().linearDemand.z, c.demand) << c.enabled << c.functional;
    EXPECT_EQ(controller->ModelInput().angularDemand.y, c.demand) << c.enabled << c.functional;
    EXPECT_EQ(controller->ModelInput().thrustEnable, c.turnEnable) << c.enabled << c.functional;
    EXPECT_EQ(properties->GetTurnEnable().x(), c.turnEnable) << c.enabled << c.functional;
  }

  // Switched off, a boost press is refused with its message before any
  // payment is asked.
  drive->enabled = false;
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  EXPECT_EQ(properties->GetBoostState(), FlightController::kBoostIdle);
  // The test never had the engines refuse, and the list is still empty, so the press was turned
  // down before the power plant was asked.
  EXPECT_TRUE(hull->paid.empty());
  ASSERT_EQ(hull->messages.size(), 1u);
  EXPECT_EQ(hull->messages[0], std::make_pair(1, std::string("$INFO_boost_denied_engine_off;")));

  // A module that is no longer live scales nothing.
  module.KillObject(0);
  // The kill takes effect over later passes, so the handle is polled until the object is no longer
  // going live or live.
  PassUntil([&] { return !module.IsGoingLiveOrLater(); });
  EXPECT_EQ(properties->GetCharacteristicsModifier(), nullptr);
  Frame(1.0f / 60.0f);
  // The hull still reports level 1, which would double the speed to 200, so a plain 100 shows that
  // the module's modifier is no longer applied.
  EXPECT_FLOAT_EQ(properties->GetCharacteristics()->scalars[kMaxSpeed], 100.0f);
  EXPECT_FLOAT_EQ(properties->GetNominalCharacteristics()->scalars[kForwardAcceleration], 20.0f);
}

// The record has no charge time and no energy cost, so the boost begins with the press and lasts
// one second. Its last member is the heat given off per second, 3 here.
TEST_F(ShipFlight, BoostingHeatsTheEnginesAndRaisesTheShipsUrgencyForItsDuration) {
  const ShipBoostRecord boost{0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 3.0f};
  GameObjectHandle ship = MakeShip(FlyingBlock(), boost);
  ASSERT_TRUE(ship.IsLive());
  auto* hull = ComponentOf<Hull>(ship);
  IShipControl* control = ship.GetInterface<IShipControl>();
  const GameObject* object = GameObject::FromHandle(ship);
  // Baselines are taken because the ship may have gathered urgency while it was going live; only
  // the growth from here on counts.
  const uint32_t urgentBefore = object->UrgencyCount();
  const float urgencyBefore = object->UrgencySum();
  control->boostInput = true;
  Frame(1.0f / 60.0f);
  control->boostInput = false;
  // Three seconds take in the boost and its cool-down together, so heat or urgency that went on
  // after the boost would show in the sums.
  for (int frame = 0; frame < 3 * 60; ++frame) Frame(1.0f / 60.0f);
  // While boosting the ship is more urgent to send: 2 a second, once a frame.
  EXPECT_EQ(object->UrgencyCount() - urgentBefore, hull->heat.size());
  // 2 a second over one second gives 2, and the allowance is one frame's worth, 2/60, plus
  // rounding.
  EXPECT_NEAR(object->UrgencySum() - urgencyBefore, 2.0f, 2.0f / 60.0f + 1e-4f);
  float total = 0.0f;
  for (const auto& [amount, source] : hull->heat) {
    EXPECT_EQ(source, "Engines");
    // 3 heat a second in frames of 1/60 s is 0.05 per frame.
    EXPECT_NEAR(amount, 3.0f / 60.0f, 1e-6f);
    total += amount;
  }
  // 3 heat a second for the boost's second (within a frame).
  EXPECT_NEAR(total, 3.0f, 3.0f / 60.0f + 1e-4f);
}

// Two ways to be left alone that look different inside: a landed ship has its demand set to 0,
// while one whose flight model is off keeps the demand. In both the model is disabled and the
// speed stays exactly 0 under a full forward demand.
TEST_F(ShipFlight, LandedOrWithItsFlightModelOffTheShipIsNotFlown) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  auto* hull = ComponentOf<Hull>(ship);
  auto* controller = ComponentOf<FlightController>(ship);
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  physics->GetActiveBody()->SetSleepAllowed(false);
  IShipControl* control = ship.GetInterface<IShipControl>();
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  struct Case {
    bool landed, off;
    float demand;
  };
  for (const Case& c : {Case{true, false, 0.0f}, Case{false, true, 1.0f}}) {
    hull->landed = c.landed;
    hull->flightModelOff = c.off;
    for (int frame = 0; frame < 30; ++frame) Frame(1.0f / 60.0f);
    EXPECT_FALSE(controller->ModelInput().flightModelEnabled) << c.landed;
    EXPECT_EQ(controller->ModelInput().linearDemand.z, c.demand) << c.landed;
    EXPECT_EQ(ForwardSpeed(physics), 0.0f) << c.landed;
  }
  hull->flightModelOff = false;
  for (int frame = 0; frame < 30; ++frame) Frame(1.0f / 60.0f);
  EXPECT_TRUE(controller->ModelInput().flightModelEnabled);
  // The same demand now moves the ship, which shows that the stillness before came from the two
  // states and not from the set-up.
  EXPECT_GT(ForwardSpeed(physics), 1.0f);
}

// A stopping time is the speed divided by the thrust or turning acceleration of its axis, and a
// turn rate is the spin divided by the greatest rate of that axis. Both come out positive whatever
// the direction of motion.
TEST_F(ShipFlight, TheStoppingTimesAndTurnRatesFollowTheLastStep) {
  FlightCharacteristics block = FlyingBlock();
  block.scalars[kLateralAcceleration] = 0.0f;  // no lateral thrust: never stops sideways
  GameObjectHandle ship = MakeShip(block);
  ASSERT_TRUE(ship.IsLive());
  // With the model off, no thrust or assist changes the velocities set below, so the figures after
  // the step follow directly from them.
  ComponentOf<Hull>(ship)->flightModelOff = true;  // the body keeps what it is given
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  oPhysics::RigidBody* body = physics->GetActiveBody();
  body->SetSleepAllowed(false);
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  struct Case {
    oVector4 velocity, spin;
    float linear[3];  // lateral, vertical, forward
    float angular[3];
    float rates[3];
  };
  // Accelerations of the block in radians, for the angular stopping times: a spin of 0.2 on the
  // pitch axis stops in 0.2 / 1.047 = 0.19 s.
  const float pitch = 60.0f * kDegreesToRadians, yaw = 40.0f * kDegreesToRadians;
  // Lanes of NAN are not checked.
  const Case cases[] = {
      // Forward by the forward thrust; sideways and up without thrust the
      // largest float.
      {oVector4(3.0f, -3.0f, 40.0f, 0.0f),
       oVector4(0.2f, 0.0f, 0.0f, 0.0f),
       {FLT_MAX, FLT_MAX, 2.0f},
       {0.2f / pitch, 0.0f, 0.0f},
       {0.2f / (30.0f * kDegreesToRadians), 0.0f, 0.0f}},
      // Backward by the reverse thrust.
      {oVector4(0.0f, 0.0f, -32.0f, 0.0f),
       oVector4(0.0f, -0.1f, 0.0f, 0.0f),
       {NAN, NAN, 2.0f},
       {0.0f, 0.1f / yaw, 0.0f},
       {0.0f, 0.1f / (20.0f * kDegreesToRadians), 0.0f}},
      // At rest.
      {oVector4::Zero(), oVector4::Zero(), {NAN, NAN, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    body->linearVelocity = c.velocity;
    body->angularVelocity = c.spin;
    // The spin of the last case has turned the body a little. Without this reset the next velocity
    // would be spread over other lanes in the ship's own frame.
    body->transform = oMatrix44::Identity();
    Frame(1.0f / 60.0f);
    oVector4 linear, angular;
    drive->GetStoppingTimes(&linear, &angular);
    // _mm_store_ps needs an address aligned to 16 bytes.
    alignas(16) float l[4], a[4], r[4];
    _mm_store_ps(l, linear);
    _mm_store_ps(a, angular);
    _mm_store_ps(r, drive->GetRotationRates());
    for (int i = 0; i < 3; ++i) {
      if (!std::isnan(c.linear[i])) {
        // The tolerance grows with the expected value: at 2 s it is 0.001, while for FLT_MAX a
        // fixed one would be far smaller than a rounding step.
        EXPECT_NEAR(l[i], c.linear[i], std::max(c.linear[i] * 1e-4f, 1e-3f)) << i;
      }
      EXPECT_NEAR(a[i], c.angular[i], 1e-4f) << i;
      EXPECT_NEAR(r[i], c.rates[i], 1e-4f) << i;
    }
  }
}

// The same bay and ship are flown in two flight modes. The report to the pad runs in both, but the
// rail moves the ship only on the approach.
TEST_F(ShipFlight, OnTheApproachTheBaysRailCarriesTheShipAndItsPadIsToldTheShipIsOver) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  ObjectPrototype& prototype = NewPrototype("Bay");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Bay::kClassName)));
  GameObjectHandle station = MakeLive(prototype);
  auto* bay = ComponentOf<Bay>(station);
  // The hull now answers the station lookup with this bay, which is how the ship's flight code
  // finds it.
  ComponentOf<Hull>(ship)->dockingBay = station;
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  physics->GetActiveBody()->SetSleepAllowed(false);
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  IShipControl* control = ship.GetInterface<IShipControl>();
  IDriveProperties* drive = ship.GetInterface<IDriveProperties>();

  // Not on the approach (flight mode 1): the rail does not carry the ship,
  // but the pad under it is told of it in every sub-step.
  control->state = 1;
  for (int frame = 0; frame < 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 0.0f, 1e-3f);
  EXPECT_EQ(drive->GetRailCorrection().x(), 0.0f);
  // 60 frames with at least one physics step each give 60 reports or more; the number of sub-steps
  // in a frame is left open.
  EXPECT_GE(bay->told, 60);
  EXPECT_EQ(bay->shipOver, ship);
  // On the approach (mode 2) it is carried toward the rail's 10 m/s; the
  // corrected speed is what the ship flies beyond the rail's share.
  control->state = 2;
  for (int frame = 0; frame < 10 * 60; ++frame) Frame(1.0f / 60.0f);
  EXPECT_NEAR(ForwardSpeed(physics), 10.0f, 0.2f);
  EXPECT_NEAR(_mm_cvtss_f32(SplatZ(drive->GetRailCorrection())), 10.0f, 1e-3f);
  // The ship gives no demand, so nearly all of its 10 m/s is the rail's and the difference is
  // about 0.
  EXPECT_NEAR(drive->GetCorrectedSpeed(), 0.0f, 0.2f);
  oVector4 where;
  where = bay->shipTransform.translation;
  // After ten seconds the ship has been carried far beyond 10 m, so the pad was told the moving
  // place and not just the first one.
  EXPECT_GT(_mm_cvtss_f32(SplatZ(where)), 10.0f);
}

// The drive vector the cockpit's mix follows: the thrust effort, then the
// linear and the turn effort of the last physics step.
TEST_F(ShipFlight, TheDriveVectorGivesTheThrustLinearAndTurnEffortsOfTheLastStep) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  ship.GetInterface<IShipPhysics>()->GetActiveBody()->SetSleepAllowed(false);
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  IShipControl* control = ship.GetInterface<IShipControl>();
  const IDriveProperties* drive = ship.GetInterface<IDriveProperties>();
  ASSERT_NE(drive, nullptr);
  // One step without demand gives a first result, with all efforts at exactly 0, before any thrust
  // is asked for.
  Frame(1.0f / 60.0f);
  const oVector4 rest = drive->GetDriveVector();
  EXPECT_EQ(rest.x(), 0.0f);
  EXPECT_EQ(rest.y(), 0.0f);
  EXPECT_EQ(rest.z(), 0.0f);

  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  for (int frame = 0; frame < 30; ++frame) Frame(1.0f / 60.0f);
  const oVector4 forward = drive->GetDriveVector();
  EXPECT_GT(forward.x(), 0.0f);
  EXPECT_EQ(forward.x(), drive->GetThrustEffort());
  EXPECT_GT(forward.y(), 0.0f);
  // Flying straight ahead asks for no turning, so this lane is exactly 0 and the linear effort
  // cannot be leaking into it.
  EXPECT_EQ(forward.z(), 0.0f);
  EXPECT_EQ(forward.w(), 0.0f);

  control->controls[IShipControl::kDemandForward] = oVector4::Zero();
  control->controls[IShipControl::kDemandYaw] = oVector4::Splat(1.0f);
  for (int frame = 0; frame < 30; ++frame) Frame(1.0f / 60.0f);
  const oVector4 turning = drive->GetDriveVector();
  // The forward demand is gone but the ship still moves, so assist may be braking during the turn.
  // The first lane is therefore compared with the thrust effort and a bound of 1, not with a fixed
  // number.
  EXPECT_EQ(turning.x(), drive->GetThrustEffort());
  EXPECT_GT(turning.z(), 0.0f);
  EXPECT_LE(turning.x(), 1.0f);
}

TEST_F(ShipFlight, ThePilotsPadRumblesWhileTheThrustEffortRisesAndTheKickDiesAway) {
  Controls controls;
  // Registered before MakeShip, so the ship finds the input manager while it is being set up.
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&controls));
  InputControlRef vibrate = controls.GetControl("VibrateControl");
  // The kick: a rise of more than 0.5 a second, felt at 0.8 for 0.5 s.
  struct {
    // The members follow the four words of the rumble record, with the first one an integer, as
    // the struct is copied into the record byte for byte.
    uint32_t present;
    float threshold, level, duration;
  } kick{1, 0.5f, 0.8f, 0.5f};
  // The hook refers to a local of this test; that works because it runs inside the MakeShip call
  // below.
  prepareItem_ = [&](TestShipItem& item) { item.SetWords(ShipItemRecord::kRumbleKick, &kick, sizeof kick); };
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  ship.GetInterface<IShipPhysics>()->GetActiveBody()->SetSleepAllowed(false);
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  IShipControl* control = ship.GetInterface<IShipControl>();
  // Each frame starts with the pad at rest, as the input manager's does.
  auto felt = [&] {
    vibrate->value = 0.0f;
    Frame(1.0f / 60.0f);
    return vibrate->value;
  };

  // Without a pilot of this machine nothing is felt.
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  EXPECT_EQ(felt(), 0.0f);
  control->controls[IShipControl::kDemandForward] = oVector4::Zero();
  // The short thrust has changed the effort and left some speed. Two seconds without demand let
  // both settle, so the kick below starts from a steady state.
  for (int frame = 0; frame < 120; ++frame) felt();

  // The local pilot: full forward kicks while the effort climbs (within the
  // jerk limit), then the kick dies away at 2 a second once it is steady.
  // (The frame reads the efforts of the last physics step.)
  control->pilot = ship;
  control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
  EXPECT_EQ(felt(), 0.0f);
  // The first frame felt nothing since its physics step came after the controller's update. This
  // frame sees the rise that the step caused, well above 0.5 a second, and sets the level to the
  // full 0.8.
  EXPECT_FLOAT_EQ(felt(), 0.8f);
  float last = 0.8f;
  int frames = 0;
  // From 0.8 at 2 a second the kick lasts 0.4 s or 24 frames once the effort is steady. The limit
  // of 5 s keeps the loop finite if it never dies away.
  for (; frames < 5 * 60 && last > 0.0f; ++frames) {
    const float now = felt();
    // Frames in which the effort is still climbing renew the kick, so the step is checked only
    // where the value has gone down and not yet reached 0.
    if (now > 0.0f && now < last) {
      EXPECT_NEAR(last - now, 2.0f / 60.0f, 1e-4f);
    }
    last = now;
  }
  EXPECT_EQ(last, 0.0f);
  EXPECT_LT(frames, 5 * 60);
  // A turn raises the effort again; another writer's larger value stays.
  control->controls[IShipControl::kDemandYaw] = oVector4::Splat(1.0f);
  EXPECT_EQ(felt(), 0.0f);
  vibrate->value = 0.9f;
  // Frame is called directly because the helper would first set the pad to 0 and wipe the 0.9. The
  // ship's own kick of 0.8 in this frame is lower, so it must not replace the value.
  Frame(1.0f / 60.0f);
  EXPECT_EQ(vibrate->value, 0.9f);
  // (No angular jerk limit: the turn's effort rose in that one frame; its
  // kick dies away from there.)
  EXPECT_NEAR(felt(), 0.8f - 2.0f / 60.0f, 1e-5f);
}

// A landed ship with a pad assigned is placed on the pad and not flown there. A pad with a place
// that is not finite must be passed over without spoiling the bodies, and the ship still takes on
// the bay's motion.
TEST_F(ShipFlight, DockedOnAPadTheShipSitsAtThePadAndMovesWithTheBay) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  ObjectPrototype& prototype = NewPrototype("Bay");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Bay::kClassName)));
  GameObjectHandle station = MakeLive(prototype);
  auto* hull = ComponentOf<Hull>(ship);
  hull->dockingBay = station;
  hull->landed = true;
  hull->padAssigned = true;
  hull->pad.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  physics->GetActiveBody()->SetSleepAllowed(false);
  struct Case {
    const char* name;
    oVector4 pad;
    bool atPad;
  };
  const Case cases[] = {{"a pad", oVector4(5.0f, 6.0f, 7.0f, 1.0f), true},
                        {"a pad of no finite place is ignored", oVector4(NAN, 6.0f, 7.0f, 1.0f), false}};
  for (const Case& c : cases) {
    hull->pad.translation = c.pad;
    Frame(1.0f / 60.0f);
    // The component keeps two bodies for the ship, and both have to be moved together; one left
    // behind would put the ship in two places.
    for (const oPhysics::RigidBody* body : {physics->RigBody(), physics->BoxBody()}) {
      const oVector4 at = body->transform.translation;
      EXPECT_TRUE(std::isfinite(at.x()) && std::isfinite(at.y())) << c.name;
      // For the bad pad no exact place is expected, only that the coordinates are still finite.
      if (c.atPad) {
        EXPECT_EQ(at.x(), 5.0f) << c.name;
        EXPECT_EQ(at.y(), 6.0f) << c.name;
        EXPECT_EQ(_mm_cvtss_f32(SplatZ(at)), 7.0f) << c.name;
      }
      // The bay carries its ships forward at 10 m/s.
      EXPECT_EQ(_mm_cvtss_f32(SplatZ(body->linearVelocity)), 10.0f) << c.name;
    }
  }
}

// The ship is placed at the origin at rest, held, and then sent in along its arrival curve. The
// glide drives the speed until it has come down to the top speed, where the arrival ends and the
// ship goes on at exactly that speed.
TEST_F(ShipFlight, AnArrivingShipGlidesInAlongItsCurveAndLeavesAtTheDrivesTopSpeed) {
  GameObjectHandle ship = MakeShip(FlyingBlock());
  ASSERT_TRUE(ship.IsLive());
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  oPhysics::RigidBody* body = physics->GetActiveBody();
  body->SetSleepAllowed(false);
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(50.0f, 1);
  struct Case {
    float distance;
    float seconds;  // when the glide ends (to within a frame)
    float covered;  // metres forward by then
  };
  // 1 km: the glide's speed 1000 * 8/3 (1 - 2t/3)^3 falls to the top speed
  // of 100 m/s at t = 0.998 s, 987.5 m in; a glide of 0 ends at once.
  const Case cases[] = {{1000.0f, 0.998f, 987.5f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    body->transform = oMatrix44::Identity();
    body->linearVelocity = oVector4::Zero();
    // The hold is set far longer than the test runs. That it is gone at the end shows that the
    // arrival lifted it and not the clock.
    physics->HoldFor(1000.0f);
    physics->StartArrival(oVector4(c.distance, 0.0f, 0.0f, 0.0f));
    int frames = 0;
    // The limit of three seconds stops the loop if the arrival fails to finish, and the check
    // after it then reports the case.
    while (physics->ArrivalActive() && frames < 3 * 60) {
      Frame(1.0f / 60.0f);
      ++frames;
    }
    EXPECT_FALSE(physics->ArrivalActive()) << c.distance;
    // Even a glide of 0 needs one frame to be noticed, so the expected time is never less than
    // 1/60 s.
    EXPECT_NEAR(frames / 60.0f, std::max(c.seconds, 1.0f / 60.0f), 1.5f / 60.0f) << c.distance;
    // The distance may be off by one frame's travel at 100 m/s, about 1.7 m, and 2 m for the
    // stepping along the curve.
    EXPECT_NEAR(_mm_cvtss_f32(SplatZ(body->transform.translation)), c.covered, 2.0f + 100.0f / 60.0f) << c.distance;
    EXPECT_NEAR(ForwardSpeed(ship.GetInterface<IShipPhysics>()), 100.0f, 1e-3f) << c.distance;
    EXPECT_FALSE(physics->HoldActive()) << c.distance;
  }
}

// Reads the record's members without any ship or world, so the test starts the resource arena
// itself and uses the item directly.
TEST(ShipItemRecordMembers, TheHullMassAndTheBoostAreReadWhenFiniteNumbersOfZeroOrMore) {
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    // The item lives in its own block so that its destructor, which frees its arena memory, runs
    // before the arena is stopped at the end.
    TestShipItem item(FlyingBlock());
    struct Case {
      float stored;
      bool read;
    };
    const Case cases[] = {{50.0f, true}, {0.0f, true}, {-1.0f, false}, {NAN, false}, {INFINITY, false}};
    for (const Case& c : cases) {
      item.SetMass(c.stored);
      // The starting value of -7 is one that no case stores. Finding it again after a refused read
      // shows that the output was left alone.
      float mass = -7.0f;
      EXPECT_EQ(ShipItemRecord::ReadMass(item.Handle(), &mass), c.read) << c.stored;
      EXPECT_EQ(mass, c.read ? c.stored : -7.0f) << c.stored;
    }
    // An empty handle is refused before anything is written, so even a null output is accepted
    // here.
    EXPECT_FALSE(ShipItemRecord::ReadMass(ItemHandle(), nullptr));
    // Boost members that are not finite numbers of 0 or more read as 0.
    item.SetBoost(ShipBoostRecord{0.5f, NAN, -2.0f, INFINITY, 1.5f, 0.25f, 0.1f});
    ShipBoostRecord boost;
    ShipItemRecord::ReadBoost(item.Handle(), &boost);
    EXPECT_EQ(boost.chargeTime, 0.5f);
    EXPECT_EQ(boost.duration, 0.0f);
    EXPECT_EQ(boost.cooldown, 0.0f);
    EXPECT_EQ(boost.energyCost, 0.0f);
    EXPECT_EQ(boost.accelerationFactor, 1.5f);
    ShipItemRecord::ReadBoost(ItemHandle(), &boost);
    // The boost still held 0.5 from the read above, so 0 shows that an empty handle clears the
    // output instead of leaving it, unlike ReadMass.
    EXPECT_EQ(boost.chargeTime, 0.0f);

    // Values at their offsets: finite numbers inside the record.
    struct Value {
      uint32_t offset;
      float stored;
      bool read;
    };
    // ReadFloat asks only for a finite number inside the record, so -3 is read here, while
    // ReadMass above refuses a negative value.
    const Value stored[] = {{ShipItemRecord::kShipSize, 42.0f, true},
                            {ShipItemRecord::kSupercruiseSpeed, NAN, false},
                            {ShipItemRecord::kHullStrength, -3.0f, true},
                            // The test record ends right before it.
                            {ShipItemRecord::kBountyMultiplier, 2.0f, false}};
    for (const Value& v : stored) {
      // An offset outside the record is not written, since the write would land behind the arena
      // block; the read has to refuse it by the record's length alone.
      if (v.offset + 4 <= TestShipItem::kRecordWords * 4) item.SetWords(v.offset, &v.stored, 4);
      float out = -7.0f;
      EXPECT_EQ(ShipItemRecord::ReadFloat(item.Handle(), v.offset, &out), v.read) << v.offset;
      EXPECT_EQ(out, v.read ? v.stored : -7.0f) << v.offset;
    }
    float size = 0.0f;
    EXPECT_TRUE(ShipItemRecord::ReadShipSize(item.Handle(), &size));
    // The 42 is the value that the first case of the loop stored.
    EXPECT_EQ(size, 42.0f);
    float threshold = 0.0f, decay = 0.0f;
    // No hull rumble was ever written, so its fields are still the zeros of the new record, and
    // these count as absent.
    EXPECT_FALSE(ShipItemRecord::ReadHullRumble(item.Handle(), &threshold, &decay));
    const float heat[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    item.SetWords(ShipItemRecord::kHeatFields, heat, sizeof heat);
    float heatOut[5] = {};
    EXPECT_TRUE(ShipItemRecord::ReadHeatFields(item.Handle(), heatOut));
    EXPECT_EQ(heatOut[4], 5.0f);

    // The drive rating: the lesser of the first two times the lesser of the
    // other two.
    const float ratings[4] = {3.0f, 2.0f, 5.0f, 7.0f};
    item.SetWords(ShipItemRecord::kDriveRatings, ratings, sizeof ratings);
    // The lesser of 3 and 2 times the lesser of 5 and 7 is 2 * 5 = 10.
    EXPECT_EQ(ShipItemRecord::ReadDriveRating(item.Handle()), 10.0f);
    const float broken[4] = {NAN, 2.0f, 5.0f, 7.0f};
    item.SetWords(ShipItemRecord::kDriveRatings, broken, sizeof broken);
    // One bad member makes the whole rating 0, although the other three would still give a
    // product.
    EXPECT_EQ(ShipItemRecord::ReadDriveRating(item.Handle()), 0.0f);

    // A rumble record counts when present with finite numbers and a
    // positive duration; otherwise its defaults (threshold 1, level 0).
    struct Rumble {
      uint32_t present;
      float threshold, level, duration;
      bool read;
    };
    const Rumble rumbles[] = {{1, 0.5f, 0.8f, 0.25f, true},
                              {0, 0.5f, 0.8f, 0.25f, false},
                              {1, 0.5f, 0.8f, 0.0f, false},
                              {1, NAN, 0.8f, 0.25f, false},
                              {1, 0.5f, INFINITY, 0.25f, false}};
    for (const Rumble& r : rumbles) {
      // The first word is only a place-holder. The record keeps an integer there, and a float 1
      // has different bits, so the present flag is written over it separately.
      const float values[4] = {0.0f, r.threshold, r.level, r.duration};
      item.SetWords(ShipItemRecord::kRumbleKick, values, sizeof values);
      item.SetWords(ShipItemRecord::kRumbleKick, &r.present, 4);
      // After the flag come two triples of threshold, level and duration. The first takes the
      // case's values and the second is fixed and valid, so a record is refused for its first
      // triple alone.
      const float events[7] = {0.0f, r.threshold, r.level, r.duration, 2.0f, 0.1f, 1.0f};
      item.SetWords(ShipItemRecord::kRumbleEvents, events, sizeof events);
      item.SetWords(ShipItemRecord::kRumbleEvents, &r.present, 4);
      ShipRumbleRecord read;
      ShipItemRecord::ReadRumble(item.Handle(), &read);
      EXPECT_EQ(read.kickPresent, r.read) << r.duration;
      EXPECT_EQ(read.eventsPresent, r.read) << r.duration;
      EXPECT_EQ(read.kickLevel, r.read ? r.level : 0.0f) << r.duration;
      EXPECT_EQ(read.kickThreshold, r.read ? r.threshold : 1.0f) << r.duration;
      // The decay is the inverse of the duration: 1 / 0.25 = 4 a second. It is also why a duration
      // of 0 has to be refused.
      EXPECT_EQ(read.kickDecay, r.read ? 4.0f : 1.0f) << r.duration;
      EXPECT_EQ(read.eventDecay[1], r.read ? 1.0f : 1.0f) << r.duration;
      // The second triple holds a threshold of 2, yet a refused record shows the default 1 here
      // too: the events are taken over together or not at all.
      EXPECT_EQ(read.eventThreshold[1], r.read ? 2.0f : 1.0f) << r.duration;
    }
  }
  ResourceArena::Stop();
}

}  // namespace
