#include "platform/d3d11/sd3d_renderer_kernels.h"

#include <cmath>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"

namespace sd3d {
namespace {

// Four floats of constant buffer 0 at a byte offset (zeros past its end).
void ReadConstant(const KernelInputs& inputs, uint32_t offset, float out[4]) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  if (bytes != nullptr && offset + 16 <= size) std::memcpy(out, bytes + offset, 16);
}

bool BlitPixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float sample[4];
  inputs.Sample(0, 0, in[0][0], in[0][1], sample);
  float weights[4][4];
  for (int c = 0; c < 4; ++c) ReadConstant(inputs, 16u * static_cast<uint32_t>(c), weights[c]);
  float base[4];
  ReadConstant(inputs, 64, base);
  for (int c = 0; c < 4; ++c) {
    out[0][c] = sample[0] * weights[c][0] + sample[1] * weights[c][1] + sample[2] * weights[c][2] +
                sample[3] * weights[c][3] + base[c];
  }
  return true;
}

bool MipPixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float sizes[4];
  ReadConstant(inputs, 0, sizes);
  // The four source texels under this level's pixel: a quarter of the
  // level's texel either side.
  const float du = sizes[0] > 0.0f ? 0.25f / sizes[0] : 0.0f;
  const float dv = sizes[1] > 0.0f ? 0.25f / sizes[1] : 0.0f;
  float sum[4] = {};
  for (int k = 0; k < 4; ++k) {
    float sample[4];
    inputs.Sample(0, 0, in[0][0] + ((k & 1) != 0 ? du : -du), in[0][1] + ((k & 2) != 0 ? dv : -dv), sample);
    for (int c = 0; c < 4; ++c) sum[c] += sample[c];
  }
  for (int c = 0; c < 4; ++c) out[0][c] = sum[c] * 0.25f;
  return true;
}

bool RestorePixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  inputs.Sample(0, 0, in[0][0], in[0][1], out[0]);
  return true;
}

// The star texture's normal map: heights C at the pixel, B half a texel to
// the left and A half a texel down; the normal is the cross product of the
// two slopes from B's point to C's and A's, heights scaled by the strength.
bool SpherizePixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float w[4], h[4], s[4];
  ReadConstant(inputs, 0, w);
  ReadConstant(inputs, 16, h);
  ReadConstant(inputs, 32, s);
  const float u = in[0][0], v = in[0][1];
  float sample[4];
  inputs.Sample(0, 0, u, v, sample);
  const float c = sample[0];
  inputs.Sample(0, 0, u - w[0] * 0.5f, v, sample);
  const float b = sample[0];
  inputs.Sample(0, 0, u, v + h[0] * 0.5f, sample);
  const float a = sample[0];
  const float n[3] = {-(h[0] * 0.5f) * s[0] * (c - b), (w[0] * 0.5f) * s[0] * (c - a), w[0] * h[0] * 0.25f};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float green = n[0] / length * 0.5f + 0.5f, blue = n[1] / length * 0.5f + 0.5f;
  out[0][0] = c;
  out[0][1] = std::isnan(green) ? 0.5f : green;
  out[0][2] = std::isnan(blue) ? 0.5f : blue;
  out[0][3] = 1.0f;
  return true;
}

}  // namespace

void RegisterRendererKernels() {
  RegisterPixelKernel("blit", BlitPixel);
  RegisterPixelKernel("mip", MipPixel);
  RegisterPixelKernel("restore", RestorePixel);
  RegisterPixelKernel("spherize", SpherizePixel);
}

}  // namespace sd3d
