// IPilotedShip: what a pilot object says of the ship it flies, for code that
// holds the pilot object and wants its ship. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IPilotedShip {
 public:
  static constexpr const char* kInterfaceName = "IPilotedShip";
  // The ship the pilot flies (empty before it is given one).
  virtual GameObjectHandle GetPilotedShip() const = 0;

 protected:
  ~IPilotedShip() = default;
};
