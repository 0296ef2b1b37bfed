// The HDR screen kernels on the recording device: a 64 x 48 float scene
// downscaled to 16 x 12 and measured into a 4 x 4 log-luminance image
// against scalar references of the same sampling, that image through the
// exposure, and the tone-map pass against ToneMapPixel; the pass graded
// through a volume cut from a strip; and tone-map pixels of chosen
// operators, colour adjustment and grading against values worked by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/postfx/hdr_exposure.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/postfx/tone_mapping.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"
#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace postfx_test;

// Runs the passes in the order they depend on each other: scene to quarter image, quarter image to
// log luminance, luminance to exposure, exposure to tone map. The scalar reference for one stage
// feeds the reference for the next, so an early mismatch would spoil what follows. That is why the
// size and quarter-image checks are ASSERTs that end the test.
TEST_F(PostFxKernelTest, TheChainMeasuresAndToneMapsA64By48Scene) {
  // A gradient with two bright discs up to 50.
  const int w = 64, h = 48;
  std::vector<std::array<float, 4>> scene(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = static_cast<float>(x - 20), dy = static_cast<float>(y - 14);
      // Adds 50 inside a radius of three texels around (20, 14) and 8 in the block x 51..63, y
      // 37..47. The texel (20, 14) is therefore (50.22, 50.14, 50.05), far above its surroundings,
      // which makes a misplaced sample in the downscale easy to notice.
      const float star = dx * dx + dy * dy < 9.0f ? 50.0f : (x > 50 && y > 36 ? 8.0f : 0.0f);
      scene[static_cast<size_t>(y * w + x)] = {0.02f + 0.01f * static_cast<float>(x) + star,
                                               0.01f * static_cast<float>(y) + star, 0.05f + star, 1.0f};
    }
  }
  Texture2D* sceneTexture = Texture(w, h, kFormatR32G32B32A32Float);
  for (int y = 0; y < h; ++y) {
    // Copied row by row because the texture's row pitch belongs to the device layout and may
    // exceed the 16 x 64 = 1024 bytes of packed texels.
    std::memcpy(sceneTexture->SubresourceBytes(0) + uint64_t(y) * sceneTexture->Layout(0).rowPitch,
                scene.data() + y * w, 16 * w);
  }
  ShaderResourceView* sceneView = View(sceneTexture);

  // Downscale to 16 x 12: offsets of the full size.
  const ImageSize quarter = QuarterSize(w, h);
  Texture2D* quarterTexture = Texture(quarter.width, quarter.height, kFormatR32G32B32A32Float);
  float offsets[8];
  // The array holds four (u, v) pairs. The same numbers go to the kernel as its constants and to
  // the scalar loop below, so the comparison tests the sampling and averaging, not the offsets
  // themselves.
  SampleOffsets(w, h, offsets);
  Pass("hdr_downscale4", quarterTexture, {sceneView}, offsets, sizeof(offsets));
  std::vector<std::array<float, 4>> quarterReference(quarter.width * quarter.height);
  for (uint32_t y = 0; y < quarter.height; ++y) {
    for (uint32_t x = 0; x < quarter.width; ++x) {
      std::array<float, 4> sum{};
      // Texel centres in texture coordinates: x = 0 of 16 gives 0.5 / 16 = 0.03125, which is 2
      // texels into the 64-wide scene. The four offsets then spread the samples around that point.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(quarter.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(quarter.height);
      for (int i = 0; i < 4; ++i) {
        const std::array<float, 4> s = Bilinear(scene, w, h, u + offsets[2 * i], v + offsets[2 * i + 1]);
        for (int c = 0; c < 4; ++c) sum[c] += 0.25f * s[c];
      }
      quarterReference[y * quarter.width + x] = sum;
      for (int c = 0; c < 4; ++c) {
        // The tolerance grows with the value: 1e-4 near black, about 5e-3 at 50. A fixed bound
        // would be too tight for the bright disc or too loose for the gradient.
        ASSERT_NEAR(Texel(quarterTexture, x, y, 4)[c], sum[c], 1e-4f * (1.0f + std::fabs(sum[c])))
            << x << ", " << y << " channel " << c;
      }
    }
  }

  // Log luminance into 4 x 4: offsets of the quarter size.
  const ImageSize lum = LuminanceImageSize(w, h);
  // The code below writes 4 as a literal in the coordinates, the index y * 4 + x, the 16-entry
  // vector and the AdaptExposure call, so the test has to stop here if the size differs.
  ASSERT_EQ(lum.width, 4u);
  ASSERT_EQ(lum.height, 4u);
  Texture2D* lumTexture = Texture(lum.width, lum.height, kFormatR32Float);
  // Overwrites the offsets of the full size. This must come after the quarter reference is
  // complete, since that loop reads the same array.
  SampleOffsets(quarter.width, quarter.height, offsets);
  Pass("hdr_log_luminance", lumTexture, {View(quarterTexture)}, offsets, sizeof(offsets));
  std::vector<float> lumImage(16);
  for (uint32_t y = 0; y < lum.height; ++y) {
    for (uint32_t x = 0; x < lum.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / 4.0f, v = (static_cast<float>(y) + 0.5f) / 4.0f;
      // The log of the area's luminance, the mean of the four samples'.
      float area = 0.0f;
      // The samples are averaged as linear luminance and the logarithm is taken once at the end.
      // The order matters: for luminances 1, 1, 1 and 0 this gives log(0.75) = -0.288, while a
      // mean of logs would be minus infinity.
      for (int i = 0; i < 4; ++i) {
        const std::array<float, 4> s =
            Bilinear(quarterReference, static_cast<int>(quarter.width), static_cast<int>(quarter.height),
                     u + offsets[2 * i], v + offsets[2 * i + 1]);
        area += 0.25f * (0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2]);
      }
      const float expected = std::log(area);
      lumImage[y * 4 + x] = *Texel(lumTexture, x, y, 1);
      EXPECT_NEAR(lumImage[y * 4 + x], expected, 1e-4f) << x << ", " << y;
    }
  }

  // Two seconds of frames on the read-back (the first target is the
  // initial average of 5e5, so exposure needs them to settle), then the
  // tone map of the default operator, Reinhard and the histogram mapping.
  ExposureState exposure;
  exposure.deltaTime = 1.0f / 60.0f;
  for (int frame = 0; frame < 120; ++frame) {
    // Reads the texels the luminance pass wrote straight from the texture's memory, so the
    // exposure works on device output and not on the reference. The row pitch is passed because
    // rows of four floats may be padded.
    exposure.AdaptExposure(reinterpret_cast<const float*>(lumTexture->SubresourceBytes(0)), 4, 4,
                           lumTexture->Layout(0).rowPitch);
  }
  // Shows that the adapting value has reached its target within 0.1 percent after 120 steps of
  // 1/60 s. The tone-map cases below then use a settled exposure.
  EXPECT_NEAR(exposure.CurrentLuminance(), exposure.LumAvg(), 1e-3f * exposure.LumAvg());
  // The 256-entry map is repeated in four identical rows, so the row that the kernel's vertical
  // coordinate selects makes no difference to the result.
  Texture2D* mapTexture = Texture(256, 4, kFormatR32Float);
  for (uint32_t y = 0; y < 4; ++y) {
    std::memcpy(mapTexture->SubresourceBytes(0) + y * mapTexture->Layout(0).rowPitch, exposure.LuminanceMap(), 256 * 4);
  }
  ShaderResourceView* mapView = View(mapTexture);
  struct Case {
    const char* name;
    uint32_t op;
  };
  for (const Case& c : {Case{"filmic, log10 exposure", 7}, Case{"Reinhard", 4}, Case{"adjusted histogram", 9}}) {
    SCOPED_TRACE(c.name);
    ToneMapSettings settings;
    settings.toneMapOperator = c.op;
    settings.vignette = 1.492f;
    settings.vignetteAlpha = 0.622f;
    settings.vignetteEnable = 1;
    settings.displayLumScale = 200.0f;
    const ToneMapConstants made = MakeToneMapConstants(settings, exposure, false, 0);
    // The constants take a round trip: packed into registers for the kernel, then unpacked into k.
    // The scalar reference uses k rather than made, so both sides start from what the registers
    // can carry.
    const std::vector<uint8_t> registers = ToneMapRegisters(made);
    // The kernel's own reading of its registers: the same values, the world
    // range's logs again from their linear values.
    const ToneMapConstants k =
        ToneMapConstantsFromRegisters(registers.data(), static_cast<uint32_t>(registers.size()), made.technique);
    EXPECT_NEAR(k.lwMaxLog, made.lwMaxLog, 1e-5f * (1.0f + std::fabs(made.lwMaxLog)));
    // Compares the bytes of the fields declared before lwMaxLog, which must survive packing
    // exactly. The logs are recomputed from linear values and may differ in the last bits, hence
    // the separate near check. The split rests on field order: a field placed ahead of lwMaxLog
    // joins the exact comparison.
    EXPECT_EQ(std::memcmp(&k, &made, offsetof(ToneMapConstants, lwMaxLog)), 0);
    Texture2D* output = Texture(w, h, kFormatR32G32B32A32Float);
    const std::string kernel = "hdr_tone_map_" + std::to_string(k.technique);
    // The position in the list is the view slot: scene in 0, bloom in 1, luminance map in 2, and
    // in the grading test the volume in 3. A null keeps the later views in their slots when there
    // is no bloom.
    Pass(kernel.c_str(), output, {sceneView, nullptr, mapView}, registers.data(),
         static_cast<uint32_t>(registers.size()));
    float sum = 0.0f;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / w, v = (static_cast<float>(y) + 0.5f) / h;
        // The output has the scene's size, so pixel centres fall on texel centres and the
        // reference can take the scene texel directly, without filtering.
        const std::array<float, 4>& s = scene[static_cast<size_t>(y * w + x)];
        float mapped = 0.0f;
        // In the reference, technique 5 is the one that takes its value from the luminance map;
        // the other techniques are handed 0 for it.
        if (k.technique == 5) {
          const float l = 0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2];
          // Linear filtering between map entries by hand. The coordinate is scaled to entry
          // positions 0..255: a position of 10.25 takes entry 10 plus a quarter of the step to
          // entry 11. At 255 the upper index is held at 255, so the read stays inside the map and
          // the weight is 0.
          const float pos = LuminanceMapCoordinate(k, l) * 255.0f;
          const int i0 = static_cast<int>(std::floor(pos));
          const int i1 = std::min(i0 + 1, 255);
          mapped = exposure.LuminanceMap()[i0] +
                   (pos - static_cast<float>(i0)) * (exposure.LuminanceMap()[i1] - exposure.LuminanceMap()[i0]);
        }
        float expected[4];
        const float none[4] = {0, 0, 0, 0};
        ToneMapPixel(k, s.data(), none, mapped, u, v, expected);
        for (int ch = 0; ch < 4; ++ch) {
          ASSERT_NEAR(Texel(output, x, y, 4)[ch], expected[ch], 2e-4f) << x << ", " << y << " channel " << ch;
        }
        sum += expected[1];
      }
    }
    // A picture, not a blank: display values between black and white.
    EXPECT_GT(sum / (w * h), 0.05f);
    EXPECT_LT(sum / (w * h), 0.95f);
  }
}

