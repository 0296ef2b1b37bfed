#include "game/ship/cockpit/ship_module_registration.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/set_landing_gear_state.h"

namespace ShipModuleRegistration {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

template <class T>
void MakeActivityType(ModuleTypes& types) {
  types.Own(new (std::nothrow)
                ActivityType<T>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  MakeActivityType<SetLandingGearState>(types);
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipModuleRegistration
