/*
 * Registers the lighting code's effect, activity and component types with one shared ModuleTypes
 * object. StartUp creates a type object for each class and hands it to that object, ShutDown stops
 * it, and IsStarted reports its state. Each activity or component type object is built from
 * constants of the class it describes, which is why the full class headers are included here.
 * Adding a lighting class means including its header and adding an Own call in StartUp.
 */
#include "game/lighting/lighting_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "game/lighting/beam_light_activity.h"
#include "game/lighting/cockpit_cracks_activity.h"
#include "game/lighting/cockpit_heat_effects_manager.h"
#include "game/lighting/cockpit_ice_activity.h"
#include "game/lighting/colour_overlay_activity.h"
#include "game/lighting/directional_light_activity.h"
#include "game/lighting/envmap_activity.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/fog_volume_activity.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/forward_lighting_builder.h"
#include "game/lighting/lens_flare_effect_type.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/light_cones_component.h"
#include "game/lighting/lighting_test_activity.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/point_light_activity.h"
#include "game/lighting/shadow_fade_component.h"
#include "game/lighting/shadow_light_assigner.h"
#include "game/lighting/spot_light_activity.h"
#include "game/lighting/standin_star_light.h"
#include "game/lighting/toggle_lens_flares_activity.h"
#include "game/lighting/toggle_space_mist_activity.h"

