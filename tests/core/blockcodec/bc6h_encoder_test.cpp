// The BC6H encoder against the software OpenGL renderer's decoder: every
// mode's header layout (mode code, endpoints, deltas, shape) and index
// layout decode to the endpoints written, the error the search reports is
// the error of the written block as decoded, and the integer conversion
// limits what the unsigned and signed forms cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gl_reference_decoder.h"
#include "src/core/blockcodec/bc6h_encoder.h"
#include "src/core/blockcodec/bptc_common.h"

namespace blockcodec {
namespace {

using blockcodec_test::GlReferenceDecoder;

class Bc6hEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gl = GlReferenceDecoder::Get(&why);
    if (gl == nullptr) GTEST_SKIP() << "no reference renderer: " << why;
  }
  // The decoded pixels as integer colours (half bits, negated magnitude for
  // negative values).
  std::vector<IntColour> Decode(const uint8_t block[16], bool isSigned) {
    const std::vector<float> f = gl->DecodeFloats(isSigned ? 96 : 95, block, 16, 4, 4);
    std::vector<IntColour> out;
    for (size_t i = 0; i + 3 < f.size(); i += 4) {
      out.push_back({Bc6hInteger(f[i], true), Bc6hInteger(f[i + 1], true), Bc6hInteger(f[i + 2], true)});
    }
    return out;
  }
  GlReferenceDecoder* gl = nullptr;
};

// The published unquantisation and final scaling of one endpoint channel.
int32_t Expected(int32_t x, int bits, bool isSigned) {
  int32_t u;
  if (!isSigned) {
    u = bits >= 15 || x == 0 ? x : x == (1 << bits) - 1 ? 0xFFFF : ((x << 15) + 0x4000) >> (bits - 1);
    return (u * 31) >> 6;
  }
  const bool negative = x < 0;
  const int32_t m = negative ? -x : x;
  if (bits >= 16) {
    u = m;
  } else {
    u = m == 0 ? 0 : m >= (1 << (bits - 1)) - 1 ? 0x7FFF : ((m << 15) + 0x4000) >> (bits - 1);
  }
  const int32_t v = (u * 31) >> 5;
  return negative ? -v : v;
}

TEST_F(Bc6hEncoderTest, EveryModeLayoutDecodesToTheEndpointsWritten) {
  uint32_t seed = 99;
  auto next = [&seed](int32_t low, int32_t high) {
    seed = seed * 1664525u + 1013904223u;
    return low + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(high - low + 1));
  };
  for (uint32_t mode = 0; mode < 14; ++mode) {
    const Bc6hModeInfo& info = kBc6hModes[mode];
    for (bool isSigned : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(info.code) << (isSigned ? " signed" : ""));
      for (int round = 0; round < 3; ++round) {
        const int p = info.endpointBits;
        const uint32_t shape = info.regions == 2 ? static_cast<uint32_t>(next(0, 31)) : 0;
        IntColour written[4] = {}, absolute[4] = {};
        for (int k = 0; k < 2 * info.regions; ++k) {
          int32_t* w = &written[k].r;
          int32_t* a = &absolute[k].r;
          for (int c = 0; c < 3; ++c) {
            const int bits = k == 0 || !info.deltas ? p : info.deltaBits[c];
            const bool asSigned = k == 0 ? isSigned : isSigned || info.deltas;
            w[c] = asSigned ? next(-(1 << (bits - 1)) + (k == 0 && p < 16 ? 1 : 0), (1 << (bits - 1)) - 1)
                            : next(0, (1 << bits) - 1);
            if (k == 0 || !info.deltas) {
              a[c] = w[c];
            } else {
              int32_t v = (w[c] + absolute[0].r * (c == 0) + absolute[0].g * (c == 1) + absolute[0].b * (c == 2)) &
                          ((1 << p) - 1);
              if (isSigned && (v & (1 << (p - 1))) != 0) v -= 1 << p;
              a[c] = v;
            }
          }
        }
        // Anchors take index 0 (the first endpoint of their region), the
        // other pixels alternate between the ends.
        uint8_t indices[16];
        const int top = (1 << info.indexBits) - 1;
        for (uint32_t i = 0; i < 16; ++i) {
          const bool anchor = i == 0 || (info.regions == 2 && AnchorPixel(2, shape, 1) == i);
          indices[i] = anchor || (i % 2) == 0 ? 0 : static_cast<uint8_t>(top);
        }
        uint8_t block[16];
        WriteBC6HBlock(block, mode, shape, written, indices);
        const std::vector<IntColour> decoded = Decode(block, isSigned);
        ASSERT_EQ(decoded.size(), 16u);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t region = info.regions == 2 ? PartitionSubset(2, shape, i) : 0;
          const IntColour& e = absolute[2 * region + (indices[i] == 0 ? 0 : 1)];
          EXPECT_EQ(decoded[i].r, Expected(e.r, p, isSigned)) << "pixel " << i;
          EXPECT_EQ(decoded[i].g, Expected(e.g, p, isSigned)) << "pixel " << i;
          EXPECT_EQ(decoded[i].b, Expected(e.b, p, isSigned)) << "pixel " << i;
        }
      }
    }
  }
}

