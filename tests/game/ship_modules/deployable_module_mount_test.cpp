#include "game/ship_modules/deployable_module_mount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "tests/game/items/item_fixture.h"

namespace {

// A rig whose nodes are found by name; ready while `ready` is set.
class MountTestRig : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t capacity) const override {
    // A null name is looked up as the empty string, since building a std::string from null is
    // undefined.
    auto it = nodes.find(name != nullptr ? name : "");
    if (it == nodes.end()) return 0;
    // The match is counted even when capacity is zero; only the write to out is skipped.
    if (capacity > 0) out[0] = it->second;
    return 1;
  }
  void SetFlagWord(uint32_t value) override { flagWords.push_back(value); }
  bool ready = true;
  std::map<std::string, uint32_t> nodes;
  std::vector<uint32_t> flagWords;

 protected:
  // Protected and non-virtual, so a component cannot be deleted through a pointer to this base.
  ~MountTestRig() = default;
};

// The ship side of the pair: it answers for both the node lookup and the ship's item.
class MountShip final : public ComponentBase, public MountTestRig, public ISpaceShip {
 public:
  MountShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Both spellings exist with different indices, so a test can tell which one the mount looked
    // up: 11 means the name was joined to the ship item's name, 12 means it was used as given.
    nodes = {{"ShipA!Gun1", 11}, {"Gun1", 12}};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return database->FindItem("ShipA"); }
  // Static because the factory constructs the component with only an owner and data; SetUp must
  // set it before GetShipItem is called.
  static IItemDatabase* database;
};
IItemDatabase* MountShip::database = nullptr;

// The mount's own rig and the machine host, with one machine whose state
// requests are noted and whose current and target states the test sets.
class MountParts final : public ComponentBase,
                         public MountTestRig,
                         public IKinematicRigOverrides,
                         public IStateMachineHost,
                         private IBoundImplementation {
 public:
  MountParts(GameObject* owner, const void* data) : ComponentBase(owner, data) { nodes = {{"Attach", 7}}; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // Only records the call. The counter lets a test tell one attachment from repeated ones, which
  // the last handle and node alone would not show.
  void AttachTo(const GameObjectHandle& object, int32_t node, uint32_t, uint32_t) override {
    attachedTo = object;
    attachNode = node;
    ++attachments;
  }
  bool HasEntry(const char* name) const override { return std::strcmp(name, "MountMachine") == 0; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    // The binding points back at this object, so requests and state queries made through it arrive
    // at the Bound methods below. The key is 0 and those methods ignore it, as there is a single
    // machine.
    out.implementation = this;
    out.key = 0;
    return true;
  }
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
  // Notes the requested state but leaves current and target alone, so a request by itself never
  // makes the mount look deployed.
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  // An empty target: the machine heads nowhere (it has arrived).
  const char* GetBoundTargetName(int32_t) const override { return target.empty() ? nullptr : target.c_str(); }
  bool IsBoundRunning(int32_t) const override { return true; }

  GameObjectHandle attachedTo;
  // Starts at -2 because -1 is a real result, passed when the ship has no such node; -2 therefore
  // means AttachTo was never called.
  int32_t attachNode = -2;
  int attachments = 0;
  std::vector<std::string> requests;
  std::string current = "Retracted", target = "Retracted";
};

// Owns the world the tests run in. One ship and one mount are current at a time, and Mount
// replaces both.
class DeployableModuleMountTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack("Win32/Items/Mounts_Instance",
              items_test::Pack(items_test::Item("ShipA", nullptr) + items_test::Item("Rail", nullptr)));
    // A fatal failure inside Build returns only from Build, so the macro is needed to stop SetUp
    // as well.
    ASSERT_NO_FATAL_FAILURE(Build());
    MountShip::database = database_.get();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, nullptr);
    definition_ = {};
    // The names are the ones MountParts answers to: HasEntry accepts only "MountMachine", "Attach"
    // is node 7 of its rig, and the two states are the texts expected in requests.
    definition_.machineName = Ptr32<const char>(Text("MountMachine"));
    definition_.deployedState = Ptr32<const char>(Text("Deployed"));
    definition_.retractedState = Ptr32<const char>(Text("Retracted"));
    definition_.attachNode = Ptr32<const char>(Text("Attach"));
    shipPrototype_.AddComponent("MountShip");
    mountPrototype_.AddComponent("MountParts");
    mountPrototype_.AddComponentByKey(DeployableModuleMount::kClassKey, &definition_, sizeof definition_);
  }
  void TearDown() override {
    // Teardown runs in reverse of setup: the handles are dropped and passes run while the system
    // still exists, then the factory goes before the system it refers to, and the system before
    // its context.
    objects_.clear();
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  char* Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  void Passes(int count) {
    for (int i = 0; i < count; ++i) {
      Frames(1);
      system_->RunPass(0.016f);
    }
  }
  // A live ship, and a mount of that name on it made to go live.
  DeployableModuleMount* Mount(const char* name) {
    ship_ = factory_->CreateFromPrototype(shipPrototype_, true, GameObjectHandle());
    GameObject::FromHandle(ship_)->GoLive();
    mount_ = factory_->CreateFromPrototype(mountPrototype_, true, ship_);
    auto* mount = static_cast<DeployableModuleMount*>(mount_.GetInterfacePlain<IDeployableModuleMount>());
    EXPECT_NE(mount, nullptr);
    if (mount == nullptr) return nullptr;
    // Item, name and parent are all set before GoLive, so they are in place when the mount starts
    // looking for its ship node.
    mount->SetMountItem(database_->FindItem("Rail"));
    mount->SetMountName(name);
    mount_.SetParent(ship_);
    GameObject::FromHandle(mount_)->GoLive();
    objects_.push_back(ship_);
    objects_.push_back(mount_);
    return mount;
  }
  // The cast is unchecked and relies on MountParts being the component that registered this
  // interface on the mount object.
  MountParts* Parts() { return static_cast<MountParts*>(mount_.GetInterfacePlain<IKinematicRigOverrides>()); }
  MountShip* ShipRig() { return static_cast<MountShip*>(ship_.GetInterfacePlain<ISpaceShip>()); }

  DeployableModuleMount::Definition definition_{};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype shipPrototype_{"Ship"};
  ObjectPrototype mountPrototype_{"DeployableModuleMount"};
  GameObjectHandle ship_, mount_;
  std::vector<GameObjectHandle> objects_;
  // Members are constructed before SetUp runs, so the types exist by the time the prototypes name
  // them. The strings must match those given to AddComponent.
  ComponentType<MountShip> shipType_{"MountShip", 4};
  ComponentType<MountParts> partsType_{"MountParts", 4};
  ComponentType<DeployableModuleMount> mountType_{DeployableModuleMount::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                  DeployableModuleMount::kClassKey};
};

