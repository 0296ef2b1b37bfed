#include "game/weapons/aiming_rig_component.h"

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
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/deployable_mount.h"
#include "tests/game/items/item_fixture.h"

namespace aiming_rig_test {

// The rig object's own rig, its overrides and its machine host, with one
// machine whose requests are noted and whose states the test sets.
class RigParts final : public ComponentBase,
                       public IKinematicRig,
                       public IKinematicRigOverrides,
                       public IStateMachineHost,
                       private IBoundImplementation {
 public:
  RigParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Gives the number of matches and writes a node only if there is room for it. "Base" yields node
  // 7, while another name yields 0 and leaves `out` untouched.
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t capacity) const override {
    if (std::strcmp(name, "Base") != 0) return 0;
    if (capacity > 0) out[0] = 7;
    return 1;
  }
  void SetFlagWord(uint32_t value) override { flagWords.push_back(value); }
  void AttachTo(const GameObjectHandle& object, int32_t node, uint32_t first, uint32_t second) override {
    attachedTo = object;
    attachNode = node;
    extra = first + second;
    ++attachments;
  }
  bool HasEntry(const char* name) const override { return std::strcmp(name, "TurretMachine") == 0; }
  // Binds the caller to this object through its private base, which converts only inside the class
  // and its friends. There is a single machine, so the key is 0 and the bound calls below ignore
  // it.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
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
  // Notes the request but leaves `current` and `target` alone, so the machine moves only when a
  // test moves it.
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  // An empty target: the machine heads nowhere (it has arrived).
  const char* GetBoundTargetName(int32_t) const override { return target.empty() ? nullptr : target.c_str(); }
  bool IsBoundRunning(int32_t) const override { return true; }

  bool ready = true;
  std::vector<uint32_t> flagWords;
  GameObjectHandle attachedTo;
  int32_t attachNode = -2;
  // Starts nonzero, so reading 0 later proves that AttachTo ran and was given zeros.
  uint32_t extra = 99;
  int attachments = 0;
  std::vector<std::string> requests;
  // Both start as the definition's retracted state, so a rig with a bound machine counts as
  // retracted from the outset.
  std::string current = "Folded", target = "Folded";
};

// The slot's mount: ready once `reason` is empty.
class Mount final : public IDeployableModuleMount {
 public:
  void SetMountItem(const ItemHandle&) override {}
  void SetMountName(const char*) override {}
  // Replaces the report's text instead of adding to it, and leaves it as it was when there is no
  // reason.
  void AppendNotReadyReason(oStringA* report) const override {
    if (!reason.empty()) *report = oStringA(reason.c_str());
  }
  // Differs from the rig's own node 7, so a test can tell which of the two nodes was used.
  int32_t AttachNodeIndex() const override { return 5; }
  IKinematicRig* GetRig() const override { return nullptr; }
  GameObjectHandle GetRigObject() const override { return object; }
  bool IsDeployed() const override { return false; }
  bool IsRetracted() const override { return true; }
  void SetDeployed(bool) override {}
  void SetVisible(uint32_t) override {}

  std::string reason;
  GameObjectHandle object;
};

class AimingRigTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    WriteItemData("Turret");
    WritePack("Win32/Items/Rigs_Instance", items_test::Pack(items_test::Item("Turret", "Turret")));
    // A fatal failure inside Build() returns only from Build(), so this wrapper is what stops
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(Build());
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, nullptr);
    definition_.machineName = Ptr32<const char>(Text("TurretMachine"));
    definition_.deployedState = Ptr32<const char>(Text("Out"));
    definition_.retractedState = Ptr32<const char>(Text("Folded"));
    definition_.attachNode = Ptr32<const char>(Text("Base"));
    prototype_.AddComponent("RigParts");
    prototype_.AddComponentByKey(AimingRigComponent::kClassKey, &definition_, sizeof definition_);
    object_ = factory_->CreateFromPrototype(prototype_, true, GameObjectHandle());
    // An object without components is enough here: only its handle matters, for comparison with
    // the one AttachTo receives.
    mount_.object = factory_->CreateFromPrototype(mountPrototype_, true, GameObjectHandle());
    // Casting a null interface pointer gives null, so the assertions below catch an interface that
    // was not found.
    rig_ = static_cast<AimingRigComponent*>(object_.GetInterfacePlain<IAimingRig>());
    parts_ = static_cast<RigParts*>(object_.GetInterfacePlain<IKinematicRigOverrides>());
    ASSERT_NE(rig_, nullptr);
    ASSERT_NE(parts_, nullptr);
  }
  // Handles go first, and the passes run while the factory, system and context still exist. Those
  // are then destroyed in the reverse of their creation order, since each was built on the next.
  void TearDown() override {
    object_ = GameObjectHandle();
    mount_.object = GameObjectHandle();
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  // Copies the text with its terminator into the resource arena; the definition's Ptr32 fields
  // point at these copies.
  char* Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  // Phase 2 once; its wait text (empty when ready).
  std::string Phase2() {
    ReadinessReporter reporter(true);
    const bool ready = rig_->ReadinessPhase2(reporter);
    return ready ? std::string() : std::string(reporter.Text().Text());
  }

  AimingRigComponent::Definition definition_{};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype prototype_{"AimingRig"};
  ObjectPrototype mountPrototype_{"Mount"};
  GameObjectHandle object_;
  Mount mount_;
  AimingRigComponent* rig_ = nullptr;
  RigParts* parts_ = nullptr;
  // As fixture members, both component types exist before SetUp names them in the prototype, and
  // outlast the system that TearDown destroys.
  ComponentType<RigParts> partsType_{"RigParts", 4};
  ComponentType<AimingRigComponent> rigType_{AimingRigComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                             AimingRigComponent::kClassKey};
};

