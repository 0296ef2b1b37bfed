/*
 * Small slot operations that look at a slot's state before handing it to the subscriber code.
 */
#include "galaxy/bodyrender/render_event_lists.h"

namespace render_slots {

ComponentUpdateSystem* SubscribeInHub(UpdateSlot& slot, const UpdatePassInvoker& key) {
  SubscriberHub* hub = slot.Hub();
  if (hub == nullptr) return nullptr;
  // Read once, so the state test and the list id come from the same snapshot.
  const uint64_t word = slot.slot.Word();
  if (SubscriberSlot::StateOf(word) != SubscriberSlot::kNone) {
    return hub->FindExistingList(SubscriberSlot::ListIdOf(word), key);
  }
  return SubscriberSlot::Subscribe(slot.slot, *hub, key);
}

void UnsubscribeGlobal(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key) {
  if (slot.GetState() == SubscriberSlot::kNone) return;
  SubscriberSlot::Unsubscribe(slot, hub, key);
}

}  // namespace render_slots
