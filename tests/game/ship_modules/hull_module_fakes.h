// The vessel and module objects the hull module tests hang modules on: a
// vessel with its rig (nodes on its place, a ready flag, the children hung
// on nodes), its item and its gear set; a module object with its module
// record, its own rig (ready flag, visibility, root transform), its item
// binding and its named machines (each with a current and a target state;
// a request becomes the target), and the module's real location.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_location.h"
#include "tests/engine/objects/object_fixture.h"

namespace hull_test {

// A rig: named nodes carried by a part at `world`, a ready flag, its root
// transform and visibility as set, the children hung on its nodes, and its
// bounding sphere and root body bounds when it has them.
class RigRecord : public IKinematicRig {
 public:
  // Several members are meant to be changed by a test at any moment, so the getters read them
  // afresh on each call and nothing is cached.
  virtual ~RigRecord() = default;
  bool ReportState() const override { return ready; }
  // A null name is looked up as the empty name, so a node added as "" answers both. The pointer
  // goes into the map, whose elements keep their address when others are added, so callers may
  // hold it and tests may compare it.
  const KinematicOutput* FindOutput(const char* name) const override {
    auto found = nodes.find(name != nullptr ? name : "");
    return found != nodes.end() ? &found->second : nullptr;
  }
  // The index written is the node's position in the map's sorted order, not the order of adding.
  // With "rootTurret3" and "Turret3" present, "Turret3" gets 0 and "rootTurret3" gets 1, as
  // capitals sort first. Adding a node that sorts earlier shifts the indices after it. Names are
  // unique here, so the result is 1 or 0.
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t capacity) const override {
    uint32_t index = 0;
    for (const auto& [nodeName, node] : nodes) {
      // With a capacity of 0 no name matches, so `out` is not written and the result is 0.
      if (nodeName == (name != nullptr ? name : "") && capacity > 0) {
        *out = index;
        return 1;
      }
      ++index;
    }
    return 0;
  }
  // Walks the map in the same order as FindNodesByName, so its indices fit here.
  const KinematicOutput* GetNodeBinding(uint32_t node) const override {
    for (const auto& [name, output] : nodes) {
      // The test uses the value before the decrement: 0 returns the first node, 1 the second. An
      // index past the end runs out of nodes and gives null.
      if (node-- == 0) return &output;
    }
    return nullptr;
  }
  // Records the transform without touching `world`, so a test can tell where a module put its rig
  // from where the rig says it is. The count rises even when the same transform is set again.
  void SetRootTransform(const oMatrix44& transform) override {
    root = transform;
    ++rootSets;
  }
  oMatrix44 GetWorldTransform() const override { return world; }
  // The attempt is recorded before the node is checked. Hanging on a null node returns false but
  // still leaves an entry, which is how tests see that a module tried and had no node.
  bool AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child, const KinematicOutput*,
                       int32_t) override {
    attached.push_back({parentNode, child});
    return parentNode != nullptr;
  }
  void SetVisible(bool on) override { visible = on; }
  // Leaves `centreRadius` as it was when there is no sphere, so the caller must look at the result
  // first. GetRootBodyBounds treats its box the same way.
  bool GetModelBoundingSphere(oVector4* centreRadius) const override {
    if (hasSphere) *centreRadius = sphere;
    return hasSphere;
  }
  bool GetRootBodyBounds(oAabb* box) const override {
    if (hasBounds) *box = bounds;
    return hasBounds;
  }

  // The node points at this rig's own `world`, so a later change of `world` moves the nodes too,
  // and the rig must stay at its address. Adding a name again replaces its local transform but
  // keeps the node's address.
  void AddNode(const std::string& name, const oMatrix44& local) {
    KinematicOutput& node = nodes[name];
    node.local = local;
    node.partWorld = &world;
  }

  struct Attachment {
    // Null when the child was hung on no node.
    const KinematicOutput* node;
    GameObjectHandle child;
  };
  // Starts ready; a test that wants a module to wait clears this before calling Live on the
  // module.
  bool ready = true;
  oMatrix44 world = oMatrix44::Identity();
  oMatrix44 root = oMatrix44::Identity();
  int rootSets = 0;
  bool visible = true;
  bool hasSphere = false;
  oVector4 sphere = oVector4::Zero();  // centre, radius in w
  bool hasBounds = false;
  oAabb bounds{};
  // A map and not a vector, because Attachment and the modules' tests rely on node addresses that
  // survive further AddNode calls.
  std::map<std::string, KinematicOutput> nodes;
  std::vector<Attachment> attached;
};

