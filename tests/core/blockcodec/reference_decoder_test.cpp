// The written blocks against reference decoders of the published layouts
// (the software OpenGL renderer for every format, libsquish for BC1-BC3):
// both decoders read the blocks alike, solid representable blocks decode
// exactly, and the test images decode near the source, within the
// reference encoder's own error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#ifdef ENGINE_HAVE_SQUISH
#include <squish.h>
#endif

#include "gl_reference_decoder.h"
#include "src/core/blockcodec/block_compressor.h"
#include "test_images.h"

namespace blockcodec {
namespace {

using blockcodec_test::GlReferenceDecoder;
using blockcodec_test::MakeTestImage;
using blockcodec_test::TestImage;

struct Target {
  const char* name;
  uint32_t format;
  int squishFlags;  // 0: libsquish cannot decode it
  int channels[4];  // channels compared (1) or not (0)
};

#ifdef ENGINE_HAVE_SQUISH
constexpr Target kTargets[] = {
    {"BC1", 71, squish::kDxt1, {1, 1, 1, 0}},
    {"BC2", 74, squish::kDxt3, {1, 1, 1, 1}},
    {"BC3", 77, squish::kDxt5, {1, 1, 1, 1}},
    {"BC4", 80, 0, {1, 0, 0, 0}},
    {"BC5", 83, 0, {1, 1, 0, 0}},
};
int SquishCompressFlags(uint32_t format) { return format == 80 ? squish::kBc4 : format == 83 ? squish::kBc5 : 0; }
#else
constexpr Target kTargets[] = {
    {"BC1", 71, 0, {1, 1, 1, 0}}, {"BC2", 74, 0, {1, 1, 1, 1}}, {"BC3", 77, 0, {1, 1, 1, 1}},
    {"BC4", 80, 0, {1, 0, 0, 0}}, {"BC5", 83, 0, {1, 1, 0, 0}},
};
#endif

class ReferenceDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gl = GlReferenceDecoder::Get(&why);
    if (gl == nullptr) GTEST_SKIP() << "no reference renderer: " << why;
  }
  std::vector<uint8_t> Encode(const TestImage& image, uint32_t format) {
    const o3dImage source{image.width,
                          image.height,
                          28,
                          image.width * 4,
                          image.width * image.height * 4,
                          const_cast<uint8_t*>(image.rgba.data())};
    o3dImageSet out;
    EXPECT_EQ(CompressImage(source, format, 0, 0.5f, &out), kResultOk);
    return std::vector<uint8_t>(out.Pixels(), out.Pixels() + out.PixelBytes());
  }
  std::vector<uint8_t> Decode(uint32_t format, const std::vector<uint8_t>& blocks, const TestImage& image) {
    std::vector<uint8_t> out = gl->DecodeBytes(format, blocks.data(), blocks.size(), image.width, image.height);
    EXPECT_FALSE(out.empty());
    out.resize(image.rgba.size());
    return out;
  }
  static double Rmse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const int* channels) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (channels[i % 4] == 0) continue;
      const double d = double(a[i]) - double(b[i]);
      sum += d * d;
      ++n;
    }
    return std::sqrt(sum / static_cast<double>(n));
  }
  GlReferenceDecoder* gl = nullptr;
};

TEST_F(ReferenceDecoderTest, SolidRepresentableBlocksDecodeExactly) {
  const uint8_t colours[][4] = {{255, 255, 255, 255}, {0, 0, 0, 255},      {255, 0, 0, 255},
                                {0, 255, 0, 255},     {132, 130, 66, 255}, {8, 4, 8, 255}};
  for (const auto& colour : colours) {
    TestImage image{"solid", 4, 4, std::vector<uint8_t>(64)};
    for (int i = 0; i < 16; ++i) std::memcpy(&image.rgba[4 * i], colour, 4);
    for (const Target& t : {kTargets[0], kTargets[1], kTargets[2]}) {
      SCOPED_TRACE(t.name);
      EXPECT_EQ(Decode(t.format, Encode(image, t.format), image), image.rgba)
          << int(colour[0]) << " " << int(colour[1]) << " " << int(colour[2]);
    }
  }
  // Single channels: every byte value within one step (endpoints are
  // truncated).
  for (int value = 0; value < 256; value += 5) {
    TestImage image{"solid", 4, 4, std::vector<uint8_t>(64, static_cast<uint8_t>(value))};
    for (const Target& t : {kTargets[3], kTargets[4]}) {
      SCOPED_TRACE(t.name);
      const std::vector<uint8_t> decoded = Decode(t.format, Encode(image, t.format), image);
      for (int i = 0; i < 64; i += 4) {
        EXPECT_NEAR(decoded[i], value, 1) << value;
        if (t.format == 83) {
          EXPECT_NEAR(decoded[i + 1], value, 1) << value;
        }
      }
    }
  }
}

