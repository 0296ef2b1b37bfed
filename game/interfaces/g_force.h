// IGForce: whether a ship's pilot is under g-force strain and how strongly.
// Game thread.
#pragma once

#include <cstdint>

class IGForce {
 public:
  static constexpr const char* kInterfaceName = "IGForce";

  // Strain active: switched on when the accumulator reaches +1 or -1, off
  // once it has fallen below 0.01.
  virtual bool IsActive() const = 0;
  // 2 while active; else 1 when the accumulator's magnitude is above 0.5;
  // else 0.
  virtual int32_t GetWarningLevel() const = 0;

 protected:
  ~IGForce() = default;
};
