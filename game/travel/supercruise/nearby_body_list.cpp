/*
 * Rebuilds, on each frame update while the component is active, the distance-sorted list that
 * INearbyBodies hands out as a pointer range.
 */
#include "game/travel/supercruise/nearby_body_list.h"

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/nearby_bodies.h"
#include "game/travel/supercruise/system_space.h"

const UpdatePass<NearbyBodyList, &NearbyBodyList::slot_, float, &NearbyBodyList::Update> NearbyBodyList::kPass;

void NearbyBodyList::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INearbyBodies>(registry, this, clearing);
}

void NearbyBodyList::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void NearbyBodyList::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool NearbyBodyList::Update(float dt) {
  (void)dt;
  // Emptied before the place check, so a ship with no place in a system leaves an empty list
  // instead of the bodies of the last frame.
  entries_.clear();
  const supercruise::SystemPlace ship =
      supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  if (!ship.placed) return false;
  supercruise::CollectNearbyBodies(*ship.system.Get(), ship.position, &entries_);
  return false;
}
