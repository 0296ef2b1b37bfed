// IFuelTank: a fuel tank module as the ship's fuel manager and the fuel
// scoop reach it: a fill level of the tank item's capacity and two
// properties of the fuel in it, blended by amount as fuel is added. Game
// thread.
#pragma once

#include "game/interfaces/item_database.h"

class IFuelTank {
 public:
  static constexpr const char* kInterfaceName = "IFuelTank";

  // The largest float while infinite fuel is on; else capacity x level.
  virtual float GetFuel() const = 0;
  virtual float GetCapacity() const = 0;
  virtual void ConsumeFuel(float amount) = 0;
  virtual float GetFuelProperty1() const = 0;
  virtual void SetFuelProperty1(float value) = 0;
  virtual float GetFuelProperty2() const = 0;
  virtual void SetFuelProperty2(float value) = 0;
  // Stores the level clamped to 0..1; rate > 0 raises the replication
  // urgency by the change over the rate, else the object is marked.
  virtual void SetLevel(float level, float rate) = 0;
  virtual float GetLevel() const = 0;
  // Stores the level as given, without replication.
  virtual void SetLevelRaw(float level) = 0;
  virtual void AddFuel(float amount, float property1, float property2) = 0;
  // AddFuel with the item's two fuel properties; nothing for an item
  // without data.
  virtual void AddFuelOfItem(const ItemHandle& item, float amount) = 0;
  virtual void SetInfiniteFuel(bool on) = 0;
  // What a jump's fuel is multiplied by.
  virtual float GetCostMultiplier() const { return 1.0f; }

 protected:
  ~IFuelTank() = default;
};
