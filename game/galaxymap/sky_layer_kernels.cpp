/*
 * Draws the sky's point stars in software, as a vertex and a pixel kernel registered under one
 * name. The vertex kernel turns a direction into a clip position, widens it to a quad by PointSize
 * and folds LitFraction into the alpha; the pixel kernel fades that alpha towards the disc's edge.
 * SetScreen supplies the target size that the widening divides by.
 */
#include "game/galaxymap/sky_layer_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace sky_layer_kernels {
namespace {

// The vertex stage's own registers (byte offsets in constant buffer 0).
constexpr uint32_t kScreen = 0, kScale = 16, kItemBrightness = 32, kCells = 48;
// Each cell fills the first lane of its own 16-byte register, hence the steps of four when they
// are read.
constexpr uint32_t kCellCount = 7;

using map_kernels::Load;

// The fraction of the way from `from` to `to` that m has come, in [0, 1];
// a range of 0 or less is a step at `to`.
float Ramp(float from, float to, float m) {
  // Magnitudes fall as stars brighten, so `from` is the larger end: from 8 to 2, a magnitude of 5
  // gives 3 / 6 = 0.5.
  const float range = from - to;
  if (!(range > 0.0f)) return m <= to ? 1.0f : 0.0f;
  return std::clamp((from - m) / range, 0.0f, 1.0f);
}

float SuperBright(const MagnitudeScale& s, float m) {
  const float t = Ramp(s.capped, s.superBright, m);
  // Zero is handled apart because pow(0, 0) is 1, which would enlarge every fainter star if the
  // power were 0.
  return t > 0.0f ? std::pow(t, s.superBrightPower) : 0.0f;
}

void LayerVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultScreen[4] = {1280, 720, 10, 0};
  static const float kDefaultOne[4] = {1, 0, 0, 0};
  static const float kDefaultCells[4 * kCellCount] = {
      8.000002f, 0, 0, 0, 2.0f, 0, 0, 0, 0.0f, 0, 0, 0, 0.1f, 0, 0, 0, 0.2f, 0, 0, 0, 0.2881f, 0, 0, 0, 1.0f, 0, 0, 0};
  float screen[4], scaled[4], item[4], cells[4 * kCellCount];
  Load(inputs, kScreen, 4, kDefaultScreen, screen);
  Load(inputs, kScale, 4, kDefaultOne, scaled);
  Load(inputs, kItemBrightness, 4, kDefaultOne, item);
  Load(inputs, kCells, 4 * kCellCount, kDefaultCells, cells);
  // Must precede the early return, which leaves the other outputs unwritten.
  std::memset(out[0], 0, sizeof(float) * 4);
  // The vertex buffer's second quad draws nothing: all its corners at one
  // place with no w.
  if (in[1][0] != 0.0f) return;
  const MagnitudeScale scale{cells[0], cells[4], cells[8], cells[12], cells[16], cells[20], cells[24]};
  float m[16];
  map_kernels::LoadDrawTransform(inputs, m);
  const float d[3] = {in[2][0], in[2][1], in[2][2]};
  float clip[4];
  // The matrix's fourth row is left out, so the camera's translation cannot shift the stars.
  for (int c = 0; c < 4; ++c) clip[c] = d[0] * m[c] + d[1] * m[4 + c] + d[2] * m[8 + c];
  const float magnitude = in[2][3];
  const float radius = PointSize(scale, magnitude) * screen[2];
  // A pixel is 2 / width of clip x (times w).
  const float x = in[0][2], y = in[0][3];
  // Multiplying by w cancels the later perspective division, keeping the radius constant in
  // pixels. With the defaults, magnitude 2 has size 0.2, so a radius of 2 pixels, or 4 / 1280 of
  // clip x. An empty target skips the division and the quad stays a point.
  if (screen[0] > 0.0f && screen[1] > 0.0f) {
    clip[0] += x * radius * 2.0f / screen[0] * clip[3];
    clip[1] += y * radius * 2.0f / screen[1] * clip[3];
  }
  clip[2] = 0.0f;
  std::memcpy(out[0], clip, sizeof clip);
  const float alpha = LitFraction(scale, magnitude) * in[3][3] * scaled[0] * item[0];
  out[1][0] = in[3][0];
  out[1][1] = in[3][1];
  out[1][2] = in[3][2];
  // A negative factor ends as 0, which the pixel kernel discards.
  out[1][3] = std::max(alpha, 0.0f);
  out[2][0] = x;
  out[2][1] = y;
  out[2][2] = 0.0f;
  out[2][3] = 0.0f;
}

bool LayerPixel(const sd3d::KernelInputs&, const float (*in)[4], float (*out)[4]) {
  // The squared radius serves both the disc test and the fade, so no root is needed.
  const float r2 = in[1][0] * in[1][0] + in[1][1] * in[1][1];
  if (!(r2 < 1.0f) || !(in[0][3] > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) out[0][k] = in[0][k];
  out[0][3] = in[0][3] * (1.0f - r2);
  return true;
}

}  // namespace

float LitFraction(const MagnitudeScale& scale, float magnitude) {
  if (!(magnitude < scale.dimmest)) return 0.0f;
  if (magnitude <= scale.superBright) return 1.0f;
  // Five magnitudes are a factor of 100: with superBright at 0, magnitude 5 gives 0.01.
  return std::pow(10.0f, -0.4f * (magnitude - scale.superBright));
}

float PointSize(const MagnitudeScale& scale, float magnitude) {
  // The second ramp starts where the first is full, so the sizes join without a jump. With the
  // defaults, magnitude 1 gives 0.2 + 0.0881 x 0.5 = 0.24405.
  return scale.sizeDimmest + (scale.sizeCapped - scale.sizeDimmest) * Ramp(scale.dimmest, scale.capped, magnitude) +
         (scale.sizeSuperBright - scale.sizeCapped) * SuperBright(scale, magnitude);
}

bool SetScreen(o3dxEffect* effect, float width, float height) {
  const o3dxEffectParam* param = effect != nullptr ? effect->FindParameter(kScreenParameter, false) : nullptr;
  if (param == nullptr) return false;
  float screen[4] = {width, height, 0.0f, 0.0f};
  // The size scale and the last lane kept.
  for (uint16_t lane = 2; lane < 4; ++lane) {
    // SetBytes below replaces all four lanes, so these two are read back first; a zero size scale
    // would shrink every point to nothing. The bits are copied, not converted, because they hold a
    // float.
    const int32_t bits = effect->ReadInt(static_cast<uint16_t>(param->handle + 4 * lane));
    std::memcpy(&screen[lane], &bits, sizeof bits);
  }
  effect->SetBytes(param, screen, sizeof screen);
  return true;
}

}  // namespace sky_layer_kernels

void RegisterSkyLayerKernels() {
  map_kernels::Register(sky_layer_kernels::kName, sky_layer_kernels::LayerVertex, sky_layer_kernels::LayerPixel);
}

void UnregisterSkyLayerKernels() { map_kernels::Unregister(sky_layer_kernels::kName); }
