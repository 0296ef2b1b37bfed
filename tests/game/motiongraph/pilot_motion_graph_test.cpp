// The cockpit's pilot figure on the real motion graph: a cockpit object
// holds the oMotionGraph component over the stand-in packs
// (the StandInPilot graph on the stand-in rig) and the pilot animation
// component. The pilot waits until the graph is built, then drives it
// from the controls every frame: the stick pushed over sends the figure
// from "Seated" to "Steering", whose animation plays, the throttle and the
// direct input reach the graph's variables, and the stick let go brings
// the figure back to rest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_resource.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/script/resource_script_symbol_source.h"
#include "engine/script/script_host.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/items/item_database.h"
#include "game/motiongraph/motion_graph_component.h"
#include "game/motiongraph/motion_graph_module.h"
#include "game/ship/cockpit/pilot_animation_component.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/objects/object_fixture.h"
#include "tools/viewkit/recording_display.h"

namespace pilot_motion_graph_test {

// The pilot's item: its data (both packs) loaded once the test says so.
class PilotUnit final : public ItemDataUnit {
 public:
  // Counting is left empty because the unit is a plain member of the fixture: its lifetime is the
  // fixture's, whatever the number of AddRef and Release calls.
  void AddRef() override {}
  void Release() override {}
  // Gives back the flag the test flips by hand. While it is false the cockpit must not go live,
  // which the first test checks before setting it.
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  ResourceObject* scope = nullptr;
  oStringA path;
  bool loaded = false;
};

// A database of exactly one entry, found by name alone. It keeps the unit's pointer without owning
// it, so the unit has to outlive it.
class PilotItems final : public IItemDatabase {
 public:
  explicit PilotItems(ItemDataUnit* unit) {
    entry.name = oStringA("StandInPilot");
    entry.key = ItemKeyOfName("StandInPilot");
    entry.dataUnit = unit;
  }
  // The lookups by definition and by key answer with an empty handle, although the entry carries a
  // key. Code under test that switched to one of them would find no item here.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // The null test must stay first: it keeps a null name from reaching the oStringA constructor.
    // A null or unknown name gives an empty handle.
    return name != nullptr && entry.name == oStringA(name) ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the const lookups hand out a non-const pointer to it.
  mutable ItemEntry entry;
};

// Controls that hold whatever the test last wrote. Update does nothing, so a value stays the same
// from frame to frame until the next Set.
class PilotInput final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void Set(const char* name, float value) {
    // A name that Peek does not find is dropped without a failure. Both tests call Set only after
    // checking HasDrivers, when the pilot has had its chance to ask for its controls.
    if (InputControl* control = table.Peek(name)) control->value = value;
  }
  InputControlTable table;
  ControlGroupTable groups;
};

// The values are indices into the graph's state array, since State() casts the index it finds. The
// order must therefore match the graph data, and kNoState, being 2, also serves as the number of
// known states.
enum PilotState { kSeated, kSteering, kNoState };

