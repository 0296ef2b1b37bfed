// Pixel conversion: expanding rows of device formats (component rules,
// packed and shared-exponent words, YUV, depth) and converting runs between
// format classes (sRGB, ranges, channel choice).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {
namespace {

void ExpectPixel(const BlockPixel& p, float r, float g, float b, float a, float tolerance = 1e-6f) {
  EXPECT_NEAR(p.r, r, tolerance);
  EXPECT_NEAR(p.g, g, tolerance);
  EXPECT_NEAR(p.b, b, tolerance);
  EXPECT_NEAR(p.a, a, tolerance);
}

TEST(PixelConversionTest, LoadsEachFormatByItsComponentRules) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> bytes;
    float r, g, b, a;
  };
  const Case cases[] = {
      {"R8_SNORM -128", 63, {0x80}, -1.0f, 0, 0, 1},
      {"R8_SNORM -127", 63, {0x81}, -1.0f, 0, 0, 1},
      {"R16_SNORM -32768", 58, {0x00, 0x80}, -1.0f, 0, 0, 1},
      {"R8G8B8A8_SNORM", 31, {0x80, 0x7F, 0x00, 0x81}, -1.0f, 1.0f, 0.0f, -1.0f},
      {"R16G16_SNORM", 37, {0x00, 0x80, 0xFF, 0x7F}, -1.0f, 1.0f, 0, 1},
      {"R8G8B8A8_UNORM_SRGB stays encoded", 29, {255, 0, 51, 255}, 1.0f, 0.0f, 0.2f, 1.0f},
      {"R8G8B8A8_UINT", 30, {1, 2, 3, 4}, 1, 2, 3, 4},
      {"B8G8R8A8_UNORM", 87, {0, 51, 255, 102}, 1.0f, 0.2f, 0.0f, 0.4f},
      {"B8G8R8X8_UNORM", 88, {0, 51, 255, 7}, 1.0f, 0.2f, 0.0f, 1.0f},
      {"B5G6R5_UNORM", 85, {0x1F, 0xF8}, 1.0f, 0.0f, 1.0f, 1.0f},
      {"B5G5R5A1_UNORM", 86, {0x1F, 0x80}, 0.0f, 0.0f, 1.0f, 1.0f},
      {"B4G4R4A4_UNORM", 115, {0x0F, 0xF0}, 0.0f, 0.0f, 1.0f, 1.0f},
      {"R10G10B10A2_UNORM", 24, {0xFF, 0x03, 0x00, 0xC0}, 1.0f, 0.0f, 0.0f, 1.0f},
      {"R10G10B10_XR_BIAS_A2 384", 89, {0x80, 0x01, 0x00, 0x00}, 0.0f, -384.0f / 510.0f, -384.0f / 510.0f, 0.0f},
      {"R10G10B10_XR_BIAS_A2 894", 89, {0x7E, 0x03, 0x00, 0xC0}, 1.0f, -384.0f / 510.0f, -384.0f / 510.0f, 1.0f},
      {"R11G11B10_FLOAT ones", 26, {0xC0, 0x03, 0x1E, 0x78}, 1.0f, 1.0f, 1.0f, 1.0f},
      {"R16_FLOAT exponent 31 is a number", 54, {0x00, 0x7C}, 65536.0f, 0, 0, 1},
      {"R16_FLOAT denormal", 54, {0x01, 0x00}, std::ldexp(1.0f, -24), 0, 0, 1},
      {"D24_UNORM_S8_UINT", 45, {0xFF, 0xFF, 0xFF, 0x07}, 1.0f, 7.0f, 0, 1},
      {"X24_TYPELESS_G8_UINT", 47, {0, 0, 0, 9}, 0, 9.0f, 0, 1},
      {"D32_FLOAT_S8X24_UINT", 20, {0, 0, 0x80, 0x3F, 5, 0, 0, 0}, 1.0f, 5.0f, 0, 1},
      {"A8_UNORM", 65, {51}, 0, 0, 0, 0.2f},
      {"AYUV white", 100, {128, 128, 235, 255}, 1.0f, 1.0f, 1.0f, 1.0f},
      {"116: exponent 3 is 1.0", 116, {0x80, 0x01, 0x00, 0xC0}, 1.0f, 0, 0, 1.0f},
      {"117: exponent 7 is 1.0", 117, {0xC0, 0x01, 0x00, 0x00}, 1.0f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockPixel p{-9, -9, -9, -9};
    ASSERT_TRUE(LoadPixelRow(&p, 1, c.bytes.data(), c.bytes.size(), c.format));
    ExpectPixel(p, c.r, c.g, c.b, c.a, 1e-5f);
  }
}

