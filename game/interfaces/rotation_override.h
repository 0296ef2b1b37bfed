// IRotationOverride: a ship's optional override of its rotation demands
// (a scripted turn, a cinematic): the pitch, yaw and roll demands an AI
// pilot wants, blended toward the override's own demand by its current
// weight (weight 0 leaves them unchanged). Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IRotationOverride {
 public:
  static constexpr const char* kInterfaceName = "IRotationOverride";

  // demand: (pitch, yaw, roll, unused) in -1..1.
  virtual oVector4 BlendRotationDemand(oVector4 demand) const = 0;

 protected:
  ~IRotationOverride() = default;
};
