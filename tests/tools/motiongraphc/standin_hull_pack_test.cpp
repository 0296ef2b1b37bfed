// The stand-in motion graph pack the build writes, mounted and bound
// through the resource system: the graph, its variables and the canopy
// enumerations are found under their types and accepted by the loader's
// checks; hulls run it with its script module required from the pack (the
// two hulls of one sync group, with animation instances, are run by
// tests/tools/modelview/graph_view_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/script/resource_script_symbol_source.h"
#include "engine/script/script_host.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace {

class StandInHullPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(ScriptingStartUp());
    BeforeMount();
    node_ = ResourceSystem::NewOverlayNode(1);
    TakeAnimLogLines();
    oStringA path;
    NormalisePath(path, oStringA(STANDIN_MOTIONGRAPH_PACK));
    overlay_ = MountOverlay(node_, 0, path.Text());
    ResourceManager::Get()->ProcessQueue();
  }
  void TearDown() override {
    ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(0));
    if (held != nullptr) UnmountOverlay(node_, 0, &held);
    ResourceManager::Get()->ProcessQueue();
    node_->Release();
    ScriptingShutDown();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  // Types the mounted pack needs beyond the graph kinds.
  virtual void BeforeMount() {}
  static std::string Log() {
    std::string all;
    for (const std::string& line : TakeAnimLogLines()) all += line + "\n";
    return all;
  }

  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

// States in source order.
enum HullState { kParked, kGearDeploying, kTaxiing, kGearRetracting, kCanopyAction, kNoState };
const char* const kHullStateNames[] = {"Parked", "GearDeploying", "Taxiing", "GearRetracting", "CanopyAction", "-"};

// Hulls running the built graph with the engines the component enables,
// the component's activity types and no animation instance, their script
// modules required from the pack.
class StandInHullRunTest : public StandInHullPackTest {
 protected:
  struct Hull {
    std::unique_ptr<MotionGraphInstance> instance;
  };
  void BeforeMount() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    host_ = ScriptHost::Create();  // registers the script module type
    ASSERT_NE(host_, nullptr);
  }
  void SetUp() override {
    StandInHullPackTest::SetUp();
    ASSERT_NE(overlay_, nullptr);
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    symbols_ = std::make_unique<ResourceScriptSymbolSource>(node_);
    host_->SetSymbolSource(symbols_.get());
    RegisterMotionGraphComponentActivities(activityTypes_);
    RegisterStandardTransitions(transitionTypes_);
  }
  void TearDown() override {
    for (auto& hull : hulls_) hull.instance->Release();
    hulls_.clear();
    if (host_ != nullptr) host_->Release();
    symbols_.reset();
    StandInHullPackTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  MotionGraphInstance& AddHull() {
    hulls_.push_back({std::make_unique<MotionGraphInstance>(host_)});
    MotionGraphInstance& instance = *hulls_.back().instance;
    const uint32_t engines = kMotionGraphNativeEngine | kMotionGraphScriptEngine | kMotionGraphConstEngine;
    EXPECT_TRUE(instance.Bind("StandInHull", nullptr, engines, nullptr, nullptr, node_)) << Log();
    MotionGraphStartArgs args;
    args.activityOverride = &activityTypes_;
    args.transitionOverride = &transitionTypes_;
    args.registry = &nodeTypes_;
    args.provider = &activityTypes_;
    instance.Start(args);
    return instance;
  }
  static HullState StateOf(const MotionGraphInstance& instance) {
    const MotionGraphData* graph = instance.Definition()->Graph();
    const MotionGraphStateData* current = instance.Runtime()->CurrentState();
    for (uint32_t i = 0; i < graph->stateCount; ++i) {
      if (graph->states.Get()[i].Get() == current) return static_cast<HullState>(i);
    }
    return kNoState;
  }
  static void Set(MotionGraphInstance& instance, bool gearDown, float speed) {
    MotionGraphVariableStore* store = instance.Store();
    store->SetBool(store->Find("GearDown"), gearDown);
    store->SetFloat(store->Find("Speed"), speed);
  }
  static void Frame(MotionGraphInstance& instance) {
    instance.Decide(1.0f / 60.0f);
    instance.Apply(1.0f / 60.0f);
  }
  // Frames until the hull is in state (600 frames at most, a hang guard);
  // every state it passes is appended to visited.
  static bool RunUntil(MotionGraphInstance& instance, HullState state, std::vector<HullState>* visited = nullptr) {
    for (int frame = 0; frame < 600; ++frame) {
      if (StateOf(instance) == state) return true;
      Frame(instance);
      const HullState now = StateOf(instance);
      if (visited != nullptr && (visited->empty() || visited->back() != now)) visited->push_back(now);
    }
    return StateOf(instance) == state;
  }
  ScriptHost* host_ = nullptr;
  std::unique_ptr<ResourceScriptSymbolSource> symbols_;
  ActivityFactoryRegistry activityTypes_;
  TransitionFactoryRegistry transitionTypes_;
  MotionGraphNodeRegistry nodeTypes_;
  std::vector<Hull> hulls_;
};

