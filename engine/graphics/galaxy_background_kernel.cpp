/*
 * Colours a full-screen backdrop pixel in three steps: its quad coordinates become a view ray, the
 * ray becomes texture coordinates, and the texel found there is scaled by two constants. Pixel
 * does this with the device's bound constants and sampler, ReferencePixel with a texture held in
 * memory. Both go through PixelDirection and NebulaCoordinates, so a change to the geometry
 * reaches both, while the texel lookup and the scaling exist twice and must be changed together.
 */
#include "engine/graphics/galaxy_background_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"

namespace GalaxyBackgroundKernel {

namespace {

constexpr float kPi = 3.14159265358979f;

// Zeroes the output first, so whatever the bound buffer doesn't reach reads as 0. Asking for 16
// floats at register 0 of a 40-byte buffer copies 10 floats and leaves 6 at 0. The size check must
// come before size - at, which would wrap around if unsigned.
void Register(const sd3d::KernelInputs& inputs, uint32_t reg, float* out, uint32_t floats) {
  std::memset(out, 0, floats * sizeof(float));
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  const uint32_t at = 16 * reg;
  if (bytes == nullptr || size <= at) return;
  std::memcpy(out, bytes + at, std::min<uint32_t>(floats * sizeof(float), size - at));
}

bool Pixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float matrix[16], colourScale[4], alphaScale[4];
  Register(inputs, 0, matrix, 16);
  Register(inputs, 4, colourScale, 4);
  Register(inputs, 5, alphaScale, 4);
  float direction[3];
  for (int i = 0; i < 4; ++i) out[0][i] = 0.0f;
  // With no constant buffer bound the matrix is all zero, the ray has length 0 and the pixel keeps
  // the transparent black set above. That still counts as a drawn pixel, hence true.
  if (!PixelDirection(matrix, in[0][0], in[0][1], direction)) return true;
  float u = 0.0f, v = 0.0f, nebula[4];
  NebulaCoordinates(direction, &u, &v);
  inputs.Sample(0, 0, u, v, nebula);
  for (int i = 0; i < 3; ++i) out[0][i] = nebula[i] * colourScale[i];
  out[0][3] = nebula[3] * alphaScale[0];
  return true;
}

}  // namespace

void Register() { sd3d::RegisterPixelKernel(kName, Pixel); }

void Unregister() { sd3d::RegisterPixelKernel(kName, nullptr); }

bool PixelDirection(const float matrix[16], float u, float v, float direction[3]) {
  const float clip[4] = {2.0f * u - 1.0f, 1.0f - 2.0f * v, 1.0f, 1.0f};
  float p[4] = {};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) p[j] += clip[i] * matrix[4 * i + j];
  }
  // The point is w times a point along the view ray (the matrix holds no
  // translation): its sign says which way the ray runs.
  const float sign = p[3] < 0.0f ? -1.0f : 1.0f;
  const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  // Written as a negated comparison so that a NaN length fails as well as 0; an overflow to
  // infinity is caught by isfinite.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  // For p = (0, 0, -4) with w = -2 the sign turns the result round to (0, 0, 1).
  for (int i = 0; i < 3; ++i) direction[i] = sign * p[i] / length;
  return true;
}

// The direction (1, 0, 0) gives u = 0.75 and v = 0.5. The clamp matters because rounding can leave
// a unit vector's y just above 1, where acos returns NaN.
void NebulaCoordinates(const float direction[3], float* u, float* v) {
  *u = 0.5f + std::atan2(direction[0], direction[2]) / (2.0f * kPi);
  *v = std::acos(std::clamp(direction[1], -1.0f, 1.0f)) / kPi;
}

bool ReferencePixel(const float matrix[16], const float colourScale[3], float alphaScale, const NebulaImage& nebula,
                    uint32_t x, uint32_t y, uint32_t width, uint32_t height, float colour[4], float* margin) {
  for (int i = 0; i < 4; ++i) colour[i] = 0.0f;
  if (margin != nullptr) *margin = 0.0f;
  // Starting the product with size_t keeps it from being computed in 32 bits.
  if (width == 0 || height == 0 || nebula.width == 0 || nebula.height == 0 ||
      nebula.texels.size() < size_t{4} * nebula.width * nebula.height) {
    return false;
  }
  // Half a pixel is added to aim at the pixel's centre: x = 0 in a width of 4 gives 0.125.
  const float pu = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  const float pv = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  float direction[3];
  if (!PixelDirection(matrix, pu, pv, direction)) return false;
  float u = 0.0f, v = 0.0f;
  NebulaCoordinates(direction, &u, &v);
  const float fx = u * static_cast<float>(nebula.width), fy = v * static_cast<float>(nebula.height);
  const auto w = static_cast<int32_t>(nebula.width), h = static_cast<int32_t>(nebula.height);
  // The remainder takes the sign of its left side, so w is added and the remainder taken again:
  // with w = 8, column -1 becomes 7 and column 8 (u = 1) becomes 0.
  const int32_t tx = ((static_cast<int32_t>(std::floor(fx)) % w) + w) % w;
  // Straight down gives v = 1 and so row h, one past the end; the clamp brings it back to h - 1.
  const int32_t ty = std::clamp(static_cast<int32_t>(std::floor(fy)), 0, h - 1);
  if (margin != nullptr) {
    const float mx = fx - std::floor(fx), my = fy - std::floor(fy);
    *margin = std::min(std::min(mx, 1.0f - mx), std::min(my, 1.0f - my));
  }
  const float* texel = &nebula.texels[(size_t{static_cast<uint32_t>(ty)} * nebula.width + tx) * 4];
  for (int i = 0; i < 3; ++i) colour[i] = texel[i] * colourScale[i];
  colour[3] = texel[3] * alphaScale;
  return true;
}

}  // namespace GalaxyBackgroundKernel
