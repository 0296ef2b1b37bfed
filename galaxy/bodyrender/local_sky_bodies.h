// ILocalSkyBodies: the bodies of the current system that the galaxy
// backdrop adds to the sky: up to three black holes and three bright local
// stars, offered on the object that owns the backdrop node. Implemented by
// the celestial body rendering; read by the backdrop node every frame.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class ILocalSkyBodies {
 public:
  static constexpr const char* kInterfaceName = "ILocalSkyBodies";

  // Index 0-2.
  virtual oVector4 BlackHole(uint32_t index) const = 0;
  // Index 0-2: the direction and the star's own value (w).
  virtual oVector4 LocalStar(uint32_t index) const = 0;
  virtual float BlackHolePower() const = 0;
  virtual float BlackHoleRadiusFactor() const = 0;
  virtual int32_t BlackHoleCount() const = 0;
  virtual float LocalStarRadiusDimming() const = 0;
  virtual int32_t LocalStarCount() const = 0;

 protected:
  ~ILocalSkyBodies() = default;
};