TEST_F(ReferenceDecoderTest, TestImagesDecodeNearTheSource) {
  for (int kind = 0; kind < blockcodec_test::kTestImageKinds; ++kind) {
    const TestImage image = MakeTestImage(kind, 64, 48);
    for (const Target& t : kTargets) {
      SCOPED_TRACE(image.name + " " + t.name);
      const std::vector<uint8_t> ours = Encode(image, t.format);
      std::vector<uint8_t> decoded = Decode(t.format, ours, image);
      std::vector<uint8_t> source = image.rgba;
#ifdef ENGINE_HAVE_SQUISH
      // Both decoders read our blocks alike.
      if (t.squishFlags != 0) {
        std::vector<uint8_t> other(image.rgba.size());
        squish::DecompressImage(other.data(), 64, 48, ours.data(), t.squishFlags);
        int largest = 0;
        for (size_t i = 0; i < other.size(); ++i)
          largest = std::max(largest, std::abs(int(other[i]) - int(decoded[i])));
        EXPECT_LE(largest, 2) << "the decoders differ";  // interpolation rounding may differ by 2
      }
      // The reference encoder's error on the same image.
      const int flags = t.squishFlags != 0 ? t.squishFlags : SquishCompressFlags(t.format);
      std::vector<uint8_t> theirs(ours.size());
      squish::CompressImage(image.rgba.data(), 64, 48, theirs.data(), flags | squish::kColourClusterFit);
      std::vector<uint8_t> reference = Decode(t.format, theirs, image);
#else
      std::vector<uint8_t> reference = source;
#endif
      if (t.format == 71) {  // cut-out alpha: compare the colour of opaque pixels only
        for (size_t i = 0; i < source.size(); i += 4) {
          EXPECT_EQ(decoded[i + 3], source[i + 3] < 128 ? 0 : 255);
          if (source[i + 3] < 128) {
            std::memset(&source[i], 0, 4);
            std::memset(&decoded[i], 0, 4);
            std::memset(&reference[i], 0, 4);
          }
        }
      }
      const double ourError = Rmse(source, decoded, t.channels);
      const double theirError = Rmse(source, reference, t.channels);
      EXPECT_LE(ourError, 1.5 * theirError + 1.0) << ourError << " against " << theirError;
      EXPECT_LT(ourError, kind == 1 ? 80.0 : 12.0);
    }
  }
}

TEST_F(ReferenceDecoderTest, SignedChannelsDecodeNearTheSource) {
  // R8G8_SNORM ramps into BC4 and BC5 signed.
  std::vector<uint8_t> source(64 * 4 * 2);
  for (uint32_t i = 0; i < 64 * 4; ++i) {
    source[2 * i] = static_cast<uint8_t>(static_cast<int8_t>(-127 + int(i % 64) * 4));
    source[2 * i + 1] = static_cast<uint8_t>(static_cast<int8_t>(100 - int(i / 64) * 60));
  }
  const o3dImage image{64, 4, 51, 128, 512, source.data()};
  for (uint32_t format : {81u, 84u}) {
    SCOPED_TRACE(format);
    o3dImageSet out;
    ASSERT_EQ(CompressImage(image, format, 0, 0.5f, &out), kResultOk);
    const std::vector<float> decoded = gl->DecodeFloats(format, out.Pixels(), out.PixelBytes(), 64, 4);
    ASSERT_EQ(decoded.size(), 64u * 4 * 4);
    double worst = 0;
    for (uint32_t i = 0; i < 64 * 4; ++i) {
      for (int c = 0; c < (format == 84 ? 2 : 1); ++c) {
        const float expected = std::max(-1.0f, static_cast<int8_t>(source[2 * i + c]) / 127.0f);
        worst = std::max(worst, double(std::fabs(decoded[4 * i + c] - expected)));
      }
    }
    EXPECT_LT(worst, 0.1);  // half a step of an eight-step palette over the block's range
  }
}

}  // namespace
}  // namespace blockcodec
