// The drone launcher module on a ship: its record read from the module
// item, a launch through the hold, the hatch, the web report and the drone
// object it sends out, what refuses a launch, the malfunctions and the
// module failing, the finished drone leaving the list, the fine check, the
// ship's targeted-launch flag and a blocker above the ship.
#include "game/ship/flight/drone_launcher_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/drone_launch.h"
#include "game/interfaces/drone_target.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/drones/drone_tasks.h"
#include "src/core/file/packed_records.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

// Field values for one launcher record. They have to stay in step with LauncherBlock, which writes
// them by position, and with the record test, which checks the defaults as plain numbers.
struct LauncherValues {
  // Type 1 refuses a launch without a target in these tests, and type 0 launches without one. Two
  // live drones are the limit that the limit test fills.
  uint32_t type = 1, maxDrones = 2;
  float settingA = 1500.0f, settingB = 60.0f, cooldown = 2.0f, value = 80.0f;
  uint32_t count = 45;
  std::string payload = "LimpetDebris";
  float range = 1000.0f;
  uint32_t flag = 7;
  // With both bounds at 4 the random draw can give nothing but 4, so the siphon task's unit count
  // can be tested exactly.
  int32_t low = 4, high = 4;
};

std::string F32(float f) { return "<F32>" + std::to_string(f) + "</F32>"; }
std::string U32(uint32_t u) { return "<U32>" + std::to_string(u) + "</U32>"; }
std::string I32(int32_t i) { return "<I32>" + std::to_string(i) + "</I32>"; }

// The record carries no field names, so the order of the elements here is the format: moving one
// shifts the values after it into the wrong fields. The payload goes in as the hash of its item
// name and comes back as an item, while the text beside it is what PayloadText returns.
std::string LauncherBlock(const LauncherValues& v) {
  return "<Block>" + U32(v.type) + U32(v.maxDrones) + F32(v.settingA) + F32(v.settingB) + F32(v.cooldown) +
         F32(v.value) + U32(v.count) + U32(PackedNameHash(v.payload.c_str())) + "<Text>Limpet remains</Text>" +
         F32(v.range) + "<Text>LinkA</Text><Text>LinkB</Text>" + U32(v.flag) + I32(v.low) + I32(v.high) + "</Block>";
}

oVector4 Translation(const oMatrix44& m) { return m.translation; }

// A world place and velocity.
struct Place {
  // Identity puts the ship at the origin, so a target's Z coordinate is also its distance from the
  // ship.
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

// The ship: its modules (the hatch by name), hold, target, place, pilot
// and targeted-launch flag.
class LaunchShip final : public ComponentBase,
                         public IModuleProvider,
                         public hud_test::CargoHoldFake,
                         public IShipTargeting,
                         public ILocation,
                         public IShipPhysics,
                         public IShipControl,
                         public IDroneLaunchMode {
 public:
  LaunchShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One method both registers and withdraws, depending on the clearing flag. An interface left out
  // here would not be found through the ship's handle, and the fixture's Ship() itself relies on
  // IModuleProvider being listed.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ICargoContainer>(registry, this, clearing);
    RegisterInterface<IShipTargeting>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IDroneLaunchMode>(registry, this, clearing);
  }
  // IModuleProvider.
  int32_t GetModuleIndex(const char* name) const override {
    // The hatch counts as fitted only while its handle is set. Clearing the handle makes this
    // return -1, which is how tests take the hatch away without destroying the object.
    return std::string(name) == "CargoHatch" && hatch.IsSet() ? 0 : -1;
  }
  int32_t GetLastModuleIndex() const override { return 0; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? hatch : GameObjectHandle(); }
  // The hold: units leave and come back.
  bool RemoveUnitById(uint64_t unit) override {
    for (CargoEntry* it = units.begin(); it != units.end(); ++it) {
      if (it->line.unitId != unit) continue;
      // Erasing changes the list under the iterator, so the method returns at once and does not
      // step on.
      units.Erase(it);
      return true;
    }
    return false;
  }
  // The reservation is ignored and there is no capacity check, so a unit given back after a failed
  // launch is accepted every time.
  bool InsertEntry(const CargoEntry& entry, CargoReservation&) override {
    units.Append(entry);
    return true;
  }
  bool GetTarget(GameObjectHandle* out) const override {
    *out = target;
    // The handle is written out even when it is empty, so the return value is what tells a caller
    // that there is a target.
    return target.IsSet();
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place.transform; }
  void GetVelocity(oVector4* out) const override { *out = place.velocity; }
  float GetMass() const override { return 50.0f; }
  // Both velocity queries answer from the same field, so the launcher sees one ship velocity
  // whichever interface it asks.
  void GetLinearVelocity(oVector4* out) const override { *out = place.velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // Together with the fixture's character_, this puts a launch on the reporting path: the tests
  // that expect a web report set both.
  bool IsFlownByLocalPlayer() const override { return flownHere; }
  bool IsTargetedLaunch() const override { return targetedLaunch; }

  // Filled in by Make after the ship exists, because the hatch object is created as the ship's
  // child.
  GameObjectHandle hatch;
  GameObjectHandle target;
  Place place;
  bool flownHere = false;
  bool targetedLaunch = false;
};

// Something above the ship that may forbid drones to leave it.
class LaunchBlocker final : public ComponentBase, public IDroneLaunchBlocker {
 public:
  LaunchBlocker(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDroneLaunchBlocker>(registry, this, clearing);
  }
  bool IsBlocking() const override { return blocking; }
  // Starts as false, so a blocker that is merely present forbids nothing until a test sets this.
  bool blocking = false;
};

// The cargo hatch: the state asked of it, its doors, its queue and its
// first eject bone.
class LaunchHatch final : public ComponentBase, public ICargoHatch {
 public:
  LaunchHatch(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoHatch>(registry, this, clearing);
  }
  void EjectUnit(const CargoEntry&, uint8_t) override {}
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return false; }
  int32_t GetPendingEjectCount() const override { return -1; }
  void SetPendingEjectCount(int32_t) override {}
  // Requests are only written down and the doors do not react. A test opens them through the open
  // field, so it can hold a launch at the waiting stage for as long as it likes.
  void RequestState(int32_t state) override { requested.push_back(state); }
  // Recorded as -1 in the same list as the requests, so a last entry of -1 means that the hatch
  // was let go after everything else was asked of it.
  void ClearStateRequest() override { requested.push_back(-1); }
  bool AreDoorsOpen() const override { return open; }
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}
  bool IsEjecting() const override { return ejecting; }
  // The transform is written for any index, but success is reported for index 0 alone, so a caller
  // has to use the first bone.
  bool GetEjectBoneTransform(uint32_t index, oMatrix44* out) const override {
    *out = bone;
    return index == 0;
  }

  std::vector<int32_t> requested;
  bool open = false;
  bool ejecting = false;
  oMatrix44 bone = oMatrix44::Identity();
};