// Brings up the engine modules, mounts the two packs and fills both component records. A test then
// calls MakeCockpit, passes the object world until the cockpit is live, and from there steps the
// figure with Frame or RunUntil, writing controls through input_ and reading results through
// State, Variable and Bone.
class PilotMotionGraphTest : public object_test::ObjectWorld {
 protected:
  // A failed ASSERT leaves this method at once, and gtest still calls TearDown. That is why
  // TearDown checks node_ and the script host for null before using them.
  void SetUp() override {
    ObjectWorld::SetUp();
    ShipCockpitModule::StartUp();
    ASSERT_TRUE(display_.Open(64, 64));
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(JobSystem::Acquire(2));
    // Workers are started only when the job system has none, so a system that is already running
    // does not get a second set.
    if (JobSystem::StartedWorkerCount() == 0) {
      ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
    }
    ASSERT_TRUE(oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity,
                                               oMotionGraphJobs::kMainThreadCapacity, JobSystem::CurrentThreadMask()));
    ASSERT_TRUE(omAnimStartUp());
    ASSERT_TRUE(RegisterModelTypes(display_.device));
    ASSERT_TRUE(ScriptingStartUp());
    MotionGraphModule::StartUp();
    // Two slots, one for each pack below. The loop index is also the slot number, and TearDown
    // unmounts by the same numbers.
    node_ = ResourceSystem::NewOverlayNode(2);
    ASSERT_NE(node_, nullptr);
    const char* const packs[] = {STANDIN_MODELS_DATA "/StandInModels", STANDIN_MODELS_DATA "/StandInMotionGraphs"};
    for (uint32_t i = 0; i < 2; ++i) {
      oStringA path;
      NormalisePath(path, oStringA(packs[i]));
      ResourceOverlay* overlay = MountOverlay(node_, i, path.Text());
      ASSERT_NE(overlay, nullptr) << packs[i];
      // The load advances only as the queue is processed on this thread. The step limit turns a
      // load that never leaves state 1 into a failed assertion on the next line instead of a hang.
      for (int step = 0; step < 10000 && overlay->GetLoadState() == 1; ++step) ResourceManager::Get()->ProcessQueue();
      ASSERT_EQ(overlay->GetLoadState(), 2) << packs[i];
    }
    // The source is built on node_, so TearDown first detaches it from the script host, then
    // destroys it, and only afterwards releases the node.
    symbols_ = std::make_unique<ResourceScriptSymbolSource>(node_);
    MotionGraphModule::Scripts()->SetSymbolSource(symbols_.get());
    unit_.scope = node_;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));

    // The graph's record: the pilot item, the stand-in rig and its
    // hierarchy, the StandInPilot graph under the rig's hook.
    graphBlock_ = std::make_unique<GraphBlock>(512);
    // The record's fields are Ptr32 and cannot simply take a literal's address. Each text is put
    // into the block and the field points there, so the record is usable only as long as
    // graphBlock_ lives.
    auto name = [&](Ptr32<const char>* slot, const char* text) { *slot = Slot<const char>(graphBlock_->Text(text)); };
    name(&graphRecord_.modelName, "StandInHull");
    name(&graphRecord_.objectName, "StandInPilot");
    name(&graphRecord_.hierarchyMappingName, "StandInHull");
    name(&graphRecord_.blendHierarchyName, "StandInHull");
    name(&graphRecord_.motionGraphName, "StandInPilot");
    name(&graphRecord_.entryName, "MotionGraphHook");

    // The pilot's settings: the record, then its eight names, in one block.
    pilotBlock_ = std::make_unique<GraphBlock>(512);
    // New gives a position in the block, not a pointer; At turns it into one. The same position is
    // used again below to get the record as plain bytes.
    const uint32_t record = pilotBlock_->New<PilotAnimationSettings>();
    auto* settings = pilotBlock_->At<PilotAnimationSettings>(record);
    // Fields and names are paired by index, so both lists must keep the same order: index 4 gives
    // stickInput1 the name "StickX", index 5 gives stickInput2 "StickY". Swapping two entries
    // would still compile and would feed the wrong control.
    Ptr32<const char>* slots[8] = {&settings->throttleVariable,  &settings->throttleInput, &settings->directVariable,
                                   &settings->directInput,       &settings->stickInput1,   &settings->stickInput2,
                                   &settings->magnitudeVariable, &settings->angleVariable};
    const char* names[8] = {"PilotThrottle", "ThrottleAxis", "PilotLook",           "LookAxis",
                            "StickX",        "StickY",       "PilotStickMagnitude", "PilotStickAngle"};
    for (uint32_t i = 0; i < 8; ++i) *slots[i] = Slot<const char>(pilotBlock_->Text(names[i]));
    pilotSettings_ = pilotBlock_->At<uint8_t>(record);
  }
  void TearDown() override {
    // Objects go first, while the modules, hubs and packs they use still exist. KillObject does
    // not remove them on the spot, hence the passes until the count is zero. After the second test
    // the list is already empty.
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(nullptr));
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(nullptr));
    if (MotionGraphModule::Scripts() != nullptr) MotionGraphModule::Scripts()->SetSymbolSource(nullptr);
    symbols_.reset();
    for (uint32_t i = 0; node_ != nullptr && i < 2; ++i) {
      ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(i));
      if (held != nullptr) UnmountOverlay(node_, i, &held);
    }
    ResourceManager::Get()->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    node_ = nullptr;
    // The model kinds keep the device they were registered with; the next
    // test's display is another one.
    UnregisterModelTypes();
    // From here the modules close in the reverse of their start order in SetUp, so that each goes
    // before those started ahead of it.
    MotionGraphModule::ShutDown();
    ScriptingShutDown();
    omAnimShutDown();
    oMotionGraphJobs::DestroyQueues();
    JobSystem::Release();
    oFileSystem::ShutDown();
    ShipCockpitModule::ShutDown();
    ObjectWorld::TearDown();
  }
  void BeforeArenaStops() override {
    // Left to the members' destructors, the blocks would be freed only after TearDown, too late
    // for the arena. Once they are gone, the names in graphRecord_ and the pointer pilotSettings_
    // dangle.
    graphBlock_.reset();
    pilotBlock_.reset();
  }

  // The cockpit, asked to go live (not waited for).
  void MakeCockpit() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cockpit"));
    ObjectPrototype& cockpit = *prototypes_.back();
    EXPECT_TRUE(cockpit.AddComponentByKey(oMotionGraph::kClassKey, &graphRecord_, sizeof graphRecord_));
    // The size passed is everything used in the block, not just the size of the settings struct,
    // because the names lie behind the record.
    cockpit.AddLoadedComponent(
        {PilotAnimationComponent::kClassKey, oStringA(), Ptr32<uint8_t>(pilotSettings_), pilotBlock_->Used()});
    cockpit_ = Create(cockpit);
    objects_.push_back(cockpit_);
    // The two pointers are borrowed from the object and are valid only while it lives. A component
    // that was not created leaves its pointer null, which the tests assert against before going
    // on.
    for (ComponentBase* base : GameObject::FromHandle(cockpit_)->Components()) {
      if (auto* graph = dynamic_cast<oMotionGraph*>(base)) graph_ = graph;
      if (auto* pilot = dynamic_cast<PilotAnimationComponent*>(base)) pilot_ = pilot;
    }
    GameObject::FromHandle(cockpit_)->GoLive();
  }
  // One frame: the pilot's pass (hub B), the graph's five (hub C), then
  // every bone computed.
  void Frame() {
    const float dt = 1.0f / 60.0f;
    // The pilot's hub has to run before the graph's: the variables written from the controls are
    // then there for the graph in the same frame. The other way round, each input would arrive a
    // frame late.
    hubB_.Run(&dt);
    hubC_.Run(&dt);
    // Without an animation there are no bones to ask for, yet the swap below still takes place.
    // Bone() reads matrices after this request and swap.
    if (graph_->Animation() != nullptr) graph_->Animation()->RequestBones(0, graph_->Animation()->BoneCount());
    omAnimInstance::SwapAll();
  }
  template <class Done>
  bool RunUntil(Done done) {
    // The limit of 1200 frames is 20 seconds of figure time at 60 frames a second. The condition
    // is tested before each frame, so one that already holds runs no frame, and it is asked once
    // more for the result, so it should have no side effects.
    for (int frame = 0; frame < 1200 && !done(); ++frame) Frame();
    return done();
  }
  PilotState State() const {
    // Instance() is used without a check, so call this only once the graph is built.
    const MotionGraphInstance* instance = graph_->Instance();
    const MotionGraphData* data = instance->Definition()->Graph();
    // The current state is recognised by its address among the definition's states. Only the first
    // two are looked at: a current state at index 2 or beyond reads as kNoState.
    for (uint32_t i = 0; i < data->stateCount && i < kNoState; ++i) {
      if (data->states.Get()[i].Get() == instance->Runtime()->CurrentState()) return static_cast<PilotState>(i);
    }
    return kNoState;
  }
  float Variable(const char* name) const {
    MotionGraphVariableStore* store = graph_->Instance()->Store();
    return store->GetFloat(store->Find(name));
  }
  std::vector<float> Bone(const char* name) const {
    const uint32_t bone = graph_->GetAnimationData()->FindByName(name);
    // The matrix is copied out as 16 floats, so a result kept by a test does not change when later
    // frames move the bone.
    std::vector<float> m(16, 0.0f);
    graph_->Animation()->GetBoneMatrix(m.data(), bone);
    return m;
  }

  RecordingDisplay display_;
  ResourceOverlayNode* node_ = nullptr;
  std::unique_ptr<ResourceScriptSymbolSource> symbols_;
  PilotUnit unit_;
  PilotItems items_{&unit_};
  PilotInput input_;
  SubscriberHub hubB_;
  SubscriberHub hubC_;
  std::unique_ptr<GraphBlock> graphBlock_;
  std::unique_ptr<GraphBlock> pilotBlock_;
  MotionGraphComponentData graphRecord_{};
  uint8_t* pilotSettings_ = nullptr;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle cockpit_;
  oMotionGraph* graph_ = nullptr;
  PilotAnimationComponent* pilot_ = nullptr;
};