TEST_F(StandInHullPackTest, TheBuiltPackBindsTheHullGraphWithItsVariablesAndEnumerations) {
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2);
  MotionGraphInstance instance(nullptr);
  ASSERT_TRUE(instance.Bind("StandInHull", nullptr, 1u, nullptr, nullptr, node_)) << Log();
  const MotionGraphData* graph = instance.Definition()->Graph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->stateCount, 5u);
  const MotionGraphVariableSet* set = instance.Definition()->Variables();
  EXPECT_EQ(set->Find("GearDown").type, kMotionGraphBool);
  EXPECT_EQ(set->Find("Speed").type, kMotionGraphFloat);
  EXPECT_EQ(set->Find("GearButton").type, kMotionGraphFloat);
  EXPECT_EQ(set->Find("Canopy_ActionPending").type, kMotionGraphInteger);
  EXPECT_TRUE(instance.Store()->GetBool(instance.Store()->Find("GearDown")));
  for (const char* name : {"Canopy_LoopEnum", "Canopy_OneShotEnum"}) {
    ResourceRef ref(oStringA::FromFormat("%s:%s", name, kActionEnumTag), node_);
    const MotionGraphActionEnumData* names = CheckedActionEnum(ref, name);
    ASSERT_NE(names, nullptr) << name;
    EXPECT_EQ(names->count, 1u);
  }
  instance.Release();
  EXPECT_EQ(Log(), "");
}

// The hull parks, taxis, retracts its gear and comes back through the
// deploying state its fixed destination names; moving off, the script sends
// it straight on to taxiing.
TEST_F(StandInHullRunTest, TheHullRunsThroughTheGearCycle) {
  MotionGraphInstance& hull = AddHull();
  struct Phase {
    bool gearDown;
    float speed;
    HullState reach;
  } const phases[] = {{true, 0.0f, kParked},
                      {true, 5.0f, kTaxiing},
                      {false, 5.0f, kGearRetracting},
                      {true, 5.0f, kTaxiing},
                      {true, 0.0f, kParked}};
  std::vector<HullState> visited;
  for (const Phase& phase : phases) {
    Set(hull, phase.gearDown, phase.speed);
    EXPECT_TRUE(RunUntil(hull, phase.reach, &visited)) << kHullStateNames[phase.reach];
  }
  EXPECT_EQ(visited, (std::vector<HullState>{kParked, kTaxiing, kGearRetracting, kGearDeploying, kTaxiing, kParked}));
  EXPECT_EQ(Log(), "");
}

// Standing still when the gear is down, the hull goes where the script's
// draw sends it: parked, or first to the canopy check (which the native
// decision never asks for without a canopy action). Both come up over a
// seeded run of deployments, and the hull always settles parked.
TEST_F(StandInHullRunTest, TheScriptPicksWhereTheStandingHullGoesAfterDeploying) {
  SeedGlobalRandom(141);
  MotionGraphInstance& hull = AddHull();
  int parked = 0, canopy = 0;
  for (int cycle = 0; cycle < 16; ++cycle) {
    Set(hull, false, 0.0f);
    ASSERT_TRUE(RunUntil(hull, kGearRetracting)) << "cycle " << cycle;
    Set(hull, true, 0.0f);
    ASSERT_TRUE(RunUntil(hull, kGearDeploying)) << "cycle " << cycle;
    for (int frame = 0; frame < 600 && StateOf(hull) == kGearDeploying; ++frame) Frame(hull);
    const HullState next = StateOf(hull);
    EXPECT_TRUE(next == kParked || next == kCanopyAction) << kHullStateNames[next];
    parked += next == kParked ? 1 : 0;
    canopy += next == kCanopyAction ? 1 : 0;
    ASSERT_TRUE(RunUntil(hull, kParked)) << "cycle " << cycle;
  }
  EXPECT_GT(parked, 0);
  EXPECT_GT(canopy, 0);
  EXPECT_EQ(Log(), "");
}

}  // namespace
