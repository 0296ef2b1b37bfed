// GalaxyMapView: the galaxy map view's camera as the map cameras read it
// (the map's camera as a 4 x 4 transform, rows right, up, forward and the
// position). The galaxy map view implements it on its object. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class GalaxyMapView {
 public:
  static constexpr const char* kInterfaceName = "GalaxyMapView";
  virtual void GetMapCamera(oMatrix44* out) const = 0;

 protected:
  ~GalaxyMapView() = default;
};
