// The morphological anti-aliasing passes as values (their shaders are
// recorded only): the MLAA node's draw sequence by step count, the SMAA
// node's shared parameters from its size and settings, and the stages each
// SMAA mode draws and where.
//
// Threads: pure functions.
// Bad input: an MLAA step count below 1 counts as 1; an SMAA mode other
// than 1, 2 and 3 draws as mode 0; a zero SMAA size leaves the parameters
// at 0 (the node then has no internal targets).
#pragma once

#include <cstdint>
#include <vector>

namespace HighDynamicRange {

// MLAA techniques, in lookup order.
enum MlaaTechnique : uint32_t { kEdgeDetect = 0, kPropagate = 1, kPropagateAndMlaa = 2, kMlaa = 3 };

struct MlaaDraw {
  MlaaTechnique technique;
  int32_t stepSize;  // "c_stepSize" (0 for the edge detection)
  bool intoOutput;   // else into edge target A
};

// EdgeDetect, a Propagate for each step 1 << i up to step count - 2, then
// PropagateAndMLAA with 1 << (step count - 1) into the output.
std::vector<MlaaDraw> MlaaDraws(int32_t stepCount);

struct SmaaSettings {
  float edgeThreshold = 0.1f;
  float contrastAdaptationFactor = 2.0f;
  float cornerRounding = 0.25f;
  bool gammaEmulation = false;
  bool despeckle = false;
  int32_t mode = 0;
};

struct SmaaConstants {
  float rtMetrics[4];       // (1/w, 1/h, w, h)
  float blendingOffset[4];  // (1/w, 1/h, -1/w, -1/h)
  float searchStep[4];      // (2/w, 2/h, 0, 0)
  float diagonalStep[4][3];
  float edgeThreshold;
  float contrastAdaptionFactor;
  float cornerRounding[2];  // (r, 1 - r)
  int32_t gammaEmulation;
  int32_t applyDespeckleFilter;
};

SmaaConstants MakeSmaaConstants(uint32_t width, uint32_t height, const SmaaSettings& settings);

// The SMAA techniques, in lookup order.
enum SmaaTechnique : uint32_t {
  kLumaEdgeDetection = 0,
  kColourEdgeDetection = 1,
  kBlendingWeight = 2,
  kNeighborhoodBlending = 3
};
enum class SmaaTarget { kEdges, kWeights, kOutput };

struct SmaaStage {
  SmaaTechnique technique;
  SmaaTarget target;
  bool clear;  // the target is cleared to 0 first
  bool draw;   // false: cleared only
};

std::vector<SmaaStage> SmaaStages(int32_t mode);

}  // namespace HighDynamicRange
