#include "game/particles/particles_module.h"

#include "engine/objects/module_types.h"
#include "game/particles/location_particles_component.h"
#include "game/particles/particle_effect_rules_component.h"
#include "src/core/resource/resource_type_info.h"

namespace ParticlesModule {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  if (!Types().Start()) return;
  Types().MakeComponentType<LocationParticlesComponent>(LocationParticlesComponent::kPoolElements,
                                                        LocationParticlesComponent::kClassKey);
  Types().MakeComponentType<ParticleEffectRulesComponent>(ParticleEffectRulesComponent::kPoolElements,
                                                          ParticleEffectRulesComponent::kClassKey);
  Types().Own(RegisterResourceType(ParticleRuleSetFormat::kGroup, ParticleRuleSetFormat::kTypeName,
                                   ParticleRuleSetFormat::kVersion, ParticleRuleSetFormat::kTag));
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ParticlesModule
