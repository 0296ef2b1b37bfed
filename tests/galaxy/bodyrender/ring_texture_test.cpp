/*
 * Checks how ring bands become a one-row colour texture, from band records through rasterised
 * texels to mip levels and sampling by radius. Small helpers build band lists from plain fractions
 * of the ring's width, and the plain tests look at records or samples without a device. The device
 * tests derive from a drawing fixture, generate a texture together with its kept row, and compare
 * texels with positions worked out from 4095 x the band's edge. ReadLevel shows what the texture
 * itself holds, so the kept row can be compared with it.
 */
#include "galaxy/bodyrender/ring_texture.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// A band position of the value v (v x 2^24 as the mantissa, no power).
WideFloat At(double v) { return WideFloat(static_cast<int32_t>(v * 16777216.0), 0); }

// The colour is packed as 0xRRGGBB and split with red first, while the alpha travels apart from it
// as the opacity. Edges may lie below 0 or above 1, which the edge cases rely on.
RingBody::GeneratedBand Band(double inner, double outer, uint32_t rgb, uint8_t alpha) {
  RingBody::GeneratedBand band{};
  band.start = At(inner);
  band.end = At(outer);
  band.colour[0] = static_cast<uint8_t>(rgb >> 16);
  band.colour[1] = static_cast<uint8_t>(rgb >> 8);
  band.colour[2] = static_cast<uint8_t>(rgb);
  band.opacity = alpha;
  return band;
}

// Inserting at Count() appends, so the list order is the band order. The blending test depends on
// this.
RingBands Bands(std::initializer_list<RingBody::GeneratedBand> list) {
  RingBands bands;
  for (const RingBody::GeneratedBand& band : list) bands.Insert(bands.Count(), band);
  return bands;
}

// A texel reads as 0xAARRGGBB in a 32-bit word, so alpha is the top byte and red the next one.
uint32_t Alpha(uint32_t texel) { return texel >> 24; }
uint32_t Red(uint32_t texel) { return (texel >> 16) & 0xFFu; }

TEST(RingTextureBands, RecordsHoldWidthCentreAndColourAndSkipPositionsThatAreNotFinite) {
  RingBands bands = Bands({Band(0.25, 0.75, 0x102030, 0x40)});
  RingBody::GeneratedBand huge = Band(0.1, 0.2, 0xFFFFFF, 0xFF);
  huge.end = WideFloat(16777216, 400);  // 10^400: no double holds it
  // The band that cannot be represented sits between two good ones, so the test also shows that
  // skipping it does not end the loop or leave a gap: records[1] comes from the third band.
  bands.Insert(bands.Count(), huge);
  RingBody::GeneratedBand tenths = Band(0.0, 0.0, 0x000000, 0x01);
  tenths.start = WideFloat(16777216, -1);    // 0.1
  tenths.end = WideFloat(3 * 16777216, -1);  // 0.3
  bands.Insert(bands.Count(), tenths);
  std::vector<RingBandRecord> records;
  RingTexture::BuildBandRecords(bands, nullptr, 0, &records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FLOAT_EQ(records[0].width, 0.5f);
  EXPECT_FLOAT_EQ(records[0].centre, 0.5f);
  // The opacity 0x40 goes into the top byte above the band's 0x102030.
  EXPECT_EQ(records[0].colour, 0x40102030u);
  EXPECT_FLOAT_EQ(records[1].width, 0.2f);
  EXPECT_FLOAT_EQ(records[1].centre, 0.2f);
}

TEST(RingTextureBands, APaletteGivesTheColourAndTheBandKeepsItsAlpha) {
  const RingPaletteEntry palette[1] = {{1.0f, 0.0f, 0.5f}};
  std::vector<RingBandRecord> records;
  // With a single palette entry the expected colour does not depend on which entry is picked. The
  // fixed seed keeps the run repeatable.
  SeedGlobalRandom(7);
  RingTexture::BuildBandRecords(Bands({Band(0.1, 0.2, 0x123456, 0xFF)}), palette, 1, &records);
  ASSERT_EQ(records.size(), 1u);
  // 0.5 x 255 truncates to 127.
  EXPECT_EQ(records[0].colour, 0xFFFF007Fu);
}

class RingTextureTest : public o3d_test::DrawTest {
 protected:
  // Level `level` of the texture read back through a lock.
  std::vector<uint32_t> ReadLevel(o3dTexture* texture, uint32_t level) {
    // An empty result means the surface or the lock failed, so the size and content checks of the
    // callers fail instead of reading bad memory.
    std::vector<uint32_t> texels;
    o3dSurface* surface = texture->GetSurface(0, level);
    if (surface == nullptr) return texels;
    const o3dLockedRect locked = surface->Lock(nullptr, 0);
    if (locked.bits != nullptr) {
      // Only one row of Width() texels is copied, which is enough because the texture is one texel
      // high; the row pitch therefore plays no part. The copy must come before Unlock, after which
      // the locked pointer is no longer valid.
      texels.resize(surface->Width());
      std::memcpy(texels.data(), locked.bits, texels.size() * 4);
      surface->Unlock();
    }
    surface->Release();
    return texels;
  }
};

TEST_F(RingTextureTest, TheGeneratedTextureAndItsKeptRowHoldTheBands) {
  RingRow row;
  o3dTexture* texture =
      Keep(RingTexture::Generate(Bands({Band(0.25, 0.75, 0xFF8000, 0xFF)}), device, nullptr, 0, &row));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 4096u);
  EXPECT_EQ(texture->Height(), 1u);
  // Twelve levels halve 4096 down to 4096 >> 11 = 2 texels, one level short of a full chain ending
  // at 1.
  EXPECT_EQ(texture->Levels(), 12u);
  EXPECT_EQ(texture->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32));
  EXPECT_EQ(row.width, 4096u);
  EXPECT_EQ(row.height, 1u);
  ASSERT_EQ(row.texels.size(), 4096u);
  EXPECT_EQ(ReadLevel(texture, 0), row.texels);
  // first = trunc(4095 x 0.25) = 1023, end = trunc(4095 x 0.75) = 3071;
  // the edges ramp over 255 texels and the middle is the band's colour.
  EXPECT_EQ(row.texels[1022], 0u);
  EXPECT_GT(Alpha(row.texels[1023]), 0u);
  EXPECT_LT(Alpha(row.texels[1023]), 8u);
  EXPECT_EQ(row.texels[2047], 0xFFFF8000u);
  // Texel 1323 is past the 255-texel ramp and has the full colour, while 1223 below is still
  // inside it. Texel 3071 is clear because the end is exclusive.
  EXPECT_EQ(row.texels[1023 + 300], 0xFFFF8000u);
  EXPECT_LT(Alpha(row.texels[1023 + 200]), 255u);
  EXPECT_EQ(row.texels[3071], 0u);
}

