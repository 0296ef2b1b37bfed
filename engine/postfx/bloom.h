// The bloom chain of a view as values: BloomChain holds the method
// ("HighPassCount" 0: seven levels and a five-texture composite into level
// 1's size; "LowPassCount" 1: four levels and a three-texture composite
// into level 0's size; "Off" 2: none), the level sizes for a view size, the
// brightness ramp and the composite weights, and writes the constants
// block the bloom screen kernels read (BloomConstants).
//
// Threads: one owner (the view's bloom node); no locks.
// Bad input: a method other than 0 and 1 has no levels; MinThreshold at or
// above MaxThreshold would divide by zero or flip the ramp: the difference
// counts as at least 1e-6, and the first such ramp of a chain says so
// (BloomRamp::report) for its owner to log once.
#pragma once

#include <cstdint>

namespace HighDynamicRange {

constexpr uint32_t kBloomLevels = 7;

// What every bloom kernel reads from constant buffer 0 of the pixel stage:
// the values of "bloom" in the registers its stages list them in.
struct BloomConstants {
  float ramp[2];  // "c_ramp": (m, 1 / (max - m))
  float unused0[2] = {};
  int32_t lumBasedThresholds;  // "c_lumBasedThresholds"
  int32_t unused1[3] = {};
  float uvOffsets[16];  // "c_uvOffsets": up to eight float pairs
  float weights0[4];    // "c_weights0"
  float weights1[4];    // "c_weights1"
};
static_assert(sizeof(BloomConstants) == 128, "eight registers");

struct BloomRamp {
  float m = 0.0f;
  float scale = 1.0f;
  bool report = false;  // the first clamped ramp of the chain
};

struct BloomSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class BloomChain {
 public:
  float minThreshold = 0.0f;
  float maxThreshold = 1.0f;
  float glareWeights[5] = {0.2f, 0.3f, 0.3f, 0.01f, 0.01f};
  float glareScale = 1.0f;
  bool lumBasedThreshold = false;

  // A change of method rebuilds the levels for the stored size; the same
  // method again does nothing (false).
  bool SetMethod(int32_t method);
  int32_t Method() const { return method_; }
  // Stores the view size and rebuilds the levels.
  void SetTargetSize(uint32_t width, uint32_t height);

  // Levels of the current method (0, 4 or 7) and their sizes.
  uint32_t LevelCount() const;
  BloomSize Level(uint32_t i) const { return i < LevelCount() ? levels_[i] : BloomSize{}; }
  // The node's output: level 1 (method 0), level 0 (method 1), else 0 x 0.
  BloomSize Output() const;

  BloomRamp Ramp();
  // The constants of the bright pass and downsamples reading a source of
  // w x h texels: four diagonal or eight surrounding neighbours.
  BloomConstants PassConstants(uint32_t sourceWidth, uint32_t sourceHeight, bool eightNeighbours);

 private:
  int32_t method_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  BloomSize levels_[kBloomLevels];
  bool rampReported_ = false;
};

// Registers the pixel kernels "bloom_downsample_range" (technique 2: the
// mean of the four diagonal samples of view 0, each channel scaled by its
// ramp, or all by the luminance's ramp), "bloom_downsample" (0: the mean
// of four samples), "bloom_downsample9" (1: the mean of the centre and its
// eight neighbours), "bloom_composite" (3: views 1..5 by weights0 and the
// first of weights1) and "bloom_composite3" (4: views 1..3 by weights0);
// again replaces them.
void RegisterBloomKernels();
void UnregisterBloomKernels();

}  // namespace HighDynamicRange
