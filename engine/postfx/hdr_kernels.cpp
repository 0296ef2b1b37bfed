#include "engine/postfx/hdr_kernels.h"

#include <cmath>
#include <cstring>

#include "engine/postfx/tone_mapping.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

namespace {

// The first `bytes` of constant buffer 0, zero-filled past its end.
void ReadConstants(const sd3d::KernelInputs& inputs, void* to, uint32_t bytes) {
  std::memset(to, 0, bytes);
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(to, from, size < bytes ? size : bytes);
}

// The four samples of view 0 around (u, v).
void FourSamples(const sd3d::KernelInputs& inputs, const float* in, float samples[4][4]) {
  float offsets[8];
  ReadConstants(inputs, offsets, sizeof(offsets));
  for (int i = 0; i < 4; ++i) inputs.Sample(0, 0, in[0] + offsets[2 * i], in[1] + offsets[2 * i + 1], samples[i]);
}

bool Downscale4(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float s[4][4];
  FourSamples(inputs, in[0], s);
  for (int c = 0; c < 4; ++c) out[0][c] = 0.25f * (s[0][c] + s[1][c] + s[2][c] + s[3][c]);
  return true;
}

bool LogLuminance(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float s[4][4];
  FourSamples(inputs, in[0], s);
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) sum += std::log(1e-4f + Luminance709(s[i]));
  out[0][0] = out[0][1] = out[0][2] = 0.25f * sum;
  out[0][3] = 1.0f;
  return true;
}

bool ToneMap(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  ToneMapConstants k;
  ReadConstants(inputs, &k, sizeof(k));
  const float u = in[0][0], v = in[0][1];
  float scene[4], bloom[4] = {0, 0, 0, 0}, mapped[4] = {0, 0, 0, 0};
  inputs.Sample(0, 0, u, v, scene);
  if (k.bloomTexturePresent != 0) inputs.Sample(1, 0, u, v, bloom);
  if (k.technique == 5) {
    // Between the centres of the map's bins.
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = scene[i] + bloom[i];
    const float t = LuminanceMapCoordinate(k, Luminance709(c));
    inputs.Sample(2, 0, (t * 255.0f + 0.5f) / 256.0f, 0.5f, mapped);
  }
  ToneMapPixel(k, scene, bloom, mapped[0], u, v, out[0]);
  return true;
}

}  // namespace

void RegisterHdrKernels() {
  sd3d::RegisterPixelKernel("hdr_downscale4", Downscale4);
  sd3d::RegisterPixelKernel("hdr_log_luminance", LogLuminance);
  sd3d::RegisterPixelKernel("hdr_tone_map", ToneMap);
}

void UnregisterHdrKernels() {
  sd3d::RegisterPixelKernel("hdr_downscale4", nullptr);
  sd3d::RegisterPixelKernel("hdr_log_luminance", nullptr);
  sd3d::RegisterPixelKernel("hdr_tone_map", nullptr);
}

}  // namespace HighDynamicRange
