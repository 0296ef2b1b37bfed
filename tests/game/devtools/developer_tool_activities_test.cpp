// The tool activities' registration: the class keys of the six tool type
// names, each registered tool's factory, and the analyzer's pool of 20 that grows by a block for the
// twenty-first and gives that block back.
#include "game/devtools/developer_tool_activities.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/activities/activity_type.h"
#include "game/devtools/galaxy_analyzer.h"
#include "game/devtools/planet_editor_scene.h"
#include "src/core/memory/resource_arena.h"

namespace {

TEST(DeveloperToolActivities, EachToolsKeyIsTheHashOfItsLowerCaseTypeName) {
  for (const DeveloperToolClass& tool : kDeveloperToolClasses) {
    SCOPED_TRACE(tool.typeName);
    EXPECT_EQ(ClassKeyOf(tool.typeName), tool.classKey);
  }
  EXPECT_EQ(ClassKeyOf(GalaxyAnalyzer::kClassName), GalaxyAnalyzer::kClassKey);
  EXPECT_EQ(ClassKeyOf(PlanetEditor::kClassName), PlanetEditor::kClassKey);
}

TEST(DeveloperToolActivities, TheTwentyFirstAnalyzerGrowsThePoolByABlockAndGivesItBack) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  // Nothing may be found before registration, so that the factories found below can only come from
  // it.
  EXPECT_EQ(FindActivityFactory(GalaxyAnalyzer::kClassKey), nullptr);
  RegisterDeveloperToolActivities();
  // Every tool makes activities of its type name.
  for (const DeveloperToolClass& tool : kDeveloperToolClasses) {
    SCOPED_TRACE(tool.typeName);
    ActivityFactory* factory = FindActivityFactory(tool.classKey);
    ASSERT_NE(factory, nullptr);
    Activity* made = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), tool.typeName);
    // Each activity is given back at once, so the analyzer's pool has no element in use when its
    // blocks are counted.
    factory->Destroy(made);
  }
  // The cast is unchecked and relies on this key having been registered with the analyzer's own
  // type. A null factory stays null through it and is caught by the next line.
  auto* type = static_cast<ActivityType<GalaxyAnalyzer>*>(FindActivityFactory(GalaxyAnalyzer::kClassKey));
  ASSERT_NE(type, nullptr);
  // The count is taken as a starting point, so the test does not depend on how many blocks the
  // pool reserves at first.
  const uint32_t reserved = type->Pool()->BlockCount();
  std::vector<Activity*> made;
  for (uint32_t i = 0; i < kDeveloperToolPoolElements; ++i) made.push_back(type->Create(nullptr, nullptr, 0));
  // The 20 analyzers fit into what was reserved; only the next one needs another block.
  EXPECT_EQ(type->Pool()->BlockCount(), reserved);
  Activity* extra = type->Create(nullptr, nullptr, 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_STREQ(extra->TypeName(), "GalaxyAnalyzer");
  EXPECT_EQ(type->Pool()->BlockCount(), reserved + 1);
  // The extra one goes first, while the other 20 are still in use, so the block given back can
  // only be the one it had to itself.
  type->Destroy(extra);
  EXPECT_EQ(type->Pool()->BlockCount(), reserved);
  for (Activity* activity : made) {
    ASSERT_NE(activity, nullptr);
    type->Destroy(activity);
  }
  // Every activity has been destroyed by now; the types go next, and the arena stops last.
  UnregisterDeveloperToolActivities();
  EXPECT_EQ(FindActivityFactory(GalaxyAnalyzer::kClassKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace
