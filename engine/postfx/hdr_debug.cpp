/*
 * Turns the HDR state into text columns and a histogram picture for debugging. The two Append
 * functions read the stage or the processor and push formatted lines into DebugTextColumns, which
 * fixes each position as the line is added; nothing is drawn until Draw walks the list. For the
 * picture, HistogramPictureValue selects and scales a bin, HistogramBarHeight turns the value into
 * rows, and PaintHistogramImage writes the texels. The exposure state is only read.
 */
#include "engine/postfx/hdr_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/postfx/hdr_effect_processor.h"
#include "engine/postfx/hdr_stage.h"
#include "engine/postfx/tone_mapping.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/debug_draw.h"

namespace HighDynamicRange {

namespace {

constexpr uint32_t kPictureWidth = 128;
constexpr uint32_t kPictureHeight = 64;

float Largest(const float* values) { return *std::max_element(values, values + kBins); }

// Returned as float so that kind 5 is not an integer division, which would give 0 for every bin
// below the largest.
float LargestCeiling(const int32_t* ceilings) {
  return static_cast<float>(*std::max_element(ceilings, ceilings + kBins));
}

}  // namespace

const char* ToneMapOperatorName(uint32_t toneMapOperator) {
  // An operator without a name comes back as null, which must not reach the %s of the dumps.
  const char* name = OperatorName(toneMapOperator);
  return name != nullptr ? name : kBrokenName;
}

const char* HistogramModeName(uint32_t mode) {
  static const char* const kNames[] = {"Measured", "AdjustedLinearCeiling", "AdjustedRedistributedCeiling",
                                       "AdjustedContrastSensitivity"};
  return mode < 4 ? kNames[mode] : kBrokenName;
}

const char* AutoExposureName(uint32_t mode) {
  static const char* const kNames[] = {"Manual", "KeyValue", "Log10Luminance"};
  return mode < 3 ? kNames[mode] : kBrokenName;
}

void DebugTextColumns::Add(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  DebugTextLine line;
  // vsnprintf returns the length the whole text would have had, so a 300-character line is cut to
  // the 255 that fit; a negative result, a formatting error, gives an empty line that still takes
  // its place.
  line.text.assign(buffer, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof(buffer) - 1));
  line.x = x_;
  line.y = y_;
  lines_.push_back(std::move(line));
  // The position moves on after the line is stored, so x_ and y_ describe where the next line
  // goes. Starting at 700, a column holds 34 lines, the last at y = 40.
  y_ -= 20.0f;
  if (y_ < 30.0f) NextColumn();
}

void DebugTextColumns::NextColumn() {
  x_ += 250.0f;
  y_ = 700.0f;
}

void DebugTextColumns::Draw(DebugDraw* draw) const {
  if (draw == nullptr) return;
  for (const DebugTextLine& line : lines_) {
    draw->DrawText(line.text.c_str(), static_cast<uint32_t>(line.text.size()), kDebugTextScale,
                   DebugVector{line.x, line.y, 0.0f, 0.0f}, kDebugTextColour);
  }
}

namespace {

// Shared by both dumps, so the node's curve and the processor's print in the same form and can be
// compared line by line.
void AppendFilmic(const FilmicToneMapParams& f, DebugTextColumns* text) {
  text->Add("ShoulderStrength: %f", f.shoulderStrength);
  text->Add("LinearStrength: %f", f.linearStrength);
  text->Add("ToeStrength: %f", f.toeStrength);
  text->Add("ToeNumerator: %f", f.toeNumerator);
  text->Add("ToeDenominator: %f", f.toeDenominator);
  text->Add("LinearWhite: %f", f.linearWhite);
}

}  // namespace

void AppendNodeDebugText(const HdrStage& stage, DebugTextColumns* text) {
  const HdrNodeSettings& s = stage.settings;
  text->Add("-- class HDREffectNode RawData --");
  text->Add("Histogram: %s", HistogramModeName(s.histogramMode));
  text->Add("Histogram sample width: %f", s.histogramSampleWidth);
  text->Add("KeyValue: %f", s.keyValue);
  text->Add("WhiteLevel: %f", s.whiteLevel);
  text->Add("DispLumScale: %f", s.displayLuminanceScale);
  text->Add("manualExposure: %f", s.manualExposure);
  text->Add("exposureThreshold: %f", s.exposureThreshold);
  text->Add("AutoExposure: %s", AutoExposureName(s.autoExposureMode));
  text->Add("ToneMap: %s", ToneMapOperatorName(s.toneMapOperator));
  text->Add("Percentiles: %f, %f, %f", s.percentiles[0], s.percentiles[1], s.percentiles[2]);
  text->Add("FrameTimeDelta: %f", stage.FrameTimeDelta());
  const float* m = stage.MeasuredLuminance();
  text->Add("MeasuredLum: %f, %f, %f", m[0], m[1], m[2]);
  text->Add("LumToAdapt: %f", stage.LuminanceToAdapt());
  text->Add("-- struct FilmicToneMapParams RawData --");
  AppendFilmic(s.filmic, text);
}

