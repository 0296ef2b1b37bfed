// The ship-destroyed hub: run once for each ship that is destroyed, with the
// event record of that ship (a word, then the destroyed ship's handle).
// Subscribers keep a slot in the hub's list of their class; a handler that
// answers true (handled) leaves the list. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

struct ShipDestroyedEvent {
  uint32_t word = 0;
  GameObjectHandle ship;
};

extern SubscriberHub gShipDestroyedHub;

// Runs the hub for a destroyed ship (nothing when nobody listens).
void RaiseShipDestroyed(const GameObjectHandle& ship);

// The destroyed-object hub: run with a pointer to the handle of each
// object (a canister, a chunk) whose destruction others hear of.
extern SubscriberHub gDestroyedObjectHub;

// Runs the hub for a destroyed object (nothing when nobody listens).
void RaiseObjectDestroyed(const GameObjectHandle& object);

// The ship-destruction hub of death effects: run with a pointer to the
// event of each ship that dies; each subscriber adds the ship's effect
// entries to the event's table.
class WeightedEventTable;
struct ShipDeathEffectsEvent {
  WeightedEventTable* effects = nullptr;
  GameObjectHandle ship;
};
extern SubscriberHub gShipDeathEffectsHub;

// Gathers the ship's death effects from the hub's subscribers (when it is
// not idle) into a new table and triggers it.
void TriggerShipDeathEffects(const GameObjectHandle& ship);

// A ship's own destruction hub, found on the ship object: it runs its lists
// with a pointer to the ship's handle each time that ship is destroyed.
class IShipDestructionHub {
 public:
  static constexpr const char* kInterfaceName = "IShipDestructionHub";
  virtual SubscriberHub& DestructionHub() = 0;

 protected:
  ~IShipDestructionHub() = default;
};
