// The CPU kernels of "BasicNormalGen" ("noisenormal.0", "noisenormal.1"):
// a normal from the height texture's central differences one target pixel
// apart ("c_XPixelSizeOffset", "c_YPixelSizeOffset") scaled by "c_scale",
// encoded as 0.5 + 0.5·n. Technique 0 gives the tangent-space normal;
// technique 1 turns it into object space on the sphere point that the
// tile camera "c_cam" sees at the texel (texture coordinates with V
// downwards, as the normal pass draws).
#include <cmath>
#include <string>

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace noise_kernels {
namespace {

using noise::Float3;
constexpr uint32_t kXPixel = 0, kYPixel = 16, kScale = 32, kCam = 48;

bool NormalKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const float u = in[0][0], v = in[0][1];
  const float px = k.Float(kXPixel), py = k.Float(kYPixel), scale = k.Float(kScale);
  auto height = [&inputs](float x, float y) {
    float c[4];
    inputs.Sample(0, 0, x, y, c);
    return c[0];
  };
  const float dx = (height(u + px, v) - height(u - px, v)) * scale;
  const float dy = (height(u, v + py) - height(u, v - py)) * scale;
  // V grows downwards: a height rising towards the bottom tilts the normal up.
  Float3 n = noise::Normalize(Float3{-dx, dy, 1.0f});
  if (technique == 1) {
    float cam[4];
    k.Floats(kCam, 4, cam);
    const Float3 P = noise::Normalize(noise::SpherePoint(u, 1.0f - v, cam));
    Float3 e1 = noise::Normalize(Float3{-cam[2], 0.0f, cam[0]});
    e1 = noise::Normalize(e1 - P * noise::Dot(e1, P));
    const Float3 e2 = noise::Cross(P, e1);
    n = noise::Normalize(e1 * n.x + e2 * n.y + P * n.z);
  }
  if (std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) n = Float3{0.0f, 0.0f, 1.0f};
  out[0][0] = 0.5f + 0.5f * n.x;
  out[0][1] = 0.5f + 0.5f * n.y;
  out[0][2] = 0.5f + 0.5f * n.z;
  out[0][3] = 1.0f;
  return true;
}

}  // namespace

void RegisterNormalKernels() {
  for (int32_t t = 0; t < 2; ++t) {
    sd3d::RegisterPixelKernel("noisenormal." + std::to_string(t),
                              [t](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return NormalKernel(t, inputs, in, out);
                              });
  }
}

void UnregisterNormalKernels() {
  for (int32_t t = 0; t < 2; ++t) sd3d::RegisterPixelKernel("noisenormal." + std::to_string(t), nullptr);
}

}  // namespace noise_kernels
