// IFuelTanks: a ship's two fuel tanks as the station's stores read and fill
// them (declared minimal here for the ship's fuel owner to extend): each
// tank's level as a fraction 0 to 1 and its capacity in tons, a refuel
// that fills both tanks with a fuel item, and one that adds tons of it.
// Game thread.
#pragma once

#include "game/interfaces/item_database.h"

class IFuelTanks {
 public:
  static constexpr const char* kInterfaceName = "IFuelTanks";

  virtual float MainTankLevel() const = 0;
  virtual float MainTankCapacity() const = 0;
  virtual float ReservoirLevel() const = 0;
  virtual float ReservoirCapacity() const = 0;
  virtual void Refuel(const ItemHandle& fuel) = 0;
  virtual void AddFuel(const ItemHandle& fuel, float tons) { (void)fuel, (void)tons; }

 protected:
  ~IFuelTanks() = default;
};