// The launcher module's item, power and malfunction state.
class LaunchPart final : public ComponentBase, public IModule, public IModulePowerState, public IMalfunctions {
 public:
  // The data string is the item name given to Live, looked up at construction. The static database
  // pointer therefore has to be set before a part is created.
  LaunchPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IMalfunctions>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is found as the parent of the module's object, so the module has to be created
  // beneath the ship, as Make does.
  GameObjectHandle GetShip() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
  int32_t State() const override { return power; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  bool RollMalfunctions(uint32_t, float, bool) override { return false; }
  // Any text other than "Fine" counts as a malfunction, so a test switches one on by naming it.
  bool IsMalfunctioning() const override { return current != "Fine"; }
  // The pattern is compared as a whole string, with no wildcards, so a test has to store exactly
  // the name that the launcher asks for.
  bool IsActive(const char* pattern) const override { return current == pattern; }
  bool IsRequested(const char* pattern) const override { return requestedState == pattern; }

  int32_t power = kOn;
  std::string current = "Fine";
  std::string requestedState = "Fine";
  // Static because a component's constructor takes just the owner and a data string, which leaves
  // no way to hand it a database. The fixture owns the database and sets this pointer again in
  // each SetUp.
  static inline IItemDatabase* database = nullptr;

 private:
  ItemHandle item_;
};

// A drone: what the launcher gave it and where it was sent.
class LaunchDrone final : public ComponentBase, public IDrone, public ILocationControl {
 public:
  LaunchDrone(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The drone owns the tasks handed to AddTask. They are kept until the drone is destroyed so that
  // tests can still inspect them.
  ~LaunchDrone() override {
    for (DroneTask* task : tasks) delete task;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDrone>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  GameObjectHandle GetTarget() const override { return target; }
  GameObjectHandle GetOwner() const override { return launchedBy; }
  void Launch(const GameObjectHandle& by, float range, float life) override {
    launchedBy = by;
    maximumRange = range;
    lifetime = life;
  }
  // Tasks are appended and never replaced, so programming a drone twice shows up as a doubled
  // count, such as 5 and then 10.
  void AddTask(DroneTask* task) override { tasks.push_back(task); }
  void SetTarget(const GameObjectHandle& t) override { target = t; }
  void SetDebris(const ItemHandle& item, const oStringA& name) override {
    debris = item;
    debrisName = name.Text();
  }
  void SetReleased(bool r) override { released = r; }
  // One entry per call, so the length of the list shows how often the pair was given as well as
  // what it held.
  void SetProgramLinks(const oStringA& first, const oStringA& second) override {
    links.push_back(std::string(first.Text()) + "/" + second.Text());
  }
  void SetAttachIndex(int32_t) override {}
  int32_t GetAttachIndex() const override { return -1; }
  void SetAttached(bool) override {}
  void SetEffectsMode(uint8_t) override {}
  void SetEndReason(int32_t) override {}
  bool DescribeDebris(DebrisChunkSpawn*) override { return false; }
  void Abort(bool) override { ++aborts; }

  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  // The one placement call that is recorded here. The counter lets a test check that the drone was
  // placed exactly once, and placing it through another of these methods would leave the counter
  // at 0.
  void SetPendingTransform(const oVector4& v, const oVector4&, const oMatrix44& t) override {
    velocity = v;
    transform = t;
    ++placed;
  }
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  GameObjectHandle launchedBy, target;
  float maximumRange = 0.0f, lifetime = 0.0f;
  std::vector<DroneTask*> tasks;
  std::vector<std::string> links;  // each pair given, "first/second"
  ItemHandle debris;
  std::string debrisName;
  int aborts = 0;
  int placed = 0;
  bool released = false;
  oVector4 velocity = oVector4::Zero();
  oMatrix44 transform = oMatrix44::Identity();
};

// The local commander, signed in or not.
class LaunchCommander final : public ComponentBase, public IPlayerCharacter {
 public:
  LaunchCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void SetCurrentShip(const GameObjectHandle&) override {}
  // Both answers are fixed at true. Whether a pilot is signed in is decided by whether the
  // fixture's character_ holds such an object or is empty.
  bool HasCommanderId() const override { return true; }
  bool GetStatusFlag() const override { return true; }
};

// A ship the drones go for; it keeps the drones it was told are on it.
class LaunchTarget final : public ComponentBase, public ISpaceShip, public ILocation, public IDroneTarget {
 public:
  LaunchTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDroneTarget>(registry, this, clearing);
  }
  // Called on the target for a drone sent after it. The handles are kept in order so that a test
  // can compare the whole list.
  void DroneSetOn(const GameObjectHandle& drone) override { dronesOn.push_back(drone); }
  std::vector<GameObjectHandle> dronesOn;
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsDestroyed() const override { return destroyed; }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool destroyed = false;
  oMatrix44 place = oMatrix44::Identity();
};

// The "cargo/eject" report: what was sent, and the answer it gets.
class LaunchRequests final : public CargoHatchRequests {
 public:
  LaunchRequests() : CargoHatchRequests(nullptr) {}
  // Replaces the prefix with a fixed one, so the whole query text can be compared in a test.
  oStringA Prefix() const override { return oStringA("cmdr=1"); }
  void Send(Kind kind, const WebRequestParams::WebApiQuery& query) override {
    // The base class still handles the request, because IsPending, which Poll and a test rely on,
    // is answered there. The text is then kept for comparison.
    CargoHatchRequests::Send(kind, query);
    sent.push_back(query.query.Text());
  }
  Outcome Poll(Kind kind) override {
    Outcome outcome;
    // Until a test sets answered, an unfinished outcome is returned, which keeps the launcher
    // waiting just as a slow reply would.
    if (!IsPending(kind) || !answered) return outcome;
    // The base is polled for its own bookkeeping and its result is dropped. The outcome comes from
    // the test's succeeded flag instead.
    CargoHatchRequests::Poll(kind);
    outcome.finished = true;
    outcome.succeeded = succeeded;
    return outcome;
  }
  void Cancel(Kind kind) override {
    CargoHatchRequests::Cancel(kind);
    ++cancelled;
  }
  std::vector<std::string> sent;
  bool answered = false;
  bool succeeded = false;
  int cancelled = 0;
};

class DroneLauncherComponentTest : public items_test::ItemWorld,
                                   protected module_test::LiveObjects,
                                   public IPrototypeSpawner,
                                   public IPlayerService {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    LauncherValues bounds;
    bounds.low = 9;
    bounds.high = 3;
    LauncherValues free;
    // Type 0 gives a launcher that needs no target, so tests about limits, reports and power can
    // fire without placing one.
    free.type = 0;
    // Two launchers that differ only in type, plus the payload item. LimpetDebris has to be in the
    // pack too, since the record names it by hash and the launcher resolves that hash to an item.
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("Launcher", nullptr) +
                               module_items_test::Fittable(
                                   "Launcher", {{ModuleItemLayout::kFurtherModuleRecord, LauncherBlock({})}}) +
                               items_test::Item("FreeLauncher", nullptr) +
                               module_items_test::Fittable(
                                   "FreeLauncher", {{ModuleItemLayout::kFurtherModuleRecord, LauncherBlock(free)}}) +
                               items_test::Item("LimpetDebris", nullptr)));
    // A failed build ends SetUp here, before the lines below use the database.
    ASSERT_NO_FATAL_FAILURE(Build());
    // Set before any module object exists, because LaunchPart looks up its item in its
    // constructor.
    LaunchPart::database = database_.get();
    StartObjects();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    // The fixture itself is the spawner and the player service. It has several base classes, so
    // each cast picks the address of the matching interface rather than that of the fixture as a
    // whole.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(this));
    dronePrototype_.AddComponent("LaunchDrone", "", 1);
  }
  void TearDown() override {
    // The objects go first because their components hold items from the world that is torn down
    // next.
    StopObjects();
    ItemWorld::TearDown();
  }

  // IPrototypeSpawner: "DroneBase" made, not yet live.
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    // Noted before the name is checked, so a request for an unknown prototype is seen by the tests
    // too, although it yields an empty handle.
    spawnedNames_.push_back(name);
    if (std::string(name) != "DroneBase") return GameObjectHandle();
    // The drone is created but does not become live here. A test that needs it live runs system
    // passes until IsLive says so.
    GameObjectHandle drone = factory_->CreateFromPrototype(dronePrototype_, localOnly, parent);
    objects_.push_back(drone);
    return drone;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // IPlayerService and the local commander (this fixture).
  GameObjectHandle GetLocalCharacter() const override { return character_; }
  GameObjectHandle GetLocalShip() const override { return ship_; }

  // Builds a ship with a hatch, a launcher module and a hold, and returns the launcher. The
  // reference and the objects behind it last until StopObjects, so a test that loops over cases
  // has to call this again after each restart. The space argument becomes the ship's parent, which
  // is where a blocker is put.
  DroneLauncherComponent& Make(const char* item = "Launcher", uint32_t drones = 2,
                               const GameObjectHandle& space = GameObjectHandle()) {
    ship_ = Live("LaunchShip", {{"LaunchShip", ""}}, space);
    // Ship() looks the component up through ship_, so this works only after the line above has
    // assigned the handle.
    Ship().hatch = Live("LaunchHatch", {{"LaunchHatch", ""}}, ship_);
    Hatch().bone.translation = oVector4(0.0f, -3.0f, 5.0f, 1.0f);
    // The fake part and the real launcher sit on the same object, so the launcher finds its item,
    // power and malfunction state beside it.
    module_ = Live("LaunchModule", {{"LaunchPart", item}, {DroneLauncherComponent::kClassName, ""}}, ship_);
    EXPECT_TRUE(module_.IsLive());
    for (uint32_t i = 0; i < drones; ++i) {
      // Unit ids count up from 100, so the first drone to leave the hold is the 100 seen in the
      // report test.
      Ship().Add(100 + i, "Drones", 1, 0);
      // The commodity name is set separately from the item name: DroneUnits counts by item name,
      // while the web report sends a commodity name.
      Ship().units.Back().line.commodityName = oStringA("Drones");
    }
    // A unit of something else, to show that the count of carried drones skips other cargo.
    Ship().Add(200, "Gold", 1, 0);
    auto& launcher = *static_cast<DroneLauncherComponent*>(module_.GetInterfacePlain<IDroneController>());
    auto requests = std::make_unique<LaunchRequests>();
    // The plain pointer is taken before ownership moves to the launcher. It stays usable only
    // while that launcher holds the object.
    requests_ = requests.get();
    launcher.SetRequests(std::move(requests));
    return launcher;
  }
  GameObjectHandle MakeTarget(float distance) {
    GameObjectHandle target = Live("LaunchTarget", {{"LaunchTarget", ""}});
    static_cast<LaunchTarget*>(target.GetInterfacePlain<ISpaceShip>())->place.translation =
        oVector4(0.0f, 0.0f, distance, 1.0f);
    Ship().target = target;
    return target;
  }
  // Looked up through the current handle on every call, so it follows ship_ when a later case
  // makes another ship.
  LaunchShip& Ship() { return *static_cast<LaunchShip*>(ship_.GetInterfacePlain<IModuleProvider>()); }
  // Goes through the ship's hatch handle, so it cannot be used once a test has cleared that
  // handle.
  LaunchHatch& Hatch() { return *static_cast<LaunchHatch*>(Ship().hatch.GetInterfacePlain<ICargoHatch>()); }
  LaunchPart& Part() { return *static_cast<LaunchPart*>(module_.GetInterfacePlain<IModule>()); }
  static LaunchDrone& Drone(const GameObjectHandle& drone) {
    return *static_cast<LaunchDrone*>(drone.GetInterfacePlain<IDrone>());
  }
  uint32_t DroneUnits() {
    uint32_t n = 0;
    for (const CargoEntry& e : Ship().units) n += e.line.itemName == oStringA("Drones") ? 1 : 0;
    return n;
  }
  // Fires, then runs the pass until the hatch is asked to close or 20
  // passes went by, with the hatch open.
  void LaunchOne(DroneLauncherComponent& launcher) {
    launcher.Fire(true);
    Hatch().open = true;
    // Stops as soon as the launch has gone through and the cooldown begins. If Fire was refused,
    // the state does not change and the 20 passes simply run out, so callers check the result
    // themselves. A call made while the launcher is still cooling down would run no pass at all.
    for (int i = 0; i < 20 && launcher.Launcher().GetState() != DroneLauncher::kCoolingDown; ++i) {
      launcher.LauncherPass(0.1f);
    }
  }

  // The names registered here are the strings that Live and the drone prototype use to create
  // components, so the two have to match.
  ComponentType<LaunchShip> shipType_{"LaunchShip", 2};
  ComponentType<LaunchHatch> hatchType_{"LaunchHatch", 2};
  ComponentType<LaunchPart> partType_{"LaunchPart", 2};
  ComponentType<LaunchDrone> droneType_{"LaunchDrone", 4};
  ComponentType<LaunchTarget> targetType_{"LaunchTarget", 2};
  ComponentType<LaunchCommander> commanderType_{"LaunchCommander", 2};
  ComponentType<LaunchBlocker> blockerType_{"LaunchBlocker", 2};
  ComponentType<DroneLauncherComponent> launcherType_{DroneLauncherComponent::kClassName, 2};
  ObjectPrototype dronePrototype_{"DroneBase"};
  GameObjectHandle ship_, module_, character_;
  LaunchRequests* requests_ = nullptr;
  std::vector<std::string> spawnedNames_;
};