// The edge cases of the rasteriser, each over an empty row.
TEST_F(RingTextureTest, BandsAtTheEdgesAndWithoutAlphaFollowTheRampRules) {
  struct Case {
    const char* what;
    RingBody::GeneratedBand band;
    uint32_t texel;
    bool coloured;
  };
  // The band from -0.1 to 0.1 is moved, not clipped: clipping would stop it at trunc(4095 x 0.1) =
  // 409, yet texel 810 must be coloured.
  const Case cases[] = {
      // Below 0: from texel 0 with its full width, trunc(4095 x 0.2) = 819.
      {"inner edge below 0, inside", Band(-0.1, 0.1, 0xFFFFFF, 0xFF), 400, true},
      {"inner edge below 0, near its end", Band(-0.1, 0.1, 0xFFFFFF, 0xFF), 810, true},
      {"inner edge below 0, its last texel takes no weight", Band(-0.1, 0.1, 0xFFFFFF, 0xFF), 818, false},
      {"inner edge below 0, beyond", Band(-0.1, 0.1, 0xFFFFFF, 0xFF), 819, false},
      {"beyond 1, inside", Band(0.9, 1.2, 0xFFFFFF, 0xFF), 4000, true},
      {"beyond 1, the last texel", Band(0.9, 1.2, 0xFFFFFF, 0xFF), 4095, false},
      {"whole ring, texel 0", Band(0.0, 1.0, 0xFFFFFF, 0xFF), 0, false},
      {"whole ring, the middle", Band(0.0, 1.0, 0xFFFFFF, 0xFF), 2048, true},
      {"beyond the outer edge", Band(1.5, 2.0, 0xFFFFFF, 0xFF), 4094, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingRow row;
    o3dTexture* texture = Keep(RingTexture::Generate(Bands({c.band}), device, nullptr, 0, &row));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Alpha(row.texels[c.texel]) != 0, c.coloured) << std::hex << row.texels[c.texel];
    // Both end texels must stay clear in each case, even for the band that spans the whole ring.
    EXPECT_EQ(Alpha(row.texels[0]), 0u);
    EXPECT_EQ(Alpha(row.texels[4095]), 0u);
  }
}

TEST_F(RingTextureTest, ABandWithoutAlphaIsATentOfColourThatLeavesTheAlphaClear) {
  RingRow row;
  // 0.25 to 0.75 over texels 1023 .. 3070: the middle weighs 1, the edges
  // fall off linearly.
  ASSERT_NE(Keep(RingTexture::Generate(Bands({Band(0.25, 0.75, 0xFF0000, 0x00)}), device, nullptr, 0, &row)), nullptr);
  EXPECT_EQ(Alpha(row.texels[2047]), 0u);
  // The middle of 1023 .. 3070 is 2046.5, so texel 2046 rounds to full red although its alpha
  // stays 0.
  EXPECT_EQ(Red(row.texels[2046]), 255u);
  // Texel 1535 is about halfway up the slope: 512 / 1023.5 x 255 is roughly 127.6, hence 128 with
  // a tolerance of 2.
  const uint32_t quarter = Red(row.texels[1023 + 512]);
  EXPECT_NEAR(static_cast<int>(quarter), 128, 2);
}