TEST(PixelConversionTest, PackedWordsGiveEachPixelItsOwnValues) {
  // Shared exponent: each word its own exponent.
  const uint32_t words[2] = {(15u << 27) | (256u << 0) | (128u << 9), (17u << 27) | (256u << 18)};
  BlockPixel run[2];
  ASSERT_TRUE(LoadPixelRow(run, 2, words, sizeof(words), 67));
  ExpectPixel(run[0], 0.5f, 0.25f, 0.0f, 1.0f);
  ExpectPixel(run[1], 0.0f, 0.0f, 2.0f, 1.0f);
  // Two pixels per word: R8G8_B8G8 and YUY2; one bit per pixel, highest first.
  const uint8_t rgbg[4] = {255, 0, 51, 255};
  ASSERT_TRUE(LoadPixelRow(run, 2, rgbg, 4, 68));
  ExpectPixel(run[0], 1.0f, 0.0f, 0.2f, 1.0f);
  ExpectPixel(run[1], 1.0f, 1.0f, 0.2f, 1.0f);
  const uint8_t yuy2[4] = {235, 128, 16, 128};
  ASSERT_TRUE(LoadPixelRow(run, 2, yuy2, 4, 107));
  ExpectPixel(run[0], 1.0f, 1.0f, 1.0f, 1.0f);
  ExpectPixel(run[1], 0.0f, 0.0f, 0.0f, 1.0f);
  BlockPixel bits[8];
  const uint8_t byte = 0xA1;
  ASSERT_TRUE(LoadPixelRow(bits, 8, &byte, 1, 66));
  const float expected[8] = {1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bits[i].r, expected[i]) << i;
  // The capacity limits the pixels written.
  BlockPixel one[2] = {{-9, -9, -9, -9}, {-9, -9, -9, -9}};
  ASSERT_TRUE(LoadPixelRow(one, 1, yuy2, 4, 107));
  EXPECT_EQ(one[1].r, -9.0f);
}

TEST(PixelConversionTest, FormatsThatCannotBeExpandedAreRefused) {
  const uint8_t bytes[16] = {};
  BlockPixel p;
  const struct {
    const char* name;
    uint32_t format;
    size_t count;
  } cases[] = {{"block format", 71, 16},      {"typeless", 27, 16}, {"planar", 103, 16},
               {"palettised", 113, 16},       {"unknown", 200, 16}, {"short of one pixel", 28, 3},
               {"short of one word", 107, 3}, {"no bytes", 66, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LoadPixelRow(&p, 1, bytes, c.count, c.format));
  }
  EXPECT_FALSE(LoadPixelRow(nullptr, 1, bytes, 4, 28));
}

