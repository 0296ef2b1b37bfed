// IBreathingMask: the cockpit's breathing-mask module as its sound asks it
// (declared minimal here for the life-support side to implement). Game
// thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

class IBreathingMask {
 public:
  static constexpr const char* kInterfaceName = "IBreathingMask";

  // The mask module's item (its definition names the mask's sound).
  virtual ItemHandle GetItem() const { return ItemHandle(); }
  // 0 once life support is lost (the mask is lowered).
  virtual int32_t GetState() const { return 1; }

 protected:
  ~IBreathingMask() = default;
};
