// How a struck object shows that it was hit (minimal; the ship's feedback
// owner extends it): one hit at a world position and normal. Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IHitFeedback {
 public:
  static constexpr const char* kInterfaceName = "IHitFeedback";

  virtual void OnHit(oVector4 position, oVector4 normal) = 0;

 protected:
  ~IHitFeedback() = default;
};
