// Drone objects for the drone tests: the drone module's types, a drone
// prototype (a recording location that follows what it is placed at, a
// ready rig, a "DroneEffects" machine that reaches each requested state at
// once unless held, and the drone component with its capsule radius), a
// target ship (attach points on its rig, pilot messages, hull integrity,
// bounding radius, a shield), the owner module (controller calls and its
// ship through IOwnerLink), a frame object with a debris spawner, the game
// audio service and a remote machine for copies without authority.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/game_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/weapons/drones/drone_component.h"
#include "game/weapons/drones/drones_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/one_body_rig.h"
#include "tests/game/recording_place.h"

namespace drone_test {

// Builds a small live world for drone tests: components whose public fields a test sets and whose
// calls land in logs, plus a gtest fixture that makes game objects from them. SetUp brings up the
// arena, symbols, drone module, object system and prototype in that order, and TearDown undoes
// them backwards. A test makes a drone through the fixture, steps it with drone updates and object
// passes, then reads the logs. The drone finds the ship, controller and frame through interfaces,
// so the fixture's cast helpers are how a test gets back to the concrete classes. Readiness flags
// are static and shared between drones.
inline oVector4 P(float x, float y, float z) { return oVector4(x, y, z, 1.0f); }
// The w of 0 marks a direction, so a matrix translation leaves it alone, while a point from P
// carries w 1 and is moved.
inline oVector4 V(float x, float y, float z) { return oVector4(x, y, z, 0.0f); }

// The drone's location: placed where it is told; the frame object named
// as its reference.
class DronePlace final : public RecordingPlace {
 public:
  // The same constant names the class to the prototype and to the fixture's ComponentType field,
  // so both sides agree by construction.
  static constexpr const char* kClassName = "TestDronePlace";
  DronePlace(GameObject* owner, const void* data) : RecordingPlace(owner, data) {}
  bool IsValid() const override { return valid; }
  // One flag for all drone places, so a test can clear it before any drone exists. It outlives a
  // test, which is why SetUp puts it back to true.
  static bool valid;
};
// Inline lets several test sources include this header without a duplicate definition at link
// time.
inline bool DronePlace::valid = true;

// The drone's rig, with its readiness under test control. Clearing the static flag makes each
// DroneRig report not ready, including those made later, until a test or the next SetUp sets it.
class DroneRig final : public OneBodyRig {
 public:
  static constexpr const char* kClassName = "TestDroneRig";
  DroneRig(GameObject* owner, const void* data) : OneBodyRig(owner, data) {}
  bool ReportState() const override { return ready; }
  static bool ready;
};
inline bool DroneRig::ready = true;

// "DroneEffects": every requested state; the current one follows at once
// unless held.
class DroneMachines final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "TestDroneMachines";
  DroneMachines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, static_cast<IStateMachineHost*>(this), clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "DroneEffects"; }
  // Binds the caller to this object, so later bound calls arrive at the methods below. They ignore
  // the key because there is just one machine here. For another name the result is false and `out`
  // stays as it was.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (std::string(name) != "DroneEffects") return false;
    out.implementation = this;
    out.key = 3;
    return true;
  }
  // Defining, starting, configuring and sequencing are all refused. The only way to move this
  // machine is to bind it with GetMachine and request a state through InvokeBound.
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char* text) override {
    // Repeats of the latest request are logged once, so requesting A, A, B, A leaves A, B, A. A
    // test can then compare the exact sequence even if the state is requested again on each
    // update.
    if (requested.empty() || requested.back() != text) requested.push_back(text);
    // A held machine logs the request but keeps its old state. Clearing `held` later does not
    // apply the missed request: either the state is requested again or the test writes `current`
    // itself.
    if (!held) current = text;
    return true;
  }
  // The pointer looks into `current` and is good only until that string next changes, so a caller
  // that needs the name longer has to copy it.
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  // No target is ever named, so a transition that is being held cannot be seen through this call.
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::string current = "AllOff";
  bool held = false;
  // Each change of the requested state.
  std::vector<std::string> requested;
};

