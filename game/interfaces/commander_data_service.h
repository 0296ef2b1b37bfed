// The commander data service as the web requests, the talk channels and
// the island claims reach it (a minimal declaration for the commander
// subsystem to extend): the local user id, the player's talk session, the
// player's commander object and the player objects of the session.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"

class ICommanderDataService {
 public:
  static constexpr const char* kInterfaceName = "CommanderDataService";

  virtual uint32_t GetLocalUserId() const = 0;
  virtual uint64_t GetTalkSessionId() const = 0;
  // Empty when there is no commander object.
  virtual GameObjectHandle GetCommanderObject() const = 0;
  virtual std::vector<GameObjectHandle> GetPlayerObjects() const = 0;

 protected:
  ~ICommanderDataService() = default;
};
