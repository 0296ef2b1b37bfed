/*
 * Finds the nearest and farthest depth in a view by shrinking a depth image to a few texels and
 * scanning the result. DepthLevels plans the sizes; the first-pass kernel turns depth into a (min,
 * max) pair, the downsample kernel merges pairs, and the hole-fill kernel patches texels without
 * depth. DepthReadback cycles through a ring of slots so that reading trails writing, and
 * ScanDepthLevel turns the pairs read back into distances. Negative values mean "no depth"
 * throughout, so the stages test for zero or more.
 */
#include "engine/postfx/depth_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

std::vector<DepthLevel> DepthLevels(uint32_t width, uint32_t height, int32_t holeFillLevel) {
  std::vector<DepthLevel> levels;
  uint32_t w = width, h = height;
  // A view under 4 in either direction gets no levels. Odd sides are rounded up to even before
  // halving, so 15 x 9 is stored as 16 x 10 and followed by 8 x 5, stored as 8 x 6.
  while (w >= 4 && h >= 4) {
    w += w & 1;
    h += h & 1;
    uint32_t nw = w / 2, nh = h / 2;
    // The halved height is held at 4, so the width decides where the chain ends: 64 x 8 gives 64 x
    // 8, 32 x 4, 16 x 4, 8 x 4 and 4 x 4, the last because its halved width is 2.
    if (nh < 4) nh = nh == 0 ? 1 : (nh == 1 ? 2 : 4);
    DepthLevel level;
    level.width = w;
    level.height = h;
    level.last = nw < 4 || nh < 4;
    // Compared with the index the level is about to get. The last level is never hole-filled, and
    // a negative setting selects none.
    level.holeFill = !level.last && static_cast<int32_t>(levels.size()) == holeFillLevel;
    levels.push_back(level);
    if (level.last) break;
    w = nw;
    h = nh;
  }
  return levels;
}

// Reading starts count - 1 steps below zero: with three slots it goes -2, -1, 0, and Decide treats
// the negative positions as nothing to read yet. A count below 1 acts as 1, where reading starts
// at slot 0.
DepthReadback::DepthReadback(int32_t count) : count_(std::max(count, 1)), read_(1 - std::max(count, 1)) {}

DepthReadback::Decision DepthReadback::Decide(bool hasLevels, bool hasInput, Query query) const {
  if (!hasLevels || !hasInput) return {};
  if (read_ < 0) return {true, false};
  switch (query) {
    case Query::kNone:
      return {true, true};
    case Query::kFinished:
      return {true, true};
    case Query::kPending:
      return {false, false};
    default:
      return {true, false};
  }
}

void DepthReadback::Advance() {
  write_ = (write_ + 1) % count_;
  // The remainder keeps its sign in C++, so -2 becomes -1 here and does not wrap to a slot early.
  read_ = (read_ + 1) % count_;
}

bool ScanDepthLevel(const float* pairs, uint32_t width, uint32_t height, uint32_t pitch, float farPlane,
                    DepthRange* result) {
  if (pairs == nullptr) return false;
  float nearest = 1.0f, farthest = 0.0f;
  bool any = false;
  for (uint32_t y = 0; y < height; ++y) {
    // The pitch is in bytes and may exceed the width's eight bytes per texel, so rows are stepped
    // as bytes; the 64-bit product cannot overflow.
    const float* row = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pairs) + uint64_t{pitch} * y);
    for (uint32_t x = 0; x < width; ++x) {
      const float a = row[2 * x], b = row[2 * x + 1];
      // Skips the marker and NaN alike. The two halves of a pair are tested separately, so a texel
      // may supply just one end of the range.
      if (a >= 0.0f) {
        nearest = std::min(nearest, a);
        any = true;
      }
      if (b >= 0.0f) {
        farthest = std::max(farthest, b);
        any = true;
      }
    }
  }
  // Without any depth the result is left untouched.
  if (!any) return false;
  result->nearest = farPlane * nearest;
  result->farthest = farPlane * farthest;
  // With a far plane of 1000, a range of 0.02 to 0.5 becomes 20 to 500. A non-finite product still
  // returns true, so callers must look at valid as well.
  result->valid = std::isfinite(result->nearest) && std::isfinite(result->farthest);
  return true;
}

