#include "tools/systemrender/ring_pictures.h"

#include <vector>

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
  std::vector<uint32_t> texels;
  o3dSurface* surface = texture->GetSurface(0, level);
  if (surface == nullptr) return texels;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits != nullptr) {
    texels.resize(surface->Width());
    const auto* words = static_cast<const uint32_t*>(locked.bits);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = words[i];
    surface->Unlock();
  }
  surface->Release();
  return texels;
}

void PutRingPixel(std::vector<uint8_t>& rgba, uint32_t row, uint32_t x, uint32_t r, uint32_t g, uint32_t b) {
  uint8_t* p = &rgba[(static_cast<size_t>(row) * RingTexture::kWidth + x) * 4];
  p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b), p[3] = 255;
}

void PutRingColour(std::vector<uint8_t>& rgba, uint32_t row, uint32_t x, uint32_t argb) {
  PutRingPixel(rgba, row, x, (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu);
}

}  // namespace

bool WriteRingPictures(StarSystem& system, const std::string& folder, std::string* out, std::string* error) {
  RecordingDisplay display;
  if (!display.Open(64, 64)) {
    *error = "ring pictures: the recording device could not be opened";
    return false;
  }
  constexpr uint32_t kWidth = RingTexture::kWidth;
  constexpr uint32_t kLevelRowsStart = 2 * kRingPictureStripRows + kRingPictureGapRows;
  constexpr uint32_t kHeight = kLevelRowsStart + (RingTexture::kLevels - 1) * kRingPictureLevelRows;
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    auto* ring = static_cast<RingBody*>(SystemBody::AsRingOrBelt(entry.body));
    if (ring == nullptr) continue;
    RingRow row;
    o3dTexture* texture = RingTexture::Generate(ring->generatedBands, display.device, nullptr, 0, &row);
    if (texture == nullptr || row.texels.size() < kWidth) {
      dump_text::Append(out, "ring body %u \"%s\": no ring texture\n", ring->BodyId(),
                        ring->name.Text() != nullptr ? ring->name.Text() : "");
      if (texture != nullptr) texture->Release();
      continue;
    }
    ring->BuildRingBands(row.texels.data(), kWidth);
    RingTexture::GenerateMipChain(display.device, texture, RingTexture::kLevels);

    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    const double step = (ring->outerRadius - ring->innerRadius) / kWidth;
    uint32_t gapTexels = 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t texel = row.texels[x];
      const uint32_t alpha = texel >> 24;
      // A texel's centre lies in a gap when none of the body's bands holds it.
      const double radius = ring->innerRadius + (x + 0.5) * step;
      bool inBand = false;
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
      widths += " " + std::to_string(texels.size());
      if (texels.empty()) continue;
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t texel = texels[static_cast<size_t>(x) * texels.size() / kWidth];
        for (uint32_t y = 0; y < kRingPictureLevelRows; ++y)
          PutRingColour(rgba, kLevelRowsStart + (level - 1) * kRingPictureLevelRows + y, x, texel);
      }
    }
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
