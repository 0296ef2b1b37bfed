// ILocation and ILocationControl are declared in the galaxy band, where the
// body location component implements them and the scene calls them; game
// libraries reach them through this header.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"

// The transform of a handle's location; false when the handle's object has
// no ILocation.
inline bool LocationTransformOf(const GameObjectHandle& handle, oMatrix44* transform) {
  const auto* location = handle.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  location->GetTransform(transform);
  return true;
}

// The position (and, when asked, the velocity) of a handle's location.
inline bool LocationPositionOf(const GameObjectHandle& handle, oVector4* position, oVector4* velocity = nullptr) {
  const auto* location = handle.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *position = transform.translation;
  if (velocity != nullptr) location->GetVelocity(velocity);
  return true;
}