TEST(PixelConversionTest, ConversionsFollowTheClassesOfBothFormats) {
  const BlockPixel colour{0.2f, 0.6f, 1.0f, 0.5f};
  const float y = 0.2125f * 0.2f + 0.7154f * 0.6f + 0.0721f * 1.0f;
  struct Case {
    const char* name;
    BlockPixel in;
    uint32_t target, source, flags;
    BlockPixel out;
  };
  const Case cases[] = {
      {"sRGB in and out cancel", colour, 72, 29, 0, colour},
      {"BC4 takes red", colour, 80, 28, kTakeRed, {0.2f, 0.6f, 1.0f, 0.5f}},
      {"BC4 without a take flag gets luminance", colour, 80, 28, 0, {y, y, y, 0.5f}},
      {"BC4 with two take flags gets luminance", colour, 80, 28, kTakeRed | kTakeGreen, {y, y, y, 0.5f}},
      {"BC4 takes green", colour, 80, 28, kTakeGreen, {0.6f, 0.6f, 0.6f, 0.5f}},
      {"BC4 takes blue", colour, 80, 28, kTakeBlue, {1.0f, 1.0f, 1.0f, 0.5f}},
      {"BC5 takes red and blue", colour, 83, 28, kTakeRed | kTakeBlue, {0.2f, 1.0f, 1.0f, 0.5f}},
      {"BC5 takes red and green: unchanged", colour, 83, 28, kTakeRed | kTakeGreen, colour},
      {"A8 into RGBA keeps (0, 0, 0, a)", {0, 0, 0, 0.4f}, 71, 65, 0, {0, 0, 0, 0.4f}},
      {"A8 into BC4 spreads alpha", {0, 0, 0, 0.4f}, 80, 65, kTakeRed, {0.4f, 0.4f, 0.4f, 0.4f}},
      {"R8 into RGB repeats red", {0.3f, 0, 0, 1}, 71, 61, 0, {0.3f, 0.3f, 0.3f, 1}},
      {"R8 into BC5 (red and green)", {0.3f, 0, 0.7f, 1}, 83, 61, kTakeRed | kTakeGreen, {0.3f, 0.3f, 0.7f, 1}},
      {"snorm into unorm", {-1, 0, 1, -1}, 71, 31, 0, {0, 0.5f, 1, 0}},
      {"float into unorm clamps", {-2, 0.5f, 3, 1}, 71, 2, 0, {0, 0.5f, 1, 1}},
      {"unorm into snorm", {0, 0.5f, 1, 1}, 81, 61, kTakeRed, {-1, 0, 1, 1}},
      {"float into snorm clamps", {-2, 0.5f, 3, 1}, 84, 16, kTakeRed | kTakeGreen, {-1, 0.5f, 1, 1}},
      {"same class: unchanged", colour, 28, 28, 0, colour},
      {"unknown format: unchanged", colour, 71, 500, 0, colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockPixel p = c.in;
    ConvertPixelRow(&p, 1, c.target, c.source, c.flags);
    ExpectPixel(p, c.out.r, c.out.g, c.out.b, c.out.a, 1e-6f);
  }
}

TEST(PixelConversionTest, SrgbTransfersAndTheirFlags) {
  const BlockPixel half = LinearToSrgb({0.5f, -1.0f, 2.0f, -3.0f});
  EXPECT_NEAR(half.r, 0.7354f, 1e-4f);
  EXPECT_EQ(half.g, 0.0f);
  EXPECT_FLOAT_EQ(half.b, 1.0f);
  EXPECT_EQ(half.a, -3.0f);  // alpha is never changed
  const BlockPixel back = SrgbToLinear({0.7354f, 0.04f, 1.0f, 0.25f});
  EXPECT_NEAR(back.r, 0.5f, 1e-4f);
  EXPECT_NEAR(back.g, 0.04f / 12.92f, 1e-7f);
  EXPECT_EQ(back.a, 0.25f);
  // A linear source for an sRGB target is encoded; an sRGB source for a
  // linear target decoded; A8 never is.
  BlockPixel p{0.5f, 0.5f, 0.5f, 0.5f};
  ConvertPixelRow(&p, 1, 72, 28, 0);
  EXPECT_NEAR(p.r, 0.7354f, 1e-4f);
  EXPECT_EQ(p.a, 0.5f);
  p = {0.7354f, 0.7354f, 0.7354f, 1.0f};
  ConvertPixelRow(&p, 1, 71, 29, 0);
  EXPECT_NEAR(p.r, 0.5f, 1e-4f);
  p = {0.0f, 0.0f, 0.0f, 0.5f};
  ConvertPixelRow(&p, 1, 72, 65, kSrgbInput);
  EXPECT_EQ(p.a, 0.5f);
  EXPECT_NEAR(p.r, 0.0f, 1e-7f);
}

TEST(PixelConversionTest, TheClassTableHoldsItsRows) {
  EXPECT_EQ(FormatClassCount(), 82u);
  const struct {
    uint32_t format;
    uint32_t classWord;
  } rows[] = {{20, kClassFloat | kClassDepth | kClassStencil},
              {45, kClassUnorm | kClassDepth | kClassStencil},
              {65, kClassUnorm | kClassA},
              {67, kClassSharedExponent | kClassR | kClassG | kClassB},
              {85, kClassUnorm | kClassR | kClassG | kClassB},
              {88, kClassUnorm | kClassBlueFirst | kClassR | kClassG | kClassB},
              {81, kClassSnorm | kClassBlock | kClassR},
              {117, kClassFloat | kClassR | kClassG | kClassB | kClassA}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.format);
    const FormatClass* c = FindFormatClass(r.format);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->classWord, r.classWord);
  }
  for (uint32_t missing : {0u, 1u, 27u, 70u, 103u, 118u}) EXPECT_EQ(FindFormatClass(missing), nullptr) << missing;
}

}  // namespace
}  // namespace blockcodec
