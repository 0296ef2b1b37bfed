/*
 * Turns ring bands into colour texels on the CPU and moves them into a texture. BuildBandRecords
 * reduces each band to a width, centre and colour, Rasterise blends the records in order into a
 * zeroed scratch row, and Fill copies that row into the locked top level. Generate creates the
 * texture and keeps the row for RingRow::Sample, while Rewrite refills an existing texture and
 * leaves any kept row alone. Both write level 0 only, so GenerateMipChain has to run afterwards
 * for the smaller levels to match.
 */
#include "galaxy/bodyrender/ring_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/generatordata/planet_colour_gradients.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"

namespace {

struct Channels {
  float a, r, g, b;
};

Channels Unpack(uint32_t colour) {
  constexpr float kScale = 1.0f / 255.0f;
  return {static_cast<float>(colour >> 24) * kScale, static_cast<float>((colour >> 16) & 0xFFu) * kScale,
          static_cast<float>((colour >> 8) & 0xFFu) * kScale, static_cast<float>(colour & 0xFFu) * kScale};
}

// Nearest byte, so that a texel unpacked and packed again keeps its value.
uint32_t Byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

uint32_t Pack(const Channels& c) { return Byte(c.a) << 24 | Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b); }

void Rasterise(const RingBandRecord& band, uint32_t* texels, uint32_t width) {
  const float last = static_cast<float>(width - 1);
  const float e = std::max(band.centre - band.width * 0.5f, 0.0f);
  // A start beyond the outer edge draws nothing; clamping it keeps the
  // texel index in range.
  const int32_t first = static_cast<int32_t>(last * std::min(e, 1.0f));
  const int32_t end = static_cast<int32_t>(last * std::min(e + band.width, 1.0f));
  const int32_t n = end - first;
  if (n <= 0) return;
  const float alphaByte = static_cast<float>(band.colour >> 24);
  // With alpha 128 and 410 texels h is 0.62, so l is 1.6 and the weight reaches 1 after 128
  // texels. With 100 texels h is 2.56, l stays 1 and the weight peaks only in the middle. Alpha 0
  // also takes l = 1, which avoids a division by zero.
  const float h = 2.0f * alphaByte / static_cast<float>(n);
  const float l = h > 0.0f && h < 1.0f ? 1.0f / h : 1.0f;
  const float step = 2.0f / static_cast<float>(n);
  const Channels colour = Unpack(band.colour);
  float m = -1.0f + step;
  for (int32_t j = first; j < end; ++j, m += step) {
    const float o = std::min((1.0f - std::fabs(m)) * l, 1.0f);
    const Channels was = Unpack(texels[j]);
    Channels now{colour.a * o + was.a * (1.0f - o), colour.r * o + was.r * (1.0f - o),
                 colour.g * o + was.g * (1.0f - o), colour.b * o + was.b * (1.0f - o)};
    // Done after the blend, so a band that starts at the inner edge still leaves that texel
    // transparent.
    if (j == 0 || static_cast<uint32_t>(j) == width - 1) now.a = 0.0f;
    texels[j] = Pack(now);
  }
}

}  // namespace

uint32_t RingRow::Sample(const RingRow* row, double t) {
  // The size test covers a row whose width was set but whose texels were never filled, as a fresh
  // row is after a failed Generate.
  if (row == nullptr || row->width == 0 || row->texels.size() < row->width) return 0xFFFFFFFFu;
  // A place that is not a number (a ring of no width) reads the inner edge.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const double a = t * static_cast<double>(row->height);
  const double along = a * static_cast<double>(row->width);
  const uint32_t lastTexel = row->width - 1;
  // With 4096 texels, t = 0.3 gives 1228.8: texels 1228 and 1229 mixed with w = 0.8. At t = 1 the
  // place is 4096, so both indices are clamped to 4095.
  const uint32_t x = std::min(static_cast<uint32_t>(along), lastTexel);
  const uint32_t next = std::min(x + 1, lastTexel);
  // The place between the two texels read.
  const float w = static_cast<float>(along - std::floor(along));
  const Channels c0 = Unpack(row->texels[x]);
  const Channels c1 = Unpack(row->texels[next]);
  return Pack({c0.a + (c1.a - c0.a) * w, c0.r + (c1.r - c0.r) * w, c0.g + (c1.g - c0.g) * w, c0.b + (c1.b - c0.b) * w});
}

