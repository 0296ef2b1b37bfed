/*
 * Draws rings and cells into CPU-side RGBA buffers, which are then saved as PNG files, and
 * describes them as text lines appended to the caller's string. For a ring, the generated texel
 * row first goes back to the body so its bands exist, then the mip chain is made and read back
 * level by level, and both feed one picture. For a cell, the rocks are projected onto the ring's
 * plane, and a first pass over them sets the scale that the second pass draws with. Failures come
 * back as false plus a message, and text already appended to the output stays there.
 */
#include "tools/systemrender/ring_pictures.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace systemrender {

namespace {

// A level's texels as 0xAARRGGBB words (none when it cannot be read).
std::vector<uint32_t> RingLevelTexels(o3dTexture* texture, uint32_t level) {
  // Only the first row of the level is read, as many texels as the surface is wide, so the row
  // pitch is not needed. An empty result stands for both a missing surface and a failed lock.
  std::vector<uint32_t> texels;
  o3dSurface* surface = texture->GetSurface(0, level);
  if (surface == nullptr) return texels;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits != nullptr) {
    texels.resize(surface->Width());
    const auto* words = static_cast<const uint32_t*>(locked.bits);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = words[i];
    // Unlock belongs inside the branch because it pairs with a lock that gave bits, while the
    // surface reference from GetSurface is released either way.
    surface->Unlock();
  }
  surface->Release();
  return texels;
}

void PutRingPixel(std::vector<uint8_t>& rgba, uint32_t row, uint32_t x, uint32_t r, uint32_t g, uint32_t b) {
  // Rows lie one after another with four bytes a pixel: at a width of 4096, row 1 and x 2 give
  // (4096 + 2) * 4 = byte 16392. Nothing is range checked, so callers must keep row and x inside
  // the buffer.
  uint8_t* p = &rgba[(static_cast<size_t>(row) * RingTexture::kWidth + x) * 4];
  p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b), p[3] = 255;
}

// The texel's own alpha is dropped here and the pixel is opaque, so colour stays visible even
// where the ring is transparent.
void PutRingColour(std::vector<uint8_t>& rgba, uint32_t row, uint32_t x, uint32_t argb) {
  PutRingPixel(rgba, row, x, (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu);
}

}  // namespace

