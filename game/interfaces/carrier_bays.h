// ICarrierLaunchBays: the launch bays of a carrier ship as its fighter
// management reaches them: the exit transform of the bay it launches from
// now. Declared here for the carrier's docking bays to implement.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class ICarrierLaunchBays {
 public:
  static constexpr const char* kInterfaceName = "ICarrierLaunchBays";

  // The current launch bay's exit transform (world); false when the
  // carrier has no bay to launch from.
  virtual bool GetLaunchExit(oMatrix44* out) const = 0;

 protected:
  ~ICarrierLaunchBays() = default;
};
