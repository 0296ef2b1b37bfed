/*
 * Turns the generated tables, and for the ranged jitter random draws, into textures. Each creator
 * asks the device for a texture, returns null if that fails, and otherwise passes a lambda to
 * FillLevels, which locks the levels one by one and calls it with the level's size, memory and
 * pitch. Signed formats go through SignedByte, which clamps before it converts. Rows are addressed
 * by the pitch the lock reports, as it need not equal the width in bytes.
 */
#include "engine/renderer/builtin_textures.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/renderer/builtin_texture_tables.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr uint32_t kLockWrite = 2;

// clamp(v, −1, 1) × 127 to the nearest integer, ties to even.
uint8_t SignedByte(float v) {
  // Written as a negated comparison so that NaN also becomes -1. The lowest result is -127, never
  // -128, which keeps the range symmetric: 0.7071 gives 90 and -0.7071 gives -90.
  if (!(v > -1.0f)) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint8_t>(static_cast<int8_t>(std::nearbyint(v * 127.0f)));
}

// Fills each level through a lock: fill(level, width, height, rows, pitch).
// A level that cannot be locked is skipped.
template <typename Fill>
void FillLevels(o3dTexture* texture, uint32_t width, uint32_t height, Fill fill) {
  for (uint32_t level = 0; level < texture->Levels(); ++level) {
    o3dSurface* surface = texture->GetSurface(0, level);
    if (surface == nullptr) continue;
    const o3dLockedRect lock = surface->Lock(nullptr, kLockWrite);
    if (lock.bits != nullptr) {
      // Sizes halve per level but stop at 1, so a 64-wide texture has width 1 at level 6.
      const uint32_t w = width >> level != 0 ? width >> level : 1;
      const uint32_t h = height >> level != 0 ? height >> level : 1;
      fill(level, w, h, static_cast<uint8_t*>(lock.bits), lock.pitch);
      surface->Unlock();
    }
    // Balances GetSurface whether or not the lock succeeded; Unlock is called only for a lock that
    // gave memory.
    surface->Release();
  }
}

}  // namespace

o3dTexture* CreateNormalEncodingTexture(o3dDevice* device) {
  o3dTexture* texture =
      device->CreateTexture(o3dFormat_R8un_In8, 512, 512, BuiltinTextureTables::kNormalEncodingLevels, 0);
  if (texture == nullptr) return nullptr;
  FillLevels(texture, 512, 512, [](uint32_t level, uint32_t n, uint32_t, uint8_t* bits, uint32_t pitch) {
    const uint8_t* table = BuiltinTextureTables::NormalEncoding(level, nullptr);
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t* row = bits + size_t{j} * pitch;
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t lo = j < k ? j : k, hi = j < k ? k : j;
        // The table holds only entries with lo <= hi, and row lo has n - lo of them. With n = 8,
        // lo = 2 and hi = 5 the index is 14 + 5 - 1 = 18: 15 entries for rows 0 and 1, then 3 into
        // row 2. For lo = 0 the unsigned lo - 1 wraps, but the product with 0 is still 0.
        row[k] = table[(n - 1) * lo + hi - lo * (lo - 1) / 2];
      }
    }
  });
  return texture;
}

o3dTexture* CreateAngleJitterTexture(o3dDevice* device) {
  o3dTexture* texture = device->CreateTexture(o3dFormat_R8G8B8A8sn_In8, 16, 16, 1, 0);
  if (texture == nullptr) return nullptr;
  FillLevels(texture, 16, 16, [](uint32_t, uint32_t w, uint32_t h, uint8_t* bits, uint32_t pitch) {
    const float* angles = BuiltinTextureTables::Angles();
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // 16 × 16 texels use the 256 angles exactly once each; a larger texture would read past
        // the table.
        const float angle = angles[y * w + x];
        const float c = std::cos(angle), s = std::sin(angle);
        uint8_t* texel = bits + size_t{y} * pitch + 4 * x;
        texel[0] = SignedByte(c);
        texel[1] = SignedByte(s);
        texel[2] = SignedByte(-s);
        texel[3] = SignedByte(c);
      }
    }
  });
  return texture;
}

o3dTexture* CreateHighEnergyNoiseTexture(o3dDevice* device) {
  o3dTexture* texture = device->CreateTexture(o3dFormat_L8un_In8, 16, 16, 1, 0);
  if (texture == nullptr) return nullptr;
  FillLevels(texture, 16, 16, [](uint32_t, uint32_t w, uint32_t h, uint8_t* bits, uint32_t pitch) {
    const uint8_t* noise = BuiltinTextureTables::HighEnergyNoise();
    for (uint32_t y = 0; y < h; ++y) std::memcpy(bits + size_t{y} * pitch, noise + y * w, w);
  });
  return texture;
}

