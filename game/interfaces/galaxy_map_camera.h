// IGalaxyMapCamera: the galaxy map's orbit camera as the map's view, its
// interface and its input reach it: flights to a point, holding it still,
// the current focus, whether it moves, the snap radius of the pad's pull
// and the hold of the system view.
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// What the map's sound follows of the camera: its position, the
// transition amount (below 1 while a transition runs), the zoom rate, the
// speed, the drift, the amounts of its four inputs (each active while above
// 0), the first input's value, the second and third inputs' vectors and
// whether it moves.
struct GalaxyMapCameraSound {
  oVector4 position = oVector4::Zero();
  float transition = 1.0f;
  float rate = 0.0f;
  float speed = 0.0f;
  oVector4 drift = oVector4::Zero();
  float amounts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float valueA = 0.0f;
  oVector4 vectorB = oVector4::Zero();
  oVector4 vectorC = oVector4::Zero();
  bool moving = false;
};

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
  // The sound's view of the camera, and whether any movement input is
  // active at all.
  virtual GalaxyMapCameraSound GetSoundState() const { return GalaxyMapCameraSound(); }
  virtual bool IsAnyInputActive() const { return false; }

 protected:
  ~IGalaxyMapCamera() = default;
};
