/*
 * Owns the start-up and shutdown of the celestial rendering code through one heap-allocated State
 * that holds the factories. Register fills the State step by step and carries on past a failed
 * step, gathering the outcome into one result. Unregister empties it in exactly the opposite
 * order, so whatever was built on an earlier step goes before that step does. The free functions
 * at the end keep a single module instance for the program, while the anonymous namespace holds
 * the ids, limits and pool sizes that exist without any module.
 */
#include "galaxy/systemscene/celestial_render_module.h"

#include <limits>
#include <new>

#include "engine/activities/activity_type.h"
#include "engine/graphics/render_module.h"
#include "engine/objects/component_type.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/ring_cell_model.h"
#include "galaxy/bodyrender/ring_cell_model_service.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/star_render_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/bodyrender/star_texture_generator.h"
#include "galaxy/bodyrender/texture_work_queue_component.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systemscene/body_location_component.h"
#include "galaxy/systemscene/customisation_commands.h"
#include "galaxy/systemscene/render_option_activities.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "galaxy/systemscene/scene_object_holder.h"
#include "galaxy/systemscene/star_appearance.h"
#include "galaxy/systemscene/star_system_scene.h"

namespace {

constexpr uint32_t kBuildLimit = std::numeric_limits<uint32_t>::max();
// The subtraction is unsigned. A limit of 100 gives 99 and a limit of 129 or more gives 128, while
// 0 wraps to the largest value and so also gives 128. With kBuildLimit the result is 128.
constexpr uint32_t LimitOf(uint32_t limit) { return limit - 1 < 128u ? limit - 1 : 128u; }
const uint32_t gStartupLimits[3] = {LimitOf(kBuildLimit), LimitOf(kBuildLimit), LimitOf(kBuildLimit)};

// The interface ids the render objects implement or look up, and the type
// ids of the scene's component classes, numbered while the program starts.
struct StartupIds {
  // The results are dropped because the calls are made for their effect, which is to ask for each
  // id once in this fixed order.
  StartupIds() {
    InterfaceIdFor<ILocationLighting>();
    InterfaceIdFor<IRenderModule>();
    InterfaceIdFor<IRenderingService>();
    InterfaceIdFor<ICameraViews>();
    InterfaceIdFor<IItemLookup>();
    InterfaceIdFor<IStarSystemScene>();
    InterfaceIdFor<IRenderNodeFactory>();
    InterfaceIdFor<IPlanetMapping>();
    InterfaceIdFor<ITextureWorkQueue>();
    InterfaceIdFor<ISceneLightingBlock>();
    InterfaceIdFor<IViewService>();
    InterfaceIdFor<IStarResources>();
    InterfaceIdFor<IStarAppearance>();
    ComponentType<StarSystemScene>::TypeIdOfClass();
    ComponentType<BodyLocationComponent>::TypeIdOfClass();
    ComponentType<SceneObjectHolder>::TypeIdOfClass();
    ComponentType<StarAppearanceComponent>::TypeIdOfClass();
    ComponentType<PlanetMappingComponent>::TypeIdOfClass();
    ComponentType<TextureWorkQueueComponent>::TypeIdOfClass();
    ComponentType<StarTextureGenerator>::TypeIdOfClass();
    InterfaceIdFor<IStarTextureGeneration>();
    // The value kind "UniversalAddress" is built by its own initialiser.
    (void)BodyFrameLocationValue::TypeDescriptor();
  }
};
// Constructing this object is what runs the calls above, before main. The language sets no order
// between static initialisers of different source files, so another file's initialiser can't count
// on this one having run.
const StartupIds gStartupIds;

struct PoolSize {
  uint32_t classKey;
  uint32_t elements;
};
// Each key that Register passes to its component helper has a row here. A new component or
// activity needs one too, because CelestialPoolSize answers 0 for a key it can't find and that 0
// would go straight to the factory as its block size.
constexpr PoolSize kPoolSizes[] = {
    {SceneObjectHolder::kClassKey, 1},         {BodyLocationComponent::kClassKey, 32},
    {StarSystemScene::kClassKey, 20},          {SetEnvMapOptions::kClassKey, 20},
    {SetDustMoteOptions::kClassKey, 20},       {SetPlanetTime::kClassKey, 20},
    {StarAppearanceComponent::kClassKey, 20},  {PlanetOverridesComponent::kClassKey, 1},
    {PlanetMappingComponent::kClassKey, 1},    {StarResourcesComponent::kClassKey, 1},
    {TextureWorkQueueComponent::kClassKey, 1}, {StarTextureGenerator::kClassKey, 1},
};

CelestialRenderModule* gModule = nullptr;

}  // namespace

