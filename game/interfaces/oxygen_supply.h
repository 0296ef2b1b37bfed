// IOxygenSupply: the life-support module's oxygen: its state integer (0
// while it fails) and the seconds of oxygen left. Declared minimal here
// for the life-support module to implement. Game thread.
#pragma once

#include <cstdint>

class IOxygenSupply {
 public:
  static constexpr const char* kInterfaceName = "OxygenSupply";

  virtual int32_t GetState() const = 0;
  virtual float GetRemainingSeconds() const = 0;
  // The oxygen left that a saved ship record restores.
  virtual void SetRemainingSeconds(float seconds) { (void)seconds; }

 protected:
  ~IOxygenSupply() = default;
};
