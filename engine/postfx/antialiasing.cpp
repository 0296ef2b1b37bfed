/*
 * Turns anti-aliasing settings into plain data: the order of draws for MLAA, and the shader values
 * and stage list for SMAA. Nothing here touches the device or keeps state. The nodes ask for these
 * values again at each draw, so a changed step count, mode or setting shows at the next one.
 */
#include "engine/postfx/antialiasing.h"

#include <algorithm>

namespace HighDynamicRange {

std::vector<MlaaDraw> MlaaDraws(int32_t stepCount) {
  const int32_t steps = std::max(stepCount, 1);
  std::vector<MlaaDraw> draws;
  // A step count of 4 gives edge detection, propagation with steps 1, 2 and 4, then the final draw
  // with step 8. A count of 1 skips propagation and ends with step 1.
  draws.push_back({kEdgeDetect, 0, false});
  for (int32_t i = 0; i + 2 <= steps; ++i) draws.push_back({kPropagate, 1 << i, false});
  draws.push_back({kPropagateAndMlaa, 1 << (steps - 1), true});
  return draws;
}

SmaaConstants MakeSmaaConstants(uint32_t width, uint32_t height, const SmaaSettings& s) {
  SmaaConstants c{};
  // Guards the divisions; with a zero size the arrays keep the zeros of c{}, while the settings
  // below are still copied.
  if (width != 0 && height != 0) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float iw = 1.0f / w, ih = 1.0f / h;
    const float metrics[4] = {iw, ih, w, h};
    const float offset[4] = {iw, ih, -iw, -ih};
    const float search[4] = {2 * iw, 2 * ih, 0, 0};
    const float diagonal[4][3] = {{-iw, ih, 1}, {iw, -ih, 1}, {-iw, -ih, 1}, {iw, ih, 1}};
    std::copy(metrics, metrics + 4, c.rtMetrics);
    std::copy(offset, offset + 4, c.blendingOffset);
    std::copy(search, search + 4, c.searchStep);
    for (int i = 0; i < 4; ++i) std::copy(diagonal[i], diagonal[i] + 3, c.diagonalStep[i]);
  }
  c.edgeThreshold = s.edgeThreshold;
  c.contrastAdaptionFactor = s.contrastAdaptationFactor;
  c.cornerRounding[0] = s.cornerRounding;
  c.cornerRounding[1] = 1.0f - s.cornerRounding;
  c.gammaEmulation = s.gammaEmulation ? 1 : 0;
  c.applyDespeckleFilter = s.despeckle ? 1 : 0;
  return c;
}

std::vector<SmaaStage> SmaaStages(int32_t mode) {
  switch (mode) {
    case 2:  // show edges
      return {{kColourEdgeDetection, SmaaTarget::kOutput, true, true}};
    case 3:  // show weights
      return {{kColourEdgeDetection, SmaaTarget::kEdges, true, true},
              {kBlendingWeight, SmaaTarget::kOutput, true, true}};
    case 1:  // edges cleared, nothing detected: the output is the source
      return {{kColourEdgeDetection, SmaaTarget::kEdges, true, false},
              {kBlendingWeight, SmaaTarget::kWeights, true, true},
              {kNeighborhoodBlending, SmaaTarget::kOutput, false, true}};
    // The order matters: the weight stage reads the edges, and the blend reads the weights.
    default:
      return {{kColourEdgeDetection, SmaaTarget::kEdges, true, true},
              {kBlendingWeight, SmaaTarget::kWeights, true, true},
              {kNeighborhoodBlending, SmaaTarget::kOutput, false, true}};
  }
}

}  // namespace HighDynamicRange