// A test task: finishes or fails after a number of updates (never: -1).
class CountedTask final : public DroneTask {
 public:
  // `finishAfter` counts updates and `fails` picks which of the two outcomes they lead to. With 2
  // and false, IsFinished turns true after the second Update; with 0 it is true before the first.
  // The log is borrowed, so it must outlive the task, and several tasks may share one to show
  // their order.
  CountedTask(int finishAfter, bool fails, std::vector<std::string>* log, std::string name)
      : finishAfter_(finishAfter), fails_(fails), log_(log), name_(std::move(name)) {}
  void Enter() override { log_->push_back("enter " + name_); }
  void Update(float) override {
    ++updates_;
    log_->push_back("update " + name_);
  }
  // Finishing and failing exclude each other through `fails_`, and the test for a count of at
  // least 0 keeps -1 from being met at once, since updates_ starts at 0.
  bool IsFinished() const override { return !fails_ && finishAfter_ >= 0 && updates_ >= finishAfter_; }
  bool HasFailed() const override { return fails_ && finishAfter_ >= 0 && updates_ >= finishAfter_; }

 private:
  int finishAfter_;
  bool fails_;
  std::vector<std::string>* log_;
  std::string name_;
  int updates_ = 0;
};

// A ship: its place, attach points on its rig (nodes 0 .. count-1, each a
// local frame on the ship's own world matrix), pilot messages, hull
// integrity, bounding radius and shield object.
class TestShip final : public ComponentBase,
                       public ILocation,
                       public ISpaceShip,
                       public IKinematicRig,
                       public IShipMessages,
                       public IHullIntegrity,
                       public IShipPhysics,
                       public IDefenceSystem {
 public:
  static constexpr const char* kClassName = "TestDroneShip";
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The points refer to this ship's own matrix instead of copying it, so a test that moves
    // `world` moves the attach points too. The pointers would go stale if the ship were copied to
    // another address.
    for (KinematicOutput& point : points) point.partWorld = &world;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<ISpaceShip>(registry, static_cast<ISpaceShip*>(this), clearing);
    RegisterInterface<IKinematicRig>(registry, static_cast<IKinematicRig*>(this), clearing);
    RegisterInterface<IShipMessages>(registry, static_cast<IShipMessages*>(this), clearing);
    RegisterInterface<IHullIntegrity>(registry, static_cast<IHullIntegrity*>(this), clearing);
    RegisterInterface<IShipPhysics>(registry, static_cast<IShipPhysics*>(this), clearing);
    RegisterInterface<IDefenceSystem>(registry, static_cast<IDefenceSystem*>(this), clearing);
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // Hands out the lowest free index and -1 when none is left. With the default count of 1, the
  // first claim gets 0 and a second gets -1 until index 0 is released.
  int32_t ClaimDroneAttachPoint(const GameObjectHandle&) override {
    for (int32_t i = 0; i < count; ++i) {
      if (!claimed[i]) {
        claimed[i] = true;
        return i;
      }
    }
    return -1;
  }
  void ReleaseDroneAttachPoint(int32_t index) override {
    // Logged ahead of the range check, so a release of -1 still shows up in the log although it
    // frees nothing.
    log.push_back("release " + std::to_string(index));
    if (index >= 0 && index < count) claimed[index] = false;
  }
  // Index and node number are the same here. An index of -1 turns into the largest unsigned value,
  // for which GetNodeBinding gives null.
  uint32_t GetDroneAttachNode(int32_t index) const override { return static_cast<uint32_t>(index); }
  int32_t GetDroneAttachPointCount() const override { return count; }
  // The log tells a real rig from a null one but not which rig it was. Matching "exclude" and
  // "restore" entries show that the collision change was undone.
  void ExcludeCollisionsWithRig(const IKinematicRig* rig) override { log.push_back(rig ? "exclude" : "exclude none"); }
  void RestoreCollisionsWithRig(const IKinematicRig* rig) override { log.push_back(rig ? "restore" : "restore none"); }
  // IKinematicRig.
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Bounded by the size of the array and not by `count`, so node 1 resolves even on a ship that
  // offers one attach point.
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node < 2 ? &points[node] : nullptr; }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    // Channel and text are joined by a space, so a message "x" on channel 3 is stored as "3 x".
    messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  // IHullIntegrity.
  float GetIntegrity() const override { return integrity; }
  // IShipPhysics.
  float GetMass() const override { return 1.0f; }
  // Reads the same field as ILocation's GetVelocity, so both interfaces agree on how the ship
  // moves.
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(radius); }
  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return shield; }

  oMatrix44 world = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  // Must stay within 0 to 2, because claims index `claimed`, which has two entries, with every
  // value below it.
  int32_t count = 1;
  bool claimed[2] = {false, false};
  KinematicOutput points[2];
  float integrity = 1.0f;
  float radius = 0.0f;
  GameObjectHandle shield;
  std::vector<std::string> log;
  std::vector<std::string> messages;
};

