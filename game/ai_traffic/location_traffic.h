// The traffic keeper of a location: the object whose machine keeps the
// location's ship population (MaintainShipPopulationFromFile,
// MaintainRandomShipPopulation), made from its prototype under the
// location at a place in it.
//
// MakeTrafficKeeper makes the keeper (local only) under the location, sets
// its body location from the reference object at the place and brings it
// live; an empty handle when no object could be made.
//
// LocationTrafficKeeper keeps one keeper for the location the player is
// in: Follow, once a frame with the location, the player's ship and the
// keeper's prototype (null while it is not bound), makes the keeper at the
// ship's place once both are live and the ship is placed; a keeper whose
// location is no longer the one followed is killed, and the next live
// location gets one of its own. A keeper that went (killed with its
// location) is made again. Release kills the keeper (the handles alone go
// with the object).
//
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"

class ObjectFactory;
class ObjectPrototype;

GameObjectHandle MakeTrafficKeeper(ObjectFactory& factory, const ObjectPrototype& keeper,
                                   const GameObjectHandle& location, const GameObjectHandle& reference,
                                   const BodyFrameLocation& place);

class LocationTrafficKeeper {
 public:
  LocationTrafficKeeper() = default;
  LocationTrafficKeeper(const LocationTrafficKeeper&) = delete;
  LocationTrafficKeeper& operator=(const LocationTrafficKeeper&) = delete;

  void Follow(ObjectFactory& factory, const ObjectPrototype* keeper, const GameObjectHandle& location,
              const GameObjectHandle& ship);
  void Release();

  const GameObjectHandle& Keeper() const { return keeper_; }
  const GameObjectHandle& Location() const { return location_; }

 private:
  GameObjectHandle keeper_;
  GameObjectHandle location_;
};
