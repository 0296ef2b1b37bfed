// The BC6H block encoder: sixteen RGB float pixels into one 16-byte block
// of the published BC6H layout, unsigned (BC6H_UF16) or signed (BC6H_SF16).
// The search runs the fourteen modes in order, ranks each two-region mode's
// 32 partitions by a rough error, refines the best quarter (quantised
// endpoints, the fit test of the mode's bits, a perturbation search per
// channel) and keeps the block of the lowest error, stopping as soon as a
// block is exact. Alpha is ignored.
//
// Threads: no state between calls; any thread. Everything lives on the
// caller's stack.
// Bad input: NaN channels are read as 0 and infinities as the largest
// finite half; every channel is limited to the largest finite half (and to
// 0 below for the unsigned form) before it is quantised.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

// One row of the mode table: the mode code, the region count, whether B0,
// A1 and B1 are stored as differences from A0, the index bits and the bits
// of A0 and of B0, A1 and B1 per channel.
struct Bc6hModeInfo {
  uint8_t code;
  uint8_t regions;
  bool deltas;
  uint8_t indexBits;
  uint8_t endpointBits;
  uint8_t deltaBits[3];
};
extern const Bc6hModeInfo kBc6hModes[14];

// An integer colour in the half-float domain.
struct IntColour {
  int32_t r, g, b;
};

// Encodes the block and answers its error: the sum over the pixels of the
// squared RGB distance between the pixels' integer colours and the block as
// decoded (half bits, magnitude negated for negative values).
float EncodeBC6HBlock(uint8_t block[16], bool isSigned, const BlockPixel pixels[16]);

// The integer colour channel of a float.
int32_t Bc6hInteger(float value, bool isSigned);

// Writes a block of mode (a row of kBc6hModes) with the endpoints A0, B0,
// A1, B1 (deltas already taken for delta modes) and the pixels' indices.
void WriteBC6HBlock(uint8_t block[16], uint32_t mode, uint32_t shape, const IntColour endpoints[4],
                    const uint8_t indices[16]);

}  // namespace blockcodec
