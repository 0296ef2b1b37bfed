// The HDR node's debug pictures as values: the names the text dump shows
// for a tone-map operator, and the 128 x 64 histogram picture painted from
// the exposure state's arrays, one bar a column.
//
// Threads: any; no state. Bad input: values without a name show as
// "VERY BROKEN THING"; a mode past the last or a kind past 5 paints an
// empty picture.
#pragma once

#include <cstdint>

#include "engine/postfx/hdr_exposure.h"

namespace HighDynamicRange {

constexpr const char* kBrokenName = "VERY BROKEN THING";

// The operator's name for 0 to 9, else kBrokenName.
const char* ToneMapOperatorName(uint32_t toneMapOperator);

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
