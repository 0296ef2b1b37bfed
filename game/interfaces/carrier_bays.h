// ICarrierLaunchBays: the launch bays of a carrier ship (or a station) as
// its fighter management and its group reach them: the exit transform of
// the bay it launches from now, and the pad a launching member leaves from.
// Declared here for the carrier's docking bays to implement.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class ICarrierLaunchBays {
 public:
  static constexpr const char* kInterfaceName = "ICarrierLaunchBays";

  // The current launch bay's exit transform (world); false when the
  // carrier has no bay to launch from.
  virtual bool GetLaunchExit(oMatrix44* out) const = 0;
  // The launch pad's position and orientation (world); false without one.
  virtual bool GetLaunchPad(oMatrix44* out) const {
    (void)out;
    return false;
  }

 protected:
  ~ICarrierLaunchBays() = default;
};
