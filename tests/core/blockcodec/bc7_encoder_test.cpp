// The BC7 encoder against the software OpenGL renderer's decoder: the error
// the search reports is the error of the written block as decoded, solid
// colours that the modes hold end the search exact, and channel values
// become bytes as the mode table's conversion says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "gl_reference_decoder.h"
#include "src/core/blockcodec/bc7_encoder.h"
#include "test_images.h"

namespace blockcodec {
namespace {

using blockcodec_test::GlReferenceDecoder;

constexpr uint32_t kBc7 = 98;

class Bc7EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gl = GlReferenceDecoder::Get(&why);
    if (gl == nullptr) GTEST_SKIP() << "no reference renderer: " << why;
  }
  // Encodes a block, decodes it and answers {reported, decoded} errors.
  std::pair<float, float> Check(const BlockPixel pixels[16], uint32_t* mode = nullptr) {
    uint8_t block[16];
    const float reported = EncodeBC7Block(block, pixels);
    if (mode != nullptr) {
      *mode = 8;
      for (uint32_t m = 0; m < 8; ++m) {
        if ((block[0] >> m) & 1) {
          *mode = m;
          break;
        }
      }
    }
    const std::vector<uint8_t> decoded = gl->DecodeBytes(kBc7, block, 16, 4, 4);
    EXPECT_EQ(decoded.size(), 64u);
    float error = 0.0f;
    for (int i = 0; i < 16 && decoded.size() == 64; ++i) {
      const uint8_t bytes[4] = {Bc7Byte(pixels[i].r), Bc7Byte(pixels[i].g), Bc7Byte(pixels[i].b), Bc7Byte(pixels[i].a)};
      for (int c = 0; c < 4; ++c) {
        const float d = static_cast<float>(decoded[4 * i + c]) - bytes[c];
        error += d * d;
      }
    }
    return {reported, error};
  }
  GlReferenceDecoder* gl = nullptr;
};

TEST_F(Bc7EncoderTest, ReportedErrorIsTheDecodedBlocksError) {
  std::set<uint32_t> modes;
  for (int kind = 0; kind < 4; ++kind) {
    const blockcodec_test::TestImage image = blockcodec_test::MakeTestImage(kind, 16, 16);
    for (uint32_t by = 0; by < 16; by += 4) {
      for (uint32_t bx = 0; bx < 16; bx += 4) {
        BlockPixel pixels[16];
        for (uint32_t i = 0; i < 16; ++i) {
          const uint8_t* p = &image.rgba[((by + i / 4) * 16 + bx + i % 4) * 4];
          pixels[i] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
        uint32_t mode;
        const auto [reported, decoded] = Check(pixels, &mode);
        modes.insert(mode);
        EXPECT_EQ(reported, decoded) << image.name << " block " << bx << "," << by << " mode " << mode;
      }
    }
  }
  // Mixed blocks: opaque and translucent halves, two and three colours.
  const float colours[3][4] = {{0.1f, 0.8f, 0.3f, 1.0f}, {0.9f, 0.2f, 0.6f, 0.4f}, {0.5f, 0.5f, 0.05f, 0.75f}};
  for (int pattern = 0; pattern < 6; ++pattern) {
    BlockPixel pixels[16];
    for (int i = 0; i < 16; ++i) {
      const int k = pattern < 3 ? (i % 4 < 2 ? 0 : 1 + (pattern % 2)) : (i * (pattern + 1) / 7) % 3;
      const float shade = 0.02f * static_cast<float>(i % 3);
      pixels[i] = {colours[k][0] + shade, colours[k][1], colours[k][2] - shade * 0.5f,
                   pattern == 0 ? 1.0f : colours[k][3]};
    }
    uint32_t mode;
    const auto [reported, decoded] = Check(pixels, &mode);
    modes.insert(mode);
    EXPECT_EQ(reported, decoded) << "pattern " << pattern << " mode " << mode;
  }
  // Ramps of sixteen levels in all four channels, and two opaque ramps of
  // eight levels each.
  BlockPixel ramp[16], twoRamps[16];
  for (int i = 0; i < 16; ++i) {
    const float t = static_cast<float>(i) / 15.0f;
    ramp[i] = {0.1f + 0.8f * t, 0.7f - 0.6f * t, 0.3f + 0.5f * t, 0.2f + 0.8f * t};
    const float u = static_cast<float>(i % 8) / 7.0f;
    twoRamps[i] = i < 8 ? BlockPixel{0.1f + 0.6f * u, 0.2f + 0.3f * u, 0.9f - 0.7f * u, 1.0f}
                        : BlockPixel{0.8f - 0.5f * u, 0.1f + 0.8f * u, 0.4f, 1.0f};
  }
  // Three opaque ramps on the three-subset shape 0.
  const int shape0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
  BlockPixel threeRamps[16];
  int seen[3] = {};
  for (int i = 0; i < 16; ++i) {
    const int k = shape0[i];
    const float t = static_cast<float>(seen[k]++) / 5.0f;
    const float base[3][3] = {{0.1f, 0.2f, 0.9f}, {0.9f, 0.1f, 0.2f}, {0.2f, 0.9f, 0.1f}};
    threeRamps[i] = {base[k][0] + 0.5f * t * (k == 1 ? -1.0f : 1.0f), base[k][1] + 0.4f * t, base[k][2], 1.0f};
  }
  for (BlockPixel* pixels : {ramp, twoRamps, threeRamps}) {
    uint32_t mode;
    const auto [reported, decoded] = Check(pixels, &mode);
    modes.insert(mode);
    EXPECT_EQ(reported, decoded) << "ramps, mode " << mode;
  }
  // The fixtures reach every mode, so every mode's layout was decoded.
  EXPECT_EQ(modes, (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Bc7EncoderTest, SolidColoursThatAModeHoldsDecodeExactly) {
  const float cases[][4] = {
      {0.0f, 1.0f, 0.0f, 1.0f},  // opaque, both ends of the range
      {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, 0.75f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.8f},
  };
  for (const auto& c : cases) {
    BlockPixel pixels[16];
    for (auto& p : pixels) p = {c[0], c[1], c[2], c[3]};
    const auto [reported, decoded] = Check(pixels);
    EXPECT_EQ(reported, decoded) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    EXPECT_EQ(decoded, 0.0f) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }
}

TEST(Bc7Bytes, ChannelValuesBecomeBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    uint8_t byte;
  } cases[] = {{1.0f, 255}, {0.999f, 254},         {0.0f, 0}, {-0.5f, 0}, {2.0f, 255}, {std::nanf(""), 0}, {inf, 255},
               {-inf, 0},   {128.0f / 255.0f, 128}};
  for (const auto& c : cases) EXPECT_EQ(Bc7Byte(c.value), c.byte) << c.value;
}

}  // namespace
}  // namespace blockcodec
