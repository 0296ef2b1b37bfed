// The local player as other game code reaches it (stand-in declarations for
// the commander and social data subsystem to extend): the player service of
// the owner hierarchy gives the local player's character and that
// character's current ship; a character object's IPlayerCharacter gives
// its current ship too. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IPlayerService {
 public:
  static constexpr const char* kInterfaceName = "PlayerService";

  virtual GameObjectHandle GetLocalCharacter() const = 0;
  virtual GameObjectHandle GetLocalShip() const = 0;

 protected:
  ~IPlayerService() = default;
};

class IPlayerCharacter {
 public:
  static constexpr const char* kInterfaceName = "IPlayerCharacter";

  virtual GameObjectHandle GetCurrentShip() const = 0;
  // Whether the commander id is known yet, and the id.
  virtual bool HasCommanderId() const = 0;
  virtual uint64_t GetCommanderId() const = 0;

 protected:
  ~IPlayerCharacter() = default;
};
