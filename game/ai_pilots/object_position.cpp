/*
 * Reads the position from the object's location interface, testing liveness first so that a dead
 * object is not asked for the interface.
 */
#include "game/ai_pilots/object_position.h"

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/maths/matrix.h"

bool LivePositionOf(const GameObjectHandle& object, oVector4* out) {
  const ILocation* location = object.IsLive() ? object.GetInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *out = ClearW(transform.translation);
  return true;
}
