// IDefenceSystem: a ship's defences (a stand-in declaration for the ship
// modules to extend): today only the shield object. Game thread, or the
// physics stepping thread during contact reports.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IDefenceSystem {
 public:
  static constexpr const char* kInterfaceName = "IDefenceSystem";

  // The object of the ship's shield (empty when it has none).
  virtual GameObjectHandle GetShieldObject() const = 0;
  // Sets the hull damage fraction x; the ship keeps 1 - x as its hull
  // health fraction.
  virtual void SetDamageFraction(float fraction) { (void)fraction; }
  // Heat from a source (2: an emergency drop out of supercruise).
  virtual void AddHeat(float amount, int32_t source) {
    (void)amount;
    (void)source;
  }

 protected:
  ~IDefenceSystem() = default;
};
