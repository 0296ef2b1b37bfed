#include "game/interfaces/ship_destroyed.h"

SubscriberHub gShipDestroyedHub;

void RaiseShipDestroyed(const GameObjectHandle& ship) {
  if (gShipDestroyedHub.IsIdle()) return;
  ShipDestroyedEvent event;
  event.ship = ship;
  const ShipDestroyedEvent* argument = &event;
  gShipDestroyedHub.Run(&argument);
}

SubscriberHub gDestroyedObjectHub;

void RaiseObjectDestroyed(const GameObjectHandle& object) {
  if (gDestroyedObjectHub.IsIdle()) return;
  const GameObjectHandle* argument = &object;
  gDestroyedObjectHub.Run(&argument);
}
