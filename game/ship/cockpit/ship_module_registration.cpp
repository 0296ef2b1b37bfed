#include "game/ship/cockpit/ship_module_registration.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/emissive_effect_control.h"
#include "game/cockpit/set_landing_gear_state.h"

namespace ShipModuleRegistration {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  MakeActivityType<EmmisiveEffectControl>(types, EmmisiveEffectControl::kClassKey);
  MakeActivityType<DebugStickHardpointsToCamera>(types, DebugStickHardpointsToCamera::kClassKey);
  MakeActivityType<SetLandingGearState>(types, SetLandingGearState::kClassKey);
  MakeActivityType<RepairMalfunction>(types, RepairMalfunction::kClassKey);
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipModuleRegistration
