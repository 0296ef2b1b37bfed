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

class GameObjectHandle;

// The game camera object, and what it follows.
class ICameraService {
 public:
  static constexpr const char* kInterfaceName = "ICameraService";
  // The game camera's object (empty when there is none).
  virtual GameObjectHandle GetCamera() const = 0;

 protected:
  ~ICameraService() = default;
};

class IGameCamera {
 public:
  static constexpr const char* kInterfaceName = "IGameCamera";
  virtual void SetTarget(const GameObjectHandle& object) = 0;

 protected:
  ~IGameCamera() = default;
};
