// The BC1-BC5 block encoders: the edge cases of cut-out alpha, solid blocks,
// explicit and interpolated alpha, six- and eight-step channel blocks,
// endpoint coding, index ties and non-finite input.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "src/core/blockcodec/channel_block_encoder.h"
#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {
namespace {

using Block8 = std::array<uint8_t, 8>;
using Block16 = std::array<uint8_t, 16>;

void Fill(BlockPixel* pixels, BlockPixel value) {
  for (int i = 0; i < 16; ++i) pixels[i] = value;
}
uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Word32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Index3(const uint8_t* block, int pixel) {
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  return static_cast<uint32_t>((bits >> (3 * pixel)) & 7u);
}

float Decoded(const uint8_t* block, int pixel, bool isSigned) {
  return DecodeBC4Value(block[0], block[1], static_cast<int>(Index3(block, pixel)), isSigned);
}

TEST(ColourBlockEncoderTest, CutOutAlphaDecidesTheStepCount) {
  BlockPixel pixels[16];
  Fill(pixels, {0.8f, 0.3f, 0.1f, 0.0f});
  Block8 block;
  EncodeBC1Block(block.data(), pixels, 0.5f, 0);
  EXPECT_EQ(block, (Block8{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // One transparent pixel among a gradient: three steps, index 3 for it.
  for (int i = 0; i < 16; ++i) pixels[i] = {i / 15.0f, 0.5f, 1.0f - i / 15.0f, 1.0f};
  pixels[6].a = 0.2f;
  EncodeBC1Block(block.data(), pixels, 0.5f, 0);
  EXPECT_LE(Word16(block.data()), Word16(block.data() + 2));
  const uint32_t indices = Word32(block.data() + 4);
  EXPECT_EQ((indices >> 12) & 3u, 3u);
  for (int i = 0; i < 16; ++i) {
    if (i != 6) {
      EXPECT_NE((indices >> (2 * i)) & 3u, 3u) << i;
    }
  }
  // Opaque: four steps, the first word the larger.
  pixels[6].a = 1.0f;
  EncodeBC1Block(block.data(), pixels, 0.5f, 0);
  EXPECT_GT(Word16(block.data()), Word16(block.data() + 2));
}

TEST(ColourBlockEncoderTest, SolidColoursGiveEqualEndpointsAndIndexZero) {
  const struct {
    BlockPixel colour;
    uint16_t word;
  } cases[] = {{{1, 1, 1, 1}, 0xFFFF},
               {{0, 0, 0, 1}, 0x0000},
               {{1, 0, 0, 1}, 0xF800},
               {{0, 1, 0, 1}, 0x07E0},
               {{16 / 31.0f, 32 / 63.0f, 8 / 31.0f, 1}, (16 << 11) | (32 << 5) | 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    BlockPixel pixels[16];
    Fill(pixels, c.colour);
    for (uint32_t options : {0u, uint32_t{kUniformWeights}, uint32_t{kDitherColour}}) {
      Block8 block;
      EncodeBC1Block(block.data(), pixels, 0.5f, options);
      EXPECT_EQ(Word16(block.data()), c.word) << options;
      EXPECT_EQ(Word16(block.data() + 2), c.word) << options;
      EXPECT_EQ(Word32(block.data() + 4), 0u) << options;
    }
  }
}

TEST(ColourBlockEncoderTest, ExplicitAndInterpolatedAlpha) {
  BlockPixel pixels[16];
  Fill(pixels, {0.2f, 0.4f, 0.6f, 1.0f});
  Block16 block;
  for (uint32_t options : {0u, uint32_t{kDitherAlpha}}) {
    EncodeBC2Block(block.data(), pixels, options);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0xFF) << options;
    EncodeBC3Block(block.data(), pixels, options);
    EXPECT_EQ((std::array<uint8_t, 8>{block[0], block[1], block[2], block[3], block[4], block[5], block[6], block[7]}),
              (std::array<uint8_t, 8>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  }
  // BC2 levels by nibble, pixel 0 lowest.
  for (int i = 0; i < 16; ++i) pixels[i].a = i / 15.0f;
  EncodeBC2Block(block.data(), pixels, 0);
  uint64_t field = 0;
  for (int i = 0; i < 8; ++i) field |= uint64_t(block[i]) << (8 * i);
  EXPECT_EQ(field, 0xFEDCBA9876543210ull);
  // BC3 with 0.0 and 0.5: six steps, the 0.0 pixels on index 6.
  for (int i = 0; i < 16; ++i) pixels[i].a = (i & 1) ? 0.5f : 0.0f;
  EncodeBC3Block(block.data(), pixels, 0);
  EXPECT_LE(block[0], block[1]);
  for (int i = 0; i < 16; i += 2) EXPECT_EQ(Index3(block.data(), i), 6u) << i;
  // Uniform weights change the colour half only.
  for (int i = 0; i < 16; ++i) pixels[i] = {i / 15.0f, 1.0f - i / 15.0f, (i % 4) / 3.0f, i / 20.0f};
  Block16 weighted, uniform;
  EncodeBC3Block(weighted.data(), pixels, 0);
  EncodeBC3Block(uniform.data(), pixels, kUniformWeights);
  EXPECT_EQ(std::memcmp(weighted.data(), uniform.data(), 8), 0);
}

TEST(ColourBlockEncoderTest, NonFiniteInputIsQuantisedSafely) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  BlockPixel pixels[16];
  Fill(pixels, {nan, inf, -inf, nan});
  Block16 bc3;
  EncodeBC3Block(bc3.data(), pixels, kDitherColour | kDitherAlpha);
  EXPECT_EQ(Word16(bc3.data() + 8), 0x07E0);  // (0, 1, 0): NaN 0, +inf 1, -inf 0
  Block8 bc1;
  Fill(pixels, {nan, nan, nan, 1.0f});
  EncodeBC1Block(bc1.data(), pixels, 0.5f, kDitherAlpha);
  EXPECT_EQ(Word16(bc1.data()), 0u);
  Block8 bc4;
  EncodeBC4UBlock(bc4.data(), pixels);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Decoded(bc4.data(), i, false), 0.0f) << i;
}

TEST(ChannelBlockEncoderTest, StepCountsAndEndpointCoding) {
  BlockPixel pixels[16];
  Block8 block;
  // All 0.0: the six-step fit finds no inner value and keeps its start
  // values; every pixel still decodes to 0.
  Fill(pixels, {0.0f, 0, 0, 1});
  EncodeBC4UBlock(block.data(), pixels);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Decoded(block.data(), i, false), 0.0f) << i;
  // 0.0 and 0.5: six steps, 0.0 on index 6.
  for (int i = 0; i < 16; ++i) pixels[i].r = (i & 1) ? 0.5f : 0.0f;
  EncodeBC4UBlock(block.data(), pixels);
  EXPECT_LE(block[0], block[1]);
  for (int i = 0; i < 16; i += 2) EXPECT_EQ(Index3(block.data(), i), 6u) << i;
  for (int i = 0; i < 16; ++i) pixels[i].r = 0.2f + 0.6f * i / 15.0f;
  EncodeBC4UBlock(block.data(), pixels);
  EXPECT_GT(block[0], block[1]);  // eight steps
  const float values[16] = {0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f,
                            0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f};
  uint8_t e0, e1;
  FitBC4Endpoints(values, false, &e0, &e1);
  EXPECT_EQ(e0, 254);  // truncated
  EXPECT_EQ(e1, 254);
  float negative[16];
  for (float& v : negative) v = -0.999f;
  FitBC4Endpoints(negative, true, &e0, &e1);
  EXPECT_EQ(static_cast<int8_t>(e0), -127);  // rounded away from zero
  EXPECT_EQ(static_cast<int8_t>(e1), -127);
  // Signed: -1.0 and 0.5 take six steps, -1.0 on index 6.
  for (int i = 0; i < 16; ++i) pixels[i].r = (i & 1) ? 0.5f : -1.0f;
  EncodeBC4SBlock(block.data(), pixels);
  EXPECT_LE(static_cast<int8_t>(block[0]), static_cast<int8_t>(block[1]));
  for (int i = 0; i < 16; i += 2) EXPECT_EQ(Index3(block.data(), i), 6u) << i;
}

TEST(ChannelBlockEncoderTest, IndicesTakeTheNearestEntryAndTiesTheLowerOne) {
  // Endpoints 0 and 255: six steps with explicit 0 and 1, so 0.0 matches
  // entries 0 and 6, and 1.0 entries 1 and 7.
  Block8 block{0, 255, 0, 0, 0, 0, 0, 0};
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = (i % 4) == 0 ? 0.0f : (i % 4) == 1 ? 1.0f : (i % 4) == 2 ? 0.41f : 0.79f;
  AssignBC4Indices(block.data(), values, false);
  const uint32_t expected[4] = {0, 1, 3, 5};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Index3(block.data(), i), expected[i % 4]) << i;
  // The decoded palettes of both orders and signs.
  EXPECT_FLOAT_EQ(DecodeBC4Value(255, 0, 2, false), 6.0f / 7.0f);
  EXPECT_FLOAT_EQ(DecodeBC4Value(0, 255, 6, false), 0.0f);
  EXPECT_FLOAT_EQ(DecodeBC4Value(0x80, 0x7F, 0, true), -1.0f);  // -128 reads as -127
  EXPECT_FLOAT_EQ(DecodeBC4Value(0x81, 0x7F, 6, true), -1.0f);
}

TEST(ChannelBlockEncoderTest, BC5IsRedThenGreen) {
  BlockPixel pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = {i / 15.0f, 1.0f - i / 30.0f, 0.0f, 1.0f};
  Block16 bc5;
  EncodeBC5UBlock(bc5.data(), pixels);
  BlockPixel green[16];
  for (int i = 0; i < 16; ++i) green[i] = {pixels[i].g, 0, 0, 1};
  Block8 red, greenBlock;
  EncodeBC4UBlock(red.data(), pixels);
  EncodeBC4UBlock(greenBlock.data(), green);
  EXPECT_EQ(std::memcmp(bc5.data(), red.data(), 8), 0);
  EXPECT_EQ(std::memcmp(bc5.data() + 8, greenBlock.data(), 8), 0);
}

}  // namespace
}  // namespace blockcodec
