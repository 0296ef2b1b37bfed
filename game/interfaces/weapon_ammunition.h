// IWeaponAmmunition: what a weapon's sound reads of its ammunition
// (declared minimal here for the weapons' owner to extend). Game thread.
#pragma once

#include <cstdint>

class IWeaponAmmunition {
 public:
  static constexpr const char* kInterfaceName = "IWeaponAmmunition";

  // The rounds now loaded (in the clip or magazine).
  virtual uint32_t GetLoadedRounds() const = 0;
  // The rounds a full clip or magazine holds (0 when unknown).
  virtual uint32_t GetCapacity() const { return 0; }

 protected:
  ~IWeaponAmmunition() = default;
};