// A ring without a usable texture costs only a text line and the loop goes on, but the first
// picture that cannot be written ends the whole run. Pictures and lines made before that remain.
bool WriteRingPictures(StarSystem& system, const std::string& folder, std::string* out, std::string* error) {
  // Declared outside the loop so that the device outlives each texture made on it and released in
  // the loop.
  RecordingDisplay display;
  if (!display.Open(64, 64)) {
    *error = "ring pictures: the recording device could not be opened";
    return false;
  }
  constexpr uint32_t kWidth = RingTexture::kWidth;
  // The level strips start below the colour, alpha and gap strips: 2 * 32 + 8 = row 72. Level 0
  // has no strip of its own because the colour strip already shows it.
  constexpr uint32_t kLevelRowsStart = 2 * kRingPictureStripRows + kRingPictureGapRows;
  constexpr uint32_t kHeight = kLevelRowsStart + (RingTexture::kLevels - 1) * kRingPictureLevelRows;
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    auto* ring = static_cast<RingBody*>(SystemBody::AsRingOrBelt(entry.body));
    if (ring == nullptr) continue;
    RingRow row;
    o3dTexture* texture = RingTexture::Generate(ring->generatedBands, display.device, nullptr, 0, &row);
    // Both BuildRingBands and the drawing loop read kWidth texels from the row, so a shorter row
    // must be turned away here.
    if (texture == nullptr || row.texels.size() < kWidth) {
      dump_text::Append(out, "ring body %u \"%s\": no ring texture\n", ring->BodyId(),
                        ring->name.Text() != nullptr ? ring->name.Text() : "");
      if (texture != nullptr) texture->Release();
      continue;
    }
    // Fills the body's bands from the row, and has to come before the gap test below, which looks
    // each texel up in those bands.
    ring->BuildRingBands(row.texels.data(), kWidth);
    RingTexture::GenerateMipChain(display.device, texture, RingTexture::kLevels);

    // Starts as transparent black, which is what the strip of an unreadable mip level keeps.
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    // The radial width of one texel. With radii 1000 and 5096 it is 1, and texel 0 has its centre
    // at 1000.5.
    const double step = (ring->outerRadius - ring->innerRadius) / kWidth;
    uint32_t gapTexels = 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t texel = row.texels[x];
      const uint32_t alpha = texel >> 24;
      // A texel's centre lies in a gap when none of the body's bands holds it.
      const double radius = ring->innerRadius + (x + 0.5) * step;
      bool inBand = false;
      // Bands are half open, so a radius on a shared edge belongs to the outer band alone.
      for (const RingBody::Band& band : ring->bands) inBand = inBand || (radius >= band.start && radius < band.end);
      gapTexels += inBand ? 0u : 1u;
      for (uint32_t y = 0; y < kRingPictureStripRows; ++y) {
        PutRingColour(rgba, y, x, texel);
        PutRingPixel(rgba, kRingPictureStripRows + y, x, alpha, alpha, alpha);
      }
      for (uint32_t y = 0; y < kRingPictureGapRows; ++y)
        PutRingPixel(rgba, 2 * kRingPictureStripRows + y, x, inBand ? 0u : 255u, 0u, 0u);
    }
    std::string widths;
    for (uint32_t level = 1; level < RingTexture::kLevels; ++level) {
      const std::vector<uint32_t> texels = RingLevelTexels(texture, level);
      // An unreadable level is still listed, as width 0, so the position in the list always gives
      // the level.
      widths += " " + std::to_string(texels.size());
      if (texels.empty()) continue;
      for (uint32_t x = 0; x < kWidth; ++x) {
        // Nearest texel stretch: for a level of 1024 texels, columns 0 to 3 take texel 0 and
        // column 4 takes 4 * 1024 / 4096 = 1.
        const uint32_t texel = texels[static_cast<size_t>(x) * texels.size() / kWidth];
        for (uint32_t y = 0; y < kRingPictureLevelRows; ++y)
          PutRingColour(rgba, kLevelRowsStart + (level - 1) * kRingPictureLevelRows + y, x, texel);
      }
    }
    // The pixels are all copied by now, and releasing before the write covers the early return on
    // failure too.
    texture->Release();
    const std::string path = folder + "/ring_" + std::to_string(ring->BodyId()) + ".png";
    std::string why;
    if (!WriteRgbaPngFile(path, kWidth, kHeight, rgba.data(), &why)) {
      *error = "ring pictures: " + path + ": " + why;
      return false;
    }
    dump_text::Append(out,
                      "ring body %u \"%s\": %u generator bands, %u body bands, %u gap texels of %u; mip widths%s; "
                      "picture ring_%u.png\n",
                      ring->BodyId(), ring->name.Text() != nullptr ? ring->name.Text() : "",
                      ring->generatedBands.Count(), ring->bands.Count(), gapTexels, kWidth, widths.c_str(),
                      ring->BodyId());
  }
  return true;
}

}  // namespace systemrender

