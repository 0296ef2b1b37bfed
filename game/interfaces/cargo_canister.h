// ICargoCanister: the interface of a cargo canister's game object. Its
// presence on an object is what other components test (impacts treat a
// canister apart).
#pragma once

#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"

class ICargoCanister {
 public:
  static constexpr const char* kInterfaceName = "ICargoCanister";

  // The item the canister carries (empty: none).
  virtual ItemHandle GetCargoItem() const = 0;
  // Gives the canister the unit it carries.
  virtual void SetCargoUnit(const CargoEntry& unit) = 0;

 protected:
  ~ICargoCanister() = default;
};
