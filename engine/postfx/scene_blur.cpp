/*
 * Works out the sizes and constants of a downsample-then-blur chain and supplies the pixel kernels
 * that run it. SetTargetSize must come first, since both constant builders read the sizes it
 * stores. The constants reach the kernels as raw bytes through constant buffer 0, where ReadBlur
 * copies them back into the same struct.
 */
#include "engine/postfx/scene_blur.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

void SceneBlurChain::SetTargetSize(uint32_t width, uint32_t height) {
  levels_.clear();
  blurTarget_ = {};
  if (width == 0 || height == 0) return;
  const uint64_t m = static_cast<uint64_t>(std::max(minimumHeight, 1));
  auto widthAt = [&](uint64_t e) { return static_cast<uint32_t>((uint64_t{width} * e + height - 1) / height); };
  uint64_t e = height;
  do {
    // The height is quartered, rounding up, but never goes below m: 1920 x 1080 with a minimum of
    // 180 gives 480 x 270, then 320 x 180. A view 100 high gets one level of 180, taller than
    // itself. Keeping m at 1 or more lets the loop reach it and end.
    e = std::max<uint64_t>((e + 3) / 4, m);
    levels_.push_back({widthAt(e), static_cast<uint32_t>(e)});
  } while (e != m);
  blurTarget_ = {widthAt(m), static_cast<uint32_t>(m)};
}

BlurConstants SceneBlurChain::DownsampleConstants(uint32_t level) const {
  BlurConstants c{};
  // A level out of range leaves the texel size at zero, which puts all four samples of
  // DownsampleFirst on the centre.
  if (level < levels_.size()) {
    c.rtTexelSize[0] = 1.0f / static_cast<float>(levels_[level].width);
    c.rtTexelSize[1] = 1.0f / static_cast<float>(levels_[level].height);
  }
  c.upperBound = upperBound * upperBoundScale;
  return c;
}

BlurConstants SceneBlurChain::BlurConstantsOf(bool vertical) const {
  BlurConstants c{};
  if (blurTarget_.width != 0) {
    c.rtTexelSize[0] = 1.0f / static_cast<float>(blurTarget_.width);
    c.rtTexelSize[1] = 1.0f / static_cast<float>(blurTarget_.height);
    // Only one axis gets a step: at a width of 320 and a blurStep of 1.25 the horizontal pass
    // moves 1.25 / 320 per tap, so seven taps reach 3.75 texels to each side.
    c.blurTexelStep[0] = vertical ? 0.0f : blurStep / static_cast<float>(blurTarget_.width);
    c.blurTexelStep[1] = vertical ? blurStep / static_cast<float>(blurTarget_.height) : 0.0f;
  }
  c.upperBound = upperBound * upperBoundScale;
  return c;
}

namespace {

BlurConstants ReadBlur(const sd3d::KernelInputs& inputs) {
  BlurConstants c{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  // Copies no more than the struct holds; fields past a shorter buffer stay zero.
  if (from != nullptr) std::memcpy(&c, from, std::min<uint32_t>(size, sizeof(c)));
  return c;
}

bool DownsampleFirst(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const BlurConstants c = ReadBlur(inputs);
  float sum[4] = {0, 0, 0, 0}, s[4];
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks the side in u and bit 1 the side in v. For a 480-wide target of a 1920-wide
    // source the offset is 0.25 / 480, one source texel, so four bilinear samples cover the 4 x 4
    // block.
    const float du = (i & 1 ? 0.25f : -0.25f) * c.rtTexelSize[0];
    const float dv = (i & 2 ? 0.25f : -0.25f) * c.rtTexelSize[1];
    inputs.Sample(0, 0, in[0][0] + du, in[0][1] + dv, s);
    for (int ch = 0; ch < 4; ++ch) sum[ch] += 0.25f * s[ch];
  }
  std::memcpy(out[0], sum, sizeof(sum));
  return true;
}

bool DownsamplePassThrough(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  inputs.Sample(0, 0, in[0][0], in[0][1], out[0]);
  return true;
}

template <int Taps>
bool Gauss(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static constexpr float kFive[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
  static constexpr float kSeven[7] = {1 / 64.0f, 6 / 64.0f, 15 / 64.0f, 20 / 64.0f, 15 / 64.0f, 6 / 64.0f, 1 / 64.0f};
  const float* weights = Taps == 5 ? kFive : kSeven;
  const BlurConstants c = ReadBlur(inputs);
  float sum[4] = {0, 0, 0, 0}, s[4];
  for (int k = 0; k < Taps; ++k) {
    const float step = static_cast<float>(k - Taps / 2);
    inputs.Sample(0, 0, in[0][0] + step * c.blurTexelStep[0], in[0][1] + step * c.blurTexelStep[1], s);
    // The clamp comes before the weight, so with a bound of 1.5 a sample of 40 counts as 1.5 and
    // one very bright texel cannot spread over its neighbours. The weights sum to 1, which keeps
    // flat areas unchanged.
    for (int ch = 0; ch < 4; ++ch) sum[ch] += weights[k] * std::min(s[ch], c.upperBound);
  }
  std::memcpy(out[0], sum, sizeof(sum));
  return true;
}

// Paired by index with the kernels array in RegisterBlurKernels, so both lists must keep the same
// order and length.
const char* const kBlurNames[] = {"blur_downsample_first", "blur_downsample", "blur_gauss5", "blur_gauss7"};

}  // namespace

void RegisterBlurKernels() {
  const sd3d::PixelKernel kernels[] = {DownsampleFirst, DownsamplePassThrough, Gauss<5>, Gauss<7>};
  for (int i = 0; i < 4; ++i) sd3d::RegisterPixelKernel(kBlurNames[i], kernels[i]);
}

void UnregisterBlurKernels() {
  for (const char* name : kBlurNames) sd3d::RegisterPixelKernel(name, nullptr);
}

}  // namespace HighDynamicRange