TEST_F(Bc6hEncoderTest, ReportedErrorIsTheDecodedBlocksError) {
  struct Fixture {
    const char* name;
    float (*value)(int pixel, int channel);
  } fixtures[] = {
      {"HDR ramp", [](int i, int c) { return std::ldexp(static_cast<float>(i + 1) / 16.0f, c * 3); }},
      {"solid", [](int, int c) { return 0.25f * static_cast<float>(c + 1); }},
      {"two regions", [](int i, int c) { return (i % 4) < 2 ? 0.1f * (c + 1) : 40.0f - 5.0f * c + 0.5f * i; }},
      {"signed ramp", [](int i, int c) { return (static_cast<float>(i) - 7.5f) * (c + 1) * 0.3f; }},
      {"noise", [](int i, int c) { return static_cast<float>((i * 37 + c * 11) % 17) * 0.7f; }},
      {"beyond the largest half", [](int i, int c) { return i == 3 ? 1.0e6f : 0.5f * c + 0.1f * i; }},
  };
  for (const Fixture& f : fixtures) {
    for (bool isSigned : {false, true}) {
      BlockPixel pixels[16];
      for (int i = 0; i < 16; ++i) pixels[i] = {f.value(i, 0), f.value(i, 1), f.value(i, 2), 1.0f};
      uint8_t block[16];
      const float reported = EncodeBC6HBlock(block, isSigned, pixels);
      const std::vector<IntColour> decoded = Decode(block, isSigned);
      ASSERT_EQ(decoded.size(), 16u);
      float error = 0.0f;
      for (int i = 0; i < 16; ++i) {
        const float d[3] = {static_cast<float>(decoded[i].r - Bc6hInteger(pixels[i].r, isSigned)),
                            static_cast<float>(decoded[i].g - Bc6hInteger(pixels[i].g, isSigned)),
                            static_cast<float>(decoded[i].b - Bc6hInteger(pixels[i].b, isSigned))};
        error += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      }
      // Float sums of large squares: the order of the additions may differ.
      EXPECT_NEAR(reported, error, error * 1e-6f) << f.name << (isSigned ? " signed" : "");
      EXPECT_LT(reported, FLT_MAX) << f.name;
    }
  }
}

TEST(Bc6hIntegers, ConversionLimitsWhatTheFormsCannotHold) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int32_t unsignedForm, signedForm;
  } cases[] = {
      {1.0f, 0x3C00, 0x3C00},     {-1.0f, 0, -0x3C00},      {0.0f, 0, 0},          {-0.0f, 0, 0},
      {65504.0f, 0x7BFF, 0x7BFF}, {1.0e6f, 0x7BFF, 0x7BFF}, {-1.0e6f, 0, -0x7BFF}, {inf, 0x7BFF, 0x7BFF},
      {-inf, 0, -0x7BFF},         {std::nanf(""), 0, 0},    {5.9604645e-8f, 1, 1}, {1.0e-9f, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bc6hInteger(c.value, false), c.unsignedForm) << c.value;
    EXPECT_EQ(Bc6hInteger(c.value, true), c.signedForm) << c.value;
  }
  // Rounding to nearest even on the dropped bits.
  EXPECT_EQ(FloatToHalf(1.0f + 1.0f / 2048.0f), 0x3C00);  // halfway, even stays
  EXPECT_EQ(FloatToHalf(1.0f + 3.0f / 2048.0f), 0x3C02);  // halfway, odd rounds up
  // Exponent 31 is kept as an ordinary exponent up to 131008.
  EXPECT_EQ(FloatToHalf(70000.0f), 0x7C46);
  EXPECT_EQ(FloatToHalf(200000.0f), 0x7FFF);
  EXPECT_EQ(FloatToHalf(-200000.0f), 0xFFFF);
}

}  // namespace
}  // namespace blockcodec
