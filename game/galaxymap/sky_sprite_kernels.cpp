/*
 * Draws sky stars whose radius is already given in pixels, as a vertex and a pixel kernel
 * registered under one name. The vertex kernel projects the direction and pushes each corner
 * outwards; the pixel kernel scales the colour by Profile.
 */
#include "game/galaxymap/sky_sprite_kernels.h"

#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace sky_sprite_kernels {
namespace {

// The vertex stage's registers (byte offsets in constant buffer 0).
constexpr uint32_t kMatrix = 0, kScreen = 64;

using map_kernels::Load;

void SkyVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultScreen[4] = {1280, 720, 0, 0};
  float m[16], screen[4];
  Load(inputs, kMatrix, 16, map_kernels::kIdentity, m);
  Load(inputs, kScreen, 4, kDefaultScreen, screen);
  const float d[3] = {in[1][0], in[1][1], in[1][2]};
  float clip[4];
  // The fourth row is added here, so the matrix must carry no translation for the stars to stay at
  // infinity.
  for (int c = 0; c < 4; ++c) clip[c] = d[0] * m[c] + d[1] * m[4 + c] + d[2] * m[8 + c] + m[12 + c];
  // A pixel is 2 / width of clip x (times w).
  const float x = in[0][0], y = in[0][1], radius = in[1][3];
  if (screen[0] > 0.0f && screen[1] > 0.0f) {
    // The factor w undoes the perspective division, so the radius stays in pixels at any depth.
    clip[0] += x * radius * 2.0f / screen[0] * clip[3];
    clip[1] += y * radius * 2.0f / screen[1] * clip[3];
  }
  std::memcpy(out[0], clip, sizeof clip);
  std::memcpy(out[1], in[2], sizeof(float) * 4);
  out[2][0] = x;
  out[2][1] = y;
  out[2][2] = 0.0f;
  out[2][3] = 0.0f;
}

bool SkyPixel(const sd3d::KernelInputs&, const float (*in)[4], float (*out)[4]) {
  const float a = Profile(std::sqrt(in[1][0] * in[1][0] + in[1][1] * in[1][1]));
  if (!(a > 0.0f)) return false;
  // Colour and alpha both fade: at r = 0.5 each is multiplied by 0.75.
  for (int k = 0; k < 3; ++k) out[0][k] = in[0][k] * a;
  out[0][3] = in[0][3] * a;
  return true;
}

}  // namespace

// The cut at 1 keeps the result from going negative in the quad's corners, where r reaches about
// 1.41.
float Profile(float r) { return r < 1.0f ? 1.0f - r * r : 0.0f; }

}  // namespace sky_sprite_kernels

void RegisterSkySpriteKernels() {
  map_kernels::Register(sky_sprite_kernels::kName, sky_sprite_kernels::SkyVertex, sky_sprite_kernels::SkyPixel);
}

void UnregisterSkySpriteKernels() { map_kernels::Unregister(sky_sprite_kernels::kName); }
