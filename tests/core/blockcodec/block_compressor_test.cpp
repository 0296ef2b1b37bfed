// The block compression driver and image sets: layouts and pitches, the
// refused formats, partial blocks filled from their own pixels, and the
// parallel loop against the serial one.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "src/core/blockcodec/block_compressor.h"
#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {
namespace {

// An RGBA8 image of a generated pattern.
struct Source {
  Source(uint32_t w, uint32_t h, uint32_t seed = 1) : bytes(size_t{w} * h * 4) {
    uint32_t x = seed;
    for (auto& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    image = o3dImage{w, h, 28, w * 4, w * h * 4, bytes.data()};
  }
  BlockPixel Pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &bytes[(size_t{y} * image.width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  std::vector<uint8_t> bytes;
  o3dImage image;
};

TEST(ImageSetTest, LayoutsPitchesAndLimits) {
  o3dImageSet set;
  ASSERT_EQ(set.Allocate2D(28, 16, 4, 1, 0, 0), kResultOk);
  const uint32_t sizes[5][2] = {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  ASSERT_EQ(set.ImageCount(), 5u);
  uint64_t offset = 0;
  for (uint32_t m = 0; m < 5; ++m) {
    const o3dImage* image = set.FindImage(m, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, sizes[m][0]);
    EXPECT_EQ(image->height, sizes[m][1]);
    EXPECT_EQ(image->rowPitch, sizes[m][0] * 4);
    EXPECT_EQ(image->pixels, set.Pixels() + offset);  // back to back
    offset += image->slicePitch;
  }
  EXPECT_EQ(set.PixelBytes(), offset);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set.Pixels()) % 16, 0u);
  EXPECT_EQ(set.FindImage(5, 0, 0), nullptr);
  EXPECT_EQ(set.FindImage(0, 1, 0), nullptr);
  EXPECT_EQ(set.FindImage(0, 0, 1), nullptr);
  // Arrays: slice by slice, each with its chain.
  ASSERT_EQ(set.Allocate2D(71, 8, 8, 3, 2, 0), kResultOk);
  EXPECT_EQ(set.FindImage(1, 2, 0), &set.Images()[5]);
  EXPECT_EQ(set.FindImage(0, 0, 0)->rowPitch, 16u);  // two BC1 blocks

  const struct {
    const char* name;
    uint32_t format, width, height, arraySize, mips;
    int32_t result;
  } refusals[] = {{"format 0", 0, 4, 4, 1, 1, kResultInvalidArg},
                  {"format 121", 121, 4, 4, 1, 1, kResultInvalidArg},
                  {"zero width", 28, 0, 4, 1, 1, kResultInvalidArg},
                  {"zero array", 28, 4, 4, 0, 1, kResultInvalidArg},
                  {"palettised", 113, 4, 4, 1, 1, kResultNotSupported},
                  {"more mips than the chain", 28, 16, 4, 1, 6, kResultInvalidArg},
                  {"rows beyond 32 bits", 2, 0x40000000u, 1, 1, 1, kResultOutOfMemory},
                  {"a total that cannot be allocated", 2, 0x8000u, 0x8000u, 0xFFFFu, 1, kResultOutOfMemory}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(set.Allocate2D(r.format, r.width, r.height, r.arraySize, r.mips, 0), r.result);
  }
}

TEST(ImageSetTest, FormatRules) {
  const struct {
    uint32_t format, width, height, flags;
    uint64_t row, slice;
    uint32_t bits;
  } cases[] = {
      {71, 5, 5, 0, 16, 32, 4},      {77, 1, 1, 0, 16, 16, 8},  {28, 3, 2, 0, 12, 24, 32}, {66, 9, 2, 0, 2, 4, 1},
      {28, 3, 2, 0x40000, 3, 6, 32}, {61, 3, 1, 1, 4, 4, 8},    {61, 3, 1, 2, 16, 16, 8},  {107, 5, 2, 0, 12, 24, 32},
      {108, 3, 1, 0, 16, 16, 64},    {110, 5, 2, 0, 8, 32, 12}, {103, 4, 4, 0, 4, 24, 12}, {104, 4, 4, 0, 8, 48, 24},
      {2, 1, 1, 0, 16, 16, 128},     {85, 2, 2, 0, 4, 8, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    uint64_t row = 0, slice = 0;
    ComputeImagePitch(c.format, c.width, c.height, c.flags, &row, &slice);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(slice, c.slice);
    EXPECT_EQ(FormatBitsPerPixel(c.format), c.bits);
  }
  EXPECT_EQ(FormatBitsPerPixel(0), 0u);
  EXPECT_EQ(FormatBitsPerPixel(121), 0u);
  uint32_t mips = 0;
  EXPECT_TRUE(CheckMipCount(16, 4, &mips));
  EXPECT_EQ(mips, 5u);
}

TEST(BlockCompressorTest, RefusedSourcesAndTargets) {
  Source source(8, 8);
  o3dImageSet out;
  struct Case {
    const char* name;
    uint32_t sourceFormat, target;
    int32_t result;
  };
  const Case cases[] = {
      {"block source", 71, 71, kResultInvalidArg},      {"colour target", 28, 28, kResultInvalidArg},
      {"typeless target", 28, 70, kResultNotSupported}, {"typeless source", 27, 71, kResultNotSupported},
      {"planar source", 103, 71, kResultNotSupported},  {"palettised source", 113, 71, kResultNotSupported},
      {"R1 source", 66, 71, kResultNotSupported},       {"typeless BC6H target", 28, 94, kResultNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dImage image = source.image;
    image.format = c.sourceFormat;
    EXPECT_EQ(CompressImage(image, c.target, 0, 0.5f, &out), c.result);
    EXPECT_EQ(out.ImageCount(), 0u);
  }
  o3dImage none = source.image;
  none.pixels = nullptr;
  EXPECT_EQ(CompressImage(none, 71, 0, 0.5f, &out), kResultPointer);
  EXPECT_EQ(CompressImage(source.image, 71, 0, 0.5f, nullptr), kResultPointer);
}

TEST(BlockCompressorTest, PartialBlocksRepeatTheirOwnPixels) {
  // A 1 x 1 source: one block of sixteen copies; a 5 x 3 source: two blocks
  // in one band, columns 1-3 of the second repeating column 0 and row 3
  // repeating row 1.
  const struct { uint32_t width, height; } sizes[] = {{1, 1}, {5, 3}, {3, 6}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    Source source(size.width, size.height, 7);
    o3dImageSet out;
    ASSERT_EQ(CompressImage(source.image, 77, 0, 0.5f, &out), kResultOk);
    const o3dImage* image = out.FindImage(0, 0, 0);
    const uint32_t across = (size.width + 3) / 4, down = (size.height + 3) / 4;
    for (uint32_t by = 0; by < down; ++by) {
      for (uint32_t bx = 0; bx < across; ++bx) {
        const uint32_t map[4] = {0, 0, 0, 1};
        const uint32_t pw = std::min(4u, size.width - 4 * bx), ph = std::min(4u, size.height - 4 * by);
        BlockPixel pixels[16];
        for (uint32_t r = 0; r < 4; ++r) {
          for (uint32_t c = 0; c < 4; ++c) {
            uint32_t cc = c < pw ? c : map[c], rr = r < ph ? r : map[r];
            if (cc >= pw) cc = map[cc];
            if (rr >= ph) rr = map[rr];
            pixels[4 * r + c] = source.Pixel(4 * bx + cc, 4 * by + rr);
          }
        }
        std::array<uint8_t, 16> expected;
        EncodeBC3Block(expected.data(), pixels, 0);
        EXPECT_EQ(std::memcmp(image->pixels + by * image->rowPitch + bx * 16, expected.data(), 16), 0)
            << "block " << bx << ", " << by;
      }
    }
  }
}

TEST(BlockCompressorTest, TheParallelLoopEqualsTheSerialOne) {
  Source source(61, 37, 3);
  for (uint32_t target : {71u, 74u, 77u, 80u, 81u, 83u, 84u}) {
    SCOPED_TRACE(target);
    o3dImageSet serial, parallel;
    ASSERT_EQ(CompressImage(source.image, target, kDitherColour, 0.5f, &serial), kResultOk);
    ASSERT_EQ(CompressImage(source.image, target, kDitherColour | kCompressParallel, 0.5f, &parallel), kResultOk);
    ASSERT_EQ(serial.PixelBytes(), parallel.PixelBytes());
    EXPECT_EQ(std::memcmp(serial.Pixels(), parallel.Pixels(), serial.PixelBytes()), 0);
  }
}

}  // namespace
}  // namespace blockcodec
