// The HDR node of a view apart from the device: its configuration block at
// the node's defaults, the block reaching the stage, the frame time without
// a processor, and a blended effect state applied.
#include <gtest/gtest.h>

#include "engine/graphics/post_process.h"

namespace {

using HighDynamicRange::EffectState;

TEST(HdrEffectNode, TheConfigurationBlockStartsAtTheNodeDefaultsAndReachesTheStage) {
  HDREffectNode node(nullptr);
  EXPECT_EQ(node.values.keyValue, 0.18f);
  EXPECT_EQ(node.values.whiteLevel, 5.0f);
  EXPECT_EQ(node.values.displayLumScale, 200.0f);
  EXPECT_EQ(node.values.histogramSampleWidth, 2.0f);
  EXPECT_EQ(node.values.exposureType, 2u);
  EXPECT_EQ(node.values.histogramMode, 1u);
  EXPECT_EQ(node.values.percentiles[1], 0.6f);
  EXPECT_EQ(node.values.toneCurve.linearWhite, 11.2f);
  EXPECT_GE(node.inputPorts.Count(), 4u) << "input 3 takes the bloom image";

  node.values.keyValue = 0.3f;
  node.values.exposureType = 0;
  node.values.manualExposure = 1.5f;
  node.values.percentiles[2] = 0.95f;
  node.values.toneCurve.toeStrength = 0.125f;
  node.SetFrameTime(0.05f);  // no processor: only the settings and the time
  const HighDynamicRange::HdrNodeSettings& s = node.Stage().settings;
  EXPECT_EQ(s.keyValue, 0.3f);
  EXPECT_EQ(s.autoExposureMode, 0u);
  EXPECT_EQ(s.manualExposure, 1.5f);
  EXPECT_EQ(s.percentiles[2], 0.95f);
  EXPECT_EQ(s.filmic.toeStrength, 0.125f);
  EXPECT_EQ(node.FrameTimeDelta(), 0.05f);
  EXPECT_EQ(node.RingFilled(), 0u);
}

TEST(HdrEffectNode, ABlendedEffectStateSetsExposureGammaCurveOperatorAndGrading) {
  HDREffectNode node(nullptr);
  node.Stage().settings.colourAdjust[0] = 0.8f;  // saturation survives
  EffectState blended;
  blended.toneMapOperator = 4;
  blended.exposure = -0.5f;
  blended.gamma = 2.0f;
  for (int i = 0; i < 7; ++i) blended.filmic[i] = 0.1f * static_cast<float>(i + 1);
  blended.gradingAmount = 0.75f;
  node.ApplyEffectState(blended, 0.25f, nullptr);
  EXPECT_EQ(node.values.manualExposure, -0.5f);
  EXPECT_EQ(node.Stage().settings.colourAdjust[1], 2.25f);
  EXPECT_EQ(node.Stage().settings.colourAdjust[0], 0.8f);
  EXPECT_EQ(node.values.toneCurve.linearWhite, 0.7f);
  EXPECT_EQ(node.Stage().settings.filmic.shoulderStrength, 0.1f);
  EXPECT_EQ(node.Stage().settings.toneMapOperator, 4u);
  EXPECT_FALSE(node.Stage().ColourGradingEnabled()) << "no table: the grading is cleared";
  EXPECT_EQ(node.Stage().ColourGradingAmount(), 0.0f);
  node.SyncSettings();  // the configuration block carries the exposure on
  EXPECT_EQ(node.Stage().settings.manualExposure, -0.5f);
  EXPECT_EQ(node.Stage().settings.filmic.linearWhite, 0.7f);
}

}  // namespace