// Guards the constant key against a change of the class name that forgets to update it.
TEST_F(DroneLauncherComponentTest, TheClassKeyIsTheLowerCasedNamesHash) {
  EXPECT_EQ(DroneLauncherComponent::kClassKey, ClassKeyOf(DroneLauncherComponent::kClassName));
}

// Compares each value with the defaults of LauncherValues. A field read out of order would pick up
// its neighbour's number and show up here.
TEST_F(DroneLauncherComponentTest, TheLauncherRecordComesFromTheModuleItemInItsOrder) {
  DroneLauncherComponent& launcher = Make();
  const DroneLauncherData& data = launcher.Data();
  EXPECT_EQ(data.droneType, 1u);
  EXPECT_EQ(data.maxDrones, 2u);
  EXPECT_FLOAT_EQ(data.launchSettingA, 1500.0f);
  EXPECT_FLOAT_EQ(data.launchSettingB, 60.0f);
  EXPECT_FLOAT_EQ(data.cooldown, 2.0f);
  EXPECT_FLOAT_EQ(data.programValue, 80.0f);
  EXPECT_EQ(data.programCount, 45u);
  EXPECT_FLOAT_EQ(data.range, 1000.0f);
  EXPECT_FLOAT_EQ(launcher.GetLaunchRange(), 1000.0f);
  EXPECT_TRUE(data.hasProgramLinks);
  EXPECT_EQ(data.programFlag, 7u);
  EXPECT_EQ(data.randomMin, 4);
  EXPECT_EQ(data.randomMax, 4);
  ASSERT_FALSE(launcher.PayloadItem().IsEmpty());
  EXPECT_STREQ(launcher.PayloadItem().GetName().Text(), "LimpetDebris");
  EXPECT_STREQ(launcher.PayloadText().Text(), "Limpet remains");
  EXPECT_EQ(launcher.GetMaximumActive(), 2u);
  EXPECT_EQ(launcher.GetCarried(), 2u);  // "Drones" units, not the gold
  EXPECT_TRUE(launcher.IsTriggerable());
}

