// The HDR node's debug pictures: operator names with the broken ones, bar
// heights (raised bars), and the histogram picture painted from a measured
// state, column by column against the state's arrays.
#include "engine/postfx/hdr_debug.h"

#include "engine/postfx/hdr_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace HighDynamicRange;

TEST(HdrDebug, OperatorNamesAndBrokenValues) {
  const struct {
    uint32_t value;
    const char* name;
  } cases[] = {{0, "Disable"},
               {4, "Reinhard"},
               {7, "Filmic"},
               {9, "AdjustedHistogram"},
               {10, "VERY BROKEN THING"},
               {11, "VERY BROKEN THING"},
               {0xFFFFFFFFu, "VERY BROKEN THING"}};
  // Every value from 10 up must reach the fallback text, including the largest one, which a signed
  // comparison would take for -1.
  for (const auto& c : cases) EXPECT_STREQ(ToneMapOperatorName(c.value), c.name) << c.value;
}

TEST(HdrDebug, LinesRunDownAColumnAndWrapBelowThirty) {
  DebugTextColumns text;
  for (int i = 0; i < 40; ++i) text.Add("line %d", i);
  const std::vector<DebugTextLine>& lines = text.Lines();
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0].text, "line 0");
  EXPECT_EQ(lines[0].x, 10.0f);
  EXPECT_EQ(lines[0].y, 700.0f);
  EXPECT_EQ(lines[33].x, 10.0f);
  EXPECT_EQ(lines[33].y, 40.0f) << "the last line at or above 30";
  EXPECT_EQ(lines[34].x, 260.0f);
  EXPECT_EQ(lines[34].y, 700.0f);
  EXPECT_EQ(lines[39].y, 600.0f);
  // The next dump starts at the top of the next column.
  text.NextColumn();
  // The move is made from the second column although it holds just six lines, so two dumps never
  // share a column.
  EXPECT_EQ(text.X(), 510.0f);
  EXPECT_EQ(text.Y(), 700.0f);
}

// No frame is rendered, so the measured luminances print as zero, and settings not assigned here
// print their defaults. The order of the lines is part of the check, as they are compared by
// index.
TEST(HdrDebug, TheNodesDumpShowsItsSettingsWithBrokenNames) {
  HdrStage stage;
  stage.settings.toneMapOperator = 10;
  stage.settings.histogramMode = 2;
  stage.settings.autoExposureMode = 0;
  stage.settings.keyValue = 0.25f;
  stage.SetFrameTime(0.5f);
  DebugTextColumns text;
  AppendNodeDebugText(stage, &text);
  const char* const expected[] = {"-- class HDREffectNode RawData --",
                                  "Histogram: AdjustedRedistributedCeiling",
                                  "Histogram sample width: 2.000000",
                                  "KeyValue: 0.250000",
                                  "WhiteLevel: 5.000000",
                                  "DispLumScale: 200.000000",
                                  "manualExposure: 0.000000",
                                  "exposureThreshold: 0.000000",
                                  "AutoExposure: Manual",
                                  "ToneMap: VERY BROKEN THING",
                                  "Percentiles: 0.010000, 0.600000, 0.999000",
                                  "FrameTimeDelta: 0.500000",
                                  "MeasuredLum: 0.000000, 0.000000, 0.000000",
                                  "LumToAdapt: 0.000000",
                                  "-- struct FilmicToneMapParams RawData --",
                                  "ShoulderStrength: 0.220000",
                                  "LinearStrength: 0.300000",
                                  "ToeStrength: 0.200000",
                                  "ToeNumerator: 0.010000",
                                  "ToeDenominator: 0.300000",
                                  "LinearWhite: 11.200000"};
  // This has to stop the test on a mismatch, because the loop below indexes the expected array by
  // the dump's own line count.
  ASSERT_EQ(text.Lines().size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < text.Lines().size(); ++i) {
    EXPECT_EQ(text.Lines()[i].text, expected[i]) << i;
    // The 21 lines end at y = 300, so the dump stays within one column and needs no wrap.
    EXPECT_EQ(text.Lines()[i].y, 700.0f - 20.0f * static_cast<float>(i));
  }
  EXPECT_STREQ(HistogramModeName(4), "VERY BROKEN THING");
  EXPECT_STREQ(AutoExposureName(3), "VERY BROKEN THING");
}

