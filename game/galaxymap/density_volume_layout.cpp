/*
 * Turns an atlas width into slice geometry and ranks density nodes by how large they look. The
 * layout from LayoutForAtlas feeds the other two atlas functions, and a zero edge or tile count in
 * it means no volume.
 */
#include "game/galaxymap/density_volume_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/galaxymap/nebula_volumes.h"

namespace density_volumes {

namespace {
// Slightly above one third, so exact cubes survive the truncation: width 4096 gives 2^24 texels,
// pow yields about 256.00004 and n is 256.
constexpr double kOneThirdSingle = 0.3333333432674408;
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

AtlasLayout LayoutForAtlas(uint32_t width) {
  AtlasLayout layout;
  const double texels = static_cast<double>(width) * static_cast<double>(width);
  layout.n = static_cast<uint32_t>(std::pow(texels, kOneThirdSingle));
  if (layout.n == 0) return layout;
  // Keeps only the top set bit of n. The count of leading zeros is undefined for 0, hence the
  // return above. Width 1024 gives n 101, edge 64 and 16 tiles a row.
  layout.edge = 1u << (31 - __builtin_clz(layout.n));
  layout.tilesPerRow = width / layout.edge;
  return layout;
}

TileRect SliceRect(const AtlasLayout& layout, uint32_t slice) {
  if (layout.tilesPerRow == 0) return TileRect{0, 0, 0, 0};
  const uint32_t left = (slice % layout.tilesPerRow) * layout.edge;
  const uint32_t top = (slice / layout.tilesPerRow) * layout.edge;
  return TileRect{left, top, left + layout.edge, top + layout.edge};
}

bool AtlasHoldsVolume(const AtlasLayout& layout, uint32_t width, uint32_t height) {
  if (layout.edge == 0 || layout.tilesPerRow == 0) return false;
  // Rounds up, so a partly filled last row counts in full.
  const uint64_t rows = (uint64_t{layout.edge} + layout.tilesPerRow - 1) / layout.tilesPerRow;
  const uint64_t columns = std::min<uint64_t>(layout.edge, layout.tilesPerRow);
  return columns * layout.edge <= width && rows * layout.edge <= height;
}

size_t ChooseNode(const std::vector<DensityNode>& nodes, const oVector4& camera, float fovDegrees, float pixels) {
  const float fov = fovDegrees * kDegreesToRadians;
  size_t chosen = 0;
  // Starts just above 0, so nodes of size 0 leave index 0 chosen.
  float best = FLT_MIN;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const float size =
        std::ceil(nebula_volumes::AngularSizeOverFov(nodes[i].centre, camera, nodes[i].radius, fov) * pixels);
    if (size > best) {
      best = size;
      chosen = i;
    }
  }
  return chosen;
}

size_t PlaneSplit(const std::vector<DensityNode>& sorted, float cameraY) {
  return PlaneSplitOf(sorted.size(), cameraY, [&sorted](size_t i) { return sorted[i].centre.y(); });
}

}  // namespace density_volumes
