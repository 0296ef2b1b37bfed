/*
 * Registers the scenario debug commands and components through one shared ModuleTypes object,
 * which the register, unregister and query functions all reach through the same accessor.
 * Registration starts that object first and then adds the types one by one; unregistration only
 * stops it.
 */
#include "game/devtools/scenario_debug_types.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/devtools/scenario_animation_commands.h"
#include "game/devtools/scenario_camera_command.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_effect_commands.h"
#include "game/devtools/scenario_missile_event.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_object_commands.h"

namespace {

ModuleTypes& ScenarioTypes() {
  static ModuleTypes types;
  return types;
}

// T must supply kClassName and kClassKey. The new type object is handed straight to the given
// ModuleTypes; no pointer to it is kept here.
template <class T>
void OwnActivityType(ModuleTypes& types) {
  types.Own(new (std::nothrow)
                ActivityType<T>(T::kClassName, kScenarioDebugPoolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void RegisterScenarioDebugTypes() {
  ModuleTypes& types = ScenarioTypes();
  // When Start() answers false, nothing is added.
  if (!types.Start()) return;
  OwnActivityType<dbgPlayAnimation>(types);
  OwnActivityType<dbgTrackCameraToAnimBone>(types);
  OwnActivityType<dbgTrackShipToAnimBone>(types);
  OwnActivityType<dbgCreateScenarioShip>(types);
  OwnActivityType<dbgKillScenarioObject>(types);
  OwnActivityType<dbgScenarioShipVisTrackWeapon>(types);
  OwnActivityType<dbgScenarioShipVisTrackExplode>(types);
  OwnActivityType<dbgParticleTrigger>(types);
  OwnActivityType<dbgParticleEmitter>(types);
  OwnActivityType<dbgMissileEvent>(types);
  // The two components stay between the activities to keep the order of kScenarioDebugTypes, a
  // separate table that has to be edited along with this list.
  types.MakeComponentType<ScenarioModelComponent>(kScenarioDebugPoolElements, ScenarioModelComponent::kFactoryKey);
  types.MakeComponentType<ScenarioDirectorComponent>(kScenarioDebugPoolElements,
                                                     ScenarioDirectorComponent::kFactoryKey);
  OwnActivityType<dbgForceAllocID>(types);
}

void UnregisterScenarioDebugTypes() { ScenarioTypes().Stop(); }

bool AreScenarioDebugTypesRegistered() { return ScenarioTypes().IsStarted(); }
