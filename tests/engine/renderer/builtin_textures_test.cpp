/*
 * Creates the built-in textures on a test device, reads their texels back through surface locks
 * and compares them with the source tables or with values worked out again by formula. The table
 * test comes first and needs no device; the texture tests then rely on those tables as their
 * reference. Textures pass through Keep and are read by Level, which returns tightly packed bytes,
 * so a texel's offset follows from width and texel size alone. The jitter test seeds the global
 * random generator before creating its texture, because the shuffle draws from it.
 */
#include "engine/renderer/builtin_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/renderer/builtin_texture_tables.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace builtin_textures_test {
namespace {

using Texels = std::vector<uint8_t>;

class BuiltinTexturesTest : public o3d_test::DrawTest {
 protected:
  // The bytes of a level, rows packed.
  Texels Level(o3dTexture* texture, uint32_t level, uint32_t bytesPerTexel) {
    // Copies row by row because the lock's pitch may be larger than the packed row. A null surface
    // or failed lock records a failure and gives an empty vector, so a caller that indexes the
    // result should assert its size first. The surface reference from GetSurface is released here.
    Texels out;
    o3dSurface* surface = texture->GetSurface(0, level);
    EXPECT_NE(surface, nullptr);
    if (surface == nullptr) return out;
    const o3dLockedRect lock = surface->Lock(nullptr, 0);
    EXPECT_NE(lock.bits, nullptr);
    if (lock.bits != nullptr) {
      const size_t rowBytes = size_t{surface->Width()} * bytesPerTexel;
      for (uint32_t y = 0; y < surface->Height(); ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(lock.bits) + size_t{y} * lock.pitch;
        out.insert(out.end(), row, row + rowBytes);
      }
      surface->Unlock();
    }
    surface->Release();
    return out;
  }
};

// Reads a stored byte as a signed value: 0x81 becomes -127, 0x7F stays 127.
int8_t Signed(uint8_t byte) { return static_cast<int8_t>(byte); }

TEST(BuiltinTextureTablesTest, LayoutsAndFixedValues) {
  for (uint32_t level = 0; level < BuiltinTextureTables::kNormalEncodingLevels; ++level) {
    // A level stores only one triangle of an n by n symmetric table, diagonal included: level 0
    // has 512 * 513 / 2 = 131328 bytes, level 6 has 8 * 9 / 2 = 36.
    const uint32_t n = 512u >> level;
    uint32_t bytes = 0;
    ASSERT_NE(BuiltinTextureTables::NormalEncoding(level, &bytes), nullptr);
    EXPECT_EQ(bytes, n * (n + 1) / 2);
  }
  // Starts at 1 so that the 0 expected below proves the call wrote the size even when it returns
  // no table.
  uint32_t bytes = 1;
  EXPECT_EQ(BuiltinTextureTables::NormalEncoding(7, &bytes), nullptr);
  EXPECT_EQ(bytes, 0u);
  BuiltinTextureTables::NormalEncoding(0, &bytes);
  EXPECT_EQ(bytes, 131328u);

  const float* angles = BuiltinTextureTables::Angles();
  EXPECT_NE(std::find(angles, angles + 256, 0.7854f), angles + 256);
  EXPECT_NE(std::find(angles, angles + 256, 6.185f), angles + 256);
  for (uint32_t i = 0; i < 256; ++i) {
    // The angles must lie in the half-open range from 0 to 2π, so a full turn never duplicates
    // angle 0.
    EXPECT_GE(angles[i], 0.0f);
    EXPECT_LT(angles[i], 6.2831855f);
  }
  const uint8_t first[16] = {0, 27, 26, 57, 27, 48, 56, 84, 28, 58, 48, 84, 49, 80, 78, 115};
  EXPECT_TRUE(std::equal(first, first + 16, BuiltinTextureTables::NoiseCoefficients()));
}

TEST_F(BuiltinTexturesTest, NormalEncodingIsSymmetricOnEveryLevel) {
  o3dTexture* texture = Keep(CreateNormalEncodingTexture(device));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->Levels(), 7u);
  for (uint32_t level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    const uint32_t n = 512u >> level;
    const Texels texels = Level(texture, level, 1);
    ASSERT_EQ(texels.size(), size_t{n} * n);
    const uint8_t* table = BuiltinTextureTables::NormalEncoding(level, nullptr);
    // Mismatches are counted and checked once per level, which avoids a flood of failures from up
    // to 130816 texel pairs. The diagonal is skipped, as it mirrors itself.
    uint32_t asymmetric = 0;
    for (uint32_t j = 0; j < n; ++j) {
      for (uint32_t k = j + 1; k < n; ++k) asymmetric += texels[j * n + k] != texels[k * n + j];
    }
    EXPECT_EQ(asymmetric, 0u);
    // The first row is the table's first row; the last texel its last entry.
    EXPECT_TRUE(std::equal(texels.begin(), texels.begin() + n, table));
    EXPECT_EQ(texels.back(), table[n * (n + 1) / 2 - 1]);
    // Row 0 of the triangle takes n entries, so entry n is the first of row 1, and that row starts
    // at its diagonal texel (1, 1).
    EXPECT_EQ(texels[1 * n + 1], table[n]);
  }
}