namespace LightingModule {

namespace {

// The single registry behind all three public functions. As a function-local static it is built on
// first use, so a call made during another file's static initialisation still finds it
// constructed.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

// Registrations run from top to bottom, one Own call for each type. No pointer is kept here, so
// the registry is the only route to these objects afterwards.
void StartUp() {
  // Must come before the first Own call: when Start returns false, no type object is created.
  if (!Types().Start()) return;
  // The nothrow form means a failed allocation skips the constructor and passes a null pointer to
  // Own instead of throwing, and the registrations after it still run. This type is the only one
  // built without arguments.
  Types().Own(new (std::nothrow) LensFlareEffectType());
  // The pattern for the activities below: class name, pool element count, block limit and class
  // key. The element count is each class's own constant, so pool sizes are tuned in the class,
  // while the block limit is the same for all.
  Types().Own(new (std::nothrow) ActivityType<FullScreenColourOverlayActivity>(
      FullScreenColourOverlayActivity::kClassName, FullScreenColourOverlayActivity::kPoolElements,
      FixedPool::kUnlimitedBlocks, FullScreenColourOverlayActivity::kClassKey));
  // The point, spot, directional and beam activities each get their own type object and therefore
  // their own name, key and element count, even though they belong to one family of lights.
  Types().Own(new (std::nothrow)
                  ActivityType<PointLightActivity>(PointLightActivity::kClassName, PointLightActivity::kPoolElements,
                                                   FixedPool::kUnlimitedBlocks, PointLightActivity::kClassKey));
  Types().Own(new (std::nothrow)
                  ActivityType<SpotLightActivity>(SpotLightActivity::kClassName, SpotLightActivity::kPoolElements,
                                                  FixedPool::kUnlimitedBlocks, SpotLightActivity::kClassKey));
  Types().Own(new (std::nothrow) ActivityType<DirectionalLightActivity>(
      DirectionalLightActivity::kClassName, DirectionalLightActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      DirectionalLightActivity::kClassKey));
  Types().Own(new (std::nothrow)
                  ActivityType<BeamLightActivity>(BeamLightActivity::kClassName, BeamLightActivity::kPoolElements,
                                                  FixedPool::kUnlimitedBlocks, BeamLightActivity::kClassKey));
  // The template argument and the constants must name the same class. The compiler does not catch
  // a mismatch, and the type would then be registered under another class's name or key.
  Types().Own(new (std::nothrow) ActivityType<EnvmapActivity>(EnvmapActivity::kClassName, EnvmapActivity::kPoolElements,
                                                              FixedPool::kUnlimitedBlocks, EnvmapActivity::kClassKey));
  Types().Own(new (std::nothrow) ActivityType<LightingTestActivity>(
      LightingTestActivity::kClassName, LightingTestActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      LightingTestActivity::kClassKey));
  Types().Own(new (std::nothrow) ActivityType<ToggleLensFlaresActivity>(
      ToggleLensFlaresActivity::kClassName, ToggleLensFlaresActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      ToggleLensFlaresActivity::kClassKey));
  // The cockpit glass activities: cracks, ice, then the heat manager.
  Types().Own(new (std::nothrow) ActivityType<CockpitCracksActivity>(
      CockpitCracksActivity::kClassName, CockpitCracksActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      CockpitCracksActivity::kClassKey));
  Types().Own(new (std::nothrow)
                  ActivityType<CockpitIceActivity>(CockpitIceActivity::kClassName, CockpitIceActivity::kPoolElements,
                                                   FixedPool::kUnlimitedBlocks, CockpitIceActivity::kClassKey));
  // Wrapped in ActivityType like the cracks and ice, although the class is named a manager.
  Types().Own(new (std::nothrow) ActivityType<CockpitHeatEffectsManager>(
      CockpitHeatEffectsManager::kClassName, CockpitHeatEffectsManager::kPoolElements, FixedPool::kUnlimitedBlocks,
      CockpitHeatEffectsManager::kClassKey));
  Types().Own(new (std::nothrow) ActivityType<ToggleSpaceMistActivity>(
      ToggleSpaceMistActivity::kClassName, ToggleSpaceMistActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      ToggleSpaceMistActivity::kClassKey));
  // From here most entries are components, wrapped in ComponentType instead of ActivityType but
  // given the same four arguments.
  Types().Own(new (std::nothrow) ComponentType<LocationLightingComponent>(
      LocationLightingComponent::kClassName, LocationLightingComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      LocationLightingComponent::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<LensFlares>(LensFlares::kClassName, LensFlares::kPoolElements,
                                                           FixedPool::kUnlimitedBlocks, LensFlares::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<LightCones>(LightCones::kClassName, LightCones::kPoolElements,
                                                           FixedPool::kUnlimitedBlocks, LightCones::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<FogVolumes>(FogVolumes::kClassName, FogVolumes::kPoolElements,
                                                           FixedPool::kUnlimitedBlocks, FogVolumes::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<EnvmapInstancesComponent>(
      EnvmapInstancesComponent::kClassName, EnvmapInstancesComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      EnvmapInstancesComponent::kClassKey));
  // The one component registered without a class key: it passes three arguments and leaves the key
  // to the ComponentType constructor.
  Types().Own(new (std::nothrow) ComponentType<StandInStarLight>(
      StandInStarLight::kClassName, StandInStarLight::kPoolElements, FixedPool::kUnlimitedBlocks));
  // An activity among the components, registered after the FogVolumes component.
  Types().Own(new (std::nothrow)
                  ActivityType<FogVolumeActivity>(FogVolumeActivity::kClassName, FogVolumeActivity::kPoolElements,
                                                  FixedPool::kUnlimitedBlocks, FogVolumeActivity::kClassKey));
  // The forward lighting builder and the lit rig component are separate types with separate pools,
  // so each needs its own entry.
  Types().Own(new (std::nothrow) ComponentType<ForwardLightingBuilder>(
      ForwardLightingBuilder::kClassName, ForwardLightingBuilder::kPoolElements, FixedPool::kUnlimitedBlocks,
      ForwardLightingBuilder::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<ForwardLitRigComponent>(
      ForwardLitRigComponent::kClassName, ForwardLitRigComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      ForwardLitRigComponent::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<ShadowLightAssigner>(
      ShadowLightAssigner::kClassName, ShadowLightAssigner::kPoolElements, FixedPool::kUnlimitedBlocks,
      ShadowLightAssigner::kClassKey));
  // The last registration; the function returns nothing, so callers learn the state through
  // IsStarted.
  Types().Own(new (std::nothrow) ComponentType<ShadowFadeComponent>(
      ShadowFadeComponent::kClassName, ShadowFadeComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      ShadowFadeComponent::kClassKey));
}

// Hands the whole teardown to the registry; no type is released one by one here. The registry
// object itself lives on until the program exits.
void ShutDown() { Types().Stop(); }

// Asks the registry each time instead of keeping a second flag that could disagree with it.
// Calling this before StartUp is enough to construct the registry, but registers nothing.
bool IsStarted() { return Types().IsStarted(); }

}  // namespace LightingModule