namespace {

DepthConstants ReadDepth(const sd3d::KernelInputs& inputs) {
  DepthConstants c{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(&c, from, std::min<uint32_t>(size, sizeof(c)));
  return c;
}

// The (min, max) reduction of four samples; the marker when none has depth.
void ReduceDepth(const sd3d::KernelInputs& inputs, const float uv[4][2], float out[4]) {
  float low = 0.0f, high = 0.0f;
  bool anyLow = false, anyHigh = false;
  for (int i = 0; i < 4; ++i) {
    float s[4];
    inputs.Sample(0, 0, uv[i][0], uv[i][1], s);
    // The first valid sample replaces the starting zero, which would otherwise win every minimum.
    // The comma sets the flag only after it has been read.
    if (s[0] >= 0.0f) low = anyLow ? std::min(low, s[0]) : s[0], anyLow = true;
    if (s[1] >= 0.0f) high = anyHigh ? std::max(high, s[1]) : s[1], anyHigh = true;
  }
  out[0] = anyLow ? low : kNoDepth;
  out[1] = anyHigh ? high : kNoDepth;
  out[2] = out[3] = 0.0f;
}

// A distance at the far plane scales to 1 give or take the rounding of
// 1 / far; anything this close counts as at the plane.
constexpr float kFarPlaneScaled = 1.0f - 1.0f / (1 << 20);

bool DepthFirstPass(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  DepthFirstPassConstants c{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(&c, from, std::min<uint32_t>(size, sizeof(c)));
  float s[4];
  inputs.Sample(0, 0, in[0][0], in[0][1], s);
  const float d = s[0] * c.depthScaler;
  // The negated test also turns NaN into "no depth". At a scaler of 0.001, a distance of 250 is
  // stored as 0.25, while 1000 counts as empty only when far clipping is on.
  const bool none = !(d >= 0.0f) || (c.farClipEnabled != 0 && d >= kFarPlaneScaled);
  out[0][0] = out[0][1] = none ? kNoDepth : d;
  out[0][2] = out[0][3] = 0.0f;
  return true;
}

bool DepthDownsample(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const DepthConstants c = ReadDepth(inputs);
  const float* o = c.textureOffset;
  const float u = in[0][0], v = in[0][1];
  // The four offsets are two x values (0 and 2) and two y values (1 and 3), combined into the
  // corners of a rectangle.
  const float uv[4][2] = {{u + o[0], v + o[1]}, {u + o[2], v + o[1]}, {u + o[0], v + o[3]}, {u + o[2], v + o[3]}};
  ReduceDepth(inputs, uv, out[0]);
  return true;
}

bool DepthHoleFill(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const DepthConstants c = ReadDepth(inputs);
  const float u = in[0][0], v = in[0][1];
  float centre[4];
  inputs.Sample(0, 0, u, v, centre);
  // A texel with either half valid passes through unchanged, so only complete holes are filled.
  if (centre[0] >= 0.0f || centre[1] >= 0.0f) {
    std::memcpy(out[0], centre, sizeof(centre));
    return true;
  }
  const float dx = c.textureOffset[0], dy = c.textureOffset[1];
  // Uses just the first offset pair, mirrored around the centre. If the four neighbours are empty
  // too, the hole stays marked, so one pass closes only gaps within that reach.
  const float uv[4][2] = {{u - dx, v - dy}, {u + dx, v - dy}, {u - dx, v + dy}, {u + dx, v + dy}};
  ReduceDepth(inputs, uv, out[0]);
  return true;
}

}  // namespace

void RegisterDepthKernels() {
  sd3d::RegisterPixelKernel("depth_first_pass", DepthFirstPass);
  sd3d::RegisterPixelKernel("depth_downsample", DepthDownsample);
  sd3d::RegisterPixelKernel("depth_hole_fill", DepthHoleFill);
}

void UnregisterDepthKernels() {
  sd3d::RegisterPixelKernel("depth_first_pass", nullptr);
  sd3d::RegisterPixelKernel("depth_downsample", nullptr);
  sd3d::RegisterPixelKernel("depth_hole_fill", nullptr);
}

}  // namespace HighDynamicRange