TEST_F(PilotMotionGraphTest, ThePilotWaitsForTheGraphThenSteersItFromTheControls) {
  MakeCockpit();
  ASSERT_NE(graph_, nullptr);
  ASSERT_NE(pilot_, nullptr);
  // The condition never holds, so this uses up its five passes and gives the cockpit time to go
  // live wrongly before the checks below.
  PassUntil([] { return false; }, 5);
  EXPECT_FALSE(cockpit_.IsLive()) << "the graph waits for the pilot item's data";
  EXPECT_FALSE(pilot_->HasDrivers()) << "the pilot waits for the graph";

  unit_.loaded = true;
  PassUntil([&] { return cockpit_.IsLive(); });
  ASSERT_TRUE(cockpit_.IsLive()) << GameObject::FromHandle(cockpit_)->ReadinessText().Text();
  ASSERT_TRUE(graph_->IsBuilt()) << "the rig, its hierarchy and the pilot graph are found in the item's scope";
  ASSERT_TRUE(graph_->Instance()->IsStarted());
  ASSERT_TRUE(pilot_->HasDrivers());
  ASSERT_TRUE(RunUntil([&] { return State() == kSeated; })) << State();

  // The stick pushed over on its first input, the throttle open, the
  // direct input half way: the figure steers.
  input_.Set("StickX", 1.0f);
  input_.Set("ThrottleAxis", 1.0f);
  input_.Set("LookAxis", 0.5f);
  // Reaching the state is not enough for the values below, so twelve more frames let the variables
  // settle. A stick at (1, 0) has length 1 and points along the first axis, hence magnitude 1 and
  // angle 0.
  ASSERT_TRUE(RunUntil([&] { return State() == kSteering; }));
  for (int frame = 0; frame < 12; ++frame) Frame();
  EXPECT_FLOAT_EQ(Variable("PilotStickMagnitude"), 1.0f);
  EXPECT_FLOAT_EQ(Variable("PilotStickAngle"), 0.0f);
  EXPECT_NEAR(Variable("PilotThrottle"), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Variable("PilotLook"), 0.5f);
  // The steering animation plays: its looping bone moves from frame to frame.
  const std::vector<float> before = Bone("GearFrontLeg");
  // The comparison covers the whole matrix, so a change in any one of the 16 floats is enough.
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_NE(Bone("GearFrontLeg"), before);

  // The second input pushed down alone turns the direction to 0.75 of a
  // turn; the figure keeps steering.
  input_.Set("StickX", 0.0f);
  // Both inputs change before the next frame, so the pilot never reads a centred stick in between,
  // which could send the figure back to its seat. The direction (0, -1) lies at -90 degrees, or
  // -0.25 of a turn, which reads 0.75 when wrapped into 0 to 1.
  input_.Set("StickY", -1.0f);
  for (int frame = 0; frame < 8; ++frame) Frame();
  EXPECT_NEAR(Variable("PilotStickAngle"), 0.75f, 1e-5f);
  EXPECT_EQ(State(), kSteering);

  // The stick let go: the figure sits back.
  input_.Set("StickY", 0.0f);
  ASSERT_TRUE(RunUntil([&] { return State() == kSeated; }));
  // RunUntil stops at the first seated frame, so only an upper bound is checked here, not a
  // magnitude of exactly zero.
  EXPECT_LT(Variable("PilotStickMagnitude"), 0.5f);
}

