// IShipStatusEntries: the three status entries a ship shows while it docks
// (index 0 to 2), each a count, a flag, a value and its maximum. Declared
// minimal here for the docking side to implement. Game thread.
#pragma once

#include <cstdint>

class IShipStatusEntries {
 public:
  static constexpr const char* kInterfaceName = "IShipStatusEntries";
  static constexpr uint32_t kEntryCount = 3;

  virtual int32_t GetCount(uint32_t entry) const = 0;
  virtual bool IsActive(uint32_t entry) const = 0;
  virtual float GetValue(uint32_t entry) const = 0;
  virtual float GetMaximum(uint32_t entry) const = 0;

 protected:
  ~IShipStatusEntries() = default;
};
