// IShadowFade: the fading shadow model of an object. The object's flight
// components show it at a transform, move it, set its cutoff and hide it
// (at once or by fading out).
//
// Threads: the main thread.
#pragma once

#include "src/core/maths/matrix.h"

class IShadowFade {
 public:
  static constexpr const char* kInterfaceName = "IShadowFade";
  // Starts the fade in at that local transform (at the full level when
  // asked to start faded in).
  virtual void Show(const oMatrix44& transform, bool startFadedIn) = 0;
  virtual void Hide(bool atOnce) = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;
  virtual void SetCutoff(float cutoff) = 0;
  // Whether the model is shown or fading.
  virtual bool IsActive() const = 0;

 protected:
  ~IShadowFade() = default;
};