TEST_F(DroneLauncherComponentTest, ALaunchSendsADroneOutOfTheHatchWithItsProgram) {
  DroneLauncherComponent& launcher = Make();
  const GameObjectHandle target = MakeTarget(800.0f);
  // Sideways motion, at right angles to the launch direction, so the ship's share and the launch's
  // share of the drone's velocity can be told apart.
  Ship().place.velocity = oVector4(10.0f, 0.0f, 0.0f, 0.0f);
  // The bone's Y axis points down: the launch direction.
  Hatch().bone.rows[1] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  Hatch().bone.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  // X and Y are both reversed, which is a half turn about Z, so the matrix remains a proper
  // rotation and not a mirror image.
  Hatch().bone.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);

  launcher.Fire(true);
  // The unit leaves the hold when the button is pressed, before the doors open. This is why the
  // failing paths have to put it back.
  EXPECT_EQ(DroneUnits(), 1u);
  EXPECT_TRUE(launcher.IsLaunching());
  ASSERT_EQ(Hatch().requested, std::vector<int32_t>{ICargoHatch::kDoorsSlidOpen});
  launcher.LauncherPass(0.1f);  // the doors are still closed
  EXPECT_TRUE(spawnedNames_.empty());
  Hatch().open = true;
  launcher.LauncherPass(0.1f);  // released
  launcher.LauncherPass(0.1f);  // spawned
  ASSERT_EQ(spawnedNames_, std::vector<std::string>{"DroneBase"});
  ASSERT_EQ(launcher.GetActive(), 1u);
  const GameObjectHandle drone = launcher.Launcher().Drones()[0];
  LaunchDrone& sent = Drone(drone);
  EXPECT_EQ(sent.placed, 1);
  EXPECT_FLOAT_EQ(sent.velocity.x(), 10.0f);
  // The ship's 10 along X is kept and 50 is added along the bone's Y axis, which points to -Y,
  // giving (10, -50, 0).
  EXPECT_FLOAT_EQ(sent.velocity.y(), -50.0f);
  EXPECT_FLOAT_EQ(sent.velocity.z(), 0.0f);
  // The ship stands at the origin unrotated, so the drone's world position equals the bone's own
  // offset of -3 and 5.
  EXPECT_FLOAT_EQ(Translation(sent.transform).y(), -3.0f);
  EXPECT_FLOAT_EQ(Translation(sent.transform).z(), 5.0f);
  // Turned along its velocity: the drone looks along its negative Y.
  const oVector4 look = sent.transform.rows[1] * oVector4(-1.0f, -1.0f, -1.0f, 0.0f);
  const float speed = std::sqrt(10.0f * 10.0f + 50.0f * 50.0f);
  EXPECT_NEAR(look.x(), 10.0f / speed, 1e-5f);
  EXPECT_NEAR(look.y(), -50.0f / speed, 1e-5f);
  EXPECT_EQ(sent.launchedBy, module_);
  EXPECT_FLOAT_EQ(sent.maximumRange, 1500.0f);
  EXPECT_FLOAT_EQ(sent.lifetime, 60.0f);
  EXPECT_EQ(sent.target, target);
  EXPECT_EQ(static_cast<LaunchTarget*>(target.GetInterfacePlain<ISpaceShip>())->dronesOn,
            std::vector<GameObjectHandle>{drone});
  // A first launch gives the record's link pair; a later programming
  // (after an authority change) does not give it again.
  EXPECT_EQ(sent.links, std::vector<std::string>{"LinkA/LinkB"});
  // The order matters, as the drone is to pursue, approach, hold, siphon and then detach. The
  // siphon's 4 units come from the record's equal random bounds.
  ASSERT_EQ(sent.tasks.size(), 5u);
  EXPECT_NE(dynamic_cast<DronePursueTask*>(sent.tasks[0]), nullptr);
  EXPECT_NE(dynamic_cast<DroneApproachTask*>(sent.tasks[1]), nullptr);
  EXPECT_NE(dynamic_cast<DroneHoldTask*>(sent.tasks[2]), nullptr);
  ASSERT_NE(dynamic_cast<DroneSiphonTask*>(sent.tasks[3]), nullptr);
  EXPECT_EQ(static_cast<DroneSiphonTask*>(sent.tasks[3])->Units(), 4u);
  EXPECT_NE(dynamic_cast<DroneDetachTask*>(sent.tasks[4]), nullptr);
  EXPECT_EQ(sent.debrisName, "Limpet remains");
  EXPECT_FALSE(sent.debris.IsEmpty());
  EXPECT_EQ(Hatch().requested.back(), -1);  // the hatch let go
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kCoolingDown);
  // 25 passes of 0.1 make 2.5 seconds, enough to outlast the 2 second cooldown.
  for (int i = 0; i < 25; ++i) launcher.LauncherPass(0.1f);
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kIdle);
  // Offline and not signed in: nothing was reported.
  EXPECT_TRUE(requests_->sent.empty());
  // Programmed again once live: the tasks once more, the link pair not.
  for (int i = 0; i < 20 && !drone.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(drone.IsLive());
  launcher.ConfigureDrone(drone);
  // Five tasks from the launch and five more from the second programming, since the fake keeps
  // both sets.
  EXPECT_EQ(sent.tasks.size(), 10u);
  EXPECT_EQ(sent.links.size(), 1u);
}

