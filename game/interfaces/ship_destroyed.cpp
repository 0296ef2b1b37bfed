/*
 * Raises three ship and object destruction events through global hubs. The event records and the
 * effects table live on the stack, so what subscribers receive is valid only during the run.
 */
#include "game/interfaces/ship_destroyed.h"

#include "engine/objects/weighted_event_table.h"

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

SubscriberHub gShipDeathEffectsHub;

void TriggerShipDeathEffects(const GameObjectHandle& ship) {
  WeightedEventTable effects;
  if (!gShipDeathEffectsHub.IsIdle()) {
    ShipDeathEffectsEvent event;
    event.effects = &effects;
    event.ship = ship;
    const ShipDeathEffectsEvent* argument = &event;
    gShipDeathEffectsHub.Run(&argument);
  }
  // Runs even when the hub was idle; the table is then still empty.
  effects.Trigger();
}
