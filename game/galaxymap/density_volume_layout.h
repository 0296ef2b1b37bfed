// The density volumes' pure rules: how a square atlas of slices becomes a
// volume (the slice edge, the tiles per row and each slice's rectangle),
// which density node covers most pixels (its high-detail volume is the one
// kept in detail), and how many of the nodes, nearest first, lie on the
// camera's side of the galactic plane.
//
// Pure functions; any thread. Bad input: an atlas of width 0, or one too
// short for the rows of tiles its width implies, holds no volume (the
// caller skips it with a log line) instead of being read outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"

namespace density_volumes {

// n = trunc((u x u) ^ 0.3333333432674408), v = the largest power of two not
// above n, g = u / v tiles per row.
struct AtlasLayout {
  uint32_t n = 0;
  uint32_t edge = 0;         // v
  uint32_t tilesPerRow = 0;  // g
};
AtlasLayout LayoutForAtlas(uint32_t width);

struct TileRect {
  uint32_t left, top, right, bottom;
};
// The rectangle of slice i.
TileRect SliceRect(const AtlasLayout& layout, uint32_t slice);

// True when every one of the v slices lies inside a width x height atlas.
bool AtlasHoldsVolume(const AtlasLayout& layout, uint32_t width, uint32_t height);

struct DensityNode {
  oVector4 centre;
  float radius;  // light years
};

// The index of the node with the largest projected size, ceil(2 asin(r/d) /
// fov x H) (FLT_MAX / fov when d <= 0); ties keep the first. `fovDegrees`
// is the view's field of view, `pixels` its pixel size. 0 for no nodes.
size_t ChooseNode(const std::vector<DensityNode>& nodes, const oVector4& camera, float fovDegrees, float pixels);

// Over nodes sorted nearest first: above y 40945 the count of leading nodes
// before the first whose centre lies below 40945; otherwise before the
// first above 40975; all of them when there is none.
size_t PlaneSplit(const std::vector<DensityNode>& sorted, float cameraY);
// The same count over any list sorted nearest first: `yAt(i)` is the y of
// its element i (the nebula pass's plane-side count is this one).
template <class YAt>
size_t PlaneSplitOf(size_t count, float cameraY, const YAt& yAt) {
  constexpr float kPlaneLow = 40945.0f, kPlaneHigh = 40975.0f;  // the plane at 40960, 15 either side
  const bool above = cameraY > kPlaneLow;
  for (size_t i = 0; i < count; ++i) {
    const float y = yAt(i);
    if (above ? y < kPlaneLow : y > kPlaneHigh) return i;
  }
  return count;
}

}  // namespace density_volumes