TEST_F(DroneLauncherComponentTest, WhatRefusesALaunch) {
  struct Case {
    const char* name;
    float distance;  // of the target; below 0: no target
    bool destroyed;
    bool ejecting;
    bool hatch;
    uint32_t drones;
    bool pressed;
  };
  // Each row changes one thing from a launch that would go through: a live target at 500, an idle
  // hatch, two drones and the button pressed. A refusal can thus be put down to that one change.
  // The far target is just past the record's range of 1000.
  const Case cases[] = {
      {"no drones in the hold", 500.0f, false, false, true, 0, true},
      {"the target beyond the range", 1000.5f, false, false, true, 2, true},
      {"no target", -1.0f, false, false, true, 2, true},
      {"the target destroyed", 500.0f, true, false, true, 2, true},
      {"the hatch ejecting", 500.0f, false, true, true, 2, true},
      {"no hatch", 500.0f, false, false, false, 2, true},
      {"the button released", 500.0f, false, false, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DroneLauncherComponent& launcher = Make("Launcher", c.drones);
    if (c.distance >= 0.0f) {
      const GameObjectHandle target = MakeTarget(c.distance);
      static_cast<LaunchTarget*>(target.GetInterfacePlain<ISpaceShip>())->destroyed = c.destroyed;
    }
    // Has to come before the hatch handle is cleared, because Hatch() reaches the hatch through
    // that handle.
    Hatch().ejecting = c.ejecting;
    if (!c.hatch) Ship().hatch = GameObjectHandle();
    launcher.Fire(c.pressed);
    EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kIdle);
    // A refused launch must cost nothing, so the hold still has the number of drones it started
    // with.
    EXPECT_EQ(DroneUnits(), c.drones);
    // Takes down this case's ship, so the next Make starts from fresh objects.
    StopObjects();
    StartObjects();
  }
}

