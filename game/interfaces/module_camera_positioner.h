// IModuleCameraPositioner: the camera that frames a ship's module slots
// while the station's outfitting screen is open. Outfitting makes it from
// the prototype "ModuleCameraPositioner" at the ship, tells it the ship,
// turns it on with its own handle, has it frame the slot the player points
// at and turns it off (with an empty handle) when the screen closes; where
// and how it frames a slot is its own. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IModuleCameraPositioner {
 public:
  static constexpr const char* kInterfaceName = "IModuleCameraPositioner";
  static constexpr const char* kPrototype = "ModuleCameraPositioner";

  virtual void SetTarget(const GameObjectHandle& ship) = 0;
  virtual void SetActive(bool active, const GameObjectHandle& positioner) = 0;
  virtual void FocusSlot(uint32_t slot) = 0;

 protected:
  ~IModuleCameraPositioner() = default;
};
