// ILocation: where a game object is: its transform and velocity (a
// stand-in declaration for the ship flight components to extend). Game
// thread, or the physics stepping thread during contact reports.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class ILocation {
 public:
  static constexpr const char* kInterfaceName = "ILocation";

  virtual void GetTransform(oMatrix44* out) const = 0;
  virtual void GetVelocity(oVector4* out) const = 0;
  // The 64-bit address of the location's star system; false when it has
  // none.
  virtual bool GetSystemAddress(uint64_t* out) const {
    (void)out;
    return false;
  }

 protected:
  ~ILocation() = default;
};
