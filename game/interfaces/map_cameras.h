// The map views' cameras as the audio reaches them (a minimal declaration
// for the maps to extend): how far the system map's camera has zoomed.
// Game thread.
#pragma once

#include "src/core/maths/vector.h"

class ISystemMapCamera {
 public:
  static constexpr const char* kInterfaceName = "ISystemMapCamera";
  // The zoom from 0 (nearest) to 1 in the first lane.
  virtual oVector4 GetZoomFraction() const = 0;

 protected:
  ~ISystemMapCamera() = default;
};
