// IEntranceVolume: the volume through which an object (a hatch, a door, a
// bay) is entered. OffsetFrom answers the offset from a world position to
// the nearest point of the volume (0 inside it).
//
// Declared minimal here; the owner of the entrance volumes extends it.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IEntranceVolume {
 public:
  static constexpr const char* kInterfaceName = "IEntranceVolume";

  virtual oVector4 OffsetFrom(const oVector4& position) const = 0;
  // A box of these half extents at this transform (rows X, Y, Z, centre)
  // reaches into the volume. Without a volume of its own: the box's centre
  // lies within its bounding radius of the volume.
  virtual bool OverlapsBox(const oVector4& halfExtents, const oMatrix44& box) const {
    return Length3f(OffsetFrom(box.translation)) <= Length3f(halfExtents);
  }

 protected:
  ~IEntranceVolume() = default;
};
