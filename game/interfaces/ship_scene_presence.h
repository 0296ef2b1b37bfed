// IShipScenePresence: what the in-flight scene keeps of a ship (minimal,
// for the scene's owner to extend): it is told once, on the authority, that
// the ship is not player-owned, and takes the ship's transform every frame.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class IShipScenePresence {
 public:
  static constexpr const char* kInterfaceName = "IShipScenePresence";

  virtual void MarkNotOwned() = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;

 protected:
  ~IShipScenePresence() = default;
};