TEST_F(DroneLauncherComponentTest, TheLimitOfLiveDronesStopsTheNextLaunchUntilOneFinishes) {
  DroneLauncherComponent& launcher = Make("FreeLauncher", 4);
  LaunchOne(launcher);
  // Waits out the cooldown; otherwise the second press would fall within it and the test would not
  // reach the limit of two.
  for (int i = 0; i < 25; ++i) launcher.LauncherPass(0.1f);
  LaunchOne(launcher);
  for (int i = 0; i < 25; ++i) launcher.LauncherPass(0.1f);
  ASSERT_EQ(launcher.GetActive(), 2u);
  // A drone of no target gets its settings alone.
  EXPECT_TRUE(Drone(launcher.Launcher().Drones()[0]).tasks.empty());
  launcher.Fire(true);
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kIdle);
  // Two of the four units were launched and the refused third press took none.
  EXPECT_EQ(DroneUnits(), 2u);
  // A drone the launcher never sent changes nothing; a listed one leaves.
  launcher.DroneFinished(module_);
  EXPECT_EQ(launcher.GetActive(), 2u);
  // A copy of the handle, because DroneFinished removes the entry from the list it was read from.
  const GameObjectHandle first = launcher.Launcher().Drones()[0];
  launcher.DroneFinished(first);
  ASSERT_EQ(launcher.GetActive(), 1u);
  EXPECT_NE(launcher.Launcher().Drones()[0], first);
  launcher.Fire(true);
  EXPECT_TRUE(launcher.IsLaunching());
}