namespace RingTexture {

// A mantissa of 2^23 with exponent -1 gives 0.5 x 0.1 = 0.05.
double PositionValue(const WideFloat& position) {
  return static_cast<double>(position.mantissa) * 0x1p-24 * std::pow(10.0, static_cast<double>(position.exponent));
}

void BuildBandRecords(const RingBands& bands, const RingPaletteEntry* palette, uint32_t paletteCount,
                      std::vector<RingBandRecord>* records) {
  for (uint32_t i = 0; i < bands.Count(); ++i) {
    const RingBody::GeneratedBand& band = bands[i];
    const double inner = PositionValue(band.start);
    const double outer = PositionValue(band.end);
    const float width = static_cast<float>(outer - inner);
    const float centre = static_cast<float>((inner + outer) * 0.5);
    // Skipping comes before the palette draw, so a band without finite positions uses up no random
    // number.
    if (!std::isfinite(width) || !std::isfinite(centre)) continue;
    uint32_t colour = static_cast<uint32_t>(band.opacity) << 24 | static_cast<uint32_t>(band.colour[0]) << 16 |
                      static_cast<uint32_t>(band.colour[1]) << 8 | band.colour[2];
    if (palette != nullptr && paletteCount != 0) {
      const RingPaletteEntry& entry = palette[RandomIntRange(0, static_cast<int32_t>(paletteCount) - 1)];
      colour = PackARGB(entry.red, entry.green, entry.blue, static_cast<float>(band.opacity) / 255.0f);
    }
    records->push_back({width, centre, colour});
  }
}

bool Fill(o3dTexture* texture, const std::vector<RingBandRecord>& records, bool keepCopy, RingRow* row) {
  if (texture == nullptr) return false;
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  const o3dLockedRect locked = surface->Lock(nullptr, 3);
  if (locked.bits == nullptr) {
    surface->Release();
    return false;
  }
  const uint32_t width = surface->Width();
  const size_t count = static_cast<size_t>(surface->Height()) * locked.pitch / 4;
  // Blending reads texels back, so it runs in this buffer and the locked memory is only written.
  // The count includes any padding in the pitch; taking at least the width keeps Rasterise in
  // bounds. Rows after the first are not rasterised.
  std::vector<uint32_t> scratch(std::max<size_t>(count, width), 0u);
  for (const RingBandRecord& band : records) Rasterise(band, scratch.data(), width);
  auto* out = static_cast<uint32_t*>(locked.bits);
  for (size_t i = 0; i < count; ++i) out[i] = Pack(Unpack(scratch[i]));
  surface->Unlock();
  surface->Release();
  if (keepCopy && row != nullptr) row->texels.assign(scratch.begin(), scratch.begin() + width);
  return true;
}

o3dTexture* Create(const std::vector<RingBandRecord>& records, o3dDevice* device, bool keepCopy, RingRow* row) {
  if (device == nullptr) return nullptr;
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, kWidth, 1, kLevels, kFlags, kName);
  if (texture == nullptr) return nullptr;
  if (!Fill(texture, records, keepCopy, row)) {
    texture->Release();
    return nullptr;
  }
  return texture;
}

o3dTexture* Generate(const RingBands& bands, o3dDevice* device, const RingPaletteEntry* palette, uint32_t paletteCount,
                     RingRow* row) {
  row->width = kWidth;
  row->height = 1;
  std::vector<RingBandRecord> records;
  BuildBandRecords(bands, palette, paletteCount, &records);
  return Create(records, device, true, row);
}

bool Rewrite(o3dTexture* texture, const RingBands& bands, const RingPaletteEntry* palette, uint32_t paletteCount) {
  std::vector<RingBandRecord> records;
  BuildBandRecords(bands, palette, paletteCount, &records);
  return Fill(texture, records, false, nullptr);
}

void GenerateMipChain(o3dDevice* device, o3dTexture* texture, uint32_t levelCount) {
  if (device == nullptr || texture == nullptr) return;
  o3dDeviceContext* context = device->GetImmediateContext();
  if (context == nullptr) return;
  // Levels must go upward, because each copy reads the level written just before it. A missing
  // surface skips that copy, but the other one is still released.
  for (uint32_t level = 1; level < levelCount; ++level) {
    o3dSurface* source = texture->GetSurface(0, level - 1);
    o3dSurface* destination = texture->GetSurface(0, level);
    if (source != nullptr && destination != nullptr) context->CopySurface(source, nullptr, destination, nullptr);
    if (source != nullptr) source->Release();
    if (destination != nullptr) destination->Release();
  }
}

}  // namespace RingTexture