// A dark scene of 64 x 64: black but for one lit corner (luminance 0.05, a
// quarter of the frame, whole texels of each image). The black areas' log luminance is minus infinity, so the
// exposure measures the lit corner alone; a floor under the logarithm
// would count the black and take the measured average down to the floor.
TEST_F(PostFxKernelTest, ADarkScenesBlackIsLeftOutOfItsMeasuredLuminance) {
  const uint32_t w = 64, h = 64;
  Image scene(w * h, {0.0f, 0.0f, 0.0f, 1.0f});
  // The lit block ends at texel 32, a border between texels in the smaller images too: 32 / 4 = 8
  // in the quarter image and 2 of 4 in the luminance image. No measured texel mixes lit and black,
  // which gives the x < 2 && y < 2 split below.
  for (uint32_t y = 0; y < h / 2; ++y) {
    for (uint32_t x = 0; x < w / 2; ++x) scene[y * w + x] = {0.05f, 0.05f, 0.05f, 1.0f};
  }
  const ImageSize quarter = QuarterSize(w, h);
  Texture2D* quarterTexture = Texture(quarter.width, quarter.height, kFormatR32G32B32A32Float);
  float offsets[8];
  SampleOffsets(w, h, offsets);
  Pass("hdr_downscale4", quarterTexture, {View(Upload(scene, w, h))}, offsets, sizeof(offsets));
  Texture2D* lumTexture = Texture(4, 4, kFormatR32Float);
  SampleOffsets(quarter.width, quarter.height, offsets);
  Pass("hdr_log_luminance", lumTexture, {View(quarterTexture)}, offsets, sizeof(offsets));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const float texel = *Texel(lumTexture, x, y, 1);
      if (x < 2 && y < 2) {
        // In the lit corner the four samples are equal, so their mean is 0.05 and the texel is
        // log(0.05), about -2.996.
        EXPECT_NEAR(texel, std::log(0.05f), 1e-4f) << x << ", " << y;
      } else {
        // The logarithm of zero has to arrive in the texture as a non-finite value. A small
        // constant added before the logarithm would make it finite and fail here.
        EXPECT_FALSE(std::isfinite(texel)) << x << ", " << y << ": " << texel;
      }
    }
  }
  ExposureState exposure;
  exposure.histogramMode = kMeasured;
  // One call is enough because LumAvg and LumMax are checked, not the adapting CurrentLuminance
  // that the chain test gives two seconds to settle.
  exposure.AdaptExposure(reinterpret_cast<const float*>(lumTexture->SubresourceBytes(0)), 4, 4,
                         lumTexture->Layout(0).rowPitch);
  EXPECT_NEAR(exposure.LumAvg(), 0.05f, 0.05f * 0.03f);
  // The lit corner is uniform, so its maximum equals its average. The 3 percent margin allows
  // 0.0485 to 0.0515.
  EXPECT_NEAR(exposure.LumMax(), 0.05f, 0.05f * 0.03f);
}

TEST_F(PostFxKernelTest, TheToneMapPassGradesThroughTheVolumeInView3) {
  std::vector<uint32_t> texels;
  const std::vector<uint8_t> strip = SwapStrip();
  // The strip is 16 x 4 texels of 4 bytes with a 64-byte row: four slices of 4 x 4 side by side.
  // The function regroups them so that the rows of one slice follow each other in texels.
  ASSERT_TRUE(GradingVolumeFromStrip(strip.data(), strip.size(), 16, 4, 64, &texels));
  const Texture3DDesc d{4, 4, 4, 1, kFormatB8G8R8A8Unorm, kUsageDefault, kBindShaderResource, 0, 0};
  Texture3D* volume = nullptr;
  ASSERT_EQ(device->CreateTexture3D(&d, nullptr, &volume), kOk);
  Keep(volume);
  const SubresourceLayout& l = volume->Layout(0);
  for (uint32_t slice = 0; slice < 4; ++slice) {
    for (uint32_t row = 0; row < 4; ++row) {
      // The packed source finds a row at (slice * 4 + row) * 4 texels, so slice 2, row 1 starts at
      // texel 36. The destination steps by the device's depth and row pitch instead, which may
      // include padding; 16 bytes are the four texels of a row.
      std::memcpy(volume->SubresourceBytes(0) + uint64_t{slice} * l.depthPitch + uint64_t{row} * l.rowPitch,
                  texels.data() + (slice * 4 + row) * 4, 16);
    }
  }
  ShaderResourceView* volumeView = View(volume);

  // A colourful 16 x 8 scene, linear operator and gamma 1: display values
  // are the scene's, so the swap is plain to see.
  const uint32_t w = 16, h = 8;
  Image scene(w * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Red runs from 0 to 1 along x and blue from 0 to 0.8 along y, so the channels stay within
      // 0..1 and no clamp alters them. Swapping red and blue is linear, which lets interpolation
      // in a table of four texels a side reproduce it within 1e-5.
      scene[y * w + x] = {static_cast<float>(x) / 15.0f, 0.3f, static_cast<float>(y) / 7.0f * 0.8f, 1.0f};
    }
  }
  ShaderResourceView* sceneView = View(Upload(scene, w, h));
  ExposureState exposure;
  ToneMapSettings settings;
  settings.toneMapOperator = 0;
  settings.autoExposureMode = kManual;
  settings.colourAdjust[1] = 1.0f;
  settings.colourGradingEnable = 1;
  struct Case {
    const char* name;
    float amount;
    bool bound;
    float share;  // of the swapped colour in the output
  };
  for (const Case& c : {Case{"the whole table", 1.0f, true, 1.0f}, Case{"three quarters", 0.75f, true, 0.75f},
                        Case{"no volume bound", 1.0f, false, 0.0f}}) {
    SCOPED_TRACE(c.name);
    settings.colourGradingAmount = c.amount;
    // The last argument is the edge of the grading volume, 4 here. It sets the half-texel inset of
    // the lookup coordinates, so it must match the texture that is bound.
    const ToneMapConstants k = MakeToneMapConstants(settings, exposure, false, 4);
    // The pass below names hdr_tone_map_6 literally, so these settings have to select that
    // technique.
    ASSERT_EQ(k.technique, 6u);
    // Grading stays enabled in the constants even for the case without a volume, so that case
    // shows the kernel leaving the colour alone when view 3 is null.
    ASSERT_EQ(k.colourGradingEnable, 1);
    const std::vector<uint8_t> registers = ToneMapRegisters(k);
    Texture2D* output = Texture(w, h, kFormatR32G32B32A32Float);
    Pass("hdr_tone_map_6", output, {sceneView, nullptr, nullptr, c.bound ? volumeView : nullptr}, registers.data(),
         static_cast<uint32_t>(registers.size()));
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const std::array<float, 4>& s = scene[y * w + x];
        const float swapped[3] = {s[2], s[1], s[0]};
        float expected[4];
        // Blends from the scene colour towards the swapped one. For x = 15, y = 0 the scene is (1,
        // 0.3, 0); a share of 0.75 gives (0.25, 0.3, 0.75).
        for (int i = 0; i < 3; ++i) expected[i] = s[i] + c.share * (swapped[i] - s[i]);
        // Alpha carries the luma of the colour after grading. For that example it is 0.299 x 0.25
        // + 0.587 x 0.3 + 0.114 x 0.75 = 0.336, where the ungraded colour would give 0.475.
        expected[3] = 0.299f * expected[0] + 0.587f * expected[1] + 0.114f * expected[2];
        for (int ch = 0; ch < 4; ++ch) {
          ASSERT_NEAR(Texel(output, x, y, 4)[ch], expected[ch], 1e-5f) << x << ", " << y << " channel " << ch;
        }
      }
    }
  }
}

TEST(ToneMapPixelTest, GradingBlendsTheTableAfterColourAdjustmentByItsAmount) {
  // A table that inverts: the display value back from its coordinate.
  class Inverting final : public GradingTable {
   public:
    explicit Inverting(bool present) : present_(present) {}
    bool Lookup(const float uvw[3], float colour[4]) const override {
      // Undoes the mapping of a display value onto the span between the end texel centres of a
      // 16-texel table. The value 0.2 arrives as 0.03125 + 0.2 x 0.9375 = 0.21875, is turned back
      // into 0.2 and returns as 0.8.
      for (int i = 0; i < 3; ++i) colour[i] = 1.0f - (uvw[i] - 0.5f / 16.0f) / (15.0f / 16.0f);
      colour[3] = 1.0f;
      // The inverted colour is written even when the table reports failure, so the missing case
      // passes only if the caller obeys the return value and ignores the colour.
      return present_;
    }

   private:
    bool present_;
  };
  const Inverting table(true), missing(false);
  ExposureState exposure;
  ToneMapSettings s;
  s.autoExposureMode = kManual;
  s.toneMapOperator = 0;
  // This fixes the order of the steps: 0.4 is halved to 0.2 and inverted to 0.8. Grading first
  // would give (1 - 0.4) x 0.5 = 0.3.
  s.colourAdjust[3] = 0.5f;  // brightness halves the display value before grading
  s.colourAdjust[1] = 1.0f;
  struct Case {
    const char* name;
    uint32_t enable;
    float amount;
    const GradingTable* table;
    float expected;  // of a display value 0.2 (scene 0.4)
  };
  // The amount blends from 0.2 to the table's 0.8, so a half gives 0.2 + 0.5 x 0.6 = 0.5. An
  // amount of 3 is limited to 1 and also gives 0.8. Disabled grading, a null table and a failed
  // lookup leave 0.2.
  const Case cases[] = {
      {"full", 1, 1.0f, &table, 0.8f},
      {"half", 1, 0.5f, &table, 0.5f},
      {"none", 1, 0.0f, &table, 0.2f},
      {"more than full is full", 1, 3.0f, &table, 0.8f},
      {"disabled", 0, 1.0f, &table, 0.2f},
      {"no table given", 1, 1.0f, nullptr, 0.2f},
      {"the table finds nothing", 1, 1.0f, &missing, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.colourGradingEnable = c.enable;
    s.colourGradingAmount = c.amount;
    const ToneMapConstants k = MakeToneMapConstants(s, exposure, false, 16);
    const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    float out[4];
    // The grey is passed as bloom too; the constants were made with bloom absent, so it is not
    // added.
    ToneMapPixel(k, grey, grey, 0.0f, 0.5f, 0.5f, out, c.table);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected, 1e-5f) << i;
    EXPECT_NEAR(out[3], c.expected, 1e-5f) << "the luma is the graded colour's";
  }
}

