// Munition objects for the munition component tests: the munition module's
// types, a munition prototype ("Submunition" with a recording location, a
// stand-in rig owning one rigid body and a recording state machine host),
// a physics system with a real world, a spatial index that reports the
// test's items, the step and frame-shift hubs, and a remote machine for
// copies without authority.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/net/transport.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/world.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/munitions/munition_component.h"
#include "game/weapons/munitions/munitions_module.h"
#include "tests/game/one_body_rig.h"
#include "tests/game/quiet_physics_system.h"
#include "tests/game/recording_place.h"
#include "tests/game/weapons/munitions/munition_test_world.h"

namespace munition_component_test {

using munition_test::Fields;
using munition_test::MunitionItem;
using weapon_items_test::F32;
using weapon_items_test::U32;

// The munition's location: what the placement is told, and the transform
// and velocity it then holds.
class MunitionPlace final : public RecordingPlace {
 public:
  static constexpr const char* kClassName = "TestMunitionPlace";
  MunitionPlace(GameObject* owner, const void* data) : RecordingPlace(owner, data) {}
};

// The munition's rig: ready unless told otherwise, one rigid body (none
// when told), the root transform and item it is given.
class MunitionRig final : public OneBodyRig, public IRigItemBinding {
 public:
  static constexpr const char* kClassName = "TestMunitionRig";
  MunitionRig(GameObject* owner, const void* data) : OneBodyRig(owner, data) {}
  // The base registers its own interfaces first, then the item binding is added for the same
  // object. The clearing flag goes to both calls unchanged, so the two sets are handled alike in
  // either direction.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    OneBodyRig::RegisterInterfaces(registry, clearing);
    RegisterInterface<IRigItemBinding>(registry, static_cast<IRigItemBinding*>(this), clearing);
  }
  bool ReportState() const override { return ready; }
  // The rig keeps ownership of the body; callers get a borrowed pointer. With hasBody off the body
  // member is left alone and only the answer becomes null, so the no-body path can be tested
  // without building a different rig.
  oPhysics::RigidBody* GetRigBody() const override { return hasBody ? body.get() : nullptr; }
  void SetItem(const ItemHandle& item, const oStringA& name) override {
    boundItem = item;
    rigName = name.Text();
  }
  // Both switches are static because a test has to choose them before the factory has made any
  // rig. They therefore apply to all rigs at once, and StartWith sets them back to true so that
  // one test's choice does not reach the next.
  static bool ready;
  static bool hasBody;
  ItemHandle boundItem;
  std::string rigName;
};
inline bool MunitionRig::ready = true;
inline bool MunitionRig::hasBody = true;

