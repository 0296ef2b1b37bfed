// ILightControl: one light of an object as other components switch it: on
// (with a transform in the object's axes) or off (at once or fading), its
// transform and intensity, and whether it is on. Declared minimal here for
// the lighting subsystem's light components to extend. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class ILightControl {
 public:
  static constexpr const char* kInterfaceName = "ILightControl";

  virtual void TurnOn(const oMatrix44& transform, bool immediate) = 0;
  virtual void TurnOff(bool immediate) = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;
  virtual void SetIntensity(float intensity) = 0;
  virtual bool IsOn() const = 0;

 protected:
  ~ILightControl() = default;
};
