/*
 * Holds the drone component's type in one function-local set, built on first use; registration
 * adds the type only when Start answers true, so a counted start-up that Start turns down creates
 * no second one.
 */
#include "game/weapons/drones/drones_module.h"

#include <new>

#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "game/weapons/drones/drone_component.h"

namespace {

ModuleTypes& DroneTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterDronesModule() {
  ModuleTypes& types = DroneTypes();
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ComponentType<DroneComponent>(DroneComponent::kClassName, DroneComponent::kPoolSize, 1,
                                                             DroneComponent::kClassKey));
}

void UnregisterDronesModule() { DroneTypes().Stop(); }

bool IsDronesModuleStarted() { return DroneTypes().IsStarted(); }
