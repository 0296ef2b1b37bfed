// The block compression driver of the block codec: CompressImage turns one
// uncompressed 2D image into a block-compressed image (BC1-BC5) by walking
// it in 4 x 4 blocks: each block is expanded to sixteen working pixels,
// partial blocks are filled from their own pixels, the pixels are converted
// for the target and handed to the target's block encoder. The serial loop
// walks bands of four rows; the parallel loop shares the numbered blocks
// among the OpenMP runtime's threads with the static schedule.
//
// Threads: CompressImage and the serial loop run on the calling thread; the
// parallel loop on the OpenMP threads (each block reads its own pixels and
// writes its own block).
// Bad input: block-compressed sources and non-block targets are refused
// (E_INVALIDARG); typeless, planar and palettised formats, sources below 8
// bits per pixel and targets without an encoder are not supported; null
// pixels give E_POINTER. The source image's pitches and pointer are the
// caller's contract.
#pragma once

#include <cstdint>

#include "src/core/blockcodec/image_set.h"
#include "src/core/blockcodec/pixel_conversion.h"

namespace blockcodec {

// Compression option flags (encoder flags: see colour_block_encoder.h).
constexpr uint32_t kCompressSrgbInput = 0x1000000;
constexpr uint32_t kCompressSrgbOutput = 0x2000000;
constexpr uint32_t kCompressParallel = 0x10000000;

enum class BlockEncoder : uint8_t { BC1, BC2, BC3, BC4U, BC4S, BC5U, BC5S, BC6HU, BC6HS, BC7 };

struct BlockEncoderEntry {
  BlockEncoder encoder;
  uint32_t blockBytes;
  uint32_t takeFlags;
};

// False when the target has no encoder.
bool SelectBlockEncoder(uint32_t targetFormat, BlockEncoderEntry* out);

// One block of `source` with its top-left pixel at (x, y) (partial blocks
// filled as the loops do) into `out` for `targetFormat`, with no options and
// an alpha threshold of 0.5; false when the target has no encoder, the
// position lies outside the source or a row cannot be expanded. For
// programs that encode blocks one at a time.
bool CompressOneBlock(const o3dImage& source, uint32_t targetFormat, uint32_t x, uint32_t y, uint8_t* out);

int32_t CompressImage(const o3dImage& source, uint32_t targetFormat, uint32_t options, float alphaThreshold,
                      o3dImageSet* out);
int32_t CompressBlocksSerial(const o3dImage& source, const o3dImage& destination, uint32_t encoderOptions,
                             uint32_t srgbOptions, float alphaThreshold);
int32_t CompressBlocksParallel(const o3dImage& source, const o3dImage& destination, uint32_t encoderOptions,
                               uint32_t srgbOptions, float alphaThreshold);

}  // namespace blockcodec
