// IMapVisibility: the map camera's visibility distance at a galaxy cell,
// the distance in light years out to which the map shows stars there. The
// skybox map reads it for the cell holding its centre. Game thread.
#pragma once

#include "galaxy/model/system_address.h"

class IMapVisibility {
 public:
  static constexpr const char* kInterfaceName = "IMapVisibility";
  virtual float VisibilityDistance(SystemAddress cell) const = 0;

 protected:
  ~IMapVisibility() = default;
};
