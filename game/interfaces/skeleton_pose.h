// ISkeletonPose: the named points of an object's animated model as other
// code follows them: a point's index by name, the marking of the points an
// evaluation must reach, and a point's world transform. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class ISkeletonPose {
 public:
  static constexpr const char* kInterfaceName = "ISkeletonPose";
  static constexpr uint8_t kNoPoint = 255;

  virtual bool IsReady() const = 0;
  // kNoPoint when the model has no point of that name or is not loaded.
  virtual uint8_t FindPoint(const char* name) const = 0;
  // Marks the point and every point above it for the next evaluation.
  virtual bool MarkPoint(uint8_t index) = 0;
  // The point's model transform times the model's world matrix.
  virtual void PointWorldTransform(uint8_t index, oMatrix44* out) const = 0;

 protected:
  ~ISkeletonPose() = default;
};