// A shield object: up or broken, and the doses its receiver took.
class TestShield final : public ComponentBase, public IShipShield, public IDamageable {
 public:
  static constexpr const char* kClassName = "TestDroneShield";
  TestShield(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Only the shield interface is registered. The damage side is reached through
    // GetDamageReceiver, not by an interface lookup.
    RegisterInterface<IShipShield>(registry, static_cast<IShipShield*>(this), clearing);
  }
  IDamageable* GetDamageReceiver() override { return this; }
  float GetLevel() const override { return 1.0f; }
  bool IsBroken() const override { return broken; }
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    // Keeps the first amount and the mode of each hit, pushed together so that equal indices in
    // both lists belong to the same dose.
    doses.push_back(dose.amounts[0]);
    modes.push_back(dose.mode);
  }
  // Leaves no trace, so a dose sent this way instead of through ApplyDoseAt is missing from
  // `doses`.
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  bool broken = false;
  std::vector<float> doses;
  std::vector<uint32_t> modes;
};

// The launching module: its place, the controller calls and its ship.
class TestController final : public ComponentBase, public IDroneController, public IOwnerLink, public ILocation {
 public:
  static constexpr const char* kClassName = "TestDroneController";
  TestController(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDroneController>(registry, static_cast<IDroneController*>(this), clearing);
    RegisterInterface<IOwnerLink>(registry, static_cast<IOwnerLink*>(this), clearing);
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
  }
  void DroneFinished(const GameObjectHandle&) override { calls.push_back("finished"); }
  void ConfigureDrone(const GameObjectHandle& drone) override {
    // Logged before the hook runs, so whatever the hook causes to be logged here comes after
    // "configure". The hook is optional, and calling an empty std::function would throw.
    calls.push_back("configure");
    if (reconfigure) reconfigure(drone);
  }
  void SetupRemoteDrone(const GameObjectHandle&) override { calls.push_back("setup remote"); }
  // The link from module to ship. SetUp fills `ship`; in a controller made by hand it stays a
  // default handle until the test sets it.
  void GetOwner(GameObjectHandle* out) const override { *out = ship; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  GameObjectHandle ship;
  oVector4 position = P(0.0f, 0.0f, 0.0f);
  std::function<void(const GameObjectHandle&)> reconfigure;
  std::vector<std::string> calls;
};

// The frame object that Made names as the reference of each drone's place. It is always ready and
// stores a copy of every debris request, so a test can examine them after the drone has gone.
class TestFrame final : public ComponentBase, public IDebrisSpawner {
 public:
  static constexpr const char* kClassName = "TestDroneFrame";
  TestFrame(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDebrisSpawner>(registry, static_cast<IDebrisSpawner*>(this), clearing);
  }
  void Spawn(const DebrisChunkSpawn& d) override { spawned.push_back(d); }
  bool IsReady() const override { return true; }
  std::vector<DebrisChunkSpawn> spawned;
};

// A plain service and no component: SetUp registers it in the global registry, where it is found
// without an object. Only PlayEndSound is recorded; named sounds are dropped.
class TestAudio final : public IGameAudio {
 public:
  void PlayEndSound(const GameObjectHandle& object) override { played.push_back(object); }
  void PlayNamedEndSound(const GameObjectHandle&, const oStringA&) override {}
  std::vector<GameObjectHandle> played;
};

// The fixture owns the whole world of one test. Objects from Live and Made are also kept in its
// lists, so TearDown can kill them even when a test drops its handles.
class DroneWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena comes up first and goes down last, with the symbol table just inside it. Objects
    // and prototypes are made and released between the two.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RegisterDronesModule();
    DronePlace::valid = true;
    DroneRig::ready = true;
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    global_.Register(InterfaceIdFor<IGameAudio>(), static_cast<IGameAudio*>(&audio_));
    // One prototype serves all drones of a test. Place, rig and machines are added by class name,
    // the drone component by its key with its creation data, whose size is given in bytes: three
    // floats make 12.
    drone_ = std::make_unique<ObjectPrototype>("TestDrone");
    ASSERT_TRUE(drone_->AddComponent(DronePlace::kClassName, "", 1));
    ASSERT_TRUE(drone_->AddComponent(DroneRig::kClassName, "", 1));
    ASSERT_TRUE(drone_->AddComponent(DroneMachines::kClassName, "", 1));
    ASSERT_TRUE(drone_->AddComponentByKey(DroneComponent::kClassKey, kCreation, sizeof kCreation));
    ship_ = Live("Ship", {TestShip::kClassName});
    controller_ = Live("Controller", {TestController::kClassName});
    // The ship has to exist by now, as the controller answers GetOwner with this handle and the
    // drone gets to its ship that way.
    ControllerOf(controller_)->ship = ship_;
    // The target is the same class as the owner's ship but a separate object, so each has its own
    // logs, claims and integrity.
    target_ = Live("Target", {TestShip::kClassName});
    frame_ = Live("Frame", {TestFrame::kClassName});
  }
  void TearDown() override {
    // Killing is only a request that later passes carry out. The rounds below run both the drone
    // updates and the object passes while the system, factory and prototypes still exist.
    for (GameObjectHandle& object : drones_) object.KillObject(0);
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 6; ++i) {
      RunDroneUpdates(0.016f);
      system_->RunPass(0.016f);
    }
    // Handles and prototypes go before the factory, the factory before the system it was built on,
    // and the system before its context. Another order would leave one of them referring to
    // something already destroyed.
    drones_.clear();
    objects_.clear();
    prototypes_.clear();
    drone_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    UnregisterDronesModule();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  GameObjectHandle Live(const char* name, std::vector<const char*> components) {
    // Each object gets a prototype of its own, kept in the fixture so that it lives as long as the
    // object does.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a handle.
    for (const char* cls : components) EXPECT_TRUE(prototypes_.back()->AddComponent(cls, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    // Going live may take several passes. The limit of 20 turns an object that never gets ready
    // into a failed check instead of an endless loop.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(object.IsLive());
    objects_.push_back(object);
    return object;
  }
  // A drone made (not live yet): this machine's, or a copy whose authority
  // is another machine.
  GameObjectHandle Made(bool remote = false) {
    // A remote copy is created without authority and then told which machine has it, before it
    // goes live. Its place also gets the frame here, so frame_ must already exist.
    GameObjectHandle object = factory_->CreateFromPrototype(*drone_, !remote, GameObjectHandle());
    if (remote) object.Record()->SetAuthorityMachine(Remote());
    PlaceOf(object)->frame = frame_;
    drones_.push_back(object);
    return object;
  }
  void GoLive(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    // On failure this prints why the object is not ready. The ASSERT leaves only this helper, so a
    // caller carries on with a drone that is not live.
    ASSERT_TRUE(object.IsLive()) << GameObject::FromHandle(object)->ReadinessText().Text();
  }
  // A launched drone with the tasks of `add` (none: an empty job).
  GameObjectHandle Launched(std::function<void(IDrone&)> add = {}, float range = -1.0f, float lifetime = -1.0f) {
    GameObjectHandle object = Made();
    IDrone* drone = object.GetInterfacePlain<IDrone>();
    // Launch, target and tasks all come before GoLive, so the job is complete when the drone goes
    // live. GoLive itself makes no RunDroneUpdates call; the test makes the first one.
    drone->Launch(controller_, range, lifetime);
    drone->SetTarget(target_);
    if (add) add(*drone);
    GoLive(object);
    return object;
  }
  // Frames of the drone update list and the object passes until the drone
  // object is gone (at most `frames`); true when it went.
  bool RunUntilGone(const GameObjectHandle& drone, int frames = 60) {
    for (int i = 0; i < frames; ++i) {
      // Checked ahead of each frame, so a drone that is already gone costs no step. The check
      // after the loop covers one that goes in the very last frame. The default of 60 frames spans
      // 6 s.
      if (!drone.IsGoingLiveOrLater()) return true;
      RunDroneUpdates(0.1f);
      system_->RunPass(0.1f);
    }
    return !drone.IsGoingLiveOrLater();
  }
  // Steps the drone list alone, without object passes, unlike RunUntilGone. Frames(10) gives the
  // drones 1 s of updates.
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) RunDroneUpdates(dt);
  }
  static DroneComponent* Of(const GameObjectHandle& o) {
    return static_cast<DroneComponent*>(o.GetInterfacePlain<IDrone>());
  }
  // The cast is unchecked and holds only for drones: ships and controllers offer ILocation too,
  // but from other classes, so passing one of those is undefined behaviour.
  static DronePlace* PlaceOf(const GameObjectHandle& o) {
    return static_cast<DronePlace*>(o.GetInterfacePlain<ILocation>());
  }
  static DroneMachines* MachinesOf(const GameObjectHandle& o) {
    return static_cast<DroneMachines*>(o.GetInterfacePlain<IStateMachineHost>());
  }
  static TestShip* ShipOf(const GameObjectHandle& o) {
    return static_cast<TestShip*>(o.GetInterfacePlain<ISpaceShip>());
  }
  static TestController* ControllerOf(const GameObjectHandle& o) {
    return static_cast<TestController*>(o.GetInterfacePlain<IDroneController>());
  }
  static TestFrame* FrameOf(const GameObjectHandle& o) {
    return static_cast<TestFrame*>(o.GetInterfacePlain<IDebrisSpawner>());
  }
  // The endpoint is fixed, so all remote copies in a test name the same authority.
  oNet2::MachineHandle Remote() { return transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40217)); }

  // Creation data: two words, then the capsule radius 3.
  static constexpr float kCreation[3] = {0.0f, 0.0f, 3.0f};
  oNet2::Transport transport_{NetworkConfig{}};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  TestAudio audio_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> drone_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  std::vector<GameObjectHandle> drones_;
  GameObjectHandle ship_, controller_, target_, frame_;
  // These registrations are built with the fixture, before SetUp asks for the classes by name.
  // Declared last, they are destroyed first, but by then TearDown has already released the objects
  // that used them.
  ComponentType<DronePlace> placeType_{DronePlace::kClassName, 32};
  ComponentType<DroneRig> rigType_{DroneRig::kClassName, 32};
  ComponentType<DroneMachines> machinesType_{DroneMachines::kClassName, 32};
  ComponentType<TestShip> shipType_{TestShip::kClassName, 8};
  ComponentType<TestShield> shieldType_{TestShield::kClassName, 4};
  ComponentType<TestController> controllerType_{TestController::kClassName, 4};
  ComponentType<TestFrame> frameType_{TestFrame::kClassName, 4};
};

}  // namespace drone_test
