/*
 * Registers the cinematic classes and the description resource type through one shared ModuleTypes
 * holder, which counts the calls and owns what is made. Start lets only the first registration
 * through and Stop only the last unregistration, so gDescType is set and cleared once per run of
 * nested calls.
 */
#include "game/cameras/cinematic_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cameras/cinematic_activity.h"
#include "game/cameras/cinematic_actor_cache.h"
#include "game/cameras/cinematic_actor_component.h"
#include "src/core/resource/resource_type_info.h"

namespace {

ModuleTypes& Types() {
  // Made on first use, so registration does not depend on the order in which static objects are
  // built.
  static ModuleTypes types;
  return types;
}

// Borrowed: the holder owns the type, so this pointer has to be cleared when the holder lets it
// go.
const ResourceTypeInfo* gDescType = nullptr;

}  // namespace

void RegisterCinematicModule() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  // Released newest first: the resource types, the holder, the actor cache,
  // the actor, then the activity.
  types.Own(new (std::nothrow) ActivityType<CinematicActivity>(
      CinematicActivity::kClassName, 1, FixedPool::kUnlimitedBlocks, CinematicActivity::kClassKey));
  types.MakeComponentType<CinematicActorComponent>(CinematicActorComponent::kPoolElements,
                                                   CinematicActorComponent::kClassKey);
  types.MakeComponentType<CinematicActorCacheComponent>(CinematicActorCacheComponent::kPoolElements,
                                                        CinematicActorCacheComponent::kClassKey);
  types.MakeComponentType<CinematicActivityHolderComponent>(CinematicActivityHolderComponent::kPoolElements,
                                                            CinematicActivityHolderComponent::kClassKey);
  gDescType = types.Own(new (std::nothrow) RawBlockResourceType("OMNIX4", "CinematicDesc", 3, "cinematic"));
}

void UnregisterCinematicModule() {
  if (!Types().Stop()) return;
  gDescType = nullptr;
}

const ResourceTypeInfo* CinematicDescResourceType() { return gDescType; }

bool IsCinematicModuleRegistered() { return Types().IsStarted(); }