TEST_F(DroneLauncherComponentTest, ASignedInPilotsLaunchWaitsForTheReportAndAFailureGivesTheUnitBack) {
  // Both answers go through the same steps and differ only in the flag given to the report, so the
  // branches below show the effect of the answer alone.
  for (const bool succeeded : {true, false}) {
    SCOPED_TRACE(succeeded);
    DroneLauncherComponent& launcher = Make("FreeLauncher");
    character_ = Live("Commander", {{"LaunchCommander", ""}});
    Ship().flownHere = true;
    launcher.Fire(true);
    // The report goes out on the press itself, before any pass has run.
    ASSERT_EQ(requests_->sent.size(), 1u);
    // The first unit, one left in the hold.
    EXPECT_EQ(requests_->sent[0], "cmdr=1&commodityName=Drones&canID=100&finalQty=1&ownerId=1");
    Hatch().open = true;
    launcher.LauncherPass(0.1f);
    // The doors are open, so the missing answer is all that still holds the launch back.
    EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kOpening);  // no answer yet
    requests_->answered = true;
    requests_->succeeded = succeeded;
    launcher.LauncherPass(0.1f);
    launcher.LauncherPass(0.1f);
    if (succeeded) {
      EXPECT_EQ(launcher.GetActive(), 1u);
      EXPECT_EQ(DroneUnits(), 1u);
    } else {
      EXPECT_EQ(launcher.GetActive(), 0u);
      // One was left after the press and the failed report returns the other, so the hold is back
      // to two.
      EXPECT_EQ(DroneUnits(), 2u);
      EXPECT_EQ(Hatch().requested.back(), -1);
      EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kIdle);
    }
    StopObjects();
    StartObjects();
  }
}

TEST_F(DroneLauncherComponentTest, TheHatchGoingAwayCancelsTheReportAndGivesTheUnitBack) {
  DroneLauncherComponent& launcher = Make("FreeLauncher");
  character_ = Live("Commander", {{"LaunchCommander", ""}});
  Ship().flownHere = true;
  launcher.Fire(true);
  ASSERT_EQ(DroneUnits(), 1u);
  // The report is still unanswered here, so the launcher has to drop the pending request as well
  // as the launch.
  Ship().hatch = GameObjectHandle();
  launcher.LauncherPass(0.1f);
  EXPECT_EQ(requests_->cancelled, 1);
  EXPECT_FALSE(requests_->IsPending(CargoHatchRequests::kEject));
  EXPECT_EQ(DroneUnits(), 2u);
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kIdle);
}

TEST_F(DroneLauncherComponentTest, MalfunctionsOfTheModule) {
  // A light malfunction loses the launch and keeps the unit; a serious one
  // launches without a target.
  DroneLauncherComponent& launcher = Make();
  Part().current = "LightDroneMalfunction";
  launcher.Fire(true);
  // The press goes straight to the cooldown without an opening stage, and the hold stays at two.
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kCoolingDown);
  EXPECT_EQ(DroneUnits(), 2u);
  for (int i = 0; i < 25; ++i) launcher.LauncherPass(0.1f);
  Part().current = "SeriousDroneMalfunction";
  LaunchOne(launcher);
  EXPECT_EQ(DroneUnits(), 1u);
  EXPECT_EQ(launcher.GetActive(), 1u);
}

TEST_F(DroneLauncherComponentTest, AModuleThatStopsWorkingShutsTheDronesDownUntilItWorksAgain) {
  DroneLauncherComponent& launcher = Make("FreeLauncher");
  LaunchOne(launcher);
  ASSERT_EQ(launcher.GetActive(), 1u);
  const GameObjectHandle drone = launcher.Launcher().Drones()[0];
  // The drone has to be live before the power goes, since the test expects the shutdown to reach
  // it.
  for (int i = 0; i < 5 && !drone.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(drone.IsLive());
  Part().power = IModulePowerState::kUnpowered;
  launcher.LauncherPass(0.1f);
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kDisabled);
  EXPECT_EQ(Drone(drone).aborts, 1);
  launcher.Fire(true);
  // One of the two units went with the first launch. The press while disabled must not take the
  // second.
  EXPECT_EQ(DroneUnits(), 1u);
  Part().power = IModulePowerState::kOn;
  launcher.LauncherPass(0.1f);
  EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kCoolingDown);
  // Recovery passes through the cooldown state with no time left on it, so the module is not made
  // to wait again.
  EXPECT_FLOAT_EQ(launcher.Launcher().GetCooldownTimer(), 0.0f);
}

