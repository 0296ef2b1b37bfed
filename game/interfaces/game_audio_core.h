// IGameAudioCore: the game-wide sound's bookkeeping of other ships' drive
// charges (declared minimal here for its owner to extend). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IGameAudioCore {
 public:
  static constexpr const char* kInterfaceName = "IGameAudioCore";

  // Another ship's charge completed.
  virtual void EndOtherShipJumpCharge(const GameObjectHandle& ship) { (void)ship; }
  virtual void EndOtherShipCruiseCharge(const GameObjectHandle& ship) { (void)ship; }

 protected:
  ~IGameAudioCore() = default;
};