// The state machines: the definitions asked for and every state requested.
class MunitionMachines final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "TestMunitionMachines";
  MunitionMachines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, static_cast<IStateMachineHost*>(this), clearing);
  }
  bool HasEntry(const char*) const override { return false; }
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  // Each call is flattened to one string of name, definition, initial state and requested state,
  // with "-" for a null state: name "A", definition "B", null initial and requested "C" gives "A B
  // - C". The unnamed text parameter is not recorded. Name and definition go into the string
  // without a null check, so they must be non-null.
  bool DefineFromNames(BoundInterface& out, const char* name, const char* definition, const char*, const char* initial,
                       const char* requestedState) override {
    defined.push_back(std::string(name) + " " + definition + " " + (initial != nullptr ? initial : "-") + " " +
                      (requestedState != nullptr ? requestedState : "-"));
    // The binding points back at this component, so later state requests made through it arrive in
    // InvokeBound below and land in the requested list.
    out.implementation = this;
    // The key is not used for any lookup here: InvokeBound and the other bound queries ignore the
    // id they are given. A test with several machines therefore sees all their requests in one
    // list, in call order.
    out.key = 7;
    return true;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // The text is copied into the list, so it may be temporary, but it must not be null because a
  // std::string is built from it. Returning true reports each request as accepted.
  bool InvokeBound(int32_t, const char* text) override {
    requested.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::vector<std::string> defined;
  std::vector<std::string> requested;
};

// A ship, launcher or target: its location, faction view (hostile to the
// objects listed), statistics and the bodies it is told to skip.
class MunitionShip final : public ComponentBase,
                           public ILocation,
                           public ISpaceShip,
                           public IFactionMember,
                           public ICombatStatistics {
 public:
  static constexpr const char* kClassName = "TestMunitionShip";
  MunitionShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Each cast picks the matching base part of this object. With several bases these parts have
    // different addresses, so the pointer registered under an interface has to be the one for that
    // interface.
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<ISpaceShip>(registry, static_cast<ISpaceShip*>(this), clearing);
    RegisterInterface<IFactionMember>(registry, static_cast<IFactionMember*>(this), clearing);
    RegisterInterface<ICombatStatistics>(registry, static_cast<ICombatStatistics*>(this), clearing);
  }
  // The ship is unrotated and sits at its position field, read at each call, so a test can move it
  // by writing the field. The whole vector becomes the translation row, so its w should stay 1 as
  // in the default.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // A null body is logged as "none" here and in RestoreCollisionsWithBody alike, so the log shows
  // that a call came without a body but not which of the two it was.
  void ExcludeCollisionsWithBody(oPhysics::RigidBody* b) override { log.push_back(b != nullptr ? "exclude" : "none"); }
  void RestoreCollisionsWithBody(oPhysics::RigidBody* b) override { log.push_back(b != nullptr ? "restore" : "none"); }
  void ReportShot(const oStringA& item) override { log.push_back(std::string("shot ") + item.Text()); }
  void ReportHit(const oStringA& item) override { log.push_back(std::string("hit ") + item.Text()); }
  // IFactionMember: hostile to the listed objects only.
  bool IsHostileTo(const GameObjectHandle& object) const override {
    // Handles are compared one by one. An empty list makes the ship hostile to nobody, and a
    // handle listed twice changes nothing.
    for (const GameObjectHandle& h : hostile) {
      if (h == object) return true;
    }
    return false;
  }
  void SetFactionByName(const char*) override {}
  void ChooseFaction(const char*) override {}
  FactionRecordWeak GetFaction() const override { return FactionRecordWeak(); }
  FactionID GetFactionId() const override { return FactionID(); }
  FactionID GetMajorFactionId() const override { return FactionID(); }
  oStringA GetFactionName() const override { return oStringA(); }
  void SetNeutral(bool) override {}
  bool IsNeutral() const override { return false; }
  void OnHostileAct(const GameObjectHandle&, float, bool) override {}
  FactionRelation RelationToFactionName(const oStringA&) const override { return FactionRelation(); }
  FactionRelation RelationToFactionText(const char*) const override { return FactionRelation(); }
  FactionRelation RelationToRecord(const FactionRecord*) const override { return FactionRelation(); }
  FactionRelation RelationToObject(const GameObjectHandle&) const override { return FactionRelation(); }
  void ForgiveObject(const GameObjectHandle&) override {}
  void ForgiveAll() override {}
  void SetFactionChoices(const std::vector<oStringA>&) override {}
  // The interface returns a reference, so the empty list has to be a member; a local would be gone
  // by the time the caller reads it.
  const std::vector<oStringA>& GetFactionChoices() const override { return choices_; }
  void DeclareHostile(const GameObjectHandle&, FactionID) override {}
  void ReportHostileAct(const GameObjectHandle&, float, bool) override {}

  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  std::vector<GameObjectHandle> hostile;
  std::vector<std::string> log;

 private:
  std::vector<oStringA> choices_;
};

// The launching hardpoint: the objects a blast struck.
class MunitionHardpoint final : public ComponentBase, public IHardpoint {
 public:
  static constexpr const char* kClassName = "TestMunitionHardpoint";
  MunitionHardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, static_cast<IHardpoint*>(this), clearing);
  }
  // Strikes are kept in call order without removing repeats, so an object struck twice appears
  // twice and tests can count.
  void RecordDamageDealt(const GameObjectHandle& object) override { struck.push_back(object); }
  std::vector<GameObjectHandle> struck;
};

// The physics system: its world, and the pairs it is told to except.
class MunitionPhysics final : public QuietPhysicsSystem {
 public:
  // A borrowed pointer, null until StartWith has built the world; the fixture owns the world
  // itself.
  oPhysics::World* GetWorld() const override { return world; }
  // The pair is only written down in the order given, and nothing here applies it to the world. A
  // test that compares pairs has to respect which body came first.
  void QueueAddException(oPhysics::Body* a, oPhysics::Body* b) override { exceptions.push_back({a, b}); }
  oPhysics::World* world = nullptr;
  std::vector<std::pair<oPhysics::Body*, oPhysics::Body*>> exceptions;
};

