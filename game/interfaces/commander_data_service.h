// The commander data service as the web requests, the talk channels, the
// island claims and the game flow reach it (a minimal declaration for the commander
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

  // What the game flow asks (defaults: a service without a flow). The
  // commander data have arrived; a current commander record is held.
  virtual bool IsDataReady() const { return true; }
  virtual bool HasCurrentRecord() const { return false; }
  // Drops the commander object; makes the player's commander object.
  virtual void ReleaseCommanderObject() {}
  virtual void CreateCommanderObject(bool first, bool second) {
    (void)first;
    (void)second;
  }

 protected:
  ~ICommanderDataService() = default;
};

// The player's save data on the commander object. Load results: -1 not
// finished, 0 loaded, 1 failed (kind 1), 2 failed (kind 2).
class ICommanderSave {
 public:
  static constexpr const char* kInterfaceName = "CommanderSaveInterface";
  virtual void StartLoading() = 0;
  virtual int32_t GetLoadResult() const = 0;

 protected:
  ~ICommanderSave() = default;
};

// A commander's progress value (the match-making rule reads it).
class ICommanderProgress {
 public:
  static constexpr const char* kInterfaceName = "CommanderProgressInterface";
  virtual int32_t GetProgress() const = 0;

 protected:
  ~ICommanderProgress() = default;
};
