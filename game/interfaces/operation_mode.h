// IOperationMode: a ship's operation mode, one of six: 0 "Travel", 1
// "Cruise", 2 "Combat", 3 "Docked", 4 "Stealth", 5 "Dying". Components
// select modes; the authority's choice reaches the other machines. Game
// thread.
#pragma once

#include <cstdint>

class IOperationMode {
 public:
  static constexpr const char* kInterfaceName = "IOperationMode";
  static constexpr int32_t kModeCount = 6;
  static constexpr int32_t kNoMode = 65535;

  virtual void SetRequestedMode(int32_t index) = 0;
  virtual void SelectMode(int32_t index) = 0;
  // False for a mode the ship does not have (value 0) and for an index
  // that names no mode.
  virtual bool IsModeAvailable(int32_t index) const = 0;
  virtual int32_t GetMode() const = 0;

 protected:
  ~IOperationMode() = default;
};