TEST_F(AimingRigTest, TheRigWaitsForItsRigTheMountAndTheItemDataInThatOrderThenHangsOnTheMount) {
  rig_->SetItem(database_->FindItem("Turret"));
  rig_->SetMount(&mount_);
  // Rig and mount are both held back, so the first message shows that the rig is checked before
  // the mount.
  parts_->ready = false;
  mount_.reason = "Mount rig busy";
  EXPECT_EQ(Phase2(), "Waiting for the aiming rig's kinematic rig");
  parts_->ready = true;
  EXPECT_EQ(Phase2(), "Waiting for IDeployableModuleMount delayed by Mount rig busy");
  // Text already in the report is kept, and the rig's reason follows after a separator line.
  oStringA report("Hardpoint waiting");
  EXPECT_FALSE(rig_->AppendNotReadyReason(&report));
  EXPECT_STREQ(report.Text(), "Hardpoint waiting\n---\nWaiting for IDeployableModuleMount delayed by Mount rig busy");
  mount_.reason.clear();
  // Finding the text at position 0 makes this a prefix check, so whatever follows the item name is
  // left open.
  EXPECT_EQ(Phase2().rfind("Waiting for ItemData Turret", 0), 0u) << Phase2();
  EXPECT_EQ(parts_->attachments, 0);

  std::string waiting = Phase2();
  // Loading takes some frames; the limit of 40 turns a load that never finishes into a failed
  // assertion, not an endless loop.
  for (int i = 0; i < 40 && !waiting.empty(); ++i) {
    Frames(1);
    waiting = Phase2();
  }
  ASSERT_EQ(waiting, "");
  EXPECT_EQ(rig_->GetAttachmentNode(), 7);
  EXPECT_EQ(rig_->MountAttachment(), 5);
  EXPECT_EQ(parts_->attachedTo, mount_.object);
  EXPECT_EQ(parts_->attachNode, 5);
  EXPECT_EQ(parts_->extra, 0u);
  EXPECT_EQ(parts_->attachments, 1);
  oStringA none;
  EXPECT_TRUE(rig_->AppendNotReadyReason(&none));
  EXPECT_STREQ(none.Text(), "");
  EXPECT_EQ(Phase2(), "");
  EXPECT_EQ(parts_->attachments, 1);  // hung once
}

TEST_F(AimingRigTest, DeployingSendsEachStateOnceAndCountsOnlyWhenStateAndTargetAgree) {
  rig_->SetItem(database_->FindItem("Turret"));
  EXPECT_TRUE(rig_->IsRetracted());
  rig_->SetDeployed(false);  // already folded
  EXPECT_TRUE(parts_->requests.empty());
  rig_->SetDeployed(true);
  // The machine still reports "Folded" here, so the repeat is dropped because "Out" was already
  // requested, not because of the machine's state.
  rig_->SetDeployed(true);
  EXPECT_EQ(parts_->requests, std::vector<std::string>{"Out"});
  // Current is "Folded" and target "Out", so the rig is neither deployed nor retracted.
  parts_->target = "Out";  // moving out
  EXPECT_FALSE(rig_->IsDeployed());
  EXPECT_FALSE(rig_->IsRetracted());
  parts_->current = "Out";
  EXPECT_TRUE(rig_->IsDeployed());
  // GetBoundTargetName now returns null, which leaves the current state alone to decide.
  parts_->target.clear();  // arrived: a machine at rest heads nowhere
  EXPECT_TRUE(rig_->IsDeployed());
  EXPECT_FALSE(rig_->IsRetracted());
  parts_->current = "Folded";  // at rest in the other state
  EXPECT_FALSE(rig_->IsDeployed());
  parts_->current = "Out";
  rig_->SetDeployed(false);
  EXPECT_EQ(parts_->requests, (std::vector<std::string>{"Out", "Folded"}));
  rig_->SetVisible(3);
  EXPECT_EQ(parts_->flagWords, std::vector<uint32_t>{3});
  EXPECT_EQ(rig_->GetRig(), static_cast<IKinematicRig*>(parts_));
}

TEST_F(AimingRigTest, WithoutARigItemNoMachineIsBoundAndNothingCountsAsDeployed) {
  rig_->SetDeployed(true);
  EXPECT_TRUE(parts_->requests.empty());
  // With an item set these same values count as deployed, so the false below comes from the
  // machine not being bound.
  parts_->current = parts_->target = "Out";
  EXPECT_FALSE(rig_->IsDeployed());
}

}  // namespace aiming_rig_test
