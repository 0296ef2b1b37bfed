// IBroadphaseBoxQuery: the physics broadphase's box test as the AI places
// new ships: the first object whose bounds overlap an axis-aligned box, and
// those bounds. Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IBroadphaseBoxQuery {
 public:
  static constexpr const char* kInterfaceName = "IBroadphaseBoxQuery";
  // False when nothing overlaps the box; else the overlapping object's
  // bounds (minimum and maximum corners) in *bounds.
  virtual bool FirstOverlap(const oAabb& box, oAabb* bounds) const = 0;

 protected:
  ~IBroadphaseBoxQuery() = default;
};
