#include "game/devtools/developer_tool_activities.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/devtools/galaxy_analyzer.h"
#include "game/devtools/test_star_system_construct.h"

namespace {

ModuleTypes& ToolTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterDeveloperToolActivities() {
  ModuleTypes& types = ToolTypes();
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ActivityType<GalaxyAnalyzer>(GalaxyAnalyzer::kClassName, kDeveloperToolPoolElements,
                                                            FixedPool::kUnlimitedBlocks, GalaxyAnalyzer::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<TestStarSystemConstruct>(TestStarSystemConstruct::kClassName, kDeveloperToolPoolElements,
                                                      FixedPool::kUnlimitedBlocks, TestStarSystemConstruct::kClassKey));
}

void UnregisterDeveloperToolActivities() { ToolTypes().Stop(); }

bool AreDeveloperToolActivitiesRegistered() { return ToolTypes().IsStarted(); }