namespace systemrender {

namespace {

// Half the bounds' extent along x alone stands for the whole rock, in the text and in the picture
// alike.
float RockRadius(const CellRock& rock) { return (rock.BoundsMax().x() - rock.BoundsMin().x()) * 0.5f; }

const char* MineralName(const oSymbol& symbol) {
  const char* text = symbol.IsEmpty() ? nullptr : symbol.Text();
  return text != nullptr ? text : "-";
}

}  // namespace

void DescribeCell(const RingCellRenderObject& cell, std::string* out) {
  const std::vector<CellRock>& rocks = cell.Rocks().Rocks();
  // Radius -> rocks of each model entry.
  std::map<float, std::map<uint32_t, uint32_t>, std::greater<float>> classes;
  // Radii are compared exactly, so rocks share a size class only when their floats are equal. A
  // new entry starts at zero before it is counted.
  for (const CellRock& rock : rocks) ++classes[RockRadius(rock)][rock.ModelEntryIndex()];
  // A cell without a record is still described, with key (0, 0, 0) and position (0, 0, 0).
  const CellKey key = cell.Record() != nullptr ? cell.Record()->key : CellKey{0, 0, 0};
  double at[3] = {0.0, 0.0, 0.0};
  if (cell.Record() != nullptr) {
    const oMatrix44d frame = cell.Record()->BuildRenderFrame();
    for (int i = 0; i < 3; ++i) at[i] = frame.rows[3][i];
  }
  dump_text::Append(out, "cell (%" PRId64 ", %" PRId64 ", %" PRId64 ") at (%.0f, %.0f, %.0f) m: %zu rocks;", key.x,
                    key.y, key.z, at[0], at[1], at[2], rocks.size());
  for (const auto& [radius, models] : classes) {
    dump_text::Append(out, " radius %g:", static_cast<double>(radius));
    for (const auto& [model, count] : models) dump_text::Append(out, " %u of model %u", count, model);
    out->append(";");
  }
  out->append(" first minerals:");
  for (size_t i = 0; i < rocks.size() && i < 3; ++i) {
    const MineralPair& m = rocks[i].Minerals();
    dump_text::Append(out, " %s %.6f + %s %.6f;", MineralName(m.materialA), static_cast<double>(m.amountA),
                      MineralName(m.materialB), static_cast<double>(m.amountB));
  }
  out->append("\n");
}

bool WriteCellPicture(const RingCellRenderObject& cell, const oMatrix44d& ringFrame, const std::string& path,
                      std::string* error) {
  constexpr uint32_t kSize = kCellPictureSize;
  static constexpr uint8_t kModelColours[4][3] = {{230, 200, 120}, {120, 170, 240}, {200, 110, 200}, {140, 220, 140}};
  const CellRecord* record = cell.Record();
  if (record == nullptr) {
    *error = "cell picture: the cell has no record";
    return false;
  }
  const oMatrix44d frame = record->BuildRenderFrame();
  const double centre[3] = {frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
  // A point's place across (the ring's first axis) and down (its third).
  auto place = [&](const oVector4& p, double* u, double* v) {
    // Offsets are taken from the cell's centre and projected on rows 0 and 2 of the ring's frame.
    // The part along row 1, the height over the plane, is dropped.
    const double d[3] = {p.x() - centre[0], p.y() - centre[1], p.z() - centre[2]};
    *u = d[0] * ringFrame.rows[0][0] + d[1] * ringFrame.rows[0][1] + d[2] * ringFrame.rows[0][2];
    *v = d[0] * ringFrame.rows[2][0] + d[1] * ringFrame.rows[2][1] + d[2] * ringFrame.rows[2][2];
  };
  // Begins with the box, so a cell without rocks still gets a scale, then grows until each rock's
  // far edge fits.
  double extent = std::max(record->half[0], record->half[2]);
  for (const CellRock& rock : cell.Rocks().Rocks()) {
    double u = 0.0, v = 0.0;
    place(rock.Transform().translation, &u, &v);
    extent = std::max(extent, std::max(std::fabs(u), std::fabs(v)) + RockRadius(rock));
  }
  // Leaves a two pixel margin: the extent maps to 254 pixels from the middle at 256, so it ends at
  // pixels 2 and 510.
  const double scale = (kSize / 2 - 2) / extent;  // pixels a metre
  std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4, 0);
  auto put = [&](int64_t x, int64_t y, const uint8_t* rgb) {
    // Clipping is done here for the outline and the discs, whose loops may step past the picture's
    // edge. Signed 64-bit coordinates let negative values be tested before the cast.
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    uint8_t* p = &rgba[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
  };
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = 255;
  static constexpr uint8_t kGrey[3] = {90, 90, 90};
  const int64_t boxLow = static_cast<int64_t>(std::lround(kSize / 2 - record->half[0] * scale));
  const int64_t boxHigh = static_cast<int64_t>(std::lround(kSize / 2 + record->half[0] * scale));
  for (int64_t t = boxLow; t <= boxHigh; ++t) {
    put(t, boxLow, kGrey);
    put(t, boxHigh, kGrey);
    put(boxLow, t, kGrey);
    put(boxHigh, t, kGrey);
  }
  // Drawn after the outline, so rocks cover it, and later rocks cover earlier ones.
  for (const CellRock& rock : cell.Rocks().Rocks()) {
    double u = 0.0, v = 0.0;
    place(rock.Transform().translation, &u, &v);
    const double cx = kSize / 2 + u * scale;
    const double cy = kSize / 2 + v * scale;
    const double r = std::max(RockRadius(rock) * scale, 1.5);  // at least a dot
    // Four colours are reused in turn, so model entries 0 and 4 look the same.
    const uint8_t* colour = kModelColours[rock.ModelEntryIndex() % 4];
    for (int64_t y = static_cast<int64_t>(cy - r); y <= static_cast<int64_t>(cy + r) + 1; ++y) {
      for (int64_t x = static_cast<int64_t>(cx - r); x <= static_cast<int64_t>(cx + r) + 1; ++x) {
        // Tests the pixel's centre against the circle. A rock at (256, 256) with the smallest
        // radius of 1.5 fills the 2 x 2 pixels around that point, since the next centres out are
        // at squared distance 2.5, above 2.25.
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= r * r) put(x, y, colour);
      }
    }
  }
  std::string why;
  if (!WriteRgbaPngFile(path, kSize, kSize, rgba.data(), &why)) {
    *error = "cell picture: " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace systemrender
