// Two stand-in hulls as live objects with oMotionGraph components over a
// stand-in item database whose hull unit holds the built model and motion
// graph packs: the components find the model, build the animation instance
// over the hull's hierarchy, run the StandInHull graph with its script
// module, and drive it every frame through the owner's hub, decisions on
// the motion graph queues. The hull that lowers its gear first waits for
// the other in their shared gear group; both then deploy in step, leave
// together, and the script's choice takes them on; the struts follow the
// animations the graph plays.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_resource.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/sync_group.h"
#include "engine/script/resource_script_symbol_source.h"
#include "engine/script/script_host.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/motiongraph/motion_graph_component.h"
#include "game/motiongraph/motion_graph_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/objects/object_fixture.h"
#include "tools/viewkit/recording_display.h"

namespace motion_graph_end_to_end_test {

// The hull's item: loaded, its data in the node both packs are mounted in.
class HullUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return true; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  ResourceObject* scope = nullptr;
  oStringA path;
};

class Items final : public IItemDatabase {
 public:
  explicit Items(ItemDataUnit* unit) {
    entry.name = oStringA("StandInHull");
    entry.key = ItemKeyOfName("StandInHull");
    entry.dataUnit = unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && entry.name == oStringA(name) ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry entry;
};

class Place final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "MotionGraphEndToEndPlace";
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
};

enum HullState { kParked, kGearDeploying, kTaxiing, kGearRetracting, kCanopyAction, kNone };

// The streams of one name in a hull's hub, while they are there.
class StreamWatch final : public DataStreamHubListener {
 public:
  StreamWatch(DataStreamHub* hub, const char* name) : hub_(hub), name_(oStringA(name)) { hub_->AddListener(this); }
  ~StreamWatch() override { hub_->RemoveHubListener(this); }
  void StreamAdded(uint32_t key) override {
    const DataStream* stream = hub_->Find(key);
    if (stream != nullptr && stream->name == name_) keys_.push_back(key);
  }
  void StreamRemoved(uint32_t key) override { std::erase(keys_, key); }
  // The largest value a producer gives now; -1 without the stream.
  float Value() const {
    float value = -1.0f;
    for (uint32_t key : keys_) {
      for (const auto& [index, producer] : hub_->Find(key)->producers) value = std::max(value, producer.value);
    }
    return value;
  }

 private:
  DataStreamHub* hub_;
  oSymbol name_;
  std::vector<uint32_t> keys_;
};

class MotionGraphEndToEndTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(display_.Open(64, 64));
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(JobSystem::Acquire(2));
    if (JobSystem::StartedWorkerCount() == 0) {
      ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
    }
    ASSERT_TRUE(oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity,
                                               oMotionGraphJobs::kMainThreadCapacity, JobSystem::CurrentThreadMask()));
    ASSERT_TRUE(omAnimStartUp());
    ASSERT_TRUE(RegisterModelTypes(display_.device));
    ASSERT_TRUE(ScriptingStartUp());
    MotionGraphModule::StartUp();
    ASSERT_NE(MotionGraphModule::Scripts(), nullptr);
    // Both packs in one node: the item's resource scope.
    node_ = ResourceSystem::NewOverlayNode(2);
    ASSERT_NE(node_, nullptr);
    const char* const packs[] = {STANDIN_MODELS_DATA "/StandInModels", STANDIN_MODELS_DATA "/StandInMotionGraphs"};
    for (uint32_t i = 0; i < 2; ++i) {
      oStringA path;
      NormalisePath(path, oStringA(packs[i]));
      ResourceOverlay* overlay = MountOverlay(node_, i, path.Text());
      ASSERT_NE(overlay, nullptr) << packs[i];
      for (int step = 0; step < 10000 && overlay->GetLoadState() == 1; ++step) ResourceManager::Get()->ProcessQueue();
      ASSERT_EQ(overlay->GetLoadState(), 2) << packs[i];
    }
    symbols_ = std::make_unique<ResourceScriptSymbolSource>(node_);
    MotionGraphModule::Scripts()->SetSymbolSource(symbols_.get());
    unit_.scope = node_;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);

    block_ = std::make_unique<GraphBlock>(1024);
    auto name = [&](Ptr32<const char>* slot, const char* text) { *slot = Slot<const char>(block_->Text(text)); };
    name(&record_.modelName, "StandInHull");
    name(&record_.objectName, "StandInHull");
    name(&record_.hierarchyMappingName, "StandInHull");
    name(&record_.blendHierarchyName, "StandInHull");
    name(&record_.motionGraphName, "StandInHull");
    name(&record_.entryName, "MotionGraphHook");
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    hulls_.clear();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(nullptr));
    if (MotionGraphModule::Scripts() != nullptr) MotionGraphModule::Scripts()->SetSymbolSource(nullptr);
    symbols_.reset();
    for (uint32_t i = 0; node_ != nullptr && i < 2; ++i) {
      ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(i));
      if (held != nullptr) UnmountOverlay(node_, i, &held);
    }
    ResourceManager::Get()->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    block_.reset();
    // The model kinds keep the device they were registered with; the next
    // test's display is another one.
    UnregisterModelTypes();
    MotionGraphModule::ShutDown();
    ScriptingShutDown();
    omAnimShutDown();
    oMotionGraphJobs::DestroyQueues();
    JobSystem::Release();
    oFileSystem::ShutDown();
    ObjectWorld::TearDown();
  }

  oMotionGraph* MakeHull() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Hull"));
    ObjectPrototype& prototype = *prototypes_.back();
    EXPECT_TRUE(prototype.AddComponent(oStringA(Place::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(oMotionGraph::kClassKey, &record_, sizeof record_));
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    for (ComponentBase* base : GameObject::FromHandle(handle)->Components()) {
      if (auto* found = dynamic_cast<oMotionGraph*>(base)) {
        hulls_.push_back(found);
        return found;
      }
    }
    return nullptr;
  }
  // One frame of the hub, then every bone of both hulls computed.
  void Frame() {
    float dt = 1.0f / 60.0f;
    hub_.Run(&dt);
    for (oMotionGraph* hull : hulls_) {
      if (hull->Animation() != nullptr) hull->Animation()->RequestBones(0, hull->Animation()->BoneCount());
    }
    omAnimInstance::SwapAll();
  }
  static HullState StateOf(const oMotionGraph* hull) {
    const MotionGraphInstance* instance = hull->Instance();
    const MotionGraphData* graph = instance->Definition()->Graph();
    for (uint32_t i = 0; i < graph->stateCount; ++i) {
      if (graph->states.Get()[i].Get() == instance->Runtime()->CurrentState()) return static_cast<HullState>(i);
    }
    return kNone;
  }
  static bool Heading(const oMotionGraph* hull, HullState state) {
    const MotionGraphInstance* instance = hull->Instance();
    return instance->Runtime()->TargetState() == instance->Definition()->Graph()->states.Get()[state].Get();
  }
  static std::string GearSync(const oMotionGraph* hull) {
    for (const MotionGraphActivity* activity : hull->Instance()->Runtime()->Activities()) {
      const std::string text = activity->Describe().Text();
      if (text.rfind("SyncronisedActivity ", 0) == 0) return text;
    }
    return "";
  }
  static void SetGear(oMotionGraph* hull, bool down) {
    MotionGraphVariableWriter* writer = hull->GetVariableWriter();
    writer->SetBool(writer->Find("GearDown"), down);
  }
  static std::vector<float> Strut(const oMotionGraph* hull) {
    const uint32_t bone = hull->GetAnimationData()->FindByName("GearFrontStrut");
    std::vector<float> m(16, 0.0f);
    hull->Animation()->GetBoneMatrix(m.data(), bone);
    return m;
  }
  // Frames until done says so (1200 at most, a hang guard).
  template <class Done>
  bool RunUntil(Done done) {
    for (int frame = 0; frame < 1200 && !done(); ++frame) Frame();
    return done();
  }

  RecordingDisplay display_;
  ResourceOverlayNode* node_ = nullptr;
  std::unique_ptr<ResourceScriptSymbolSource> symbols_;
  HullUnit unit_;
  Items items_{&unit_};
  SubscriberHub hub_;
  std::unique_ptr<GraphBlock> block_;
  MotionGraphComponentData record_{};
  std::vector<GameObjectHandle> objects_;
  std::vector<oMotionGraph*> hulls_;
  ComponentType<Place> placeType_{Place::kClassName, 4};
};