o3dTexture* CreateNoiseCoefficientTexture(o3dDevice* device) {
  o3dTexture* texture = device->CreateTexture(o3dFormat_R8G8B8A8sn_In8, 256, 256, 1, 0);
  if (texture == nullptr) return nullptr;
  FillLevels(texture, 256, 256, [](uint32_t, uint32_t w, uint32_t h, uint8_t* bits, uint32_t pitch) {
    const uint8_t* table = BuiltinTextureTables::NoiseCoefficients();
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // Take t as four nibbles, lowest first. i0 packs the low three bits of nibbles 0, 1 and 2,
        // and i1 their high three bits; i2 and i3 do the same with nibbles 1, 2 and 3. Nine bits
        // keep each index below 512. For x = 0x35 and y = 2, t is 0x235 and the indices are 157,
        // 74, 19 and 9.
        const uint32_t t = y * 256 + x, s = t >> 1;
        const uint32_t i0 = (((s & 0x380) | (t & 0x70)) >> 1) | (t & 7);
        const uint32_t i1 = ((((s & 0x700) | (t & 0xE0)) >> 1) | (t & 0xE)) >> 1;
        const uint32_t i2 = ((((s & 0x3800) | (t & 0x700)) >> 1) | (t & 0x70)) >> 4;
        const uint32_t i3 = ((((t & 0xE00) | (s & 0x7000)) >> 1) | (t & 0xE0)) >> 5;
        const float t0 = table[i0] / 255.0f, t1 = table[i1] / 255.0f;
        const float t2 = table[i2] / 255.0f, t3 = table[i3] / 255.0f;
        uint8_t* texel = bits + size_t{y} * pitch + 4 * x;
        texel[0] = SignedByte(t0);
        texel[1] = SignedByte(t1 - t0);
        texel[2] = SignedByte(t2 - t0);
        // The four channels are the constant, the two linear terms and the product term of a
        // bilinear blend. This last one can reach ±2 before SignedByte clamps it to ±1.
        texel[3] = SignedByte(t3 - t1 - t2 + t0);
      }
    }
  });
  return texture;
}

o3dTexture* CreateRangedJitterTexture(o3dDevice* device, float a, float b, float c, float d, float e, float f, float g,
                                      float h) {
  o3dTexture* texture = device->CreateTexture(o3dFormat_R8G8B8A8sn_In8, 64, 64, 0, 0);
  if (texture == nullptr) return nullptr;
  FillLevels(texture, 64, 64, [=](uint32_t, uint32_t w, uint32_t rows, uint8_t* bits, uint32_t pitch) {
    struct Polar {
      float angle, radius;
    };
    const uint32_t count = w * rows;
    std::vector<Polar> grid1(count), grid2(count);
    for (uint32_t i = 0; i < rows; ++i) {
      for (uint32_t j = 0; j < w; ++j) {
        // u and v stay below 1, so the upper bounds are not reached: at 64 wide, column 16 has u =
        // 0.25 and its angle lies a quarter of the way from a to b.
        const float u = static_cast<float>(j) / static_cast<float>(w);
        const float v = static_cast<float>(i) / static_cast<float>(rows);
        grid1[i * w + j] = {a + (b - a) * u, c + (d - c) * v};
        grid2[i * w + j] = {e + (f - e) * u, g + (h - g) * v};
      }
    }
    if (w > 1 && rows > 1) {
      const int32_t last = static_cast<int32_t>(count) - 1;
      for (int32_t p = 0; p < last; ++p) {
        // Whole entries are swapped, so an angle keeps its radius. The two grids are shuffled by
        // separate draws, which breaks up their pairing within a texel. The draws come from a
        // shared generator, so changing their number or order changes what later users of it
        // receive.
        std::swap(grid1[p], grid1[RandomIntRange(p, last)]);
        std::swap(grid2[p], grid2[RandomIntRange(p, last)]);
      }
    }
    for (uint32_t i = 0; i < rows; ++i) {
      for (uint32_t j = 0; j < w; ++j) {
        const Polar& p1 = grid1[i * w + j];
        const Polar& p2 = grid2[i * w + j];
        uint8_t* texel = bits + size_t{i} * pitch + 4 * j;
        // Radii beyond 1 are not rejected; SignedByte clamps the resulting offset per component.
        texel[0] = SignedByte(p1.radius * std::cos(p1.angle));
        texel[1] = SignedByte(p1.radius * std::sin(p1.angle));
        texel[2] = SignedByte(p2.radius * std::cos(p2.angle));
        texel[3] = SignedByte(p2.radius * std::sin(p2.angle));
      }
    }
  });
  return texture;
}
