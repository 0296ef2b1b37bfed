/*
 * Wraps each location change in an event built on the stack and runs that change's hub with it.
 */
#include "game/interfaces/location_events.h"

#include "engine/objects/weighted_event_table.h"

SubscriberHub gLocationEnteredHub;
SubscriberHub gLocationExitHub;

void NotifyLocationEntered(uint64_t systemAddress, bool supercruise) {
  if (gLocationEnteredHub.IsIdle()) return;
  WeightedEventTable reactions;
  LocationEnteredEvent event;
  event.reactions = &reactions;
  event.systemAddress = systemAddress;
  event.supercruise = supercruise;
  const LocationEnteredEvent* argument = &event;
  // The hub gets the address of the event pointer; event and table die on return, so no handler
  // may keep either.
  gLocationEnteredHub.Run(&argument);
}

void NotifyLocationExit(const BodyFrameLocation& location, bool keepLocations) {
  if (gLocationExitHub.IsIdle()) return;
  WeightedEventTable reactions;
  LocationExitEvent event;
  event.reactions = &reactions;
  // A copy, so handlers still read the place passed in if the caller's object changes meanwhile.
  event.location = location;
  event.keepLocations = keepLocations;
  const LocationExitEvent* argument = &event;
  gLocationExitHub.Run(&argument);
  reactions.Trigger();
}
