/*
 * Both helpers keep no state of their own and act only through the manager's slots.
 */
#include "game/interfaces/location_transition.h"

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/text/string.h"

void BeginTransition(ILocationManager& manager, const BodyReference& destination, const char* name) {
  manager.PrepareLocation(1, name, false, nullptr, 0, 0);
  GameObjectHandle location;
  manager.GetLocation(&location, 1);
  // The location's container is the object above it that keeps the place.
  GameObject* object = GameObject::FromHandle(location);
  GameObject* container =
      object != nullptr ? GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<ISpaceLocationAdmin>()) : nullptr;
  if (container != nullptr) {
    auto* admin = static_cast<ISpaceLocationAdmin*>(container->LookupInterface(InterfaceIdFor<ISpaceLocationAdmin>()));
    if (admin != nullptr) admin->SetLocation(BodyFrameLocation::FromReference(destination));
  }
  // Comes last because a prepared slot's objects stay dormant until this call, so they go live
  // with the destination already set.
  manager.StartLocation(1);
}

LocationDelay MakeStartDelayNamed(ILocationManager& manager, uint32_t slot, const char* name) {
  // A null name becomes an empty string, so AddDelay is not handed a null pointer.
  const oStringA text(name != nullptr ? name : "");
  LocationDelay token;
  manager.AddDelay(&token, slot, text.Text());
  // The caller must keep this token: discarding the result drops its copy, and the delay ends with
  // the last one.
  return token;
}
