/*
 * Transposes the transforms into a temporary float array, then passes that array to the effect in
 * a single write.
 */
#include "engine/graphics/instance_matrix_params.h"

#include <algorithm>
#include <vector>

#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"

uint32_t InstanceMatrixParams::Write(o3dxEffect* effect, const o3dxEffectParam* param, const oMatrix44* transforms,
                                     uint32_t count) {
  constexpr uint32_t kMatrixBytes = 64;
  if (effect == nullptr || param == nullptr || param->IsObject() || transforms == nullptr) return 0;
  // Whole matrices only: a parameter of 200 bytes gives 200 / 64 = 3, so three transforms go out.
  const uint32_t n = std::min(count, param->TotalBytes() / kMatrixBytes);
  if (n == 0) return 0;
  std::vector<float> out(size_t{n} * 16);
  for (uint32_t i = 0; i < n; ++i) {
    float rows[4][4];
    for (int r = 0; r < 4; ++r) transforms[i].Row(r).Store(rows[r]);
    float* m = out.data() + size_t{i} * 16;
    // Row r of the output is column r of the input; the fourth input
    // column is (0, 0, 0, 1).
    for (int r = 0; r < 3; ++r) {
      // A translation row of (5, 6, 7) is read at c = 3 and lands in m[3], m[7] and m[11].
      for (int c = 0; c < 4; ++c) m[r * 4 + c] = rows[c][r];
    }
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
  }
  effect->SetBytes(param, out.data(), n * kMatrixBytes);
  return n;
}
