// IPhysicalTransform: an object part's transform that other code sets (four
// rows: x axis, y axis, z axis, position).
//
// Threads: the main thread.
#pragma once

#include "src/core/maths/matrix.h"

class IPhysicalTransform {
 public:
  static constexpr const char* kInterfaceName = "IPhysicalTransform";
  virtual const oMatrix44* GetTransform() const = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;

 protected:
  ~IPhysicalTransform() = default;
};
