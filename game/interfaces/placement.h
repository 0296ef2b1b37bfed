// IPlacement: an object's placement as its sound reads it: a vector its
// sounds start from, and its world matrix (rows 0 to 2 the orientation,
// row 3 the position). Game thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IPlacement {
 public:
  static constexpr const char* kInterfaceName = "IPlacement";

  virtual oVector4 GetStartVector() const { return oVector4::Zero(); }
  // Null while the object has no world matrix.
  virtual const oMatrix44* GetWorldMatrix() const { return nullptr; }

 protected:
  ~IPlacement() = default;
};
