// IShipCreationRecord: the ship's record of the traffic population that
// made it. A saved ship record carries one 32-bit value of it, captured from
// the live ship and handed back when the ship is built again; its meaning
// belongs to the traffic code. Declared minimal here for the traffic
// population to implement. Game thread.
#pragma once

#include <cstdint>

class IShipCreationRecord {
 public:
  static constexpr const char* kInterfaceName = "IShipCreationRecord";

  virtual uint32_t GetValue() const = 0;
  virtual void SetValue(uint32_t value) = 0;

 protected:
  ~IShipCreationRecord() = default;
};
