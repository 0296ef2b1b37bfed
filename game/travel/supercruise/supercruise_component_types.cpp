/*
 * Owns one type object for each supercruise component class and ties their lifetime to a count of
 * users. The first register call builds them, the unregister call that brings the count back to
 * zero destroys them, and the query reports whether the whole set is present and registered. The
 * pointers and the count are plain globals without a lock, so calls must not overlap.
 */
#include "game/travel/supercruise/supercruise_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/objects/component_type.h"
#include "game/travel/supercruise/interdiction_component.h"
#include "game/travel/supercruise/nearby_body_list.h"
#include "game/travel/supercruise/orbit_display_component.h"
#include "game/travel/supercruise/proximity_warnings_component.h"
#include "game/travel/supercruise/supercruise_component.h"
#include "game/travel/supercruise/supercruise_event_spawner.h"
#include "game/travel/supercruise/system_locations_component.h"

namespace {

std::unique_ptr<ComponentType<SupercruiseComponent>> gType;
std::unique_ptr<ComponentType<SupercruiseProximityWarnings>> gWarnings;
std::unique_ptr<ComponentType<NearbyBodyList>> gNearby;
std::unique_ptr<ComponentType<SystemLocationsComponent>> gLocations;
std::unique_ptr<ComponentType<InterdictionComponent>> gInterdiction;
std::unique_ptr<ComponentType<SupercruiseEventSpawner>> gSpawner;
std::unique_ptr<ComponentType<SupercruiseOrbitDisplay>> gOrbits;
// Register calls not yet matched by an unregister call. The pointers above are null while it is
// zero.
int32_t gUsers = 0;

}  // namespace

void RegisterSupercruiseComponents() {
  // The test sees the count before the increment: the first caller reads 0 and goes on, a second
  // reads 1, leaves 2 and returns. Running the assignments again would construct a second type
  // under the same class key while the first was still alive.
  if (gUsers++ > 0) return;
  gType = std::make_unique<ComponentType<SupercruiseComponent>>(
      SupercruiseComponent::kClassName, SupercruiseComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SupercruiseComponent::kClassKey);
  gWarnings = std::make_unique<ComponentType<SupercruiseProximityWarnings>>(
      SupercruiseProximityWarnings::kClassName, SupercruiseProximityWarnings::kPoolElements,
      FixedPool::kUnlimitedBlocks, SupercruiseProximityWarnings::kClassKey);
  gNearby = std::make_unique<ComponentType<NearbyBodyList>>(NearbyBodyList::kClassName, NearbyBodyList::kPoolElements,
                                                            FixedPool::kUnlimitedBlocks, NearbyBodyList::kClassKey);
  gLocations = std::make_unique<ComponentType<SystemLocationsComponent>>(
      SystemLocationsComponent::kClassName, SystemLocationsComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SystemLocationsComponent::kClassKey);
  gInterdiction = std::make_unique<ComponentType<InterdictionComponent>>(
      InterdictionComponent::kClassName, InterdictionComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      InterdictionComponent::kClassKey);
  gSpawner = std::make_unique<ComponentType<SupercruiseEventSpawner>>(
      SupercruiseEventSpawner::kClassName, SupercruiseEventSpawner::kPoolElements, FixedPool::kUnlimitedBlocks,
      SupercruiseEventSpawner::kClassKey);
  gOrbits = std::make_unique<ComponentType<SupercruiseOrbitDisplay>>(
      SupercruiseOrbitDisplay::kClassName, SupercruiseOrbitDisplay::kPoolElements, FixedPool::kUnlimitedBlocks,
      SupercruiseOrbitDisplay::kClassKey);
}

void UnregisterSupercruiseComponents() {
  // The zero test comes first so that a surplus call cannot push the count to -1; from there the
  // next register and unregister pair would build the types and then not release them. With two
  // users, the first call leaves 1 and returns, the second reaches 0 and resets.
  if (gUsers == 0 || --gUsers > 0) return;
  gType.reset();
  gWarnings.reset();
  gNearby.reset();
  gLocations.reset();
  gInterdiction.reset();
  gSpawner.reset();
  gOrbits.reset();
}

bool SupercruiseComponentsRegistered() {
  return gType != nullptr && gType->IsRegistered() && gWarnings != nullptr && gWarnings->IsRegistered() &&
         gNearby != nullptr && gNearby->IsRegistered() && gLocations != nullptr && gLocations->IsRegistered() &&
         gInterdiction != nullptr && gInterdiction->IsRegistered() && gSpawner != nullptr && gSpawner->IsRegistered() &&
         gOrbits != nullptr && gOrbits->IsRegistered();
}