TEST(ToneMapPixelTest, GradingCoordinatesRunBetweenTheEndTexelsCentres) {
  struct Case {
    float value, expected;
  };
  // With a texel size of 1/16 the centres of the end texels are at 1/32 and 31/32, and 0.5 maps to
  // 1/32 + 0.5 x 30/32 = 0.5. Values outside 0..1 stop at the ends. NaN has to land on the low
  // end; since comparisons with NaN are false, that depends on how the clamp is written.
  for (const Case& c : {Case{0.0f, 1.0f / 32}, Case{1.0f, 31.0f / 32}, Case{0.5f, 0.5f}, Case{-2.0f, 1.0f / 32},
                        Case{4.0f, 31.0f / 32}, Case{std::nanf(""), 1.0f / 32}}) {
    EXPECT_FLOAT_EQ(GradingCoordinate(1.0f / 16, c.value), c.expected) << c.value;
  }
}

TEST(ToneMapPixelTest, OperatorsByHandWithNeutralColourAdjustment) {
  ExposureState exposure;
  ToneMapSettings s;
  s.autoExposureMode = kManual;  // scale 2^0 = 1
  s.colourAdjust[1] = 1.0f;      // gamma 1: display values stay linear
  struct Case {
    const char* name;
    uint32_t op;
    float red;  // scene colour (red, red, red)
    float bloom;
    bool bloomPresent;
    float u, v;
    bool vignette;
    float expected;
  };
  const FilmicToneMapParams filmic;
  // Taken from the default parameters, so the white case follows them if they change: the filmic
  // curve must reach exactly 1 at that input.
  const float white = filmic.linearWhite;
  // Values that separate the possible orders: bloom 0.5 on scene 0.5 makes 1 and Reinhard gives 1
  // / (1 + 1) = 0.5, while bloom added after the curve would give 0.833. The absent bloom of 5
  // would give 6 / 7 if it were counted.
  const Case cases[] = {
      {"linear", 0, 0.25f, 0.0f, false, 0.5f, 0.5f, false, 0.25f},
      {"linear clamps", 0, 3.0f, 0.0f, false, 0.5f, 0.5f, false, 1.0f},
      {"Reinhard of 1", 4, 1.0f, 0.0f, false, 0.5f, 0.5f, false, 0.5f},
      {"bloom adds before the curve", 4, 0.5f, 0.5f, true, 0.5f, 0.5f, false, 0.5f},
      {"absent bloom is ignored", 4, 1.0f, 5.0f, false, 0.5f, 0.5f, false, 0.5f},
      {"exponential of 1", 3, 1.0f, 0.0f, false, 0.5f, 0.5f, false, 1.0f - std::exp(-1.0f)},
      {"filmic white is white", 7, white, 0.0f, false, 0.5f, 0.5f, false, 1.0f},
      {"filmic of 0", 7, 0.0f, 0.0f, false, 0.5f, 0.5f, false, 0.0f},
      {"vignette centre", 0, 0.25f, 0.0f, false, 0.5f, 0.5f, true, 0.25f},
      // Corner: (1 - 0.746 x 0.5)^0.622.
      {"vignette corner", 0, 0.25f, 0.0f, false, 0.0f, 0.0f, true, 0.25f * std::pow(1.0f - 0.373f, 0.622f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToneMapSettings settings = s;
    settings.toneMapOperator = c.op;
    settings.vignette = 1.492f;
    settings.vignetteAlpha = 0.622f;
    settings.vignetteEnable = c.vignette ? 1 : 0;
    const ToneMapConstants k = MakeToneMapConstants(settings, exposure, c.bloomPresent, 0);
    const float scene[4] = {c.red, c.red, c.red, 1.0f};
    const float bloom[4] = {c.bloom, c.bloom, c.bloom, 1.0f};
    float out[4];
    ToneMapPixel(k, scene, bloom, 0.0f, c.u, c.v, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected, 1e-5f) << i;
    // The luma weights 0.299, 0.587 and 0.114 add up to 1, so for a grey the alpha equals the
    // colour.
    EXPECT_NEAR(out[3], c.expected, 1e-5f);  // luma of a grey
  }
}

TEST(ToneMapPixelTest, ColourAdjustmentAndRgbmEncoding) {
  ExposureState exposure;
  ToneMapSettings s;
  s.autoExposureMode = kManual;
  s.toneMapOperator = 0;
  s.colourAdjust[0] = 0.0f;  // saturation 0: grey of the luminance
  s.colourAdjust[1] = 1.0f;
  const ToneMapConstants grey = MakeToneMapConstants(s, exposure, false, 0);
  const float red[4] = {0.5f, 0.0f, 0.0f, 1.0f};
  float out[4];
  ToneMapPixel(grey, red, red, 0.0f, 0.5f, 0.5f, out);
  // Saturation uses the luminance weights, so red 0.5 becomes 0.1063 in each channel. The luma
  // weights used for alpha would give 0.1495, which this tolerance rejects.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], 0.5f * 0.2126f, 1e-6f);

  // The settings object is reused, so saturation has to be restored before gamma is tested. With
  // gamma 2.2 the value 0.18 becomes about 0.459.
  s.colourAdjust[0] = 1.0f;
  s.colourAdjust[1] = 2.2f;
  const ToneMapConstants display = MakeToneMapConstants(s, exposure, false, 0);
  const float mid[4] = {0.18f, 0.18f, 0.18f, 1.0f};
  ToneMapPixel(display, mid, mid, 0.0f, 0.5f, 0.5f, out);
  EXPECT_NEAR(out[0], std::pow(0.18f, 1.0f / 2.2f), 1e-5f);

  s.toneMapOperator = 11;  // RGBM: colour / (6 m), m in alpha, a multiple of 1/255
  s.colourAdjust[1] = 1.0f;
  const ToneMapConstants rgbm = MakeToneMapConstants(s, exposure, false, 0);
  ToneMapPixel(rgbm, mid, mid, 0.0f, 0.5f, 0.5f, out);
  // Alpha must already sit on an 8-bit step, so that storing it in an 8-bit channel loses nothing.
  EXPECT_NEAR(std::round(out[3] * 255.0f), out[3] * 255.0f, 1e-3f);
  // Decoding with the stored alpha must return the colour, so the division has to use the rounded
  // m. With m = 8/255 the stored colour would be 0.956; dividing by an unrounded 0.03 instead
  // would decode to 0.188.
  EXPECT_NEAR(out[0] * 6.0f * out[3], 0.18f, 1e-5f);
}

}  // namespace
