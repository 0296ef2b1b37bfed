// The camera service: the world transform of each view's camera (rows 0-2
// side, up, forward; row 3 the position). Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class CameraService {
 public:
  static constexpr const char* kInterfaceName = "CameraService";

  // False, leaving *out, when the view has no camera.
  virtual bool GetViewWorldMatrix(uint32_t view, oMatrix44* out) const = 0;

 protected:
  ~CameraService() = default;
};
