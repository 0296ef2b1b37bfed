// IGalaxyMapCamera: the galaxy map's orbit camera as the map's view, its
// interface and its input reach it: flights to a point, holding it still,
// the current focus, whether it moves, the snap radius of the pad's pull
// and the hold of the system view.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IGalaxyMapCamera {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapCamera";

  virtual void FlyTo(const oVector4& point) = 0;
  virtual oVector4 CurrentFocus() const = 0;
  // Any of the focus, yaw, pitch and zoom speeds above 0.
  virtual bool IsMoving() const = 0;
  virtual bool IsFocusMoving() const = 0;
  virtual bool IsTransitionRunning() const = 0;
  virtual float SnapRadius() const = 0;
  // The current distance from the eye to the focus (light years).
  virtual float CurrentDistance() const { return 0.0f; }
  // The system view: the camera placed at a point and held there, and let
  // go again.
  virtual void PlaceAndHold(const oVector4& point) { (void)point; }
  virtual void ReleaseHold() {}
  // The camera's transform; false (nothing written) when it has none.
  virtual bool GetTransform(oMatrix44* out) const { return (void)out, false; }

 protected:
  ~IGalaxyMapCamera() = default;
};
