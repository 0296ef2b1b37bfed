// The partition tables, anchor pixels and interpolation weights of the
// published BC6H and BC7 block layouts, and the small pieces both encoders
// share: the bit writer, the half-float conversion and the endpoint fit of
// a subset of a block's pixels.
//
// Threads: constant tables and pure functions; any thread.
// Bad input: shapes are taken modulo 64 and subsets modulo 3; pixel numbers
// of a subset must be below 16 (asserted); non-finite floats are read as 0
// (NaN) or the nearest end of the range before they are converted.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

// Subset (0-2) of pixel p in shape s of a block of `subsets` subsets (1-3).
uint32_t PartitionSubset(uint32_t subsets, uint32_t shape, uint32_t pixel);
// The anchor pixel of subset k (pixel 0 for subset 0).
uint32_t AnchorPixel(uint32_t subsets, uint32_t shape, uint32_t subset);
// The interpolation weights (out of 64) of 2-, 3- and 4-bit indices.
const uint8_t* InterpolationWeights(uint32_t indexBits);

// Writes the low `count` bits (at most 8) of value at bit `position` of
// buffer, least significant bit first, and advances the position.
void WriteBits(uint8_t* buffer, uint32_t* position, uint32_t count, uint32_t value);

// The 16-bit half nearest to x (ties to even); magnitudes beyond the largest
// finite half give 0x7FFF with x's sign, magnitudes below the smallest
// denormal give 0.
uint16_t FloatToHalf(float x);

// Endpoints of the colours of `count` pixels of a block (their numbers in
// subset) for four palette steps, unweighted.
void FitSubsetEndpointsRGB(const BlockPixel pixels[16], const uint8_t* subset, uint32_t count, float x[3], float y[3]);
// The same over four channels.
void FitSubsetEndpointsRGBA(const BlockPixel pixels[16], const uint8_t* subset, uint32_t count, float x[4], float y[4]);

}  // namespace blockcodec
