// IShipIdentity: the ship's two money figures and its id, as the ship
// builder hands them over from a saved ship record and the record's capture
// reads them back: the excess, the unloaned value (credits) and the ship id
// (all ones: the ship has none). Declared minimal here for the ship's
// owner to extend. Game thread.
#pragma once

#include <cstdint>

class IShipIdentity {
 public:
  static constexpr const char* kInterfaceName = "IShipIdentity";

  virtual uint64_t GetExcess() const = 0;
  virtual uint64_t GetUnloanedValue() const = 0;
  virtual uint32_t GetShipId() const = 0;
  virtual void SetIdentity(uint64_t excess, uint64_t unloanedValue, uint32_t shipId) = 0;

 protected:
  ~IShipIdentity() = default;
};
