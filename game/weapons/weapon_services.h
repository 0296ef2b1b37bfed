// The services the weapons' components and activities reach: a service of
// an object or of its parents (the nearest that registers it), and a
// service of an activity's owner (its provider chain).
#pragma once

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "src/core/serialisation/service_registry.h"

namespace weapon_services {

// The frame-update list of the activities that act on the weapon's target:
// after the list (0) of those that give the weapon its target each frame,
// which the weapon's own update clears again.
inline constexpr int32_t kTargetReaderList = 1;

// The service registered on the object or its nearest parent (null without
// an object or service).
template <class I>
I* InParents(GameObject* object) {
  if (object == nullptr) return nullptr;
  ServiceRef ref(InterfaceIdFor<I>());
  object->ResolveInParents(ref);
  return ref.Get<I>();
}

// The same from an activity's owner object.
template <class I>
I* InParents(IActivityOwner* owner) {
  return InParents<I>(owner != nullptr ? owner->GetGameObject() : nullptr);
}

// The activity owner's own service (null without an owner).
template <class I>
I* Own(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace weapon_services
