// ITargeting: the ship's weapons target as the sensor contacts read it
// (minimal; the weapons subsystem extends it). NotifyContactHeld passes the
// held contact and a value the targeting reads. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class ITargeting {
 public:
  static constexpr const char* kInterfaceName = "ITargeting";

  virtual GameObjectHandle GetWeaponsTarget() const = 0;
  virtual void NotifyContactHeld(const GameObjectHandle& handle, int32_t value) = 0;

 protected:
  ~ITargeting() = default;
};
