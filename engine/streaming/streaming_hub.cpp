/*
 * Defines the shared streaming hub and the calls that run, join and leave it.
 */
#include "engine/streaming/streaming_hub.h"

SubscriberHub gStreamingHub;

bool RunStreamingPasses(float seconds) {
  const StreamingPassArgument argument{seconds};
  return gStreamingHub.Run(&argument);
}

ComponentUpdateSystem* JoinStreamingList(SubscriberSlot& slot, int32_t listId, const UpdatePassInvoker& key) {
  // The list id is set first, so the slot is subscribed under its own list.
  SubscriberSlot::MoveToList(slot, gStreamingHub, key, listId);
  return SubscriberSlot::SubscribeHub(slot, gStreamingHub, key);
}

bool LeaveStreamingList(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return SubscriberSlot::UnsubscribeHub(slot, gStreamingHub, key);
}