TEST_F(RingTextureTest, LaterBandsBlendOverEarlierOnesAndNoBandsGiveAClearRow) {
  RingRow row;
  ASSERT_NE(Keep(RingTexture::Generate(Bands({}), device, nullptr, 0, &row)), nullptr);
  EXPECT_EQ(row.texels, std::vector<uint32_t>(4096, 0u));
  RingRow two;
  ASSERT_NE(Keep(RingTexture::Generate(Bands({Band(0.0, 1.0, 0xFF0000, 0xFF), Band(0.4, 0.6, 0x0000FF, 0xFF)}), device,
                                       nullptr, 0, &two)),
            nullptr);
  // The blue band starts at trunc(4095 x 0.4) = 1638, so texel 1000 keeps the red. Texel 2047 lies
  // beyond the blue band's ramp, where its full alpha replaces the red entirely.
  EXPECT_EQ(two.texels[1000], 0xFFFF0000u);
  EXPECT_EQ(two.texels[2047], 0xFF0000FFu);
}

TEST_F(RingTextureTest, AFailedLockGivesNoTextureAndARewriteRefillsTheLevel) {
  RingRow row;
  // The failure is used up by the first Generate, so the second one on the same device succeeds.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail);
  EXPECT_EQ(RingTexture::Generate(Bands({Band(0.2, 0.8, 0xFFFFFF, 0xFF)}), device, nullptr, 0, &row), nullptr);
  o3dTexture* texture = Keep(RingTexture::Generate(Bands({Band(0.2, 0.8, 0xFFFFFF, 0xFF)}), device, nullptr, 0, &row));
  ASSERT_NE(texture, nullptr);
  const std::vector<uint32_t> kept = row.texels;
  // Rewriting with no bands must clear the old texels, not merely draw over them. The row is not
  // passed in, so the copy taken above must still match.
  ASSERT_TRUE(RingTexture::Rewrite(texture, Bands({}), nullptr, 0));
  EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(4096, 0u));
  EXPECT_EQ(row.texels, kept) << "a rewrite keeps no copy";
}

TEST_F(RingTextureTest, TheMipChainCarriesTheRowDownToItsLastLevel) {
  RingRow row;
  o3dTexture* texture = Keep(RingTexture::Generate(Bands({Band(0.0, 1.0, 0x00FF00, 0xFF)}), device, nullptr, 0, &row));
  ASSERT_NE(texture, nullptr);
  RingTexture::GenerateMipChain(device, texture, RingTexture::kLevels);
  const std::vector<uint32_t> level1 = ReadLevel(texture, 1);
  ASSERT_EQ(level1.size(), 2048u);
  // The mask drops the alpha, so only the colour is compared at the middle of the 2048-texel
  // level.
  EXPECT_EQ(level1[1024] & 0x00FFFFFFu, 0x0000FF00u);
  const std::vector<uint32_t> level10 = ReadLevel(texture, 10);
  ASSERT_EQ(level10.size(), 4u);
  // Level 10 has 4096 >> 10 = 4 texels, each standing for a wide stretch of the row, so the test
  // asks only that some green survives.
  EXPECT_GT((level10[1] >> 8) & 0xFFu, 0u);
}

TEST(RingRowSample, TheColourLiesBetweenTheTexelUnderTheRadiusAndItsNeighbour) {
  RingRow row;
  row.width = 4;
  row.height = 1;
  row.texels = {0x00000000u, 0xFFFFFFFFu, 0x00000000u, 0xFF0000FFu};
  struct Case {
    double t;
    uint32_t colour;
  };
  // The position is t x 4, not t x 3: 0.625 gives 2.5, halfway between texels 2 and 3, with alpha
  // blended like the colour. At 1.0 the position is 4, one past the last texel, and must be held
  // at texel 3.
  const Case cases[] = {
      {-1.0, 0x00000000u},
      {0.0, 0x00000000u},
      // 0.125 x 4 = 0.5: halfway between texels 0 and 1 (weighing by t
      // itself would give an eighth of the way).
      {0.125, 0x80808080u},
      {0.25, 0xFFFFFFFFu},
      {0.625, 0x80000080u},
      {1.0, 0xFF0000FFu},
      {7.0, 0xFF0000FFu},
      // A ring of no width gives 0 / 0: the inner edge, not a wild texel.
      {std::nan(""), 0x00000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(RingRow::Sample(&row, c.t), c.colour);
  }
  // A missing row and a row without texels both give opaque white.
  EXPECT_EQ(RingRow::Sample(nullptr, 0.5), 0xFFFFFFFFu);
  const RingRow empty;
  EXPECT_EQ(RingRow::Sample(&empty, 0.5), 0xFFFFFFFFu);
}

}  // namespace
