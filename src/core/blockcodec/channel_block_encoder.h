// The BC4 and BC5 block encoders of the block codec: one channel (BC4, red)
// or two (BC5, red then green) of sixteen working pixels into the published
// 8-byte single-channel blocks, unsigned or signed.
//
// Threads: no state between calls; any thread.
// Bad input: NaN values are read as 0 and values are limited to the
// format's range before they are coded.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

void EncodeBC4UBlock(uint8_t block[8], const BlockPixel pixels[16]);
void EncodeBC4SBlock(uint8_t block[8], const BlockPixel pixels[16]);
void EncodeBC5UBlock(uint8_t block[16], const BlockPixel pixels[16]);
void EncodeBC5SBlock(uint8_t block[16], const BlockPixel pixels[16]);

// The two endpoint bytes of 16 values (signed codes as their bytes).
void FitBC4Endpoints(const float values[16], bool isSigned, uint8_t* endpoint0, uint8_t* endpoint1);
// Stores each value's nearest palette entry of the block's endpoints.
void AssignBC4Indices(uint8_t block[8], const float values[16], bool isSigned);
// Palette entry k (0-7) of a block with the given endpoint bytes.
float DecodeBC4Value(uint8_t endpoint0, uint8_t endpoint1, int k, bool isSigned);

}  // namespace blockcodec