uint32_t CelestialPoolSize(uint32_t classKey) {
  for (const PoolSize& size : kPoolSizes) {
    if (size.classKey == classKey) return size.elements;
  }
  return 0;
}

uint32_t CelestialStartupLimit(uint32_t index) { return index < 3 ? gStartupLimits[index] : 0; }

// The State owns the factories through unique pointers, and a null pointer means that the factory
// was never made. The three flags at the end stand for registrations made by free functions, which
// leave no object here to destroy.
struct CelestialRenderModule::State {
  std::unique_ptr<ComponentType<SceneObjectHolder>> holder;
  std::unique_ptr<ComponentType<BodyLocationComponent>> location;
  std::unique_ptr<ComponentType<StarSystemScene>> scene;
  std::unique_ptr<ActivityType<SetEnvMapOptions>> envMap;
  std::unique_ptr<ActivityType<SetDustMoteOptions>> dustMotes;
  std::unique_ptr<ActivityType<SetPlanetTime>> planetTime;
  std::unique_ptr<ComponentType<StarAppearanceComponent>> appearance;
  std::unique_ptr<PlanetRenderObjectFactory> planetObjects;
  std::unique_ptr<PlanetRenderLayerFactory> planetLayers;
  std::unique_ptr<StarRenderObjectFactory> starObjects;
  std::unique_ptr<StarRenderLayerFactory> starLayers;
  // The one cell-model service the ring and cluster objects load through
  // (bound to the client's resource directory by the first object made).
  std::unique_ptr<RingCellModelService> cellModels;
  std::unique_ptr<RingRenderObjectFactory> ringObjects;
  std::unique_ptr<RingRenderObjectFactory> beltObjects;
  std::unique_ptr<AsteroidClusterRenderObjectFactory> clusterObjects;
  std::unique_ptr<ComponentType<PlanetOverridesComponent>> overrides;
  std::unique_ptr<ComponentType<PlanetMappingComponent>> mapping;
  std::unique_ptr<ComponentType<StarResourcesComponent>> stars;
  std::unique_ptr<ComponentType<TextureWorkQueueComponent>> textureQueue;
  std::unique_ptr<ComponentType<StarTextureGenerator>> starTexture;
  bool commands = false;
  bool resourceTypes = false;
  bool ringCellModels = false;
};

CelestialRenderModule::CelestialRenderModule() = default;
// Does nothing after an explicit Unregister, since state_ is null by then.
CelestialRenderModule::~CelestialRenderModule() { Unregister(); }

