/*
 * Sizes the bloom levels for a view, packs the numbers its passes read, and implements the
 * per-pixel work of those passes as C++ kernels. SetTargetSize fills the level table, while
 * LevelCount and Output decide by method how much of it is in use. PassConstants writes the ramp,
 * sample offsets and scaled weights into one BloomConstants block, which the kernels copy back out
 * of constant buffer 0 through Read. The three downsampling kernels share Mean and the two
 * composites share Composite, and none of them keeps state between pixels.
 */
#include "engine/postfx/bloom.h"

#include <algorithm>
#include <cstring>

#include "engine/postfx/tone_mapping.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

bool BloomChain::SetMethod(int32_t method) {
  if (method == method_) return false;
  method_ = method;
  SetTargetSize(width_, height_);
  return true;
}

// Level 0 is a quarter of the view, rounded up, and later levels halve, rounding up, while both
// sides exceed 64; after that the size repeats. A 1920 x 1080 view gives 480 x 270, 240 x 135, 120
// x 68, then 60 x 34 for levels 3 to 6. All seven entries are filled whatever the method.
void BloomChain::SetTargetSize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  BloomSize size{(width + 3) / 4, (height + 3) / 4};
  for (uint32_t i = 0; i < kBloomLevels; ++i) {
    levels_[i] = size;
    if (size.width > 64 && size.height > 64) size = {(size.width + 1) / 2, (size.height + 1) / 2};
  }
}

uint32_t BloomChain::LevelCount() const { return method_ == 0 ? 7 : (method_ == 1 ? 4 : 0); }

BloomSize BloomChain::Output() const {
  if (method_ == 0) return levels_[1];
  if (method_ == 1) return levels_[0];
  return {};
}

BloomRamp BloomChain::Ramp() {
  BloomRamp r;
  r.m = std::min(minThreshold, maxThreshold);
  float difference = maxThreshold - r.m;
  // The negated test also catches a NaN difference, which a plain "less than" would let through.
  // With thresholds 0.8 and 0.5, m is 0.5 and the difference 0, so the scale becomes about 1e6 and
  // the ramp is nearly a step at 0.5.
  if (!(difference >= 1e-6f)) {
    difference = 1e-6f;
    r.report = !rampReported_;
    rampReported_ = true;
  }
  r.scale = 1.0f / difference;
  return r;
}

BloomConstants BloomChain::PassConstants(uint32_t sourceWidth, uint32_t sourceHeight, bool eightNeighbours) {
  BloomConstants c{};
  const BloomRamp r = Ramp();
  c.ramp[0] = r.m;
  c.ramp[1] = r.scale;
  c.lumBasedThresholds = lumBasedThreshold ? 1 : 0;
  // Offsets are one texel of the texture being read, not of the target; the floor of 1 keeps an
  // empty source from dividing by zero.
  const float du = 1.0f / static_cast<float>(std::max(sourceWidth, 1u));
  const float dv = 1.0f / static_cast<float>(std::max(sourceHeight, 1u));
  if (eightNeighbours) {
    const int order[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
      c.uvOffsets[2 * i] = static_cast<float>(order[i][0]) * du;
      c.uvOffsets[2 * i + 1] = static_cast<float>(order[i][1]) * dv;
    }
  } else {
    // Only the first eight floats are written here; the others stay zero from the initialisation
    // above.
    const int order[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      c.uvOffsets[2 * i] = static_cast<float>(order[i][0]) * du;
      c.uvOffsets[2 * i + 1] = static_cast<float>(order[i][1]) * dv;
    }
  }
  // GlareScale is folded into the weights here, so the composite kernels need no separate factor.
  // The fifth weight goes into the next register.
  for (int i = 0; i < 4; ++i) c.weights0[i] = glareWeights[i] * glareScale;
  c.weights1[0] = glareWeights[4] * glareScale;
  return c;
}

namespace {

BloomConstants Read(const sd3d::KernelInputs& inputs) {
  BloomConstants c{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  // A shorter buffer leaves the remaining fields zero, and a longer one is cut at the size of the
  // block.
  if (from != nullptr) std::memcpy(&c, from, std::min<uint32_t>(size, sizeof(c)));
  return c;
}

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// The mean of view 0 at (u, v) plus the first `taps` offsets (and the
// centre itself when `centre`).
void Mean(const sd3d::KernelInputs& inputs, const BloomConstants& c, const float* uv, int taps, bool centre,
          float out[4]) {
  float sum[4] = {0, 0, 0, 0}, s[4];
  // Counts the samples actually taken, 4 or 9 for the kernels below. A call with no taps and no
  // centre would divide by zero.
  int n = 0;
  if (centre) {
    inputs.Sample(0, 0, uv[0], uv[1], s);
    for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch];
    ++n;
  }
  for (int i = 0; i < taps; ++i, ++n) {
    inputs.Sample(0, 0, uv[0] + c.uvOffsets[2 * i], uv[1] + c.uvOffsets[2 * i + 1], s);
    for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch];
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = sum[ch] / static_cast<float>(n);
}

bool DownsampleRange(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const BloomConstants c = Read(inputs);
  float mean[4];
  Mean(inputs, c, in[0], 4, false, mean);
  // The ramp is applied after averaging. With m 0.5 and scale 2, a mean luminance of 0.75 gives a
  // factor of 0.5 for all three channels, which keeps their ratios; the other branch ramps each
  // channel alone and can shift the colour.
  if (c.lumBasedThresholds != 0) {
    const float f = Clamp01((Luminance709(mean) - c.ramp[0]) * c.ramp[1]);
    for (int ch = 0; ch < 3; ++ch) out[0][ch] = mean[ch] * f;
  } else {
    for (int ch = 0; ch < 3; ++ch) out[0][ch] = mean[ch] * Clamp01((mean[ch] - c.ramp[0]) * c.ramp[1]);
  }
  out[0][3] = 1.0f;
  return true;
}

bool Downsample(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  Mean(inputs, Read(inputs), in[0], 4, false, out[0]);
  return true;
}

bool Downsample9(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  Mean(inputs, Read(inputs), in[0], 8, true, out[0]);
  return true;
}

void Composite(const sd3d::KernelInputs& inputs, const float* uv, const float* weights, int textures, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  for (int t = 0; t < textures; ++t) {
    float s[4];
    // View 0 is the source of the downsampling passes, so composite textures start at view 1 and
    // weight t belongs to view t + 1.
    inputs.Sample(static_cast<uint32_t>(t + 1), 0, uv[0], uv[1], s);
    for (int ch = 0; ch < 3; ++ch) out[ch] += weights[t] * s[ch];
  }
}

bool Composite5(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const BloomConstants c = Read(inputs);
  const float weights[5] = {c.weights0[0], c.weights0[1], c.weights0[2], c.weights0[3], c.weights1[0]};
  Composite(inputs, in[0], weights, 5, out[0]);
  return true;
}

bool Composite3(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const BloomConstants c = Read(inputs);
  Composite(inputs, in[0], c.weights0, 3, out[0]);
  return true;
}

// Same order as the kernel array in RegisterBloomKernels, which pairs the two by index; a new
// kernel needs an entry in both and a higher loop bound.
const char* const kNames[] = {"bloom_downsample_range", "bloom_downsample", "bloom_downsample9", "bloom_composite",
                              "bloom_composite3"};

}  // namespace

void RegisterBloomKernels() {
  const sd3d::PixelKernel kernels[] = {DownsampleRange, Downsample, Downsample9, Composite5, Composite3};
  for (int i = 0; i < 5; ++i) sd3d::RegisterPixelKernel(kNames[i], kernels[i]);
}

void UnregisterBloomKernels() {
  for (const char* name : kNames) sd3d::RegisterPixelKernel(name, nullptr);
}

}  // namespace HighDynamicRange
