// BodyScanProvider: what the pilot has scanned, as place texts respect it:
// whether a system's data may be shown (and whether it is known), a body's
// scan record with levels 0-3 (0 present, 1 identified, 2 detailed, 3
// complete) and the scan state of a body (0 none, 1 in progress, 2
// decoding). Declared minimal here for the scanners to implement. Game
// thread.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"

class BodyScanProvider {
 public:
  virtual bool MayShowSystem(SystemAddress system, bool* known) const = 0;
  // False when the body has no scan record; else its four levels.
  virtual bool GetScanLevels(BodyAddress body, bool levels[4]) const = 0;
  virtual int32_t GetScanState(BodyAddress body) const = 0;

 protected:
  ~BodyScanProvider() = default;
};