TEST_F(DroneLauncherComponentTest, TheFineCheckReadsTheMalfunctionStateAndTheHatch) {
  struct Case {
    const char* current;
    const char* requested;
    bool ejecting;
    bool blocked;
  };
  // A current malfunction, one merely requested and an ejecting hatch are each enough to block.
  // The first row shows that none of them means no block.
  const Case cases[] = {
      {"Fine", "Fine", false, false},
      {"Fine", "Fine", true, true},
      {"LightDroneMalfunction", "Fine", false, true},
      {"Fine", "SeriousDroneMalfunction", false, true},
  };
  DroneLauncherComponent& launcher = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + c.requested);
    // Every row sets the three inputs again, so one launcher serves the whole table and nothing
    // carries over from the row before.
    Part().current = c.current;
    Part().requestedState = c.requested;
    Hatch().ejecting = c.ejecting;
    EXPECT_EQ(launcher.IsLaunchBlockedByFine(), c.blocked);
  }
}

TEST_F(DroneLauncherComponentTest, TheTargetedLaunchFlagReleasesTheDroneAndABlockerAboveTheShipKeepsItIn) {
  // kNone leaves the ship without a parent, while kClear gives it a parent whose blocker says no.
  // This separates finding a blocker from heeding its answer.
  enum Blocker { kNone, kClear, kBlocking };
  struct Case {
    const char* name;
    bool targetedLaunch;
    Blocker blocker;
    bool spawned;
    bool released;  // one drift step and released, not the program
  };
  const Case cases[] = {
      {"neither", false, kNone, true, false},
      {"the flag set", true, kNone, true, true},
      {"a blocker that lets drones go", false, kClear, true, false},
      {"a blocker blocking", false, kBlocking, false, false},
      {"the flag set and a blocker blocking", true, kBlocking, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty when there is no blocker, and Make then creates the ship without a parent.
    GameObjectHandle space;
    if (c.blocker != kNone) {
      space = Live("Space", {{"LaunchBlocker", ""}});
      static_cast<LaunchBlocker*>(space.GetInterfacePlain<IDroneLaunchBlocker>())->blocking = c.blocker == kBlocking;
    }
    DroneLauncherComponent& launcher = Make("Launcher", 2, space);
    const GameObjectHandle target = MakeTarget(500.0f);
    Ship().targetedLaunch = c.targetedLaunch;
    LaunchOne(launcher);
    // The unit has left the hold and the launch cools down either way.
    EXPECT_EQ(DroneUnits(), 1u);
    EXPECT_EQ(launcher.Launcher().GetState(), DroneLauncher::kCoolingDown);
    EXPECT_EQ(Hatch().requested.back(), -1);
    // A blocked launch does not even ask for the drone object, so no name is recorded.
    EXPECT_EQ(spawnedNames_.size(), c.spawned ? 1u : 0u);
    ASSERT_EQ(launcher.GetActive(), c.spawned ? 1u : 0u);
    if (c.spawned) {
      const GameObjectHandle drone = launcher.Launcher().Drones()[0];
      LaunchDrone& sent = Drone(drone);
      EXPECT_EQ(sent.released, c.released);
      EXPECT_EQ(sent.links, std::vector<std::string>{"LinkA/LinkB"});
      EXPECT_FLOAT_EQ(sent.maximumRange, 1500.0f);
      EXPECT_EQ(sent.target, target);  // aimed at the remembered target all the same
      // A released drone gets the single drift task; otherwise it gets the five-step program.
      ASSERT_EQ(sent.tasks.size(), c.released ? 1u : 5u);
      EXPECT_EQ(dynamic_cast<DroneDriftTask*>(sent.tasks[0]) != nullptr, c.released);
      // Programmed again after an authority change, the flag still rules.
      for (int i = 0; i < 20 && !drone.IsLive(); ++i) system_->RunPass(0.016f);
      ASSERT_TRUE(drone.IsLive());
      launcher.ConfigureDrone(drone);
      ASSERT_EQ(sent.tasks.size(), c.released ? 2u : 10u);
      // The last task belongs to the second programming, so this tests that run and not the first.
      EXPECT_EQ(dynamic_cast<DroneDriftTask*>(sent.tasks.back()) != nullptr, c.released);
    }
    // The names belong to the fixture and outlive StopObjects. Without this the next case would
    // count this one's drone as well.
    spawnedNames_.clear();
    StopObjects();
    StartObjects();
  }
}

}  // namespace
