#include "game/galaxymap/map_line_kernels.h"

#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace map_line_kernels {
namespace {

constexpr uint32_t kMatrix = 0, kScreen = 64;
// The lines batch kernel's one own register: the screen.
constexpr uint32_t kItemScreen = 0;

using map_kernels::Load;

void Transform(const float m[16], const float p[3], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// The corner of a segment from `start` to `end` at `t` along it (0 to 1)
// on `side` (-1 or 1), `width` pixels wide, through the matrix `m` onto a
// screen of `screen` (width, height) pixels.
void SegmentCorner(const float m[16], const float screen[2], const float start[3], const float end[3], float t,
                   float side, float width, float out[4]) {
  float a[4], b[4];
  Transform(m, start, a);
  Transform(m, end, b);
  // Both ends behind the eye: a corner at w < 0 drops the triangle.
  if (!(a[3] > kNearestW) && !(b[3] > kNearestW)) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = -1.0f;
    return;
  }
  // Move an end behind the eye along the segment to w = kNearestW.
  auto clip = [](float* behind, const float* front) {
    const float k = (front[3] - kNearestW) / (front[3] - behind[3]);
    for (int c = 0; c < 4; ++c) behind[c] = front[c] + (behind[c] - front[c]) * k;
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
  const float half = 0.5f * width;
  for (int c = 0; c < 4; ++c) out[c] = a[c] + (b[c] - a[c]) * t;
  if (halfW > 0.0f && halfH > 0.0f) {
    out[0] += nx * side * half / halfW * out[3];
    out[1] += ny * side * half / halfH * out[3];
  }
}

void LineVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultScreen[4] = {1280, 720, 0, 0};
  float m[16], screen[4];
  Load(inputs, kMatrix, 16, map_kernels::kIdentity, m);
  Load(inputs, kScreen, 4, kDefaultScreen, screen);
  std::memcpy(out[1], in[3], sizeof(float) * 4);
  SegmentCorner(m, screen, in[1], in[2], in[0][0], in[0][1], in[1][3], out[0]);
}

// A lines batch's record: the corner (x, y in [-1, 1]) in lanes 2 and 3 of
// the quad's first texcoord, the start, the end, the width in the first
// lane of texcoord 3 and the colour; the draw's transform from the per-draw
// registers, the screen from byte 0.
void BillboardLineVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultScreen[4] = {1280, 720, 0, 0};
  float m[16], screen[4];
  map_kernels::LoadDrawTransform(inputs, m);
  Load(inputs, kItemScreen, 4, kDefaultScreen, screen);
  std::memcpy(out[1], in[4], sizeof(float) * 4);
  const float t = 0.5f * (in[0][2] + 1.0f);
  SegmentCorner(m, screen, in[1], in[2], t, in[0][3], in[3][0], out[0]);
}

bool LinePixel(const sd3d::KernelInputs&, const float (*in)[4], float (*out)[4]) {
  std::memcpy(out[0], in[0], sizeof(float) * 4);
  return true;
}

}  // namespace
}  // namespace map_line_kernels

void RegisterMapLineKernels() {
  map_kernels::Register(map_line_kernels::kName, map_line_kernels::LineVertex, map_line_kernels::LinePixel);
  map_kernels::Register(map_line_kernels::kBillboardName, map_line_kernels::BillboardLineVertex,
                        map_line_kernels::LinePixel);
}

void UnregisterMapLineKernels() {
  map_kernels::Unregister(map_line_kernels::kName);
  map_kernels::Unregister(map_line_kernels::kBillboardName);
}
