// The world the kinematics tests make rigs in: a location world with a
// written "KRig" pack mounted through the resource system, an item
// database whose item "Hull" names it, the kinematics module registered,
// and helpers that make rig objects and poll their initialisation phases.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "engine/objects/game_object.h"
#include "game/interfaces/physical_transform.h"
#include "game/kinematics/kinematic_attach.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/kinematics/kinematics_module.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/game/gameflow/location_world.h"
#include "tests/support/rig_pack_items.h"
#include "tests/support/temp_folder.h"
#include "tools/rigwriter/rig_writer.h"

namespace rig_test {

// Takes the poses an attached object is given.
class PoseSink final : public ComponentBase,
                       public IPhysicalTransform,
                       public IKinematicAttachReceiver,
                       public IKinematicRelativeReceiver {
 public:
  PoseSink(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPhysicalTransform>(registry, this, clearing);
    RegisterInterface<IKinematicAttachReceiver>(registry, this, clearing);
    RegisterInterface<IKinematicRelativeReceiver>(registry, this, clearing);
  }
  const oMatrix44* GetTransform() const override { return &transform; }
  void SetTransform(const oMatrix44& value) override {
    transform = value;
    ++sets;
  }
  void ReceiveAttachTransform(const oMatrix44& pose, float weight, int32_t mode) override {
    received = pose;
    receivedWeight = weight;
    receivedMode = mode;
    ++receives;
  }
  void ReceiveRelativeTransform(const oMatrix44& value) override {
    relative = value;
    ++relatives;
  }
  oMatrix44 transform = oMatrix44::Identity();
  oMatrix44 received = oMatrix44::Identity();
  oMatrix44 relative = oMatrix44::Identity();
  float receivedWeight = 0.0f;
  int32_t receivedMode = 0;
  int sets = 0, receives = 0, relatives = 0;
};

// The items of the mounted pack's scope.
using RigItems = test_support::RigPackItems;

inline const char kRigs[] =
    "<Rigs><KRig name=\"ShipRig\"><Node name=\"Hull\"><Output name=\"Mount\" alias=\"Gear\"/>"
    "<Node name=\"Leg\" attachOutput=\"Mount\" attachPart=\"Hull\">"
    "<Driver type=\"InputRotate\" input=\"GearDeploy\" axis=\"Right\" a=\"0\" b=\"90\"/></Node></Node></KRig>"
    "<KRig name=\"Hull\"><Node name=\"Plain\"/></KRig>"
    "<KRig name=\"Bad\"><Node name=\"Base\"><Driver key=\"77\"/></Node></KRig></Rigs>";

class RigWorld : public location_test::LocationWorld {
 protected:
  // The rig sources written into the mounted pack.
  virtual const char* RigSources() const { return kRigs; }
  void SetUp() override {
    LocationWorld::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    KinematicsModule::Register();
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileRigPack(RigSources(), out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Rigs"));
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    overlay_ = MountOverlay(node_, 0, "Rigs");
    ASSERT_NE(overlay_, nullptr);
    for (int turn = 0; turn < 1000 && overlay_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    items_.Add("Hull");
    items_.unit.scope = node_;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  }
  void TearDown() override {
    for (GameObjectHandle& handle : made_) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    for (int i = 0; i < 100 && AnyAlive(); ++i) objects_->RunPass(0.016f);
    UnmountOverlay(node_, 0, &overlay_);
    node_->Release();
    ResourceManager::Get()->ProcessQueue();
    KinematicsModule::Unregister();
    LocationWorld::TearDown();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // A live object carrying a rig of that item and resource name (its
  // phases not yet polled).
  // With `attach` the object also carries a kinematic attachment (order 0)
  // ahead of its rig; `more` adds components after the rig.
  GameObjectHandle MakeRig(const char* item, const char* name, const GameObjectHandle& parent = GameObjectHandle(),
                           bool attach = false, const std::function<void(ObjectPrototype&)>& more = {}) {
    auto* d = static_cast<KinematicRigDescriptor*>(ResourceArena::Get()->Allocate(sizeof(KinematicRigDescriptor)));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->exchangeItemKey = item != nullptr ? ItemKeyOfName(item) : kNoItemKey;
    if (name != nullptr) {
      auto* text = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(name) + 1));
      std::memcpy(text, name, std::strlen(name) + 1);
      d->exchangeSymbolName = text;
    }
    ObjectPrototype& p = Prototype("Rigged" + std::to_string(made_.size()), {});
    if (attach) AddAttach(p);
    EXPECT_TRUE(p.AddComponentByKey(KinematicRig::kClassKey, d, sizeof *d));
    if (more) more(p);
    const GameObjectHandle object = Make(p.Name().Text(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  // A copy of the text in the resource arena (where descriptor slots point).
  static const char* ArenaText(const char* text) {
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  // Adds a kinematic attachment with the ordering value 0.
  static void AddAttach(ObjectPrototype& prototype) {
    auto* d =
        static_cast<KinematicAttachDescriptor*>(ResourceArena::Get()->Allocate(sizeof(KinematicAttachDescriptor)));
    d->order = 0;
    EXPECT_TRUE(prototype.AddComponentByKey(KinematicAttachComponent::kClassKey, d, sizeof *d));
  }
  // The main-thread and render-thread initialisation phases polled once.
  static std::string Poll(KinematicRig* rig) {
    ReadinessReporter reporter(true);
    rig->ReadinessPhase1(reporter);
    rig->ReadinessPhase2(reporter);
    return reporter.Text().Text();
  }

  test_support::TempFolder temp_{"kinematic_rig_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  RigItems items_;
};

}  // namespace rig_test
