// The streaming hub: the subscriber hub whose lists the frame runs once in
// its mid-frame phase, in list order: request sets (list 1), streaming
// components (list 2), accounting scopes (list 3). Other types' passes may
// join it with SubscriberSlot::SubscribeHub.
//
// Subscribing and leaving: any thread (the hub's rules); RunStreamingPasses:
// the thread that runs the frame's phases.
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"

enum StreamingHubList : int32_t {
  kStreamingListRequestSets = 1,
  kStreamingListComponents = 2,
  kStreamingListScopes = 3,
};

// What the passes receive.
struct StreamingPassArgument {
  float seconds = 0.0f;
};

extern SubscriberHub gStreamingHub;

// Runs the hub once; true when a list ran.
bool RunStreamingPasses(float seconds);

// Gives the slot the list id and subscribes it to the hub.
ComponentUpdateSystem* JoinStreamingList(SubscriberSlot& slot, int32_t listId, const UpdatePassInvoker& key);
bool LeaveStreamingList(SubscriberSlot& slot, const UpdatePassInvoker& key);
