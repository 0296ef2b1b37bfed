#include "game/galaxymap/map_line_kernels.h"

#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace map_line_kernels {
namespace {

constexpr uint32_t kMatrix = 0, kScreen = 64;

using map_kernels::Load;

void Transform(const float m[16], const float p[4], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

void LineVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultScreen[4] = {1280, 720, 0, 0};
  float m[16], screen[4];
  Load(inputs, kMatrix, 16, map_kernels::kIdentity, m);
  Load(inputs, kScreen, 4, kDefaultScreen, screen);
  std::memcpy(out[1], in[3], sizeof(float) * 4);
  float a[4], b[4];
  Transform(m, in[1], a);
  Transform(m, in[2], b);
  // Both ends behind the eye: a corner at w < 0 drops the triangle.
  if (!(a[3] > kNearestW) && !(b[3] > kNearestW)) {
    out[0][0] = out[0][1] = out[0][2] = 0.0f;
    out[0][3] = -1.0f;
    return;
  }
  // Move an end behind the eye along the segment to w = kNearestW.
  auto clip = [](float* behind, const float* front) {
    const float t = (front[3] - kNearestW) / (front[3] - behind[3]);
    for (int c = 0; c < 4; ++c) behind[c] = front[c] + (behind[c] - front[c]) * t;
  };
  if (!(a[3] > kNearestW)) clip(a, b);
  if (!(b[3] > kNearestW)) clip(b, a);
  const float halfW = 0.5f * screen[0], halfH = 0.5f * screen[1];
  // The segment on screen, in pixels, and its unit normal there.
  const float dx = (b[0] / b[3] - a[0] / a[3]) * halfW, dy = (b[1] / b[3] - a[1] / a[3]) * halfH;
  const float length = std::sqrt(dx * dx + dy * dy);
  float nx = 0.0f, ny = 0.0f;
  if (length > 0.0f) {
    nx = -dy / length;
    ny = dx / length;
  }
  const float t = in[0][0], side = in[0][1], half = 0.5f * in[1][3];
  float p[4];
  for (int c = 0; c < 4; ++c) p[c] = a[c] + (b[c] - a[c]) * t;
  if (halfW > 0.0f && halfH > 0.0f) {
    p[0] += nx * side * half / halfW * p[3];
    p[1] += ny * side * half / halfH * p[3];
  }
  std::memcpy(out[0], p, sizeof p);
}

bool LinePixel(const sd3d::KernelInputs&, const float (*in)[4], float (*out)[4]) {
  std::memcpy(out[0], in[0], sizeof(float) * 4);
  return true;
}

}  // namespace
}  // namespace map_line_kernels

void RegisterMapLineKernels() {
  map_kernels::Register(map_line_kernels::kName, map_line_kernels::LineVertex, map_line_kernels::LinePixel);
}

void UnregisterMapLineKernels() { map_kernels::Unregister(map_line_kernels::kName); }
