// ICollisionWarning: the local player's ship's two warning levels, read
// directly by the cockpit: obstruction (1 something slow or static in the
// path of the next 8 s, 2 within 2 s) and proximity (1 something inside
// five times the navigation capsule's thickness, 2 inside twice). Game
// thread.
#pragma once

#include <cstdint>

class ICollisionWarning {
 public:
  static constexpr const char* kInterfaceName = "ICollisionWarning";

  // Writes (0, 0, 0, 0).
  virtual void GetVector(float out[4]) const = 0;

  int32_t obstructionLevel = 0;
  int32_t proximityLevel = 0;

 protected:
  ~ICollisionWarning() = default;
};
