// Screenshots and frame capture: sub-pixel shifts by tile and level, the
// starts that are refused, interleaving and averaging of sub-frames, the
// BMP file's header and row padding, and the file names and capture text.
#include "engine/postfx/frame_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace HighDynamicRange;

// A frame's shift is the centre of its cell in the sub-pixel grid, measured from the pixel's
// centre. With two tiles across, the first cell gives (0 + 0.5) / 2 - 0.5 = -0.25; with level 3's
// three sub-frames across it gives -1/3. The x cell advances first, then y. Level 1 has just two
// sub-frames, one above the other, so dx stays 0.
TEST(FrameCaptureTest, FramesShiftBySubPixelAndTile) {
  struct Case {
    const char* name;
    uint32_t level, tiles;
    std::vector<std::pair<float, float>> shifts;
  };
  const float t = 1.0f / 3.0f;
  const Case cases[] = {
      {"scale 2, level 0", 0, 2, {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}}},
      {"scale 1, level 3", 3, 1, {{-t, -t}, {0, -t}, {t, -t}, {-t, 0}, {0, 0}, {t, 0}, {-t, t}, {0, t}, {t, t}}},
      {"scale 1, level 1", 1, 1, {{0, -0.25f}, {0, 0.25f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureLevel level;
    ASSERT_TRUE(CaptureLevelOf(c.level, &level));
    for (uint32_t n = 0; n < c.shifts.size(); ++n) {
      const CaptureFrame f = CaptureFrameOf(n, level, c.tiles, c.tiles);
      EXPECT_NEAR(f.dx, c.shifts[n].first, 1e-6f) << n;
      EXPECT_NEAR(f.dy, c.shifts[n].second, 1e-6f) << n;
      // The list's length is also the expected frame count of the capture, so the flag must be set
      // on its final entry and on no earlier one.
      EXPECT_EQ(f.lastOfCapture, n + 1 == c.shifts.size()) << n;
    }
  }
}

TEST(FrameCaptureTest, StartsWithBadLevelsTilesOrSizesAreRefused) {
  struct Case {
    const char* name;
    uint32_t w, h, tx, ty, level;
    bool started;
  };
  // The last three rows sit exactly on the limit: 0x10000 * 0x10000 is 2^32 for the side, 32768 *
  // 32768 * 4 is 2^32 for the bytes, and 16384 doubled both ways is again 32768 * 32768 * 4. One
  // frame of that last case would still fit; its tiled image does not.
  const Case cases[] = {
      {"1920 x 1080 at 3 x 3, level 3", 1920, 1080, 3, 3, 3, true},
      {"level 4", 64, 64, 1, 1, 4, false},
      {"no tiles across", 64, 64, 0, 1, 0, false},
      {"no tiles down", 64, 64, 1, 0, 0, false},
      {"a side past 32 bits", 0x10000, 16, 0x10000, 1, 0, false},
      {"pixel bytes past 32 bits", 32768, 32768, 1, 1, 0, false},
      {"a scaled image past 32 bits", 1 << 14, 1 << 14, 2, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t sums = 0, image = 0;
    EXPECT_EQ(CaptureBufferSizes(c.w, c.h, c.tx, c.ty, c.level, &sums, &image), c.started);
    if (c.started) {
      // The sums cover one frame at 8 bytes a pixel, the image all tiles at 4. Widening the first
      // factor keeps the whole product in 64 bits.
      EXPECT_EQ(sums, uint64_t{c.w} * c.h * 8);
      EXPECT_EQ(image, uint64_t{c.w} * c.tx * c.h * c.ty * 4);
    }
  }
  CaptureAccumulator refused;
  EXPECT_FALSE(refused.Start(8, 8, 1, 1, 4));
  EXPECT_FALSE(refused.Add(0, nullptr, 0));  // idle: nothing to add to
}

TEST(FrameCaptureTest, SubFramesAverageAndTilesInterleave) {
  // 2 x 1 frames, scale 2 at level 2: four tiles of four sub-frames.
  CaptureAccumulator acc;
  ASSERT_TRUE(acc.Start(2, 1, 2, 2, 2));
  uint32_t frames = 0;
  bool last = false;
  for (uint32_t n = 0; n < 16; ++n) {
    // The sub-frames of one tile arrive together before the next tile begins: frame 6 is tile 1,
    // sub-frame 2.
    const uint32_t tile = n / 4, sub = n % 4;
    uint8_t frame[8];
    for (int p = 0; p < 2; ++p) {
      // Blue: tile x 10 + pixel; green: sub-frame 0..3 (mean 1.5 -> 1).
      frame[4 * p] = static_cast<uint8_t>(tile * 10 + p);
      frame[4 * p + 1] = static_cast<uint8_t>(sub);
      frame[4 * p + 2] = 200;
      frame[4 * p + 3] = 255;
    }
    last = acc.Add(n, frame, 8);
    ++frames;
    EXPECT_EQ(last, n == 15) << n;
  }
  ASSERT_EQ(acc.ImageWidth(), 4u);
  ASSERT_EQ(acc.ImageHeight(), 2u);
  // Pixel (x, 0) of tile (tx, ty) at (2x + tx, ty).
  const uint8_t blue[2][4] = {{0, 10, 1, 11}, {20, 30, 21, 31}};
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Tile 1 supplies the odd columns of row 0, so its pixel 1 lands at x = 3 with blue 11.
      const uint8_t* p = &acc.Image()[(y * 4 + x) * 4];
      EXPECT_EQ(p[0], blue[y][x]) << x << ", " << y;
      EXPECT_EQ(p[1], 1) << x << ", " << y;
      // Four sub-frames of 200 add up to 800, so this fails if the sums are kept in bytes.
      EXPECT_EQ(p[2], 200);
    }
  }
}

TEST(FrameCaptureTest, BmpRowsArePaddedAndWrittenBottomFirst) {
  // These widths give each remainder of w % 4, and so each padding from none to three bytes.
  for (const uint32_t w : {4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(w);
    const uint32_t h = 2;
    std::vector<uint8_t> image(size_t{w} * h * 4);
    // At most 56 bytes are filled, so the values stay distinct and non-zero, and a pixel byte
    // can't pass for padding.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> bmp = HighResBmp(image.data(), w, h);
    // Adding w % 4 to 3 * w rounds up to a multiple of four, since 3 * w + w is one: width 5 gives
    // 15 + 1 = 16.
    const uint32_t row = 3 * w + w % 4;
    ASSERT_EQ(bmp.size(), 54u + row * h);
    // The header's 32-bit fields begin at offsets such as 2 and 10, which aren't multiples of
    // four, hence the copy.
    auto u32 = [&](size_t at) {
      uint32_t v;
      std::memcpy(&v, &bmp[at], 4);
      return v;
    };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), 54 + row * h);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), w);
    EXPECT_EQ(u32(22), h);
    EXPECT_EQ(bmp[26], 1);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(u32(34), row * h);
    EXPECT_EQ(row % 4, 0u);
    // The first row in the file is the image's bottom row.
    EXPECT_EQ(bmp[54], image[size_t{w} * 4]);
    // The second pixel is three bytes on in the file but four on in the source, because alpha is
    // dropped.
    EXPECT_EQ(bmp[54 + 3], image[size_t{w} * 4 + 4]);
    for (uint32_t pad = 0; pad < w % 4; ++pad) EXPECT_EQ(bmp[54 + 3 * w + pad], 0) << pad;
  }
}

TEST(FrameCaptureTest, NamesAndTheCaptureText) {
  EXPECT_EQ(HighResScreenShotName("2026-12-19 14:52:07"), "HighResScreenShot_2026-12-19_14-52-07.bmp");
  EXPECT_EQ(CaptureFrameName(7), "CaptureFrame0007.raw");
  // Four digits are a minimum width; a longer number is kept whole.
  EXPECT_EQ(CaptureFrameName(12345), "CaptureFrame12345.raw");
  EXPECT_EQ(
      CaptureXml(1920, 1080, 2, 3, 1),
      "<capture>\n\t<size x=\"1920\" y=\"1080\"/>\n\t<scale x=\"2\" y=\"3\"/>\n\t<aa level=\"1\"/>\n</capture>\n");
}

}  // namespace