// One object plays ship, rig and location. The location and the rig both read `world`, so a single
// assignment moves the vessel for whoever asks through either interface.
class Vessel final : public ComponentBase,
                     public RigRecord,
                     public ISpaceShip,
                     public ILocation,
                     public LandingGearSet,
                     public IDefenceSystem {
 public:
  static constexpr const char* kClassName = "HullTestVessel";
  // The item name "S" is what a mount name starting with "!" is joined to: "!Hatch" is looked for
  // as "S!Hatch".
  Vessel(GameObject* owner, const void* data) : ComponentBase(owner, data) { item.name = oStringA("S"); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<LandingGearSet>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
  }
  // ISpaceShip
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(&item); }
  // ILocation: where the rig is.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // LandingGearSet
  void AddGear(LandingGearPart*) override {}
  void RemoveGear(LandingGearPart*) override {}
  bool AllGearsDeployed() const override { return false; }
  bool AllGearsDeploying() const override { return false; }
  // No check for duplicates: a gear added twice shows as two entries, while one removal erases
  // them both.
  void AddGearModule(LandingGearControl* gear) override { gears.push_back(gear); }
  void RemoveGearModule(LandingGearControl* gear) override { std::erase(gears, gear); }

  // IDefenceSystem: the armour modules pushed and removed.
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void PushArmour(const GameObjectHandle& module) override { armour.push_back(module); }
  // The count rises on each call, even when the handle was not in the list, so a test can tell one
  // removal from a repeated one.
  void RemoveArmour(const GameObjectHandle& module) override { std::erase(armour, module), ++armourRemovals; }

  // Mutable so that the const GetShipItem can make its handle from a non-const pointer. The handle
  // is made from this entry's address, so the entry lives inside the vessel.
  mutable ItemEntry item;
  std::vector<LandingGearControl*> gears;
  std::vector<GameObjectHandle> armour;
  int armourRemovals = 0;
};

// The named machines of a module object.
class Machines final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "HullTestMachines";
  Machines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Only the host is registered. IBoundImplementation is reached through the `this` stored in a
  // BoundInterface.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // Nothing in this class writes `current`; it stays empty until a test sets it, so a machine
  // never arrives at its target by itself. `hasTarget` keeps "no target" apart from a target with
  // an empty name.
  struct Entry {
    std::string name, definition, secondDefinition, initial, current, target;
    bool hasTarget = false;
    int requests = 0;
  };
  bool HasEntry(const char* name) const override { return Find(name) >= 0; }
  // The key handed out is the index in `entries`. Entries are never erased, so it stays valid as
  // the list grows. For an unknown name `out` is left untouched.
  bool GetMachine(BoundInterface& out, const char* name) override {
    const int index = Find(name);
    if (index < 0) return false;
    out = BoundInterface{this, index};
    return true;
  }
  // Defining a known name again reuses its entry and key and overwrites the definitions. Missing
  // texts are kept as "(null)", which lets a test tell a null pointer from an empty string. The
  // name itself must not be null.
  bool DefineFromNames(BoundInterface& out, const char* name, const char* definition, const char* second,
                       const char* initial, const char* requested) override {
    int index = Find(name);
    if (index < 0) {
      entries.push_back({});
      index = static_cast<int>(entries.size()) - 1;
      entries[index].name = name;
    }
    Entry& entry = entries[index];
    entry.definition = definition != nullptr ? definition : "(null)";
    entry.secondDefinition = second != nullptr ? second : "(null)";
    entry.initial = initial != nullptr ? initial : "(null)";
    // The requested state wins over the initial one: initial "Dead" with no request gives the
    // target "Dead". With neither, the target is left alone, so a new entry has none.
    if (requested != nullptr || initial != nullptr) {
      entry.target = requested != nullptr ? requested : initial;
      entry.hasTarget = true;
    }
    ++defines;
    out = BoundInterface{this, index};
    return true;
  }
  // This and the next four calls refuse, so a component can only get a machine here through
  // GetMachine or DefineFromNames.
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // Changes the target and counts the request, but leaves `current` as it is. The key must be one
  // given out by this host and the text must not be null.
  bool InvokeBound(int32_t key, const char* text) override {
    Entry& entry = entries[key];
    entry.target = text;
    entry.hasTarget = true;
    ++entry.requests;
    return true;
  }
  // The text belongs to the entry: it lasts until `current` is changed or `entries` grows.
  const char* GetBoundName(int32_t key) const override { return entries[key].current.c_str(); }
  // Null means no target; a target with an empty name comes back as "".
  const char* GetBoundTargetName(int32_t key) const override {
    return entries[key].hasTarget ? entries[key].target.c_str() : nullptr;
  }
  bool IsBoundRunning(int32_t) const override { return true; }

  // Points into a vector, so defining a further machine may invalidate it. Tests fetch it after
  // the module is live, when its machine has been defined.
  Entry* Named(const char* name) {
    const int index = Find(name);
    return index >= 0 ? &entries[index] : nullptr;
  }
  std::vector<Entry> entries;
  int defines = 0;

 private:
  // Gives the first match, which is the only one, since DefineFromNames adds an entry only when
  // this finds none.
  int Find(const char* name) const {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
};

// What the next module object starts with (set before making it).
struct ModuleConfig {
  // When false, GetItem gives an empty handle although the record still has its entry.
  bool hasItem = true;
  std::string mount;
};

