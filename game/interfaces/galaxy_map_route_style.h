// IGalaxyMapRouteStyle: the galaxy map renderer's route line styles as the
// map's user interface reads them: the colour the lines of each kind of
// route segment are drawn in, and the laden route colour that the panels'
// connection legend shows. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class IGalaxyMapRouteStyle {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapRouteStyle";

  // The colour of the lines of a segment kind (RouteSegment::Kind) before
  // the search links' fade; (0, 0, 0, 0) for another kind.
  virtual oVector4 RouteColour(int32_t kind) const = 0;
  // The laden route colour: the colour the search links within fuel are
  // drawn in.
  virtual oVector4 LadenRouteColour() const = 0;

 protected:
  ~IGalaxyMapRouteStyle() = default;
};
