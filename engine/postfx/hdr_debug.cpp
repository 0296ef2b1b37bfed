#include "engine/postfx/hdr_debug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/postfx/tone_mapping.h"

namespace HighDynamicRange {

namespace {

constexpr uint32_t kPictureWidth = 128;
constexpr uint32_t kPictureHeight = 64;

float Largest(const float* values) { return *std::max_element(values, values + kBins); }

float LargestCeiling(const int32_t* ceilings) {
  return static_cast<float>(*std::max_element(ceilings, ceilings + kBins));
}

}  // namespace

const char* ToneMapOperatorName(uint32_t toneMapOperator) {
  const char* name = OperatorName(toneMapOperator);
  return name != nullptr ? name : kBrokenName;
}

uint32_t HistogramBarHeight(float value, bool* raised) {
  *raised = false;
  const float scaled = std::min(std::max(64.0f * value, 0.0f), 64.0f);
  uint32_t height = std::isfinite(scaled) ? static_cast<uint32_t>(scaled) : 0;
  if (height == 0 && value > 0.0f) {
    height = 1;
    *raised = true;
  }
  return height;
}

float HistogramPictureValue(const ExposureState& state, uint32_t mode, uint32_t kind, uint32_t column) {
  if (mode >= kModes || column >= kPictureWidth) return 0.0f;
  const uint32_t bin = column * kBins / kPictureWidth;
  const ModeHistograms& h = state.Modes();
  switch (kind) {
    case 0:
      return h.normalised[mode][bin] / (1.1f * Largest(h.normalised[0]));
    case 1:
      return h.cumulative[mode][bin];
    case 2:
      return h.remapped[mode][bin] / std::log(255.0f);
    case 3:
      return state.ThresholdLuminance()[bin] / Largest(state.ThresholdLuminance());
    case 4:
      return state.ThresholdOverLuminance()[bin] / Largest(state.ThresholdOverLuminance());
    case 5:
      return static_cast<float>(state.BinCeilings()[bin]) / LargestCeiling(state.BinCeilings());
    default:
      return 0.0f;
  }
}

void PaintHistogramImage(const ExposureState& state, uint32_t mode, uint32_t kind, uint8_t* bits, uint32_t pitch) {
  if (bits == nullptr) return;
  const uint8_t blue = state.Flags() != 0 ? 0xFF : 0x00;
  for (uint32_t column = 0; column < kPictureWidth; ++column) {
    bool raised = false;
    // A division by a zero maximum gives no bar (NaN) or a full one.
    const uint32_t bar = HistogramBarHeight(HistogramPictureValue(state, mode, kind, column), &raised);
    for (uint32_t row = 0; row < kPictureHeight; ++row) {
      const bool in = row >= kPictureHeight - bar;
      uint8_t* texel = bits + size_t{row} * pitch + 4 * column;
      texel[0] = blue;
      texel[1] = in && !raised ? 0xFF : 0x00;
      texel[2] = in ? 0xFF : 0x00;
      texel[3] = 0x00;
    }
  }
}

}  // namespace HighDynamicRange
