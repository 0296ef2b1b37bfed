/*
 * Derives shadow atlas sizes, tile rectangles and texture coordinates from a small table of grids
 * and the tile size. Tiles are numbered row by row from 0, and each method uses that same order,
 * so a tile's rectangle and its UV centre agree. A kind outside the table gives zero sizes and no
 * tiles.
 */
#include "engine/renderer/shadow_atlas_layout.h"

#include <cfloat>

namespace {

struct AtlasGrid {
  int32_t tiles;
  int32_t columns;
  int32_t rows;
};

// Indexed by layout kind; tiles equals columns times rows in each entry.
constexpr AtlasGrid kAtlasGrids[6] = {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 2, 2}, {6, 3, 2}, {8, 4, 2}};

const AtlasGrid* AtlasGridOf(int32_t kind) { return kind >= 0 && kind < 6 ? &kAtlasGrids[kind] : nullptr; }

}  // namespace

int32_t ShadowAtlasLayout::TileCount(int32_t layoutKind) {
  const AtlasGrid* grid = AtlasGridOf(layoutKind);
  return grid != nullptr ? grid->tiles : 0;
}

// The chosen grid can have fewer tiles than asked for: 7 gets the grid of 6, and 5 or 9 the grid
// of 4.
int32_t ShadowAtlasLayout::KindForTileCount(int32_t count) {
  switch (count) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 6:
    case 7:
      return 4;
    case 8:
      return 5;
    default:
      return 3;
  }
}

void ShadowAtlasLayout::AtlasSize(float* width, float* height) const {
  const AtlasGrid* grid = AtlasGridOf(kind);
  *width = grid != nullptr ? static_cast<float>(grid->columns * tileSize) : 0.0f;
  *height = grid != nullptr ? static_cast<float>(grid->rows * tileSize) : 0.0f;
}

void ShadowAtlasLayout::HalfTileUV(float* u, float* v) const {
  const AtlasGrid* grid = AtlasGridOf(kind);
  *u = grid != nullptr ? 0.5f / static_cast<float>(grid->columns) : 0.0f;
  *v = grid != nullptr ? 0.5f / static_cast<float>(grid->rows) : 0.0f;
}

void ShadowAtlasLayout::TileCentresUV(float (*centres)[2]) const {
  const AtlasGrid* grid = AtlasGridOf(kind);
  float width = 0.0f, height = 0.0f, halfU = 0.0f, halfV = 0.0f;
  AtlasSize(&width, &height);
  HalfTileUV(&halfU, &halfV);
  for (int32_t i = 0; i < 8; ++i) {
    // Unused entries of the eight are marked with FLT_MAX; the size tests prevent a division by
    // zero.
    if (grid == nullptr || i >= grid->tiles || width <= 0.0f || height <= 0.0f) {
      centres[i][0] = FLT_MAX;
      centres[i][1] = FLT_MAX;
      continue;
    }
    const float x = static_cast<float>((i % grid->columns) * tileSize);
    const float y = static_cast<float>((i / grid->columns) * tileSize);
    // Left edge, half a tile and half a texel. With kind 3 and tile size 512, tile 3 gives 0.5 +
    // 0.25 + 0.5 / 1024.
    centres[i][0] = x / width + halfU + 0.5f / width;
    centres[i][1] = y / height + halfV + 0.5f / height;
  }
}

void ShadowAtlasLayout::TileRect(int32_t tile, int32_t rect[4]) const {
  const AtlasGrid* grid = AtlasGridOf(kind);
  if (grid == nullptr || tile < 0 || tile >= grid->tiles) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return;
  }
  // Position and then size, in texels: tile 5 of kind 4 at size 512 is {1024, 512, 512, 512}.
  rect[0] = (tile % grid->columns) * tileSize;
  rect[1] = (tile / grid->columns) * tileSize;
  rect[2] = tileSize;
  rect[3] = tileSize;
}