// The stand-in set's own pilot item: the graph builds from its data scope,
// which holds its model pack and, through its dependency, the motion-graph
// pack; the cockpit goes live once the item database has loaded both, and
// the pilot steers the figure.
TEST_F(PilotMotionGraphTest, TheStandInPilotItemsDataScopeHoldsTheRigAndThePilotGraph) {
  ASSERT_TRUE(RegisterItemDatabaseTypes());
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  auto database = std::make_unique<ItemDatabase>(root, nullptr);
  database->LoadInstanceOverlays();
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(database->BuildDatabase(nullptr));
  {
    // The inner scope drops the item handle before the database is used further and, at the end,
    // torn down.
    const ItemHandle item = database->FindItem("StandInPilot");
    ASSERT_FALSE(item.IsEmpty());
    ASSERT_EQ(item.GetDependencyCount(), 1u);
    EXPECT_STREQ(item.GetDependency(0).GetName().Text(), "StandInPilotGraphs");
  }
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database.get()));

  MakeCockpit();
  ASSERT_NE(graph_, nullptr);
  ASSERT_NE(pilot_, nullptr);
  // Loading has to be driven from here: every pass updates the database, processes the resource
  // queue and then gives the objects one pass to notice. The limit ends the wait if the cockpit
  // never becomes ready.
  for (int pass = 0; pass < 2000 && !cockpit_.IsLive(); ++pass) {
    database->UpdateAll();
    ResourceManager::Get()->ProcessQueue();
    PassUntil([] { return false; }, 1);
  }
  ASSERT_TRUE(cockpit_.IsLive()) << GameObject::FromHandle(cockpit_)->ReadinessText().Text();
  EXPECT_TRUE(graph_->IsBuilt());
  EXPECT_TRUE(graph_->Instance()->IsStarted());
  EXPECT_TRUE(pilot_->HasDrivers());
  ASSERT_TRUE(RunUntil([&] { return State() == kSeated; })) << State();
  input_.Set("StickX", 1.0f);
  EXPECT_TRUE(RunUntil([&] { return State() == kSteering; }));

  // The objects hold on to the item's data, so they must be gone before the database is torn down;
  // the fixture's TearDown would come too late for that.
  for (GameObjectHandle& h : objects_) h.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  objects_.clear();
  // Puts the fixture's items back, since the registry would otherwise keep a pointer to a database
  // about to be destroyed.
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  bool done = false;
  for (int ask = 0; ask < 64 && !done; ++ask) {
    // One call may not finish the job: TearDown reports false until it is done, and between calls
    // the queue and the database are advanced so that pending unloads can complete.
    done = database->TearDown(nullptr);
    ResourceManager::Get()->ProcessQueue();
    if (!done) database->UpdateAll();
  }
  EXPECT_TRUE(done);
  database.reset();
  ResourceManager::Get()->ProcessQueue();
  // Last of all, after the database is destroyed and the queue processed once more, so that its
  // resource types stay registered while its resources are being let go.
  UnregisterItemDatabaseTypes();
}

}  // namespace pilot_motion_graph_test
