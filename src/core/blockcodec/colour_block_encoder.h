// The BC1, BC2 and BC3 block encoders of the block codec: one block of
// sixteen working pixels (already converted for the target) into the
// published 8-byte BC1 and 16-byte BC2 and BC3 layouts, with the endpoint
// fits shared by BC4 and BC5.
//
// Threads: no state between calls; any thread.
// Bad input: non-finite channels are read as 0 (NaN) or the nearest end of
// the range (infinities) before they are quantised.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

// Encoder option flags.
constexpr uint32_t kDitherColour = 0x10000;
constexpr uint32_t kDitherAlpha = 0x20000;
constexpr uint32_t kUniformWeights = 0x40000;

struct Vec3 {
  float r, g, b;
};

void EncodeBC1Block(uint8_t block[8], const BlockPixel pixels[16], float alphaThreshold, uint32_t options);
void EncodeBC2Block(uint8_t block[16], const BlockPixel pixels[16], uint32_t options);
void EncodeBC3Block(uint8_t block[16], const BlockPixel pixels[16], uint32_t options);
// The colour half: 3 steps and cut-out pixels when `cutOut` finds alpha
// below the threshold, else 4 steps.
void EncodeBC1Colour(uint8_t block[8], const BlockPixel pixels[16], float alphaThreshold, bool cutOut,
                     uint32_t options);
// Endpoints of 16 (weighted) colour points for 3 or 4 steps.
void FitColourEndpoints(const Vec3 points[16], int steps, uint32_t options, Vec3* first, Vec3* second);
// Endpoints of 16 values for 6 or 8 steps, unsigned ([0, 1]) or signed
// ([-1, 1]).
void FitAlphaEndpoints(const float values[16], int steps, bool isSigned, float* start, float* end);

// A float made safe to quantise: NaN gives 0, other values are limited to
// [low, high].
float Sanitise(float value, float low, float high);

}  // namespace blockcodec
