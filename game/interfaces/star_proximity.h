// IStarProximity: the star nearest a ship, as the ship's star proximity
// component found it in its last update: whether some star heats the ship,
// the nearest star's distance in multiples of its exclusion radius past
// that radius (0 at the radius, 1 at twice it), its star kind and the unit
// direction from the ship towards it. Machines without authority over the
// ship read the starting values (no heat zone, the largest float, kind 49,
// direction (0, 0, 1)). Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"

class IStarProximity {
 public:
  static constexpr const char* kInterfaceName = "IStarProximity";
  // The ratio and kind while no star is known.
  static constexpr float kNoRatio = 3.4028235e38f;
  static constexpr int32_t kNoStarKind = 49;

  virtual bool IsInHeatZone() const = 0;
  virtual float GetSurfaceDistanceRatio() const = 0;
  // The fuel scoop takes fuel only from kinds 0 to 6.
  virtual int32_t GetStarKind() const = 0;
  virtual oVector3d GetStarDirection() const = 0;

 protected:
  ~IStarProximity() = default;
};