TEST_F(BuiltinTexturesTest, SmallFixedTextures) {
  o3dTexture* rotations = Keep(CreateAngleJitterTexture(device));
  o3dTexture* noise = Keep(CreateHighEnergyNoiseTexture(device));
  ASSERT_NE(rotations, nullptr);
  ASSERT_NE(noise, nullptr);
  const Texels r = Level(rotations, 0, 4);
  ASSERT_EQ(r.size(), 1024u);
  const float* angles = BuiltinTextureTables::Angles();
  for (uint32_t i = 0; i < 256; ++i) {
    // Each texel is a 2 by 2 rotation matrix in signed bytes, scaled by 127. For the angle 0.7854
    // both cosine and sine give 89.8, rounded to 90, so the texel is 90, 90, -90, 90.
    const int c = static_cast<int>(std::nearbyint(std::cos(angles[i]) * 127.0f));
    const int s = static_cast<int>(std::nearbyint(std::sin(angles[i]) * 127.0f));
    ASSERT_EQ(Signed(r[4 * i + 0]), c) << i;
    ASSERT_EQ(Signed(r[4 * i + 1]), s) << i;
    ASSERT_EQ(Signed(r[4 * i + 2]), -s) << i;
    ASSERT_EQ(Signed(r[4 * i + 3]), c) << i;
  }
  const Texels n = Level(noise, 0, 1);
  EXPECT_TRUE(std::equal(n.begin(), n.end(), BuiltinTextureTables::HighEnergyNoise()));
}

TEST_F(BuiltinTexturesTest, NoiseCoefficientCorners) {
  o3dTexture* texture = Keep(CreateNoiseCoefficientTexture(device));
  ASSERT_NE(texture, nullptr);
  const Texels texels = Level(texture, 0, 4);
  ASSERT_EQ(texels.size(), 256u * 256u * 4u);
  // Texel 0 reads entry 0 four times (0: all zero); texel 65535 entry 511.
  EXPECT_EQ(Texels(texels.begin(), texels.begin() + 4), (Texels{0, 0, 0, 0}));
  // With the same entry read four times the differences between the samples vanish, so only the
  // first channel is non-zero. Table bytes run from 0 to 255 and are rescaled to 0 to 127.
  const float last = BuiltinTextureTables::NoiseCoefficients()[511] / 255.0f;
  const uint8_t t = static_cast<uint8_t>(std::nearbyint(last * 127.0f));
  EXPECT_EQ(Texels(texels.end() - 4, texels.end()), (Texels{t, 0, 0, 0}));
  // Texel 1: i0 = 1, i1 = i2 = i3 = 0.
  const uint8_t* table = BuiltinTextureTables::NoiseCoefficients();
  // Entry 1 is 27, so the first channel is 27 / 255 * 127 = 13.4, rounded to 13. The second holds
  // the difference to entry 0 and becomes -13, which is why both are read as signed.
  EXPECT_EQ(Signed(texels[4]), static_cast<int>(std::nearbyint(table[1] / 255.0f * 127.0f)));
  EXPECT_EQ(Signed(texels[5]), static_cast<int>(std::nearbyint((table[0] - table[1]) / 255.0f * 127.0f)));
}

