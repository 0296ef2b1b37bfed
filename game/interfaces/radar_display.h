// IRadarDisplay: the cockpit's radar display as the cockpit object drives
// it: its power, a reboot of its screen, and its placement in the cockpit
// (the scale and the world transform of its node). Declared minimal here
// for the radar's owner to extend. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class IRadarDisplay {
 public:
  static constexpr const char* kInterfaceName = "IRadarDisplay";
  virtual void SetPowered(bool on) = 0;
  virtual void Reboot() = 0;
  virtual void SetPlacement(float scale, const oMatrix44& transform) {
    (void)scale;
    (void)transform;
  }

 protected:
  ~IRadarDisplay() = default;
};
