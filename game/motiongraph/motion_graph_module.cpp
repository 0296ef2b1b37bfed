/*
 * Registers the two component types, installs the record rules and creates the script host at
 * start-up, then takes these down again at shut-down. The registry's Start and Stop results gate
 * both directions, so a refused call changes nothing else here.
 */
#include "game/motiongraph/motion_graph_module.h"

#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/objects/module_types.h"
#include "engine/script/script_host.h"
#include "game/motiongraph/motion_graph_component.h"

namespace MotionGraphModule {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

ScriptHost* gScripts = nullptr;

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  types.MakeComponentType<oMotionGraph>(oMotionGraph::kPoolElements, oMotionGraph::kClassKey);
  types.MakeComponentType<oMotionGraphUser>(oMotionGraphUser::kPoolElements, oMotionGraphUser::kClassKey);
  SetMotionGraphRecordRules(&MotionGraphComponentRecordRule);
  gScripts = ScriptHost::Create();
}

void ShutDown() {
  if (!Types().Stop()) return;
  SetMotionGraphRecordRules(nullptr);
  if (gScripts != nullptr) gScripts->Release();
  // Cleared so that Scripts() returns null from here on, not a host already released.
  gScripts = nullptr;
}

ScriptHost* Scripts() { return gScripts; }

}  // namespace MotionGraphModule
