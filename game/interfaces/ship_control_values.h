// IShipControlValues: three values of the ship's pilot control (a flag and
// two floats) that objects below the ship read through their parents. The
// cockpit keeps a copy of the ship's, refreshed every frame, so that what
// hangs in the cockpit finds that copy first. Game thread.
#pragma once

#include <cstdint>

class IShipControlValues {
 public:
  static constexpr const char* kInterfaceName = "IShipControlValues";

  virtual uint8_t GetControlFlag() const = 0;
  virtual float GetFirstControlValue() const = 0;
  virtual float GetSecondControlValue() const = 0;

 protected:
  ~IShipControlValues() = default;
};

// The values themselves, for whoever keeps a copy.
struct ShipControlValues final : IShipControlValues {
  uint8_t GetControlFlag() const override { return flag; }
  float GetFirstControlValue() const override { return first; }
  float GetSecondControlValue() const override { return second; }
  void CopyFrom(const IShipControlValues& other) {
    flag = other.GetControlFlag();
    first = other.GetFirstControlValue();
    second = other.GetSecondControlValue();
  }

  uint8_t flag = 0;
  float first = 0.0f;
  float second = 0.0f;
};
