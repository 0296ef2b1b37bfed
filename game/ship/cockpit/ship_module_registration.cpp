#include "game/ship/cockpit/ship_module_registration.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/emissive_effect_control.h"
#include "game/cockpit/set_landing_gear_state.h"
#include "game/particles/activities/effect_trigger_activities.h"
#include "game/particles/activities/lens_flare_effect_activity.h"
#include "game/particles/activities/poly_trail_activity.h"
#include "game/particles/activities/thrust_particle_effect.h"

namespace ShipModuleRegistration {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

// Each class's pool holds its capacity in one block: a further activity of
// the class is not made while the pool is full.
template <class T>
void MakeBoundedType(ModuleTypes& types) {
  types.Own(new (std::nothrow) ActivityType<T>(T::kClassName, T::kPoolElements, 1, T::kClassKey));
}

// A particle-side activity: a record that fails its checks is refused.
template <class T>
void MakeParticleActivityType(ModuleTypes& types) {
  types.Own(new (std::nothrow) ParticleActivityType<T>(T::kPoolElements, T::kClassKey, 1));
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  MakeBoundedType<EmmisiveEffectControl>(types);
  MakeParticleActivityType<LensFlareEffectActivity>(types);
  MakeParticleActivityType<PolyTrailActivity>(types);
  MakeParticleActivityType<ThrustParticleEffect>(types);
  MakeBoundedType<DebugStickHardpointsToCamera>(types);
  MakeBoundedType<SetLandingGearState>(types);
  MakeParticleActivityType<LogicTriggerEffect>(types);
  MakeParticleActivityType<LogicTriggerGlitch>(types);
  MakeParticleActivityType<LogicContinuousEffect>(types);
  MakeBoundedType<RepairMalfunction>(types);
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipModuleRegistration
