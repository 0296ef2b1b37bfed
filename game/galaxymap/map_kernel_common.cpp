/*
 * Gives kernels usable constants whatever is bound: each reader copies from a buffer only if the
 * entire range is there, and otherwise writes a complete fallback, so an output is never half
 * filled. LoadDrawTransform yields the row layout that CameraAxes expects. Registration treats a
 * name as a pair, setting or clearing its triangle and pixel kernels together.
 */
#include "game/galaxymap/map_kernel_common.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/renderer/render_context.h"

namespace map_kernels {

void Load(const sd3d::KernelInputs& inputs, uint32_t offset, uint32_t count, const float* fallback, float* out) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  // The range must fit entirely: 4 floats at offset 64 need a size of at least 80.
  if (bytes != nullptr && offset + 4 * count <= size) {
    std::memcpy(out, bytes + offset, 4 * count);
  } else {
    std::memcpy(out, fallback, 4 * count);
  }
}

void LoadDrawTransform(const sd3d::KernelInputs& inputs, float m[16]) {
  constexpr uint32_t kFirst = RenderContext::kWorldRegister * 16;
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(1, &size);
  if (bytes == nullptr || kFirst + 64 > size) {
    std::memcpy(m, kIdentity, sizeof(kIdentity));
    return;
  }
  float columns[16];
  std::memcpy(columns, bytes + kFirst, sizeof(columns));
  // Transposes the stored columns into rows: the x translation, the last float of column 0, moves
  // from columns[3] to m[12].
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[4 * r + c] = columns[4 * c + r];
  }
}

namespace {

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Column c of the transform without its part along the unit `along`
// (none when null), normalised; `fallback` when it has no length.
void Across(const float m[16], int c, const float* along, const float fallback[3], float out[3]) {
  float v[3] = {m[c], m[4 + c], m[8 + c]};
  if (along != nullptr) {
    const float d = Dot3(v, along);
    // Valid only for a unit `along`: with v = (2, 0, 1) and along = (0, 0, 1), d is 1 and (2, 0,
    // 0) remains.
    for (int k = 0; k < 3; ++k) v[k] -= d * along[k];
  }
  const float length = std::sqrt(Dot3(v, v));
  // The negated test also catches a NaN length, so the division below never sees zero, NaN or
  // infinity.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    std::memcpy(out, fallback, 3 * sizeof(float));
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = v[k] / length;
}

}  // namespace

void CameraAxes(const float m[16], float right[3], float up[3]) {
  static const float kRight[3] = {1, 0, 0}, kUp[3] = {0, 1, 0};
  float forward[3] = {m[3], m[7], m[11]};
  const float length = std::sqrt(Dot3(forward, forward));
  const bool perspective = length > 0.0f && std::isfinite(length);
  if (perspective) {
    for (float& v : forward) v /= length;
  }
  Across(m, 0, perspective ? forward : nullptr, kRight, right);
  Across(m, 1, perspective ? forward : nullptr, kUp, up);
}

void Register(const char* name, sd3d::VertexKernel vertex, sd3d::PixelKernel pixel) {
  sd3d::RegisterTriangleKernel(name, std::move(vertex));
  sd3d::RegisterPixelKernel(name, std::move(pixel));
}

void Unregister(const char* name) {
  sd3d::RegisterTriangleKernel(name, nullptr);
  sd3d::RegisterPixelKernel(name, nullptr);
}

}  // namespace map_kernels
