// Depth range analysis as values: the reduction chain of a view (levels
// halving to the last one under 4 texels a side, the hole-filled level and
// the formats), the read-back slots' indices and the frame's decision, and
// the scan of the last level's (minimum, maximum) pairs into the nearest
// and farthest distances. Texels without depth hold the marker -5.
//
// Screen kernels of the recording device (RegisterDepthKernels):
// "depth_first_pass" (the first channel of view 0, the view distance,
// times "c_depthScaler" as both the minimum and the maximum; the marker
// where it is negative or, with "c_farClipEnabled", at or past the far
// plane; the recording device has no stencil in its screen kernels, so the
// stencil options reach the constants only), "depth_downsample" (the minimum of the first channels and the maximum of
// the second channels that are not negative, over the four samples of view
// 0 at the texture coordinates plus (x, y), (z, y), (x, w), (z, w) of
// "c_textureOffset"; the marker when none is) and "depth_hole_fill" (a
// marked texel takes the same reduction of its four diagonal neighbours at
// "c_textureOffset" (x, y); others keep their value). Views are read
// through sampler 0, which the pass sets to point sampling.
//
// Threads: one owner; the kernels keep no state.
// Bad input: sizes below 4 give no levels; a read-back count below 1 counts
// as 1; the scan of a null or empty level leaves the result unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace HighDynamicRange {

constexpr float kNoDepth = -5.0f;

struct DepthLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  bool last = false;      // R32G32f; the others R16G16f
  bool holeFill = false;  // this level has the hole-fill target
};

std::vector<DepthLevel> DepthLevels(uint32_t width, uint32_t height, int32_t holeFillLevel);

// The constants block of the reduction kernels, from byte 0 of buffer 0.
struct DepthConstants {
  float textureOffset[4];  // "c_textureOffset"
};

// The constants of the first pass, one 16-byte register each.
struct DepthFirstPassConstants {
  float depthScaler = 0.0f;  // "c_depthScaler"
  float pad0[3] = {};
  int32_t farClipEnabled = 0;  // "c_farClipEnabled"
  int32_t pad1[3] = {};
  int32_t stencilEnabled = 0;  // "c_stencilEnabled"
  int32_t pad2[3] = {};
  int32_t stencilRef = 0;  // "c_stencilRef"
  int32_t pad3[3] = {};
};

// The read-back slots: the write index starts at 0, the read index at
// 1 - count; both advance after each rendered frame.
class DepthReadback {
 public:
  enum class Query { kNone, kFinished, kPending, kFailed };
  struct Decision {
    bool render = false;
    bool readBack = false;
  };

  explicit DepthReadback(int32_t count);
  // What this frame does given the read slot's query (kNone: no queries).
  Decision Decide(bool hasLevels, bool hasInput, Query query) const;
  void Advance();
  int32_t WriteIndex() const { return write_; }
  int32_t ReadIndex() const { return read_; }

 private:
  int32_t count_;
  int32_t write_ = 0;
  int32_t read_;
};

// The result the pipeline asks for.
struct DepthRange {
  float nearest = 0.0f;
  float farthest = 0.0f;
  bool valid = false;
};

// Scans a level of (a, b) float pairs (rows `pitch` bytes apart); when any
// texel has a >= 0 or b >= 0 the result becomes far x the smallest such a
// (1 when none) and far x the largest such b, valid when both are finite;
// otherwise it is left as it was. True when the result was replaced.
bool ScanDepthLevel(const float* pairs, uint32_t width, uint32_t height, uint32_t pitch, float farPlane,
                    DepthRange* result);

void RegisterDepthKernels();
void UnregisterDepthKernels();

}  // namespace HighDynamicRange
