#include "platform/d3d11/sd3d_renderer_kernels.h"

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

}  // namespace

void RegisterRendererKernels() {
  RegisterPixelKernel("blit", BlitPixel);
  RegisterPixelKernel("mip", MipPixel);
  RegisterPixelKernel("restore", RestorePixel);
}

}  // namespace sd3d
