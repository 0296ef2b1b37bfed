/*
 * Both raise functions share one helper, which lets a hub's subscribers fill a table local to the
 * call and then triggers it.
 */
#include "game/interfaces/big_ship_wake.h"

#include "engine/objects/weighted_event_table.h"

SubscriberHub gBigShipArrivedHub;
SubscriberHub gBigShipDepartedHub;

namespace {

void Raise(SubscriberHub& hub, const GameObjectHandle& ship) {
  WeightedEventTable entries;
  if (!hub.IsIdle()) {
    BigShipWakeEvent event;
    event.entries = &entries;
    event.ship = ship;
    const BigShipWakeEvent* argument = &event;
    hub.Run(&argument);
  }
  // An idle hub leaves the table empty, and it is triggered all the same.
  entries.Trigger();
}

}  // namespace

void RaiseBigShipArrived() { Raise(gBigShipArrivedHub, GameObjectHandle()); }

void RaiseBigShipDeparted(const GameObjectHandle& ship) { Raise(gBigShipDepartedHub, ship); }
