// The local player as other game code reaches it (stand-in declarations for
// the commander and social data subsystem to extend): the player service of
// the owner hierarchy gives the local player's character and that
// character's current ship; a character object's IPlayerCharacter gives
// its current ship too. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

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
  // The commander's name (empty until known).
  virtual const oStringA& GetCommanderName() const {
    static const oStringA empty;
    return empty;
  }
  // The character's replicated number; -1 until set.
  virtual int32_t GetCharacterNumber() const { return -1; }

 protected:
  ~IPlayerCharacter() = default;
};
