// IGameAudioCore: the game-wide sound's bookkeeping of other ships' drive
// charges and supercruise (declared minimal here for its owner to extend).
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IGameAudioCore {
 public:
  static constexpr const char* kInterfaceName = "IGameAudioCore";

  // Another ship's charge completed.
  virtual void EndOtherShipJumpCharge(const GameObjectHandle& ship) { (void)ship; }
  virtual void EndOtherShipCruiseCharge(const GameObjectHandle& ship) { (void)ship; }
  // Another ship's supercruise sound begins and ends (the ship's placement
  // object).
  virtual void BeginOtherShipSupercruise(const GameObjectHandle& ship) { (void)ship; }
  virtual void EndOtherShipSupercruise(const GameObjectHandle& ship) { (void)ship; }

 protected:
  ~IGameAudioCore() = default;
};
