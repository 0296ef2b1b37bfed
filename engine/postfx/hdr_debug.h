// The HDR node's debug pictures as values: the names the text dump shows
// for a tone-map operator, and the 128 x 64 histogram picture painted from
// the exposure state's arrays, one bar a column.
//
// Threads: any; no state. Bad input: values without a name show as
// "VERY BROKEN THING"; a mode past the last or a kind past 5 paints an
// empty picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/postfx/hdr_exposure.h"

class DebugDraw;

namespace HighDynamicRange {

constexpr const char* kBrokenName = "VERY BROKEN THING";

// The operator's name for 0 to 9, else kBrokenName.
const char* ToneMapOperatorName(uint32_t toneMapOperator);
// "Measured", "AdjustedLinearCeiling", "AdjustedRedistributedCeiling",
// "AdjustedContrastSensitivity" for 0 to 3, else kBrokenName.
const char* HistogramModeName(uint32_t mode);
// "Manual", "KeyValue", "Log10Luminance" for 0 to 2, else kBrokenName.
const char* AutoExposureName(uint32_t mode);

// The text dump's layout: lines 20 pixels apart from (10, 700) down; a line
// that would start below y = 30 starts the next column, 250 pixels right,
// at y = 700 again. Every line is drawn at scale 20 in colour FFFF0000.
constexpr float kDebugTextScale = 20.0f;
constexpr uint32_t kDebugTextColour = 0xFFFF0000u;

struct DebugTextLine {
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
};

class DebugTextColumns {
 public:
  // printf-formatted.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The top of the next column.
  void NextColumn();
  const std::vector<DebugTextLine>& Lines() const { return lines_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  // Every line through the debug-draw object's text operation.
  void Draw(DebugDraw* draw) const;

 private:
  std::vector<DebugTextLine> lines_;
  float x_ = 10.0f;
  float y_ = 700.0f;
};

class EffectProcessor;
class HdrStage;
// The processor's lines (sizes, flags, ranges, the adaptation, its tone-map
// settings and curve), from the top of the next column.
void AppendProcessorDebugText(const EffectProcessor& processor, DebugTextColumns* text);
// The node's lines (its settings, frame time, measured and adapted
// luminance and tone curve), from the stage.
void AppendNodeDebugText(const HdrStage& stage, DebugTextColumns* text);

// The height of a column's bar for `value` (0 to 1 fills the 64 rows):
// trunc(64 x value), raised to 1 for a positive value that would truncate
// to 0 (*raised set then).
uint32_t HistogramBarHeight(float value, bool* raised);

// The value of column `column` of picture `kind` of histogram `mode`
// (bin = trunc(column / 128 x 256)): 0 normalised over 1.1 x the largest
// normalised value of mode 0, 1 cumulative, 2 remapped over ln 255, 3
// threshold luminance, 4 threshold over luminance and 5 bin ceiling, each
// over its largest value.
float HistogramPictureValue(const ExposureState& state, uint32_t mode, uint32_t kind, uint32_t column);

// Paints the picture into 128 x 64 B8G8R8A8 texels, row 0 the top, rows
// `pitch` bytes apart: blue 0xFF everywhere when the out-of-range flags
// are set; in the bar (the bottom rows) red 0xFF, and green 0xFF unless
// the bar was raised; alpha 0.
void PaintHistogramImage(const ExposureState& state, uint32_t mode, uint32_t kind, uint8_t* bits, uint32_t pitch);

}  // namespace HighDynamicRange