// The height is value * 64 cut to a whole number and held to 0..64: 0.999 gives 63.9, hence 63. A
// positive value that would be cut to 0, such as 0.001 (0.064), is lifted to 1 and reported as
// raised. Zero, negative values and NaN draw no bar and aren't raised.
TEST(HdrDebug, BarsTruncateAndTinyPositiveValuesAreRaised) {
  const struct {
    float value;
    uint32_t height;
    bool raised;
  } cases[] = {
      {0.0f, 0, false},  {0.5f, 32, false}, {1.0f, 64, false}, {0.999f, 63, false},
      {0.001f, 1, true}, {1.5f, 64, false}, {-0.2f, 0, false}, {std::numeric_limits<float>::quiet_NaN(), 0, false}};
  for (const auto& c : cases) {
    // Starting from true shows that the call writes the flag itself when the bar isn't raised.
    bool raised = true;
    EXPECT_EQ(HistogramBarHeight(c.value, &raised), c.height) << c.value;
    EXPECT_EQ(raised, c.raised) << c.value;
  }
}

TEST(HdrDebug, ThePictureDrawsOneBarAColumnFromTheStatesArrays) {
  // A read-back of two luminance groups, a dim one and a bright one.
  const uint32_t w = 16, h = 16;
  std::vector<float> texels(size_t{w} * h);
  // The state takes logarithms of luminance, so both groups are given as logs; one texel in three
  // is bright.
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = i % 3 == 0 ? std::log(50.0f) : std::log(0.05f);
  ExposureState state;
  state.AdaptExposure(texels.data(), w, h, 4 * w);
  const uint32_t pitch = 4 * 128 + 16;  // rows with padding
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (uint32_t kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", kind " << kind);
      // The filler differs from the 0x00 and 0xFF that the painter writes, so an untouched or
      // overrun byte shows up.
      std::vector<uint8_t> bits(size_t{pitch} * 64, 0xAB);
      PaintHistogramImage(state, mode, kind, bits.data(), pitch);
      uint32_t tallest = 0;
      for (uint32_t column = 0; column < 128; ++column) {
        // The 128 columns stand for 256 bins, so each column shows the even bin of its pair and
        // the odd bins aren't drawn.
        const uint32_t bin = column * 2;
        float value = 0.0f;
        const ModeHistograms& m = state.Modes();
        float largest0 = 0.0f;
        // The scale is the peak of mode 0 whichever mode is drawn, which keeps the three modes'
        // pictures comparable. A bin of another mode can exceed that peak, and its bar is then cut
        // off at 64.
        for (uint32_t b = 0; b < 256; ++b) largest0 = std::max(largest0, m.normalised[0][b]);
        switch (kind) {
          case 0:
            value = m.normalised[mode][bin] / (1.1f * largest0);
            break;
          case 1:
            value = m.cumulative[mode][bin];
            break;
          case 2:
            value = m.remapped[mode][bin] / std::log(255.0f);
            break;
          default:
            // For kinds 3 to 5 the value comes from the engine's own function, so these rounds
            // check how it is painted and not the value.
            value = HistogramPictureValue(state, mode, kind, column);
            break;
        }
        bool raised = false;
        const uint32_t bar = HistogramBarHeight(value, &raised);
        tallest = std::max(tallest, bar);
        for (uint32_t row = 0; row < 64; ++row) {
          const uint8_t* t = bits.data() + size_t{row} * pitch + 4 * column;
          // Row 0 is the top and bars stand on the bottom edge: a bar of 58 fills rows 6 to 63.
          const bool in = row >= 64 - bar;
          // Blue doesn't depend on the bar; it is on or off for the whole picture with the state's
          // flags. Red marks the bar, and green is left out of a raised one, so with blue on a
          // normal bar is white and a raised bar magenta.
          ASSERT_EQ(t[0], state.Flags() != 0 ? 0xFF : 0x00) << column << ", " << row;
          ASSERT_EQ(t[1], in && !raised ? 0xFF : 0x00) << column << ", " << row;
          ASSERT_EQ(t[2], in ? 0xFF : 0x00) << column << ", " << row;
          ASSERT_EQ(t[3], 0x00);
        }
      }
      EXPECT_EQ(bits[4 * 128], 0xAB) << "the padding after a row is not written";
      if (kind == 0 && mode == 0) {
        // The peak bin gives 64 / 1.1 = 58.18, cut to 58. It must fall in an even bin to be drawn
        // at all.
        EXPECT_EQ(tallest, 58u) << "the largest bar is 1 / 1.1 of the picture";
      }
      if (kind == 1) {
        EXPECT_GT(tallest, 60u) << "the cumulative curve rises to the top";
      }
    }
  }
}

}  // namespace