bool CelestialRenderModule::Register() {
  if (registered_) return true;
  state_ = new (std::nothrow) State;
  // registered_ is still false here, so a later call can try again.
  if (state_ == nullptr) return false;
  State& s = *state_;
  // Serves both ComponentType and ActivityType, since the type to build is read from the unique
  // pointer it is given. Success needs the allocation and the factory's own IsRegistered. A
  // factory that was made but not registered stays in its slot until Unregister.
  auto component = [](auto& slot, const char* name, uint32_t key) {
    using Type = typename std::remove_reference_t<decltype(slot)>::element_type;
    slot.reset(new (std::nothrow) Type(name, CelestialPoolSize(key), FixedPool::kUnlimitedBlocks, key));
    return slot != nullptr && slot->IsRegistered();
  };
  bool ok = true;
  // The call stands to the left of "&& ok" on purpose. With the operands swapped, the first
  // failure would short-circuit the later calls and leave those components unregistered, whereas
  // now ok only remembers that something failed.
  ok = component(s.holder, SceneObjectHolder::kClassName, SceneObjectHolder::kClassKey) && ok;
  ok = component(s.location, BodyLocationComponent::kClassName, BodyLocationComponent::kClassKey) && ok;
  ok = component(s.scene, StarSystemScene::kClassName, StarSystemScene::kClassKey) && ok;
  s.commands = RegisterCustomisationCommands();
  ok = s.commands && ok;
  ok = component(s.envMap, SetEnvMapOptions::kClassName, SetEnvMapOptions::kClassKey) && ok;
  ok = component(s.dustMotes, SetDustMoteOptions::kClassName, SetDustMoteOptions::kClassKey) && ok;
  ok = component(s.planetTime, SetPlanetTime::kClassName, SetPlanetTime::kClassKey) && ok;
  ok = component(s.appearance, StarAppearanceComponent::kClassName, StarAppearanceComponent::kClassKey) && ok;
  // The render factories by body kind: each stores itself in its table.
  s.planetObjects.reset(new (std::nothrow) PlanetRenderObjectFactory);
  s.starObjects.reset(new (std::nothrow) StarRenderObjectFactory);
  s.planetLayers.reset(new (std::nothrow) PlanetRenderLayerFactory);
  s.starLayers.reset(new (std::nothrow) StarRenderLayerFactory);
  ok = s.planetObjects != nullptr && s.starObjects != nullptr && s.planetLayers != nullptr && s.starLayers != nullptr &&
       ok;
  // Rings (kind 3), belts (kind 4) and asteroid clusters (kind 7).
  s.cellModels.reset(new (std::nothrow) RingCellModelService(nullptr));
  // The factories below take the service as a raw pointer, so they are made only if it exists.
  // Without it all three slots stay null, and the check after this block turns ok false.
  if (s.cellModels != nullptr) {
    s.ringObjects.reset(new (std::nothrow) RingRenderObjectFactory(kBodyRing, s.cellModels.get()));
    s.beltObjects.reset(new (std::nothrow) RingRenderObjectFactory(kBodyBelt, s.cellModels.get()));
    s.clusterObjects.reset(new (std::nothrow) AsteroidClusterRenderObjectFactory(s.cellModels.get()));
  }
  ok = s.ringObjects != nullptr && s.beltObjects != nullptr && s.clusterObjects != nullptr && ok;
  s.resourceTypes = RegisterPlanetResourceTypes();
  ok = s.resourceTypes && ok;
  ok = component(s.overrides, PlanetOverridesComponent::kClassName, PlanetOverridesComponent::kClassKey) && ok;
  ok = component(s.mapping, PlanetMappingComponent::kClassName, PlanetMappingComponent::kClassKey) && ok;
  ok = component(s.stars, StarResourcesComponent::kClassName, StarResourcesComponent::kClassKey) && ok;
  ok = component(s.textureQueue, TextureWorkQueueComponent::kClassName, TextureWorkQueueComponent::kClassKey) && ok;
  ok = component(s.starTexture, StarTextureGenerator::kClassName, StarTextureGenerator::kClassKey) && ok;
  // The ring cell model type comes last.
  s.ringCellModels = RegisterRingCellModelType();
  ok = s.ringCellModels && ok;
  // Set whatever ok holds: IsRegistered tells that the start-up ran, and the return value tells
  // whether it was complete.
  registered_ = true;
  return ok;
}

// Tests state_ and not registered_, so it also clears up after a start-up that was only partly
// successful. Resetting a slot that was never filled has no effect. Keep this list the mirror of
// Register when adding a step.
void CelestialRenderModule::Unregister() {
  if (state_ == nullptr) return;
  State& s = *state_;
  if (s.ringCellModels) UnregisterRingCellModelType();
  s.starTexture.reset();
  s.textureQueue.reset();
  s.stars.reset();
  s.mapping.reset();
  s.overrides.reset();
  if (s.resourceTypes) UnregisterPlanetResourceTypes();
  s.clusterObjects.reset();
  s.beltObjects.reset();
  s.ringObjects.reset();
  // Must follow the cluster, belt and ring factories, which point to this service without owning
  // it.
  s.cellModels.reset();
  s.starLayers.reset();
  s.planetLayers.reset();
  s.starObjects.reset();
  s.planetObjects.reset();
  s.appearance.reset();
  s.planetTime.reset();
  s.dustMotes.reset();
  s.envMap.reset();
  if (s.commands) UnregisterCustomisationCommands();
  s.scene.reset();
  s.location.reset();
  s.holder.reset();
  delete state_;
  // Clearing both members makes a second Unregister harmless and lets Register build a fresh
  // State.
  state_ = nullptr;
  registered_ = false;
}

// The module is kept even when Register answers false, so the registrations that did succeed stay
// in force until UnregisterCelestialRenderModule is called.
bool RegisterCelestialRenderModule() {
  if (gModule == nullptr) gModule = new (std::nothrow) CelestialRenderModule;
  return gModule != nullptr && gModule->Register();
}

void UnregisterCelestialRenderModule() {
  // Deleting a null pointer is allowed, so this needs no earlier start-up. The destructor does the
  // unregistering.
  delete gModule;
  gModule = nullptr;
}
