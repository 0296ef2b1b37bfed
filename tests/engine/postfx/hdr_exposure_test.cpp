// The CPU half of the HDR exposure: pass sizes and offsets, the measured
// histogram's range and binning (out-of-range and non-finite texels), the
// histogram modes, the contrast threshold curve, adaptation and reset, and
// the luminance read-back ring.
#include "engine/postfx/hdr_exposure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace HighDynamicRange;

TEST(HdrExposureTest, PassSizesAndSampleOffsetsFollowTheTarget) {
  struct Case {
    uint32_t w, h;
    ImageSize quarter, lum;
  };
  const Case cases[] = {
      {64, 48, {16, 12}, {4, 4}},
      {1920, 1080, {480, 270}, {120, 67}},
      {30, 7, {7, 1}, {4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(QuarterSize(c.w, c.h).width, c.quarter.width);
    EXPECT_EQ(QuarterSize(c.w, c.h).height, c.quarter.height);
    EXPECT_EQ(LuminanceImageSize(c.w, c.h).width, c.lum.width);
    EXPECT_EQ(LuminanceImageSize(c.w, c.h).height, c.lum.height);
  }
  float o[8];
  SampleOffsets(64, 48, o);
  const float expected[8] = {-1.5f / 64, -1.5f / 48, -0.5f / 64, -1.5f / 48,
                             -1.5f / 64, -0.5f / 48, -0.5f / 64, -0.5f / 48};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(o[i], expected[i]) << i;
}

// Sixteen texels: `zeros` at 0, one at +a, one at -a and the rest from
// `extra`; with a the deviation is a x sqrt(2/15) and the mean 0.
std::vector<float> Spread(float a, std::vector<float> extra) {
  std::vector<float> t(16 - extra.size() - 2, 0.0f);
  t.push_back(a);
  t.push_back(-a);
  t.insert(t.end(), extra.begin(), extra.end());
  return t;
}

TEST(HdrExposureTest, TexelsAreBinnedByTruncationAndOutliersOnlySetFlags) {
  const float a = 1.0f;
  const float k = std::sqrt(2.0f / 15.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // q(+a) = 127.5 (1 + r), q(-a) = 127.5 (1 - r) with r = 1/(sample width x k).
  struct Case {
    const char* name;
    float r;
    std::vector<float> extra;
    int32_t low, middle, high;  // counts of bins 0, 127 and 255
    uint32_t flags;
  };
  const Case cases[] = {
      // +a at 255.5, -a at -0.5: truncation toward zero keeps it in bin 0.
      {"edges inside", 255.5f / 127.5f - 1.0f, {}, 1, 14, 1, 0},
      // +a one bin above the last (index 256), -a at -1.5.
      {"edges outside", 256.5f / 127.5f - 1.0f, {}, 0, 14, 0, kBelowRange | kAboveRange},
      // Non-finite texels keep out of the mean and deviation and set bit 0.
      {"NaN", 255.5f / 127.5f - 1.0f, {nan, 0.0f}, 1, 13, 1, kBelowRange},
      {"infinities", 255.5f / 127.5f - 1.0f, {inf, -inf}, 1, 12, 1, kBelowRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureState s;
    s.sampleWidth = 1.0f / (c.r * k);
    const std::vector<float> texels = Spread(a, c.extra);
    s.BuildMeasuredHistogram(texels.data(), 4, 4, 16);
    EXPECT_NEAR(s.WorldMax(), 1.0f / c.r, 1e-5f);
    EXPECT_NEAR(s.WorldMin(), -1.0f / c.r, 1e-5f);
    EXPECT_NEAR(s.BinWidth(), 2.0f / c.r / 255.0f, 1e-6f);
    EXPECT_NEAR(s.WorldMaxLinear(), std::exp(1.0f / c.r), 1e-4f);
    EXPECT_EQ(s.Measured()[0], c.low);
    EXPECT_EQ(s.Measured()[127], c.middle);
    EXPECT_EQ(s.Measured()[255], c.high);
    int32_t total = 0;
    for (uint32_t i = 0; i < kBins; ++i) total += s.Measured()[i];
    EXPECT_EQ(total, c.low + c.middle + c.high);
    EXPECT_EQ(s.Flags(), c.flags);
  }
}

TEST(HdrExposureTest, AUniformImageHasTheSmallestDeviationAndRowsFollowThePitch) {
  // 4 x 4 texels of ln 2 in rows of 8 floats; the padding would move the
  // mean if it were read.
  std::vector<float> rows(32, 100.0f);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) rows[8 * y + x] = std::log(2.0f);
  }
  ExposureState s;
  s.BuildMeasuredHistogram(rows.data(), 4, 4, 32);
  EXPECT_NEAR(s.WorldMax(), std::log(2.0f) + 0.02f, 1e-6f);
  EXPECT_NEAR(s.WorldMin(), std::log(2.0f) - 0.02f, 1e-6f);
  EXPECT_EQ(s.Measured()[127], 16);
  EXPECT_EQ(s.Flags(), 0u);
}

TEST(HdrExposureTest, ModesShareMode0UnlessTheirCeilingsChangeTheCounts) {
  // 16 texels over a wide range: two clusters.
  std::vector<float> t;
  for (int i = 0; i < 12; ++i) t.push_back(-2.0f + 0.01f * static_cast<float>(i));
  for (int i = 0; i < 4; ++i) t.push_back(3.0f);
  struct Case {
    uint32_t mode;
    bool equalsMode0;
  };
  ExposureState reference;
  reference.histogramMode = kMeasured;
  reference.AdaptExposure(t.data(), 4, 4, 16);
  for (const Case& c : {Case{kMeasured, true}, Case{kAdjustedContrastSensitivity, true},
                        Case{kAdjustedLinearCeiling, false}, Case{7, true}}) {
    SCOPED_TRACE(c.mode);
    ExposureState s;
    s.histogramMode = c.mode;
    s.AdaptExposure(t.data(), 4, 4, 16);
    if (c.equalsMode0) {
      EXPECT_EQ(s.LumMin(), reference.LumMin());
      EXPECT_EQ(s.LumMax(), reference.LumMax());
      EXPECT_EQ(s.LumAvg(), reference.LumAvg());
      for (uint32_t i = 0; i < kBins; ++i) ASSERT_EQ(s.LuminanceMap()[i], reference.LuminanceMap()[i]) << i;
    } else {
      // The linear ceiling flattens the 4-texel peak: the map differs.
      bool differs = false;
      for (uint32_t i = 0; i < kBins; ++i) differs |= s.LuminanceMap()[i] != reference.LuminanceMap()[i];
      EXPECT_TRUE(differs);
    }
  }
  // Mode 2 hands every trimmed texel back.
  int32_t total = 0;
  for (uint32_t i = 0; i < kBins; ++i) total += reference.Modes().counts[kAdjustedRedistributedCeiling][i];
  EXPECT_EQ(total, 16);
}

TEST(HdrExposureTest, LinearCeilingCutsToTheTotalsShareOfTheDisplayRange) {
  std::vector<float> uniform(16, 0.0f);
  ExposureState s;
  s.BuildMeasuredHistogram(uniform.data(), 4, 4, 16);
  // Bin width 0.04/255: the ceiling of 16 texels is ceil(16 x 2.5e-5) = 1;
  // 15 trimmings exceed the tolerance trunc(0.4) = 0, so one pass.
  int32_t counts[kBins];
  for (uint32_t i = 0; i < kBins; ++i) counts[i] = s.Measured()[i];
  EXPECT_TRUE(s.LinearCeiling(counts));
  EXPECT_EQ(counts[127], 1);
  int32_t empty[kBins] = {};
  EXPECT_FALSE(s.LinearCeiling(empty));
}

TEST(HdrExposureTest, ContrastThresholdCurveByRange) {
  const struct {
    float luminance, log10Threshold;
  } cases[] = {
      {1e-5f, -2.86f},
      {0.0f, -2.86f},  // log10 0 is -infinity: the lowest range
      {0.01f, std::pow(0.405f * -2.0f + 1.6f, 2.18f) - 2.86f},
      {0.1f, -1.395f},
      {1.0f, std::pow(0.65f, 2.7f) - 0.72f},
      {100.0f, 0.745f},
      {-1.0f, 1e-6f},  // NaN log
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.luminance);
    EXPECT_NEAR(ThresholdVersusIntensity(c.luminance), c.log10Threshold, 1e-5f);
  }
}

TEST(HdrExposureTest, AdaptationMovesAFixedShareOfTheDistanceWhileTheTargetKeepsChanging) {
  for (float dt : {1.0f / 60.0f, 0.25f}) {
    SCOPED_TRACE(dt);
    ExposureState s;
    s.deltaTime = dt;
    for (int frame = 0; frame < 8; ++frame) {
      std::vector<float> image(16, -1.0f + 0.3f * static_cast<float>(frame));
      const float before = s.CurrentLuminance();
      const float target = s.LumAvg();  // the statistics of the last frame
      s.AdaptExposure(image.data(), 4, 4, 16);
      EXPECT_NEAR(s.CurrentLuminance() - before, 0.1175f * (target - before), 1e-4f * std::fabs(target - before));
    }
  }
}

TEST(HdrExposureTest, AConstantTargetIsFollowedFromTheTimeOfItsLastChange) {
  ExposureState s;
  s.deltaTime = 0.05f;
  std::vector<float> image(16, std::log(0.4f));
  float changedAt = 0.0f, from = 0.0f, to = -1.0f;
  for (int frame = 0; frame < 60; ++frame) {
    s.AdaptExposure(image.data(), 4, 4, 16);
    if (s.AdaptTo() != to) {
      to = s.AdaptTo();
      from = s.AdaptedFrom();
      changedAt = s.TotalTime();
    }
    const float t = std::max(s.TotalTime() - changedAt, 0.01f);
    const double expected = from + (1.0 - std::exp(-12.5 * t)) * (double{to} - from);
    EXPECT_NEAR(s.CurrentLuminance(), expected, 1e-6 * std::fabs(expected) + 1e-6) << frame;
  }
  // The first target is the initial average (5e5); from the second frame on
  // it is the image's luminance (within one map bin), reached in 3 s.
  EXPECT_NEAR(s.CurrentLuminance(), 0.4f, 0.4f * 0.001f);
}

TEST(HdrExposureTest, ResetPinsAllThreeLuminancesEveryFrame) {
  ExposureState s;
  s.reset = true;
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<float> image(16, static_cast<float>(frame));
    s.AdaptExposure(image.data(), 4, 4, 16);
    EXPECT_EQ(s.CurrentLuminance(), kResetLuminance);
    EXPECT_EQ(s.AdaptedFrom(), kResetLuminance);
    EXPECT_EQ(s.AdaptTo(), kResetLuminance);
  }
}