// A spatial index: lists the items made in it (theirs to remove and
// delete) and reports the test's own items to every query.
class MunitionIndex final : public ILooseOctree {
 public:
  ~MunitionIndex() override { entries.Free(); }
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  // The new item is entered in two lists: entries, which the item knows through its list pointer
  // and can leave, and created, which is not pruned. A pointer in created may be used only while
  // its item still exists.
  OctreeSceneItem* CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) override {
    auto* item = new OctreeSceneItem();
    item->position = position;
    // The handle moves from the arguments to the item: it is copied first and released from the
    // arguments afterwards. In the other order the item would receive an already released handle.
    item->handles[0] = args.handle;
    args.handle.Release();
    item->list = &entries;
    entries.Append(item);
    created.push_back(item);
    // Only the x component of the radius is kept, and each call overwrites the size and kind of
    // the one before, so these describe the latest item alone.
    lastSize = radius.x();
    lastKind = args.userWord;
    return item;
  }
  // Centre and radius are ignored: each item given through Add is visited, in the order added,
  // however far away it lies. Items made by CreateItem are not reported, so a munition finds
  // itself only if the test adds it.
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor* visitor) override {
    for (auto& item : items) visitor->Visit(item.get());
  }
  void Add(const GameObjectHandle& object, oVector4 position) {
    // Held by unique_ptr so that an item keeps its address when the vector grows, and is deleted
    // when the fixture clears the list.
    items.push_back(std::make_unique<OctreeSceneItem>());
    items.back()->handles[0] = object;
    items.back()->position = position;
  }
  std::vector<std::unique_ptr<OctreeSceneItem>> items;
  std::vector<OctreeSceneItem*> created;
  // The items made here and not yet removed.
  oArray<OctreeSceneItem*> entries;
  float lastSize = 0.0f;
  uint32_t lastKind = 0;
};

