// IModelBones: a model's bones looked up by id, as the code that hangs
// things on a model's bones reads them: the bone's own transform and the
// transform of its parent (the model's frame for a root bone). Implemented
// by the model owner. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

struct ModelBonePose {
  oMatrix44 bone = oMatrix44::Identity();
  oMatrix44 parent = oMatrix44::Identity();
};

class IModelBones {
 public:
  // False when the model has no bone with that id.
  virtual bool FindBone(int32_t id, ModelBonePose* out) const = 0;

 protected:
  ~IModelBones() = default;
};