TEST(HdrExposureTest, AnEmptyHistogramGivesStatisticsOneBinBelowTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> image(16, nan);
  ExposureState s;
  s.AdaptExposure(image.data(), 4, 4, 16);
  const float b = (s.WorldMax() - s.WorldMin()) / 256.0f;
  EXPECT_FLOAT_EQ(s.LumMin(), std::exp(s.WorldMin() - b));
  EXPECT_FLOAT_EQ(s.LumAvg(), std::exp(s.WorldMin() - b));
  EXPECT_FLOAT_EQ(s.LumMax(), std::exp(s.WorldMin() - b));
  EXPECT_EQ(s.Flags(), kBelowRange);
  EXPECT_FLOAT_EQ(s.LuminanceMap()[255], ExposureState::kDisplayMin);
}

TEST(HdrExposureTest, TheRingRotatesOldestFirstAndReadsTwoFramesBack) {
  LuminanceRing ring;
  struct Step {
    uint32_t images[3];
    bool readBack, readsCurrent;
  };
  const Step steps[] = {
      {{2, 0, 1}, false, true}, {{1, 2, 0}, false, true}, {{0, 1, 2}, true, false}, {{2, 0, 1}, true, false}};
  for (const Step& step : steps) {
    EXPECT_EQ(ring.Advance(), step.readBack);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ring.Image(i), step.images[i]) << i;
    EXPECT_EQ(ring.ReadsCurrentImage(), step.readsCurrent);
  }
  EXPECT_EQ(ring.Filled(), 3u);
}

}  // namespace