// A module object's record, own rig and item binding.
class ModuleRecord final : public ComponentBase, public IModule, public RigRecord, public IRigItemBinding {
 public:
  static constexpr const char* kClassName = "HullTestModule";
  // The constructor receives only the owner and the data, so the settings reach it through this
  // static. It copies them, so later changes do not affect modules already made.
  static inline ModuleConfig next;

  ModuleRecord(GameObject* owner, const void* data)
      : ComponentBase(owner, data), hasItem(next.hasItem), mount(next.mount) {
    entry.name = oStringA("ModuleItem");
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
  }
  // IModule
  ItemHandle GetItem() const override { return hasItem ? ItemHandle::FromEntry(&entry) : ItemHandle(); }
  bool IsItemDataReady() const override { return itemDataReady; }
  oStringA GetMountName() const override { return oStringA(mount.c_str()); }
  // "<qualifier>_<name>" once a qualifier is set.
  oStringA QualifyName(const char* name) const override {
    return qualifier.empty() ? oStringA(name) : oStringA((qualifier + "_" + name).c_str());
  }
  // IRigItemBinding
  void SetItem(const ItemHandle& item, const oStringA& name) override {
    // Appends on each call, so comparing with a list of one name also proves the item was bound
    // exactly once. An empty item is noted as "(none)" whatever name came with it.
    boundItems.push_back(item.IsEmpty() ? "(none)" : name.Text());
  }

  mutable ItemEntry entry;
  bool hasItem;
  // Separate from `hasItem`: a module can have an item whose data is still to come.
  bool itemDataReady = true;
  std::string mount;
  std::string qualifier;
  std::vector<std::string> boundItems;
};

// Make builds an object and Live brings it up; the gap between them is where a test sets nodes,
// ready flags and the like. The component types are members, so they outlive the objects, which
// TearDown lets go first.
class HullModuleWorld : public object_test::ObjectWorld {
 protected:
  void TearDown() override {
    objects_.clear();
    // The condition is never true, so all three passes run and objects have time to finish going
    // away before the base class tears the world down.
    PassUntil([] { return false; }, 3);
    ObjectWorld::TearDown();
  }
  // Makes an object of the components (by class name or key) and leaves
  // it to be set up before Live.
  GameObjectHandle Make(const std::vector<std::string>& names, const std::vector<uint32_t>& keys,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    // Held by pointer, so a prototype keeps its address while the list grows.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("HullTestObject"));
    for (const std::string& name : names) EXPECT_TRUE(prototypes_.back()->AddComponent(name.c_str()));
    for (uint32_t key : keys) EXPECT_TRUE(prototypes_.back()->AddComponentByKey(key, nullptr, 0));
    const GameObjectHandle object = Create(*prototypes_.back(), parent);
    objects_.push_back(object);
    return object;
  }
  // Runs passes until the object is live (at most 20).
  bool Live(const GameObjectHandle& object) {
    // The handle must still lead to an object. A false result is not final: tests call this again
    // once they have set whatever the object was waiting for.
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    return object.IsLive();
  }
  // The vessel is already live when returned, so a module made under it waits only for what a test
  // holds back.
  GameObjectHandle MakeVessel() {
    const GameObjectHandle vessel = Make({Vessel::kClassName}, {});
    EXPECT_TRUE(Live(vessel));
    return vessel;
  }
  GameObjectHandle MakeModule(const GameObjectHandle& vessel, uint32_t componentKey,
                              const ModuleConfig& config = ModuleConfig()) {
    // Must come before Make, since the record's constructor reads it there. Setting it on each
    // call also keeps one module's settings from reaching the next.
    ModuleRecord::next = config;
    return Make({ModuleRecord::kClassName, Machines::kClassName, ModuleLocation::kClassName}, {componentKey}, vessel);
  }
  // The cast holds only if the object's ISpaceShip is a Vessel, and the object must have one.
  // ModuleOf and MachinesOf rest on the same condition. They also work before the object is live,
  // which tests use to clear ready flags.
  static Vessel& VesselOf(const GameObjectHandle& object) {
    return *static_cast<Vessel*>(object.GetInterfacePlain<ISpaceShip>());
  }
  static ModuleRecord& ModuleOf(const GameObjectHandle& object) {
    return *static_cast<ModuleRecord*>(object.GetInterfacePlain<IModule>());
  }
  static Machines& MachinesOf(const GameObjectHandle& object) {
    return *static_cast<Machines*>(object.GetInterfacePlain<IStateMachineHost>());
  }
  static oMatrix44 At(float x, float y, float z) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(x, y, z, 1.0f);
    return m;
  }

  // Registered under the class names that Make passes to AddComponent.
  ComponentType<Vessel> vesselType_{Vessel::kClassName, 4};
  ComponentType<ModuleRecord> moduleType_{ModuleRecord::kClassName, 8};
  ComponentType<Machines> machinesType_{Machines::kClassName, 8};
  ComponentType<ModuleLocation> locationType_{ModuleLocation::kClassName, 8};
  std::vector<GameObjectHandle> objects_;
};

}  // namespace hull_test
