// IAmmoConsumer: a module that takes an ammunition item: the module rack
// hands it the ammunition of its slot, the weapon and the ammunition store
// read it. The hardpoint answers every query; other consumers need only the
// first two. Game thread.
#pragma once

#include "game/interfaces/item_database.h"

class IAmmoConsumer {
 public:
  static constexpr const char* kInterfaceName = "IAmmoConsumer";

  virtual ItemHandle GetAmmunition() const = 0;
  virtual void SetAmmunition(const ItemHandle& item) = 0;
  // The fitted item takes ammunition (its weapon record counts uses).
  virtual bool UsesAmmunition() const { return false; }
  // The fitted item is of an ammunition-fed kind.
  virtual bool IsAmmunitionKind() const { return false; }
  // The item is ammunition this module can take.
  virtual bool IsAmmoCompatible(const ItemHandle& item) const { return (void)item, false; }
  virtual void ClearAmmunition() {}
  // The ammunition item's data is held and loaded.
  virtual bool IsAmmunitionLoaded() const { return false; }
  // The ammunition changed since it was last acknowledged.
  virtual bool HasAmmunitionChanged() const { return false; }
  virtual void AcknowledgeAmmunition() {}
  virtual void RememberAmmunition() {}

 protected:
  ~IAmmoConsumer() = default;
};
