/*
 * Registers the galaxy's resource, activity and component types, builds the tables its generators
 * use, and takes all of it down again. State owns each registration through a pointer, so
 * Unregister undoes them by resetting the pointers, dependents first. Register undoes its own work
 * through Unregister when the star class tables fail, and the destructor calls it too, so
 * Unregister has to cope with a state that is empty or partly filled.
 */
#include "galaxy/service/galaxy_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/galaxy_system.h"
#include "galaxy/service/generator_data_module.h"
#include "galaxy/service/standin_star_system_generator.h"
#include "galaxy/service/star_system_generator_component.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy/service/time_lapse_component.h"
#include "galaxy/service/tutorial_galaxy_activity.h"
#include "src/core/resource/resource_type_info.h"

namespace {
// Takes ownership of the type that RegisterResourceType returns, so resetting the pointer destroys
// it.
std::unique_ptr<GenericResourceType> Type(const char* group, const char* name, uint32_t version, const char* tag) {
  return std::unique_ptr<GenericResourceType>(RegisterResourceType(group, name, version, tag));
}
}  // namespace

// The pointers are null until Register fills them and again after Unregister.
struct GalaxyModule::State {
  std::unique_ptr<GenericResourceType> swatches;
  std::unique_ptr<GenericResourceType> gridData;
  std::unique_ptr<GenericResourceType> densityMap;
  std::unique_ptr<GenericResourceType> starData;
  std::unique_ptr<GenericResourceType> regions;
  std::unique_ptr<GenericResourceType> overrides;
  std::unique_ptr<GenericResourceType> starSystem;
  std::unique_ptr<ActivityType<TutorialGalaxyActivity>> tutorialType;
  std::unique_ptr<ComponentType<GalaxySystem>> galaxyType;
  std::unique_ptr<ComponentType<SystemOverridesComponent>> overridesType;
  std::unique_ptr<ComponentType<GalacticRegions>> regionsType;
  std::unique_ptr<ComponentType<TimeLapseComponent>> timeLapseType;
  std::unique_ptr<ComponentType<StarSystemManager>> managerType;
  std::unique_ptr<ComponentType<StandInStarSystemGenerator>> generatorType;
  std::unique_ptr<ComponentType<StarSystemGeneratorComponent>> systemGeneratorType;
  GeneratorDataModule generatorData;
  // Kept apart from registered_, because a Register that fails has already started the class
  // tables and they must still be stopped.
  bool classTables = false;
};

GalaxyModule::GalaxyModule() : state_(std::make_unique<State>()) {}

GalaxyModule::~GalaxyModule() { Unregister(); }

bool GalaxyModule::Register() {
  // A second call changes nothing; going on would replace types that are already in use.
  if (registered_) return true;
  State& s = *state_;
  StartClassTables();
  // Set straight after the start, so the Unregister call on the failure path below knows there is
  // something to stop.
  s.classTables = true;
  s.swatches = Type("Vantor Quorlan", "Colour Swatch Collection", 1, "csc");
  s.gridData = Type("OMNIX", "griddata", 1, "grid");
  s.densityMap = Type("Vantor Quorlan", "Galaxy density map", 3, "gdm");
  s.starData = Type("Project", "StarData", 1, "sdbx");
  s.regions = Type("Project", "GalaxyRegions", 1, "grx");
  s.overrides = Type("Project", "OverrideData", 1, "overridex");
  s.starSystem = Type("Project", "StarSystem", 1, "system");
  BuildLevelTables();
  s.tutorialType = std::make_unique<ActivityType<TutorialGalaxyActivity>>(TutorialGalaxyActivity::kClassName, 1, 1,
                                                                          TutorialGalaxyActivity::kFactoryKey);
  // Exactly one galaxy service: a pool of one.
  s.galaxyType = std::make_unique<ComponentType<GalaxySystem>>(GalaxySystem::kClassName, 1, 1, GalaxySystem::kClassKey);
  // Unlike the galaxy service, this pool has no limit on its blocks, so many of these components
  // can exist at once.
  s.overridesType = std::make_unique<ComponentType<SystemOverridesComponent>>(
      SystemOverridesComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, SystemOverridesComponent::kClassKey);
  s.regionsType = std::make_unique<ComponentType<GalacticRegions>>(
      GalacticRegions::kClassName, 1, FixedPool::kUnlimitedBlocks, GalacticRegions::kClassKey);
  s.timeLapseType = std::make_unique<ComponentType<TimeLapseComponent>>(TimeLapseComponent::kClassName, 1);
  s.managerType = std::make_unique<ComponentType<StarSystemManager>>(
      StarSystemManager::kClassName, 1, FixedPool::kUnlimitedBlocks, StarSystemManager::kClassKey);
  s.generatorType =
      std::make_unique<ComponentType<StandInStarSystemGenerator>>(StandInStarSystemGenerator::kClassName, 1);
  s.systemGeneratorType =
      std::make_unique<ComponentType<StarSystemGeneratorComponent>>(StarSystemGeneratorComponent::kClassName, 1);
  BuildAgeTables();
  BuildCompositionTables();
  // The one step whose result decides success; the types made above are already in place by now.
  registered_ = BuildStarClassTables();
  // The planet-colour pool and the generator data, from the module table.
  if (registered_) s.generatorData.Register();
  // generatorData has not been registered on this path, so its Unregister must accept being called
  // without a Register.
  if (!registered_) Unregister();
  return registered_;
}

// Runs in the reverse order of Register: generator data, then component and activity types, then
// the resource types. Resetting a null pointer does nothing and classTables guards the tables, so
// for these a repeated call is harmless.
void GalaxyModule::Unregister() {
  State& s = *state_;
  s.generatorData.Unregister();
  s.systemGeneratorType.reset();
  s.generatorType.reset();
  s.managerType.reset();
  s.timeLapseType.reset();
  s.regionsType.reset();
  s.overridesType.reset();
  s.galaxyType.reset();
  s.tutorialType.reset();
  s.starSystem.reset();
  s.overrides.reset();
  s.regions.reset();
  s.starData.reset();
  s.densityMap.reset();
  s.gridData.reset();
  s.swatches.reset();
  if (s.classTables) {
    // The star class ranges live in the engine heap: emptied while it is up.
    ClearStarClassTables();
    // Comes after the clearing above, since that still needs the engine heap.
    StopClassTables();
  }
  s.classTables = false;
  // With the flag down, Register can run again from the start.
  registered_ = false;
}

// The getters lend out pointers that State owns: null before Register, and no longer valid once
// Unregister has run, so callers should not keep them beyond that.
const GenericResourceType* GalaxyModule::DensityMapType() const { return state_->densityMap.get(); }
const GenericResourceType* GalaxyModule::StarDataType() const { return state_->starData.get(); }
const GenericResourceType* GalaxyModule::RegionsType() const { return state_->regions.get(); }
const GenericResourceType* GalaxyModule::OverridesType() const { return state_->overrides.get(); }
const GenericResourceType* GalaxyModule::StarSystemType() const { return state_->starSystem.get(); }
