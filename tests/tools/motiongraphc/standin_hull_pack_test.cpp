// The stand-in motion graph pack the build writes, mounted and bound
// through the resource system: the graph, its variables and the canopy
// enumerations are found under their types and accepted by the loader's
// checks.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

namespace {

class StandInHullPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(ScriptingStartUp());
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
  static std::string Log() {
    std::string all;
    for (const std::string& line : TakeAnimLogLines()) all += line + "\n";
    return all;
  }

  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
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

}  // namespace
