// IEntranceVolume: the volume through which an object (a hatch, a door, a
// bay) is entered. OffsetFrom answers the offset from a world position to
// the nearest point of the volume (0 inside it).
//
// Declared minimal here; the owner of the entrance volumes extends it.
// Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IEntranceVolume {
 public:
  static constexpr const char* kInterfaceName = "IEntranceVolume";

  virtual oVector4 OffsetFrom(const oVector4& position) const = 0;

 protected:
  ~IEntranceVolume() = default;
};
