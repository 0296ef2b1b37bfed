// Between a model file's 3 x 4 ModelTransform and the maths library's
// oMatrix44 (rotation rows with w 0, the translation row with w 1).
#pragma once

#include "engine/model/model_transform.h"
#include "src/core/maths/matrix.h"

inline ModelTransform ToModelTransform(const oMatrix44& m) {
  ModelTransform t;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) t.m[row * 3 + c] = m.Row(row).Lane(c);
  }
  return t;
}

inline oMatrix44 ToMatrix44(const ModelTransform& t) {
  oMatrix44 m;
  for (int row = 0; row < 3; ++row) m.rows[row] = oVector4(t.m[row * 3], t.m[row * 3 + 1], t.m[row * 3 + 2], 0.0f);
  m.translation = oVector4(t.m[9], t.m[10], t.m[11], 1.0f);
  return m;
}