TEST_F(MotionGraphEndToEndTest, TwoHullObjectsDeployTheirGearTogetherThroughTheirComponents) {
  oMotionGraph* first = MakeHull();
  oMotionGraph* second = MakeHull();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (oMotionGraph* hull : {first, second}) {
    ASSERT_TRUE(hull->IsBuilt()) << "the model, hierarchy and graph are found in the item's scope";
    ASSERT_NE(hull->Animation(), nullptr);
    ASSERT_TRUE(hull->Instance()->IsStarted());
  }
  auto* gear = new SyncGroup(oSymbol(oStringA("StandInHullGear")), 2);
  first->GetSyncGroupRegistry()->Set(gear);
  second->GetSyncGroupRegistry()->Set(gear);
  gear->Release();

  ASSERT_TRUE(RunUntil([&] { return StateOf(first) == kParked && StateOf(second) == kParked; }));
  SetGear(first, false);
  SetGear(second, false);
  ASSERT_TRUE(RunUntil([&] { return StateOf(first) == kGearRetracting && StateOf(second) == kGearRetracting; }));
  // The retraction plays out (2 s) while the gear stays up.
  for (int frame = 0; frame < 150; ++frame) Frame();
  ASSERT_EQ(StateOf(first), kGearRetracting);
  const std::vector<float> raised = Strut(first);

  // The first hull lowers its gear and waits, however long, for the other.
  SetGear(first, true);
  ASSERT_TRUE(RunUntil([&] { return GearSync(first) == "SyncronisedActivity (Waiting)"; }));
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    ASSERT_EQ(GearSync(first), "SyncronisedActivity (Waiting)") << frame;
    ASSERT_TRUE(StateOf(first) == kGearDeploying && Heading(first, kGearDeploying)) << frame;
  }

  // The second joins: both synced, the struts move, both leave in the
  // same frame for where the script sends them.
  StreamWatch bulge(first->GetDataStreamHub(), "GearDoorBulge");
  SetGear(second, true);
  ASSERT_TRUE(RunUntil([&] { return GearSync(first) == "SyncronisedActivity (Synced)"; }));
  ASSERT_TRUE(RunUntil([&] { return GearSync(second) == "SyncronisedActivity (Synced)"; }));
  int apart = 0;
  float peak = -1.0f;
  ASSERT_TRUE(RunUntil([&] {
    const bool firstLeaving = !Heading(first, kGearDeploying);
    const bool secondLeaving = !Heading(second, kGearDeploying);
    apart += firstLeaving != secondLeaving ? 1 : 0;
    peak = std::max(peak, bulge.Value());
    return firstLeaving && secondLeaving;
  }));
  EXPECT_EQ(apart, 0) << "one hull left the deployment before the other";
  // The deploy animation's float channel is published as a stream and
  // rises towards its middle key of 1.
  EXPECT_GT(peak, 0.9f);
  EXPECT_LE(peak, 1.01f);
  // The animations played: the struts are no longer where the retraction
  // left them.
  EXPECT_NE(Strut(first), raised);
  for (oMotionGraph* hull : {first, second}) {
    EXPECT_TRUE(Heading(hull, kParked) || Heading(hull, kCanopyAction)) << StateOf(hull);
  }
  ASSERT_TRUE(RunUntil([&] { return StateOf(first) == kParked && StateOf(second) == kParked; }));
}

}  // namespace motion_graph_end_to_end_test