TEST_F(DeployableModuleMountTest, AMountHangsOnTheShipNodeItsNameGives) {
  struct Case {
    const char* name;
    int32_t node;
  } cases[] = {{"!Gun1", 11}, {"Gun1", 12}, {"Gun9", -1}};
  for (const Case& c : cases) {
    DeployableModuleMount* mount = Mount(c.name);
    ASSERT_NE(mount, nullptr);
    // Stops at the first live pass; the limit of 40 turns a mount that never goes live into a
    // failure instead of an endless loop.
    for (int i = 0; i < 40 && !mount_.IsLive(); ++i) Passes(1);
    ASSERT_TRUE(mount_.IsLive()) << c.name;
    EXPECT_EQ(mount->ShipNode(), c.node) << c.name;
    EXPECT_EQ(Parts()->attachedTo, ship_) << c.name;
    EXPECT_EQ(Parts()->attachNode, c.node) << c.name;
    EXPECT_EQ(Parts()->attachments, 1) << c.name;
    EXPECT_EQ(mount->AttachNodeIndex(), 7);
  }
}

TEST_F(DeployableModuleMountTest, AMountWaitsForTheShipsRigAndSaysWhy) {
  DeployableModuleMount* mount = Mount("Gun1");
  ASSERT_NE(mount, nullptr);
  // Cleared after GoLive was requested but before any pass has run, so the mount meets an unready
  // rig from its first pass.
  ShipRig()->ready = false;
  Passes(8);
  EXPECT_FALSE(mount_.IsLive());
  EXPECT_EQ(Parts()->attachments, 0);
  oStringA report("Ship waiting");
  mount->AppendNotReadyReason(&report);
  // The reason is appended after the text already in the report, behind a separator line; once
  // live, the mount appends nothing.
  EXPECT_STREQ(report.Text(), "Ship waiting\n---\nWaiting for the ship's kinematic rig");
  ShipRig()->ready = true;
  for (int i = 0; i < 40 && !mount_.IsLive(); ++i) Passes(1);
  EXPECT_TRUE(mount_.IsLive());
  oStringA none;
  mount->AppendNotReadyReason(&none);
  EXPECT_STREQ(none.Text(), "");
}

TEST_F(DeployableModuleMountTest, DeployingAsksTheMachineOnceAndIsDoneWhenTheStateAndTargetAgree) {
  DeployableModuleMount* mount = Mount("Gun1");
  ASSERT_NE(mount, nullptr);
  for (int i = 0; i < 40 && !mount_.IsLive(); ++i) Passes(1);
  MountParts* parts = Parts();
  mount->SetDeployed(false);  // already the last request
  EXPECT_TRUE(parts->requests.empty());
  EXPECT_TRUE(mount->IsRetracted());
  mount->SetDeployed(true);
  mount->SetDeployed(true);
  // Two equal calls give one request, although the machine still reports "Retracted": repeats are
  // judged by the last request, not by the machine's state.
  EXPECT_EQ(parts->requests, std::vector<std::string>{"Deployed"});
  // Current "Retracted" with target "Deployed" is neither state, so both queries are false while
  // the machine is moving.
  parts->target = "Deployed";  // on the way out
  EXPECT_FALSE(mount->IsDeployed());
  EXPECT_FALSE(mount->IsRetracted());
  parts->current = "Deployed";
  EXPECT_TRUE(mount->IsDeployed());
  parts->target.clear();  // arrived: a machine at rest heads nowhere
  EXPECT_TRUE(mount->IsDeployed());
  EXPECT_FALSE(mount->IsRetracted());
  parts->current = "Retracted";  // at rest in the other state
  EXPECT_FALSE(mount->IsDeployed());
  parts->current = "Deployed";
  mount->SetDeployed(false);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(parts->requests, (std::vector<std::string>{"Deployed", "Retracted"}));
  mount->SetVisible(3);
  // Braces make this one element of value 3, not three zeros, so it also checks that the mount set
  // no flag word earlier.
  EXPECT_EQ(parts->flagWords, std::vector<uint32_t>{3});
  EXPECT_EQ(mount->GetRig(), static_cast<IKinematicRig*>(parts));
}

}  // namespace
