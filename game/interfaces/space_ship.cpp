/*
 * Resolves an object to its ship through an upward interface search, with the tree root as
 * fallback.
 */
#include "game/interfaces/space_ship.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"

const GameObject* OwningShipOf(GameObject* object) {
  if (object == nullptr) return nullptr;
  if (const GameObject* ship = GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<ISpaceShip>())) return ship;
  return object->GetRoot();
}
