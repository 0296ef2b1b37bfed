// IShipInformation: a ship's bookkeeping values for other subsystems: its
// base value and, with its fitted modules, its total value; a second
// 64-bit value and a count that their owners set; the threshold test on the
// count; whether a hardpoint is active; and the flag of an interdictor made
// again next to a player. Game thread.
#pragma once

#include <cstdint>

class IShipInformation {
 public:
  static constexpr const char* kInterfaceName = "IShipInformation";

  virtual uint64_t GetBaseValue() const = 0;
  // The base value and the value of every live fitted module.
  virtual uint64_t GetTotalValue() const = 0;
  virtual void SetBaseValue(uint64_t value) = 0;
  virtual uint64_t GetSecondValue() const = 0;
  virtual void SetSecondValue(uint64_t value) = 0;
  virtual int32_t GetCount() const = 0;
  virtual void SetCount(int32_t count) = 0;
  // False while the flag is set or the ship's damage status is active; else
  // whether the settings' threshold exceeds the count.
  virtual bool IsBelowThreshold() const = 0;
  virtual void SetFlag(bool flag) = 0;
  // Some live module's hardpoint is active (checked at most every 0.2 s).
  virtual bool HasActiveHardpoint() = 0;
  virtual bool GetRecreatedFlag() const = 0;
  virtual void SetRecreatedFlag(bool flag) = 0;

 protected:
  ~IShipInformation() = default;
};
