// ILocalTransform: a module object's transform relative to its parent,
// which the module's components set (for example every frame from the node
// the module hangs on). Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class ILocalTransform {
 public:
  static constexpr const char* kInterfaceName = "ILocalTransform";

  virtual const oMatrix44* GetLocalTransform() const = 0;
  virtual void SetLocalTransform(const oMatrix44& transform) = 0;

 protected:
  ~ILocalTransform() = default;
};
