/*
 * Fills one function-local module list with six pooled activity types, and stops that list again
 * at shut-down. Start() decides whether a register call adds anything, and the query reports the
 * list's own started state, so no separate flag is kept here. Names and keys come from the tool
 * classes themselves; the header's table is not read, so a new tool needs an entry in both places.
 */
#include "game/devtools/developer_tool_activities.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/devtools/galaxy_analyzer.h"
#include "game/devtools/map_activities.h"
#include "game/devtools/planet_editor_scene.h"
#include "game/devtools/test_star_system_construct.h"

namespace {

// Built on the first call, so it does not depend on the order in which static objects of different
// source files are initialised.
ModuleTypes& ToolTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterDeveloperToolActivities() {
  ModuleTypes& types = ToolTypes();
  // Leaves before any allocation, so a refused start adds no second set of types.
  if (!types.Start()) return;
  // The nothrow form answers null when memory runs out, so Own is then handed a null pointer
  // instead of an exception leaving this function.
  types.Own(new (std::nothrow)
                ActivityType<TestPlanetMapConstruct>(TestPlanetMapConstruct::kClassName, kDeveloperToolPoolElements,
                                                     FixedPool::kUnlimitedBlocks, TestPlanetMapConstruct::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<ActivateGalaxyMap>(ActivateGalaxyMap::kClassName, kDeveloperToolPoolElements,
                                                FixedPool::kUnlimitedBlocks, ActivateGalaxyMap::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<ActivateSystemMap>(ActivateSystemMap::kClassName, kDeveloperToolPoolElements,
                                                FixedPool::kUnlimitedBlocks, ActivateSystemMap::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<TestStarSystemConstruct>(TestStarSystemConstruct::kClassName, kDeveloperToolPoolElements,
                                                      FixedPool::kUnlimitedBlocks, TestStarSystemConstruct::kClassKey));
  types.Own(new (std::nothrow) ActivityType<PlanetEditor>(PlanetEditor::kClassName, kDeveloperToolPoolElements,
                                                          FixedPool::kUnlimitedBlocks, PlanetEditor::kClassKey));
  types.Own(new (std::nothrow) ActivityType<GalaxyAnalyzer>(GalaxyAnalyzer::kClassName, kDeveloperToolPoolElements,
                                                            FixedPool::kUnlimitedBlocks, GalaxyAnalyzer::kClassKey));
}

void UnregisterDeveloperToolActivities() { ToolTypes().Stop(); }

bool AreDeveloperToolActivitiesRegistered() { return ToolTypes().IsStarted(); }
