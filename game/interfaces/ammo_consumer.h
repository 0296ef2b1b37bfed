// IAmmoConsumer: a module that takes an ammunition item, as the module rack
// hands it the ammunition of its slot (declared minimal here for the
// hardpoints' owner to extend). Game thread.
#pragma once

#include "game/interfaces/item_database.h"

class IAmmoConsumer {
 public:
  static constexpr const char* kInterfaceName = "IAmmoConsumer";

  virtual ItemHandle GetAmmunition() const = 0;
  virtual void SetAmmunition(const ItemHandle& item) = 0;

 protected:
  ~IAmmoConsumer() = default;
};
