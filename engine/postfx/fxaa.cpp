/*
 * Smooths one pixel at a time: the kernel samples the centre and its four neighbours, reduces each
 * to a luma, lets FxaaEdge choose a direction and an amount, and takes one more sample shifted by
 * that fraction of a texel. Its constants come from slot 0 in the layout MakeFxaaConstants fills.
 * Unregistering sets the same kernel name to null.
 */
#include "engine/postfx/fxaa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

FxaaConstants MakeFxaaConstants(uint32_t sourceWidth, uint32_t sourceHeight) {
  FxaaConstants k{};
  k.textureWidth = static_cast<float>(sourceWidth);
  k.textureHeight = static_cast<float>(sourceHeight);
  k.readMask = 4;
  return k;
}

FxaaBlend FxaaEdge(float m, float n, float s, float w, float e) {
  const float high = std::max({m, n, s, w, e});
  const float low = std::min({m, n, s, w, e});
  const float range = high - low;
  FxaaBlend b;
  // Past this test the range is at least 0.0312, so the division by it below cannot be by zero.
  if (range < std::max(0.0312f, 0.125f * high)) return b;
  // Sub-pixel amount: how far the centre stands out of its neighbours.
  const float t = std::min(std::max(std::fabs(0.25f * (n + s + w + e) - m) / range, 0.0f), 1.0f);
  const float smooth = t * t * (3.0f - 2.0f * t);
  // With m = 0.2, n = 1 and the others 0.2, t is 0.25, smooth about 0.156 and the amount about
  // 0.018; a lone pixel of 1 among zeros gets the full 0.75.
  b.amount = smooth * smooth * 0.75f;
  // The larger second difference decides the axis; ties go to north/south here, then to north or
  // west below.
  const bool horizontalEdge = std::fabs(n + s - 2.0f * m) >= std::fabs(w + e - 2.0f * m);
  if (horizontalEdge) {
    b.direction = std::fabs(n - m) >= std::fabs(s - m) ? 1 : 2;
  } else {
    b.direction = std::fabs(w - m) >= std::fabs(e - m) ? 3 : 4;
  }
  return b;
}

namespace {

float Luma(const float c[4]) { return c[3] < 1.0f ? c[3] : 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

bool Fxaa(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  FxaaConstants k{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(&k, from, std::min<uint32_t>(size, sizeof(k)));
  // A missing size gives a zero step, so all five samples coincide, the range is 0 and the centre
  // passes through unchanged.
  const float du = k.textureWidth > 0.0f ? 1.0f / k.textureWidth : 0.0f;
  const float dv = k.textureHeight > 0.0f ? 1.0f / k.textureHeight : 0.0f;
  const float u = in[0][0], v = in[0][1];
  float c[4], n[4], s[4], w[4], e[4];
  inputs.Sample(0, 0, u, v, c);
  inputs.Sample(0, 0, u, v - dv, n);
  inputs.Sample(0, 0, u, v + dv, s);
  inputs.Sample(0, 0, u - du, v, w);
  inputs.Sample(0, 0, u + du, v, e);
  const FxaaBlend b = FxaaEdge(Luma(c), Luma(n), Luma(s), Luma(w), Luma(e));
  if (b.direction == 0) {
    std::memcpy(out[0], c, sizeof(c));
    return true;
  }
  // Indexed by FxaaBlend::direction, so the rows must keep its order.
  const float offsets[5][2] = {{0, 0}, {0, -dv}, {0, dv}, {-du, 0}, {du, 0}};
  inputs.Sample(0, 0, u + b.amount * offsets[b.direction][0], v + b.amount * offsets[b.direction][1], out[0]);
  return true;
}

}  // namespace

void RegisterFxaaKernels() { sd3d::RegisterPixelKernel("fxaa", Fxaa); }

void UnregisterFxaaKernels() { sd3d::RegisterPixelKernel("fxaa", nullptr); }

}  // namespace HighDynamicRange
