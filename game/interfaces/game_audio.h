// IGameAudio: the game-wide sound service, offered to a location's
// objects (declared minimal here for the audio side to extend): the end
// sounds of munitions. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IGameAudio {
 public:
  static constexpr const char* kInterfaceName = "IGameAudio";

  // The service's default end sound of a munition, on the object.
  virtual void PlayEndSound(const GameObjectHandle& object) = 0;
  // The named end sound, on the object.
  virtual void PlayNamedEndSound(const GameObjectHandle& object, const oStringA& name) = 0;

 protected:
  ~IGameAudio() = default;
};
