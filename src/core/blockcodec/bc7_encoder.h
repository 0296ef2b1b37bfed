// The BC7 block encoder: sixteen RGBA pixels (already converted for the
// target; sRGB targets get encoded values) into one 16-byte block of the
// published BC7 layout. The search runs the eight modes in order, with
// their rotations and index selections, ranks each mode's partitions by a
// rough error, refines the best quarter (quantised endpoints, then a
// perturbation and window search per channel) and keeps the block of the
// lowest error, stopping as soon as a block is exact.
//
// Threads: no state between calls; any thread. Everything lives on the
// caller's stack.
// Bad input: non-finite channels are read as 0 (NaN) or the nearest end of
// [0, 1] before they are converted to bytes.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

// One row of the mode table: subsets - 1, partition bits, p-bits, rotation
// bits, index-selection bits, index bits, second index bits, and the colour
// and alpha precisions without and with the p-bit.
struct Bc7ModeInfo {
  uint8_t subsetsMinusOne;
  uint8_t partitionBits;
  uint8_t pBits;
  uint8_t rotationBits;
  uint8_t indexSelectionBits;
  uint8_t indexBits;
  uint8_t secondIndexBits;
  uint8_t colourBits, alphaBits;
  uint8_t colourPrecision, alphaPrecision;
};
extern const Bc7ModeInfo kBc7Modes[8];

// Encodes the block and answers its error: the sum of squared differences,
// in 8-bit units over the four channels, between the pixels as bytes and
// the block as decoded.
float EncodeBC7Block(uint8_t block[16], const BlockPixel pixels[16]);

// The byte a channel value becomes: (int)(clamp(v * 255 + 0.01, 0, 255)).
uint8_t Bc7Byte(float value);

}  // namespace blockcodec
