// IJumpEffectState: the ship's jump effect as its drive plays it: whether
// it is playing, how far it has come (0 to 1) and the frame it sweeps
// along (rows right, up, forward and the position). Declared minimal here
// for the drive to implement. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class IJumpEffectState {
 public:
  static constexpr const char* kInterfaceName = "IJumpEffectState";

  virtual bool IsJumpEffectActive() const = 0;
  virtual float GetJumpEffectProgress() const = 0;
  virtual oMatrix44 GetJumpEffectTransform() const = 0;

 protected:
  ~IJumpEffectState() = default;
};
