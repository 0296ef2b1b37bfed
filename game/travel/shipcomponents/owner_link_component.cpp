/*
 * Resolves the owner afresh on each call; a ship, once found, settles the answer even if its
 * handle is empty, and the owner source is not asked.
 */
#include "game/travel/shipcomponents/owner_link_component.h"

#include "game/interfaces/space_ship.h"

void OwnerLinkComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IOwnerLink>(registry, this, clearing);
}

void OwnerLinkComponent::GetOwner(GameObjectHandle* out) const {
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>()) {
    *out = ship->GetShipOwner();
  } else if (const IOwnerSource* source = LookupInterface<IOwnerSource>()) {
    *out = source->GetOwner();
  } else {
    *out = GameObjectHandle();
  }
}
