/*
 * Registers the resource kind, component types and activity types of the visual effects with one
 * shared ModuleTypes object. StartUp hands every registration to that object, so ShutDown only has
 * to stop it, and IsStarted asks it for the state. A new type therefore needs a line in StartUp
 * and none in ShutDown.
 */
#include "game/effects/vfx_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/effects/effect_factory.h"
#include "game/effects/effect_root_components.h"
#include "game/effects/fire_static_vfx_activity.h"
#include "game/effects/toggleable_container_component.h"
#include "game/effects/vfx_render_activities.h"
#include "game/effects/weapon_visuals_component.h"
#include "src/core/resource/resource_type_info.h"

namespace VfxModule {

namespace {

// A function-local static is built on first use, so it is ready however early another file's
// start-up code calls in.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  // When Start refuses, nothing below runs, so no type is registered without a started owner.
  if (!Types().Start()) return;
  // Own takes the resource type's registration, which is made outside ModuleTypes, into the same
  // keeping as the types made through it.
  Types().Own(RegisterResourceType(ToggleableContainerFormat::kGroup, ToggleableContainerFormat::kTypeName,
                                   ToggleableContainerFormat::kVersion, ToggleableContainerFormat::kTag));
  Types().MakeComponentType<ToggleableActivityContainerComponent>(ToggleableActivityContainerComponent::kPoolElements,
                                                                  ToggleableActivityContainerComponent::kClassKey);
  Types().MakeComponentType<EffectFactoryComponent>(EffectFactoryComponent::kPoolElements,
                                                    EffectFactoryComponent::kClassKey);
  Types().MakeComponentType<TrailRendererComponent>(TrailRendererComponent::kPoolElements,
                                                    TrailRendererComponent::kClassKey);
  // This type and the weapon visuals below pass no class key, unlike the other components.
  Types().MakeComponentType<PolyTrailRendererComponent>(PolyTrailRendererComponent::kPoolElements);
  Types().MakeComponentType<WeaponVisualsRenderComponent>(WeaponVisualsRenderComponent::kPoolElements);
  Types().MakeComponentType<DamageDecalsComponent>(DamageDecalsComponent::kPoolElements,
                                                   DamageDecalsComponent::kClassKey);
  MakeActivityType<FireStaticVFXActivity>(Types());
  MakeActivityType<FireBoneThrownVFXActivity>(Types());
  MakeActivityType<FireBoneBoundVFXActivity>(Types());
  MakeActivityType<VFXPointLightActivity>(Types());
  MakeActivityType<VFXLensFlareActivity>(Types());
  MakeActivityType<VFXContinuousParticleActivity>(Types());
  MakeActivityType<VFXOneShotAudioActivity>(Types());
  MakeActivityType<VFXAudioPairActivity>(Types());
  MakeActivityType<VFXPolyTrailActivity>(Types());
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace VfxModule
