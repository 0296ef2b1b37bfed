/*
 * Draws a textured sphere in two steps: the vertex kernel moves a mesh position to clip space and
 * also passes it on untransformed, and the pixel kernel turns that passed position into a texel of
 * the image. Output 1 of the first is input 0 of the second, so their layouts must change
 * together.
 */
#include "galaxy/bodytextures/kernels/standin_planet_surface_kernels.h"

#include <cstring>

#include "engine/renderer/render_context.h"
#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace noise_kernels {
namespace {

constexpr uint32_t kTransformByte = RenderContext::kWorldRegister * 16;

void SurfaceVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  // Register 4 + j holds column j of world x view-projection.
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(1, &size);
  float m[16] = {};
  // With a missing or short constant buffer the matrix stays zero and so does the clip position;
  // nothing is read past the buffer's end.
  if (bytes != nullptr && kTransformByte + sizeof(m) <= size) std::memcpy(m, bytes + kTransformByte, sizeof(m));
  const float* p = in[0];
  for (int j = 0; j < 4; ++j) {
    out[0][j] = m[4 * j] * p[0] + m[4 * j + 1] * p[1] + m[4 * j + 2] * p[2] + m[4 * j + 3];
  }
  out[1][0] = p[0], out[1][1] = p[1], out[1][2] = p[2], out[1][3] = 1.0f;
}

bool SurfacePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  float cam[4];
  k.Floats(0, 4, cam);
  // These starting values give the image's centre when SphereTexel finds no texel.
  float u = 0.5f, v = 0.5f;
  noise::SphereTexel(noise::Float3{in[0][0], in[0][1], in[0][2]}, cam, &u, &v);
  float colour[4];
  inputs.Sample(0, 0, u, 1.0f - v, colour);
  out[0][0] = colour[0], out[0][1] = colour[1], out[0][2] = colour[2], out[0][3] = 1.0f;
  return true;
}

}  // namespace

void RegisterStandInPlanetSurfaceKernels() {
  sd3d::RegisterTriangleKernel("planet_surface_vs", SurfaceVertex);
  sd3d::RegisterPixelKernel("planet_surface_ps", SurfacePixel);
}

void UnregisterStandInPlanetSurfaceKernels() {
  sd3d::RegisterTriangleKernel("planet_surface_vs", nullptr);
  sd3d::RegisterPixelKernel("planet_surface_ps", nullptr);
}

}  // namespace noise_kernels
