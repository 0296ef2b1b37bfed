/*
 * Hands one pooled activity type to a function-local module list. Start() gates the registration,
 * so when it answers false nothing is allocated or added; the stop and the query go to that same
 * list.
 */
#include "game/devtools/debug_ship_injection.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"

namespace {

ModuleTypes& InjectionTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterDebugShipInjection() {
  ModuleTypes& types = InjectionTypes();
  if (!types.Start()) return;
  types.Own(new (std::nothrow)
                ActivityType<DebugShipInjection>(DebugShipInjection::kClassName, DebugShipInjection::kPoolElements,
                                                 FixedPool::kUnlimitedBlocks, DebugShipInjection::kClassKey));
}

void UnregisterDebugShipInjection() { InjectionTypes().Stop(); }

bool IsDebugShipInjectionRegistered() { return InjectionTypes().IsStarted(); }
