// The local player as other game code reaches it (stand-in declarations for
// the commander and social data subsystem to extend): the player service of
// the owner hierarchy gives the local player's character and that
// character's current ship; a character object's IPlayerCharacter (declared
// once, in the galaxy band) gives its current ship too. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/player_character.h"
#include "src/core/text/string.h"

class IPlayerService {
 public:
  static constexpr const char* kInterfaceName = "PlayerService";

  virtual GameObjectHandle GetLocalCharacter() const = 0;
  virtual GameObjectHandle GetLocalShip() const = 0;

 protected:
  ~IPlayerService() = default;
};
