// The CPU half of the HDR stage's exposure: HighDynamicRange::ExposureState
// turns a read-back image of natural-log luminance into the 256-bin
// measured histogram, evaluates the four histogram modes (measured, linear
// ceiling, redistributed ceiling, contrast sensitivity), lets the adapted
// luminance follow the measured average and fills the 256-entry luminance
// map. LuminanceRing is the three-deep ring of luminance images that keeps
// the read-back two frames behind the GPU. The sizes of the passes and
// their sample offsets are pure functions beside them.
//
// The GPU processor owns one ExposureState and copies the node's settings
// into it at the start of each frame; nothing here touches the device.
//
// Threads: one owner (the render operation of its node); no locks.
// Bad input: non-finite luminance texels are left out of the mean and
// deviation and set flag bit 0 without being counted; texels outside the
// range set bit 0 (below) or bit 1 (above); a histogram mode above 3
// evaluates as mode 0; an image of fewer than two texels has deviation 0.01.
#pragma once

#include <cstdint>

namespace HighDynamicRange {

constexpr uint32_t kBins = 256;
constexpr uint32_t kModes = 4;

enum HistogramMode : uint32_t {
  kMeasured = 0,
  kAdjustedLinearCeiling = 1,
  kAdjustedRedistributedCeiling = 2,
  kAdjustedContrastSensitivity = 3,
};

enum AutoExposureMode : uint32_t { kManual = 0, kKeyValue = 1, kLog10Luminance = 2 };

// Out-of-range flags of the measured histogram.
constexpr uint32_t kBelowRange = 1;
constexpr uint32_t kAboveRange = 2;

// The adaptation luminance after a reset.
constexpr float kResetLuminance = 0.5785f;

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The downscale target: a quarter of the target in each direction.
ImageSize QuarterSize(uint32_t width, uint32_t height);
// The luminance image: a sixteenth in each direction, at least 4 x 4.
ImageSize LuminanceImageSize(uint32_t width, uint32_t height);
// The four sample offsets of a source of width x height texels, x fastest:
// ((x - 1.5)/W, (y - 1.5)/H) for y, x in {0, 1}, as four float pairs.
void SampleOffsets(uint32_t width, uint32_t height, float offsets[8]);

// log10 of the threshold luminance for luminance L; 1e-6 for a NaN log.
float ThresholdVersusIntensity(float luminance);

// The per-mode arrays, indexed by the histogram mode value.
struct ModeHistograms {
  int32_t counts[kModes][kBins];
  float normalised[kModes][kBins];
  float cumulative[kModes][kBins];
  float remapped[kModes][kBins];  // natural-log display luminance
};

class ExposureState {
 public:
  ExposureState();

  // Settings, written by the processor from its node every frame.
  uint32_t histogramMode = kAdjustedLinearCeiling;
  float sampleWidth = 2.0f;
  float percentileLow = 0.01f;
  float percentileHigh = 0.99f;
  float percentileMiddle = 0.5f;
  float deltaTime = 1.0f / 30.0f;
  bool reset = false;

  // Builds the measured histogram from `width` x `height` floats whose rows
  // lie `pitch` bytes apart (null or zero-sized: every count 0).
  void BuildMeasuredHistogram(const float* texels, uint32_t width, uint32_t height, uint32_t pitch);
  // The whole adaptation step on a read-back image: the histogram, the four
  // modes, the adapted luminance and the luminance map.
  void AdaptExposure(const float* texels, uint32_t width, uint32_t height, uint32_t pitch);

  // The steps on their own, for the processor and its tests.
  void EvaluateMode(uint32_t mode);
  // Cuts counts to a common ceiling until the trimmings settle; false when
  // the histogram is or becomes empty.
  bool LinearCeiling(int32_t counts[kBins]) const;
  // Cuts counts to per-bin ceilings of the contrast threshold and hands the
  // excess back by mode 0's normalised shape.
  void RedistributedCeiling(int32_t counts[kBins]);
  void Adapt();
  void UpdateLuminanceMap();

  const int32_t* Measured() const { return measured_; }
  const ModeHistograms& Modes() const { return modes_; }
  uint32_t Flags() const { return flags_; }
  // World range, natural logs, and its bin width ((max - min)/255).
  float WorldMax() const { return worldMax_; }
  float WorldMin() const { return worldMin_; }
  float BinWidth() const { return binWidth_; }
  float WorldMaxLinear() const { return worldMaxLinear_; }
  float WorldMinLinear() const { return worldMinLinear_; }
  // Remapped statistics (linear luminance).
  float LumMin() const { return lumMin_; }
  float LumMax() const { return lumMax_; }
  float LumAvg() const { return lumAvg_; }
  float CurrentLuminance() const { return current_; }
  float AdaptedFrom() const { return adaptedFrom_; }
  float AdaptTo() const { return adaptTo_; }
  float TotalTime() const { return totalTime_; }
  float TimeAdapted() const { return timeAdapted_; }
  const float* LuminanceMap() const { return lumMap_; }
  // The per-bin values of the last redistribution.
  const float* ThresholdLuminance() const { return threshold_; }
  const float* ThresholdOverLuminance() const { return thresholdOverLum_; }
  const int32_t* BinCeilings() const { return ceilings_; }

  // Display range, natural logs.
  static const float kDisplayMax;
  static const float kDisplayMin;

 private:
  uint32_t SelectedMode() const { return histogramMode < kModes ? histogramMode : kMeasured; }

  int32_t measured_[kBins] = {};
  ModeHistograms modes_ = {};
  uint32_t flags_ = 0;
  float worldMax_;
  float worldMin_;
  float binWidth_;
  float worldMaxLinear_;
  float worldMinLinear_;
  float lumMin_ = 1e-4f;
  float lumMax_ = 1e6f;
  float lumAvg_ = 5e5f;
  float current_ = 1e-4f;
  float adaptedFrom_ = 1e-4f;
  float adaptTo_ = 1e-4f;
  float totalTime_ = 0.0f;
  float timeAdapted_ = 0.0f;
  float lumMap_[kBins] = {};
  float threshold_[kBins] = {};
  float thresholdOverLum_[kBins] = {};
  int32_t ceilings_[kBins] = {};
};

// The three luminance images: index 0 is the one this frame renders into,
// 2 the one rendered two frames earlier. Images are named by slot numbers
// 0..2 of the owner's textures.
class LuminanceRing {
 public:
  // One frame with auto exposure on: the count rises to at most 3 and the
  // slots rotate (the oldest becomes image 0). True when image 2 is to be
  // read back now (the count is 3).
  bool Advance();
  // Before the ring is full the histogram reads image 0 in its own frame.
  bool ReadsCurrentImage() const { return filled_ <= 2; }
  uint32_t Image(uint32_t index) const { return slots_[index]; }
  uint32_t Filled() const { return filled_; }

 private:
  uint32_t slots_[3] = {0, 1, 2};
  uint32_t filled_ = 0;
};

}  // namespace HighDynamicRange
