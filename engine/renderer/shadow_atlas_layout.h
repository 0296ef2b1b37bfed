// ShadowAtlasLayout: how a directional light's shadow atlas is cut into
// cascade tiles, as {layout kind, tile size}, and the tile arithmetic of the
// six kinds (1, 2, 3, 4, 6 and 8 tiles).
//
// Threads: a plain value. Bad input: a kind outside 0-5 has no tiles and
// zero sizes; a tile index outside the layout gets a zero rectangle.
#pragma once

#include <cstdint>

struct ShadowAtlasLayout {
  int32_t kind = 3;
  int32_t tileSize = 1024;

  static int32_t TileCount(int32_t kind);
  static int32_t KindForTileCount(int32_t count);
  // (width, height) in texels; zero for a kind outside 0-5.
  void AtlasSize(float* width, float* height) const;
  // Half a tile in texture units (u, v); zero for a kind outside 0-5.
  void HalfTileUV(float* u, float* v) const;
  // Eight tile centres in texture units: origin + half tile + half a texel;
  // entries beyond the tile count hold FLT_MAX.
  void TileCentresUV(float (*centres)[2]) const;
  // Pixel origin and size {x, y, width, height} of a tile; zeros for an
  // invalid kind or tile index.
  void TileRect(int32_t tile, int32_t rect[4]) const;
};
