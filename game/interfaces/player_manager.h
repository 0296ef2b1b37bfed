// The local player's side of the session (minimal; its owner extends it):
// the ship the local player flies. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IPlayerManager {
 public:
  static constexpr const char* kInterfaceName = "IPlayerManager";

  // Empty when the local player flies no ship.
  virtual GameObjectHandle GetLocalPlayerShip() const = 0;

 protected:
  ~IPlayerManager() = default;
};
