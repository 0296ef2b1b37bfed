// What the duties share in reaching their ship's services and joining their
// update passes.
#pragma once

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/subscriber_hub.h"

namespace duty_links {

// The interface I on the object or the nearest of its parents that offers
// it; null when none does.
template <class I>
I* Find(GameObject* object) {
  GameObject* holder = GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<I>());
  return holder != nullptr ? static_cast<I*>(holder->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

inline void Join(UpdateSlot& slot, const UpdatePassInvoker& key) { SubscriberSlot::SubscribeLocal(slot, key); }
inline void Leave(UpdateSlot& slot, const UpdatePassInvoker& key) { SubscriberSlot::UnsubscribeLocal(slot, key); }

}  // namespace duty_links
