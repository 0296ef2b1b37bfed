// Small 4 x 4 matrix helpers of the model code (row-vector convention: a
// point p becomes x row0 + y row1 + z row2 + row3).
//
// Pure functions; any thread.
#pragma once

#include <cstring>

inline constexpr float kModel2Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b (a applies first); out may be a or b.
inline void Model2Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    }
  }
  std::memcpy(out, r, sizeof r);
}
