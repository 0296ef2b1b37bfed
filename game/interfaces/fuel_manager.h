// IFuelManager: the ship's fuel manager as modules reach it (the loadout
// rules read its tank figures; fuel tanks make themselves its active tank
// and hand their fuel back when they go). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

// A module that burns fuel for the power it produces: the ship's fuel
// manager asks each registered burner once a frame, with the fuel still
// available, and takes what the burner answers.
class IFuelBurner {
 public:
  virtual float Burn(float dt, float available) = 0;

 protected:
  ~IFuelBurner() = default;
};

class IFuelManager {
 public:
  static constexpr const char* kInterfaceName = "IFuelManager";

  // The fuel the ship holds.
  virtual float FuelAmount() const = 0;
  // The new tank becomes active; the previous one is kept.
  virtual void SetActiveTank(const GameObjectHandle& tank) = 0;
  // A tank goes: when it is the one the active tank replaced, what fits of
  // its fuel moves into the active tank.
  virtual void RemoveTank(const GameObjectHandle& tank, float amount, float property1, float property2) = 0;
  virtual float ActiveTankCapacity() const = 0;
  // The fixed fuel amount of the manager's definition.
  virtual float FixedFuelAmount() const = 0;
  virtual void AddBurner(IFuelBurner* burner) { (void)burner; }
  virtual void RemoveBurner(IFuelBurner* burner) { (void)burner; }
  // The active tank's object (empty while there is none).
  virtual GameObjectHandle GetFuelTank() const { return GameObjectHandle(); }

 protected:
  ~IFuelManager() = default;
};
