// IStationPart: a small station part (ring, dish, beacon) that the
// station's attach component makes on one of its rig's nodes and sets up
// once, right after making it; a ship landed on it tells it when the ship
// is destroyed. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"

class IStationPart {
 public:
  static constexpr const char* kInterfaceName = "IStationPart";

  // The object the part hangs on, its item, whether it stands still and
  // its turn in revolutions per minute.
  virtual void Setup(const GameObjectHandle& owner, const ItemHandle& item, bool stopped,
                     float revolutionsPerMinute) = 0;
  // The ship the part holds was destroyed.
  virtual void OnHeldShipDestroyed() {}

 protected:
  ~IStationPart() = default;
};
