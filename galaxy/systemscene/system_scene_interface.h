// ISystemScene: the in-flight scene as the other game subsystems ask it
// (fuel ranges, stellar ambience, station sound): the distance to another
// system, the galactic core's distance and how much a view faces it, and the
// current location record. The star-system scene implements it beside
// IStarSystemScene. Game thread.
#pragma once

#include <cstdint>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class SystemRequestRef;

class ISystemScene {
 public:
  static constexpr const char* kInterfaceName = "ISystemScene";
  // The distance in metres to the system of the request, in lane x of *out
  // (the unit direction in y, z, w is not given); flags is 0.
  virtual void GetDistanceToSystem(oVector4* out, const SystemRequestRef& request, uint32_t flags) const = 0;
  // How much the view faces the galactic core or the galactic plane: 0 .. 1.
  virtual float GetCoreFocus(const oMatrix44& viewTransform) const = 0;
  // The distance in light years from the current system to the galactic
  // core; the unit direction into *direction when given.
  virtual double GetGalacticCoreDistance(oVector3d* direction) const = 0;
  // The current location record: the 64-bit address, then the frame.
  virtual const BodyFrameLocation* GetSystemAddress() const = 0;

 protected:
  ~ISystemScene() = default;
};