// The fixture that ties these doubles together. A test calls StartWith once with its item text,
// then Made, Launched or Fired for munitions and Ship for their surroundings, and drives updates
// with Step. The static accessors turn a handle back into its concrete double so that its
// recordings can be read. Munitions made here are remembered in munitions_ and killed in TearDown.
class MunitionComponentWorld : public munition_test::MunitionWorld {
 protected:
  void StartWith(const std::string& items) {
    // The qualified name runs exactly ItemWorld's set-up and bypasses any override in the classes
    // between.
    ItemWorld::SetUp();
    RegisterMunitionsModule();
    // A fatal failure inside Start returns only from Start, so this wrapper is what stops
    // StartWith as well. Callers need the same wrapper around StartWith if their test must not go
    // on after a failed start.
    ASSERT_NO_FATAL_FAILURE(Start(items));
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    // The physics system gets its world before it is registered, so whoever finds it through the
    // global registry never sees a null world.
    physics_.world = world_.get();
    global_.Register(InterfaceIdFor<IPhysicsSystem>(), static_cast<IPhysicsSystem*>(&physics_));
    global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index_));
    global_.Register(InterfaceIdFor<IPhysicsStepHub>(), &stepProvider_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    // Reset at each start because statics outlive a test. A test that wants a rig unready or
    // without a body must change them after StartWith.
    MunitionRig::ready = true;
    MunitionRig::hasBody = true;
    prototype_ = std::make_unique<ObjectPrototype>("TestMunition");
    ASSERT_TRUE(prototype_->AddComponent(MunitionPlace::kClassName, "", 1));
    ASSERT_TRUE(prototype_->AddComponent(MunitionRig::kClassName, "", 1));
    ASSERT_TRUE(prototype_->AddComponent(MunitionMachines::kClassName, "", 1));
    // The munition component gets the three instance words as raw bytes, 3 x 4 = 12 of them.
    // sizeof works here because kInstanceWords is still an array and not a pointer.
    ASSERT_TRUE(prototype_->AddComponent(MunitionComponent::kClassName, kInstanceWords, sizeof kInstanceWords));
  }
  void TearDown() override {
    // The order matters: munitions are killed first, then the passes run while their handles, the
    // index, the prototype and the world still exist, so work done on removal finds what it needs.
    // The world goes only after the base class has torn down, and the module is unregistered last,
    // mirroring its early registration in StartWith.
    for (GameObjectHandle& m : munitions_) m.KillObject(0);
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    munitions_.clear();
    index_.items.clear();
    prototype_.reset();
    MunitionWorld::TearDown();
    world_.reset();
    UnregisterMunitionsModule();
  }
  // A munition of the item, made and set up by its launch; `remote` makes
  // this machine hold a copy whose authority is another machine.
  GameObjectHandle Made(const char* item, bool remote = false) {
    // A copy is a shared object (local-only objects are always this
    // machine's).
    GameObjectHandle object = factory_->CreateFromPrototype(*prototype_, !remote, GameObjectHandle());
    if (remote) {
      // Authority is handed over before the ammunition is set, so the item's set-up already runs
      // on an object that this machine does not control.
      object.Record()->SetAuthorityMachine(Remote());
      EXPECT_FALSE(object.HasLocalAuthority());
    }
    // The object is not live yet when it gets its item. An object without the launch interface is
    // passed over silently and stays without ammunition.
    if (auto* launch = object.GetInterfacePlain<IMunitionLaunch>()) launch->SetAmmunition(database_->FindItem(item));
    // Keeping the handle is what lets TearDown kill the munition even if the test drops its own
    // copy.
    munitions_.push_back(object);
    return object;
  }
  GameObjectHandle Launched(const char* item, bool remote = false) {
    GameObjectHandle object = Made(item, remote);
    GoLive(object);
    return object;
  }
  // A launched munition of the item with a launcher ship and a pilot.
  GameObjectHandle Fired(const char* item, const GameObjectHandle& launcher, const GameObjectHandle& pilot) {
    GameObjectHandle m = Made(item);
    // The shooter is set between making and going live, so launcher and pilot are known by the
    // time the munition starts. Of is not checked for null, so the prototype must supply the
    // munition interface.
    Of(m)->SetShooter(launcher, pilot);
    GoLive(m);
    return m;
  }
  void GoLive(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->GoLive();
    // Going live may take several passes, so the system runs until the object reports live, for at
    // most 20 passes or 20 x 0.016 = 0.32 simulated seconds. After that the check fails with the
    // object's readiness text, but it is not fatal and the test continues.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(object.IsLive()) << GameObject::FromHandle(object)->ReadinessText().Text();
  }
  GameObjectHandle Ship(oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f)) {
    GameObjectHandle ship = Live("Ship", {MunitionShip::kClassName});
    // The position is written after the ship has gone live, so anything that reads it earlier sees
    // the default at the origin.
    ShipOf(ship)->position = position;
    return ship;
  }
  // The accessors cast without a runtime check: a missing interface gives null, but an object
  // built from other components gives a wrong pointer. Use them only on objects whose component is
  // the class named.
  static MunitionComponent* Of(const GameObjectHandle& object) {
    return static_cast<MunitionComponent*>(object.GetInterfacePlain<IMunition>());
  }
  static MunitionPlace* PlaceOf(const GameObjectHandle& object) {
    return static_cast<MunitionPlace*>(object.GetInterfacePlain<ILocation>());
  }
  static MunitionRig* RigOf(const GameObjectHandle& object) {
    return static_cast<MunitionRig*>(object.GetInterfacePlain<IKinematicRig>());
  }
  static MunitionMachines* MachinesOf(const GameObjectHandle& object) {
    return static_cast<MunitionMachines*>(object.GetInterfacePlain<IStateMachineHost>());
  }
  // This asks for the same location interface as PlaceOf, so the interface cannot tell the two
  // apart: ships belong here and munitions there.
  static MunitionShip* ShipOf(const GameObjectHandle& object) {
    return static_cast<MunitionShip*>(object.GetInterfacePlain<ILocation>());
  }
  // One frame of the munitions' update list.
  void Step(float dt) {
    // Runs the subscribers of the step hub once with this time step. It advances neither the
    // object system nor the physics world, so a test that needs those must run them itself. The
    // argument lives on the stack and is valid only during the call.
    const PhysicsStepArgument step{dt, nullptr};
    stepHub_.Run(&step);
  }
  oNet2::MachineHandle Remote() { return transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40211)); }

  static constexpr uint32_t kInstanceWords[3] = {0, 0, 0};
  oNet2::Transport transport_{NetworkConfig{}};
  std::unique_ptr<oPhysics::World> world_;
  MunitionPhysics physics_;
  MunitionIndex index_;
  // Declared before stepProvider_ because members are built in declaration order and the provider
  // takes this hub in its constructor.
  SubscriberHub stepHub_;
  IPhysicsStepHub stepProvider_{stepHub_};
  SubscriberHub shiftHub_;
  std::unique_ptr<ObjectPrototype> prototype_;
  // TearDown empties this after its passes, so these handles are gone before the prototype is.
  std::vector<GameObjectHandle> munitions_;
  // The types take the same kClassName constants that StartWith and Ship use to ask for
  // components, so the names cannot drift apart.
  ComponentType<MunitionPlace> placeType_{MunitionPlace::kClassName, 32};
  ComponentType<MunitionRig> rigType_{MunitionRig::kClassName, 32};
  ComponentType<MunitionMachines> machinesType_{MunitionMachines::kClassName, 32};
  ComponentType<MunitionShip> shipType_{MunitionShip::kClassName, 8};
  // The hardpoint is not part of the munition prototype; a test that wants one builds an object
  // with this class name, as Ship does with its own.
  ComponentType<MunitionHardpoint> hardpointType_{MunitionHardpoint::kClassName, 4};
};

}  // namespace munition_component_test
