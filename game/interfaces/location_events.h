// The location-entered and location-exit hubs. The first is run when the
// player has entered a location (the last step of entering one), with the
// player's current system address and whether the player is in supercruise;
// the second when the flow prepares to leave the current location, with the
// location container's place and whether the locations are kept (exit kind
// 2). Both hand their subscribers a reaction table, empty when passed, to
// add weighted reactions to; the exit's reactions are fired once every
// subscriber has had its turn, the entry's table is discarded.
//
// Subscribers keep a slot in the hub's list of their class; a handler that
// answers true leaves the list. Neither hub runs while nobody listens.
// Game thread.
#pragma once

#include <cstdint>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/app/subscriber_hub.h"

class WeightedEventTable;

struct LocationEnteredEvent {
  WeightedEventTable* reactions = nullptr;
  uint64_t systemAddress = 0;
  bool supercruise = false;
};

struct LocationExitEvent {
  WeightedEventTable* reactions = nullptr;
  BodyFrameLocation location;
  bool keepLocations = false;
};

extern SubscriberHub gLocationEnteredHub;
extern SubscriberHub gLocationExitHub;

// Each runs its hub with a new, empty reaction table.
void NotifyLocationEntered(uint64_t systemAddress, bool supercruise);
void NotifyLocationExit(const BodyFrameLocation& location, bool keepLocations);
