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
  entries_.clear();
  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (location == nullptr || kilnstar == nullptr) return false;
  const BodyFrameLocation ship = location->GetLocation();
  const StarSystemRef system = ship.IsSet() ? kilnstar->FindStarSystem(ship.System()) : StarSystemRef();
  oVector3d position, forward;
  if (!system || !supercruise::InSystemSpace(*system.Get(), ship, &position, &forward)) return false;
  supercruise::CollectNearbyBodies(*system.Get(), position, &entries_);
  return false;
}