void AppendProcessorDebugText(const EffectProcessor& processor, DebugTextColumns* text) {
  const ExposureState& e = processor.Exposure();
  const ToneMapSettings& t = processor.ToneMap();
  o3dTexture* lum = processor.LuminanceImage(0);
  // The 31 lines below fit the 34 of one column; more than three extra lines would spill into the
  // next.
  text->NextColumn();
  text->Add("-- class HighDynamicRange::EffectProcessor RawData --");
  text->Add("Buffers: %u x %u [%u]", processor.Width(), processor.Height(), processor.Format());
  text->Add("LumImage: %u x %u [%u]", processor.LuminanceSize().width, processor.LuminanceSize().height,
            lum != nullptr ? lum->Format() : 0u);
  text->Add("Histogram: %s", HistogramModeName(e.histogramMode));
  text->Add("BinOutOfRange: %d", static_cast<int32_t>(e.Flags()));
  text->Add("Display LumRange: Max %f, Min %f", ExposureState::kDisplayMax, ExposureState::kDisplayMin);
  text->Add("World LumRange: Max %f, Min %f", e.WorldMax(), e.WorldMin());
  text->Add("Delta Bin: %f", e.BinWidth());
  text->Add("World LumRange(Lin): Max %f, Min %f", e.WorldMaxLinear(), e.WorldMinLinear());
  text->Add("Lum Remap: Max %f, Avg %f, Min %f", e.LumMax(), e.LumAvg(), e.LumMin());
  text->Add("Curr Lum: %f", e.CurrentLuminance());
  text->Add("Adapted Lum: %f", e.AdaptedFrom());
  text->Add("Adapt To Lum: %f", e.AdaptTo());
  text->Add("Delta Time: %f", e.deltaTime);
  text->Add("Total Time: %f", e.TotalTime());
  text->Add("Time Adapted: %f", e.TimeAdapted());
  text->Add("GlobToneMap Percentile: Max %f, Avg %f, Min %f", e.percentileHigh, e.percentileMiddle, e.percentileLow);
  text->Add("KeyValue %f", t.keyValue);
  text->Add("WhiteLevel %f", t.whiteLevel);
  text->Add("DisplayLumScale %f", t.displayLumScale);
  text->Add("ToneMap: %s", ToneMapOperatorName(t.toneMapOperator));
  text->Add("AutoExposure: %s", AutoExposureName(t.autoExposureMode));
  text->Add("ManualExposure %f", t.manualExposure);
  text->Add("ExposureThreshold %f", t.exposureThreshold);
  text->Add("-- -- FilmicToneMapParams -- --");
  AppendFilmic(t.filmic, text);
}

uint32_t HistogramBarHeight(float value, bool* raised) {
  *raised = false;
  // Infinity is clamped to 64 here, but NaN passes through both calls because its comparisons are
  // false. The isfinite test below then stops it, since converting NaN to an integer is undefined.
  const float scaled = std::min(std::max(64.0f * value, 0.0f), 64.0f);
  uint32_t height = std::isfinite(scaled) ? static_cast<uint32_t>(scaled) : 0;
  // Keeps small but non-empty bins visible: 0.01 scales to 0.64, truncates to 0 and becomes one
  // row, while 0.5 gives 32 rows and is not marked.
  if (height == 0 && value > 0.0f) {
    height = 1;
    *raised = true;
  }
  return height;
}

float HistogramPictureValue(const ExposureState& state, uint32_t mode, uint32_t kind, uint32_t column) {
  // Guards the array indexing below; an unknown kind falls to the default case instead.
  if (mode >= kModes || column >= kPictureWidth) return 0.0f;
  // There are more bins than columns, so bins are skipped, not averaged: with 256 bins, column 3
  // shows bin 6 and bin 7 is never seen.
  const uint32_t bin = column * kBins / kPictureWidth;
  const ModeHistograms& h = state.Modes();
  switch (kind) {
    case 0:
      // All modes are divided by the peak of mode 0, so their pictures share one scale and can be
      // compared. The peak of mode 0 itself reaches 1 / 1.1, which is 58 of the 64 rows; an
      // adjusted mode that rises higher is clipped at the top.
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
  // Any set flag tints the whole picture, background included, so the warning shows even where
  // there are no bars.
  const uint8_t blue = state.Flags() != 0 ? 0xFF : 0x00;
  for (uint32_t column = 0; column < kPictureWidth; ++column) {
    bool raised = false;
    // A division by a zero maximum gives no bar (NaN) or a full one.
    const uint32_t bar = HistogramBarHeight(HistogramPictureValue(state, mode, kind, column), &raised);
    for (uint32_t row = 0; row < kPictureHeight; ++row) {
      // The bar is at most 64, so the unsigned subtraction cannot wrap; a bar of 1 fills row 63
      // only.
      const bool in = row >= kPictureHeight - bar;
      uint8_t* texel = bits + size_t{row} * pitch + 4 * column;
      texel[0] = blue;
      // Ordinary bars come out yellow and raised ones red; with the blue of the flags they turn
      // white and magenta.
      texel[1] = in && !raised ? 0xFF : 0x00;
      texel[2] = in ? 0xFF : 0x00;
      texel[3] = 0x00;
    }
  }
}

}  // namespace HighDynamicRange
