// RingTexture: a planetary ring's one-texel-high colour texture across its
// radius (texel 0 at the inner edge, the last texel at the outer edge),
// rasterised on the CPU from the ring bands the star-system generator gave
// the body, and RingRow, the row of texels a ring keeps on the CPU for its
// gaps and for the colour at a point.
//
// Each band is a trapezoid whose edges ramp over about its alpha byte in
// texels (a tent when the band is narrower than twice that); later bands
// blend over earlier ones; the first and last texels always have alpha 0.
// Texels are 0xAARRGGBB words, which is the byte order of the
// "B8G8R8A8un_In32" texture.
//
// Device thread (the texture calls lock and copy surfaces); the band
// records and the row are plain values. Bad input: bands whose positions
// are not finite are skipped; a failed lock or creation gives null or false
// and the caller tries again in a later frame.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/systems/body_kinds.h"

class o3dDevice;
class o3dTexture;

// The ring's row of texels: width x height words, row 0 first.
struct RingRow {
  std::vector<uint32_t> texels;
  uint32_t width = 0;
  uint32_t height = 0;

  // The colour at radial position t (clamped to 0..1) of row 0, between
  // the texel under t and its outer neighbour; opaque white without a row.
  static uint32_t Sample(const RingRow* row, double t);
};

// A palette colour that replaces a band's own (the band keeps its alpha).
struct RingPaletteEntry {
  float red, green, blue;
};

// One band as the rasteriser reads it.
struct RingBandRecord {
  float width;
  float centre;
  uint32_t colour;  // 0xAARRGGBB
};

using RingBands = oArray<RingBody::GeneratedBand>;

namespace RingTexture {

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kLevels = 12;
constexpr uint16_t kFlags = 2;
constexpr const char* kName = "RingTexture:RGBA";

// The value of a band position: mantissa x 2^-24 x 10^power.
double PositionValue(const WideFloat& position);

// Appends one record per band with finite positions; with a palette, each
// band's colour is a palette entry chosen by RandomIntRange(0, count - 1)
// with the band's alpha.
void BuildBandRecords(const RingBands& bands, const RingPaletteEntry* palette, uint32_t paletteCount,
                      std::vector<RingBandRecord>* records);

// Rasterises the bands into level 0 of the texture; with keepCopy, the
// texels of its first row are also copied into `row` (whose width and
// height the caller sets). False when the level cannot be locked.
bool Fill(o3dTexture* texture, const std::vector<RingBandRecord>& records, bool keepCopy, RingRow* row);

// Creates the 4096 x 1 texture and fills it; null (nothing held) on
// failure.
o3dTexture* Create(const std::vector<RingBandRecord>& records, o3dDevice* device, bool keepCopy, RingRow* row);

// The ring texture of the bands, with the generated row kept in `row`.
o3dTexture* Generate(const RingBands& bands, o3dDevice* device, const RingPaletteEntry* palette, uint32_t paletteCount,
                     RingRow* row);

// Fills an existing texture again at its own size, keeping no copy.
bool Rewrite(o3dTexture* texture, const RingBands& bands, const RingPaletteEntry* palette, uint32_t paletteCount);

// Fills levels 1 .. count - 1, each from the level above it, with the
// device's surface copy (a filtered pass between the two sizes).
void GenerateMipChain(o3dDevice* device, o3dTexture* texture, uint32_t levelCount);

}  // namespace RingTexture
