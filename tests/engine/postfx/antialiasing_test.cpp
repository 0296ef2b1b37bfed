// MLAA's draws by step count and SMAA's parameters and stages by mode.
#include "engine/postfx/antialiasing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace HighDynamicRange;

// The step size doubles with each draw after edge detection, and the last one goes into the
// output. A count of 4 gives propagation by 1, 2 and 4, then the final draw with 8. A count of 0
// is treated as 1.
TEST(AntiAliasingTest, MlaaPropagatesOnceForEachStepBelowTheLast) {
  struct Case {
    int32_t steps;
    std::vector<MlaaDraw> draws;
  };
  const Case cases[] = {
      {1, {{kEdgeDetect, 0, false}, {kPropagateAndMlaa, 1, true}}},
      {2, {{kEdgeDetect, 0, false}, {kPropagate, 1, false}, {kPropagateAndMlaa, 2, true}}},
      {4,
       {{kEdgeDetect, 0, false},
        {kPropagate, 1, false},
        {kPropagate, 2, false},
        {kPropagate, 4, false},
        {kPropagateAndMlaa, 8, true}}},
      {0, {{kEdgeDetect, 0, false}, {kPropagateAndMlaa, 1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const std::vector<MlaaDraw> d = MlaaDraws(c.steps);
    // Stops the test here on a wrong length, since the loop indexes both lists by the same i.
    ASSERT_EQ(d.size(), c.draws.size());
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].technique, c.draws[i].technique) << i;
      EXPECT_EQ(d[i].stepSize, c.draws[i].stepSize) << i;
      EXPECT_EQ(d[i].intoOutput, c.draws[i].intoOutput) << i;
    }
  }
}

TEST(AntiAliasingTest, SmaaParametersFollowItsSize) {
  SmaaSettings s;
  s.gammaEmulation = true;
  const SmaaConstants c = MakeSmaaConstants(1920, 1080, s);
  EXPECT_FLOAT_EQ(c.rtMetrics[0], 1.0f / 1920);
  EXPECT_FLOAT_EQ(c.rtMetrics[3], 1080.0f);
  EXPECT_FLOAT_EQ(c.blendingOffset[2], -1.0f / 1920);
  EXPECT_FLOAT_EQ(c.searchStep[1], 2.0f / 1080);
  EXPECT_EQ(c.searchStep[2], 0.0f);
  // Offsets of one texel towards the four diagonals; for the first, x is -1/1920 and y is 1/1080.
  const float signs[4][2] = {{-1, 1}, {1, -1}, {-1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c.diagonalStep[i][0], signs[i][0] / 1920) << i;
    EXPECT_FLOAT_EQ(c.diagonalStep[i][1], signs[i][1] / 1080) << i;
    EXPECT_EQ(c.diagonalStep[i][2], 1.0f) << i;
  }
  EXPECT_FLOAT_EQ(c.cornerRounding[0], 0.25f);
  EXPECT_FLOAT_EQ(c.cornerRounding[1], 0.75f);
  EXPECT_EQ(c.gammaEmulation, 1);
  EXPECT_EQ(c.applyDespeckleFilter, 0);
  // A width of 0 must give 0 and not the infinity that 1 / 0 would produce.
  const SmaaConstants none = MakeSmaaConstants(0, 1080, s);
  EXPECT_EQ(none.rtMetrics[0], 0.0f);
}

// Mode 0 runs all three stages. Mode 1 clears the edge target without drawing into it, so the
// later stages work from an empty one. Modes 2 and 3 stop early and send their last stage to the
// output. An unknown mode such as 9 behaves like 0.
TEST(AntiAliasingTest, SmaaModesChooseTheirStagesAndTargets) {
  struct Case {
    int32_t mode;
    std::vector<SmaaStage> stages;
  };
  const SmaaStage edges{kColourEdgeDetection, SmaaTarget::kEdges, true, true};
  const SmaaStage weights{kBlendingWeight, SmaaTarget::kWeights, true, true};
  // Not cleared first, unlike the other two stages.
  const SmaaStage blend{kNeighborhoodBlending, SmaaTarget::kOutput, false, true};
  const Case cases[] = {
      {0, {edges, weights, blend}},
      {1, {{kColourEdgeDetection, SmaaTarget::kEdges, true, false}, weights, blend}},
      {2, {{kColourEdgeDetection, SmaaTarget::kOutput, true, true}}},
      {3, {edges, {kBlendingWeight, SmaaTarget::kOutput, true, true}}},
      {9, {edges, weights, blend}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<SmaaStage> s = SmaaStages(c.mode);
    ASSERT_EQ(s.size(), c.stages.size());
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].technique, c.stages[i].technique) << i;
      EXPECT_EQ(s[i].target, c.stages[i].target) << i;
      EXPECT_EQ(s[i].clear, c.stages[i].clear) << i;
      EXPECT_EQ(s[i].draw, c.stages[i].draw) << i;
    }
  }
}

}  // namespace