TEST_F(BuiltinTexturesTest, RangedJitterLevels) {
  // a to d are the angle and radius ranges of the first grid, e to h those of the second. Both
  // cases make each grid constant, so the shuffle cannot change the result and no seed is needed:
  // radius 0 gives zero at any angle, and angle 0 with radius 1 gives 127, 0.
  struct Case {
    const char* what;
    float a, b, c, d, e, f, g, h;
    Texels texel;  // every texel of every level
  } cases[] = {
      {"zero radii", 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, {0, 0, 0, 0}},
      {"zero angles, unit radii", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, {127, 0, 127, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3dTexture* texture = Keep(CreateRangedJitterTexture(device, c.a, c.b, c.c, c.d, c.e, c.f, c.g, c.h));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->Levels(), 7u);
    for (uint32_t level = 0; level < 7; ++level) {
      const Texels texels = Level(texture, level, 4);
      ASSERT_EQ(texels.size(), size_t{64u >> level} * (64u >> level) * 4);
      for (size_t i = 0; i < texels.size(); i += 4) {
        ASSERT_EQ(Texels(texels.begin() + i, texels.begin() + i + 4), c.texel) << level << " " << i;
      }
    }
  }
}

TEST_F(BuiltinTexturesTest, RangedJitterShufflesAllButTheLastLevel) {
  // Grid 1 angles 0 .. π/2 along a row, radius 1; grid 2 radius 0 .. 1 down
  // the columns at angle 0.
  const float a = 0.0f, b = 1.5707964f, e = 0.0f, f = 0.0f;
  // A fixed seed keeps the inequality checks below repeatable. On the 2 by 2 level the second grid
  // holds 0, 0, 64, 64, and 4 of its 24 possible orders look unshuffled.
  SeedGlobalRandom(7);
  o3dTexture* texture = Keep(CreateRangedJitterTexture(device, a, b, 1.0f, 1.0f, e, f, 0.0f, 1.0f));
  ASSERT_NE(texture, nullptr);
  for (uint32_t level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    const uint32_t w = 64u >> level;
    // The unshuffled grids, texel by texel.
    std::vector<std::vector<uint8_t>> first, second;
    for (uint32_t i = 0; i < w; ++i) {
      for (uint32_t j = 0; j < w; ++j) {
        // Dividing by w leaves out the end of the range: at w = 64 the last column is at 63/64 of
        // b. At w = 1 only the start remains, giving 127, 0 and 0, 0.
        const float angle = a + (b - a) * static_cast<float>(j) / static_cast<float>(w);
        const float radius = static_cast<float>(i) / static_cast<float>(w);
        first.push_back({static_cast<uint8_t>(std::nearbyint(std::cos(angle) * 127.0f)),
                         static_cast<uint8_t>(std::nearbyint(std::sin(angle) * 127.0f))});
        second.push_back({static_cast<uint8_t>(std::nearbyint(radius * 127.0f)), 0});
      }
    }
    const Texels texels = Level(texture, level, 4);
    std::vector<std::vector<uint8_t>> gotFirst, gotSecond;
    for (size_t i = 0; i < texels.size(); i += 4) {
      gotFirst.push_back({texels[i], texels[i + 1]});
      gotSecond.push_back({texels[i + 2], texels[i + 3]});
    }
    if (w == 1) {
      EXPECT_EQ(gotFirst, first);
      EXPECT_EQ(gotSecond, second);
      continue;
    }
    // Shuffled: other positions, the same entries, and the two grids shuffled
    // with their own draws.
    EXPECT_NE(gotFirst, first);
    EXPECT_NE(gotSecond, second);
    // Sorting removes the order but keeps duplicates, so a lost or repeated entry still shows as a
    // difference.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::sort(gotFirst.begin(), gotFirst.end());
    std::sort(gotSecond.begin(), gotSecond.end());
    EXPECT_EQ(gotFirst, first);
    EXPECT_EQ(gotSecond, second);
  }
}

}  // namespace
}  // namespace builtin_textures_test
