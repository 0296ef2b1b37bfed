#include "game/particles/activities/particles_module.h"

#include "engine/objects/module_types.h"
#include "game/particles/activities/conditional_particle_activity.h"
#include "game/particles/activities/continuous_particle_activity.h"
#include "game/particles/activities/fire_particle_activity.h"
#include "game/particles/activities/impact_particle_activities.h"
#include "game/particles/activities/one_shot_particle.h"
#include "game/particles/location_particles_component.h"
#include "game/particles/particle_effect_rules_component.h"
#include "src/core/resource/resource_type_info.h"

namespace ParticlesModule {

namespace {

// Owned objects are released newest first; the slots below keep the
// registration order for the shut-down as well.
struct Registrations {
  ModuleTypes types[9];
};

Registrations& State() {
  static Registrations state;
  return state;
}

template <class T>
void MakeActivity(ModuleTypes& types) {
  types.Own(new (std::nothrow) ParticleActivityType<T>(T::kPoolElements, T::kClassKey));
}

}  // namespace

void StartUp() {
  Registrations& s = State();
  if (!s.types[0].Start()) return;
  for (int i = 1; i < 9; ++i) s.types[i].Start();
  MakeActivity<FireParticleActivity>(s.types[0]);
  MakeActivity<CollisionParticleActivity>(s.types[1]);
  MakeActivity<ContinuousParticleActivity>(s.types[2]);
  MakeActivity<ConditionalParticleActivity>(s.types[3]);
  MakeActivity<DamageParticleActivity>(s.types[4]);
  MakeActivity<OneShotParticle>(s.types[5]);
  s.types[6].MakeComponentType<LocationParticlesComponent>(LocationParticlesComponent::kPoolElements,
                                                           LocationParticlesComponent::kClassKey);
  s.types[7].MakeComponentType<ParticleEffectRulesComponent>(ParticleEffectRulesComponent::kPoolElements,
                                                             ParticleEffectRulesComponent::kClassKey);
  s.types[8].Own(RegisterResourceType(ParticleRuleSetFormat::kGroup, ParticleRuleSetFormat::kTypeName,
                                      ParticleRuleSetFormat::kVersion, ParticleRuleSetFormat::kTag));
}

void ShutDown() {
  Registrations& s = State();
  // Counted: only the last shut-down releases, each type in registration
  // order.
  if (!s.types[0].Stop()) return;
  for (int i = 1; i < 9; ++i) s.types[i].Stop();
  // The two global hubs outlive the heaps their lists come from: the last
  // shut-down frees the lists (a rule or location made later makes new
  // ones).
  gParticleDistanceRuleHub.ReleaseLists();
  gParticleRestartHub.ReleaseLists();
}

bool IsStarted() { return State().types[0].IsStarted(); }

}  // namespace ParticlesModule
