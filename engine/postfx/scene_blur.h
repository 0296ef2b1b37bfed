// The blurred scene copy of a view as values: SceneBlurChain holds the
// downsampling levels for a view size (each a quarter of the one before,
// down to the minimum height of 180, at the view's aspect) and the two
// blur targets, and writes the constants the blur screen kernels read
// (BlurConstants).
//
// Threads: one owner (the view's scene blur node); no locks.
// Bad input: a view with a zero side has no levels and 0 x 0 blur targets;
// widths are computed in 64 bits.
#pragma once

#include <cstdint>
#include <vector>

namespace HighDynamicRange {

// What every blur kernel reads from constant buffer 0 of the pixel stage:
// the values of "blur" in the registers its stages list them in.
struct BlurConstants {
  float rtTexelSize[2];  // "c_rtTexelSize": 1 / the target's size
  float unused0[2] = {};
  float blurTexelStep[2];  // "c_blurTexelStep"
  float unused1[2] = {};
  float upperBound;  // "c_upperBound"
  float unused2[3] = {};
};
static_assert(sizeof(BlurConstants) == 48, "three registers");

struct BlurSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class SceneBlurChain {
 public:
  int32_t minimumHeight = 180;
  float blurStep = 1.25f;
  int32_t blurIterations = 1;
  bool sevenTaps = true;
  float upperBound = 1.0f;
  float upperBoundScale = 1.5f;

  void SetTargetSize(uint32_t width, uint32_t height);
  const std::vector<BlurSize>& Levels() const { return levels_; }
  // Both blur targets have this size.
  BlurSize BlurTarget() const { return blurTarget_; }

  // The constants of the downsample into `level` and of the horizontal
  // (into A) and vertical (into B) blur passes.
  BlurConstants DownsampleConstants(uint32_t level) const;
  BlurConstants BlurConstantsOf(bool vertical) const;
  // The blur technique: 3 "Blur_PerformBlur7" or 2 "Blur_PerformBlur5".
  uint32_t BlurTechnique() const { return sevenTaps ? 3 : 2; }

 private:
  std::vector<BlurSize> levels_;
  BlurSize blurTarget_;
};

// Registers the pixel kernels "blur_downsample_first" (technique 0: the
// mean of four samples a quarter of the target's texel from its centre),
// "blur_downsample" (1: one bilinear sample), "blur_gauss5" and
// "blur_gauss7" (2, 3: binomial 5- and 7-tap Gaussians of view 0 along
// c_blurTexelStep, each sample clamped to c_upperBound); again replaces them.
void RegisterBlurKernels();
void UnregisterBlurKernels();

}  // namespace HighDynamicRange
