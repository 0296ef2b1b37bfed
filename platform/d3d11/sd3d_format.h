// Sizes and families of the recording device's formats (numbers 0-132 as the
// engine passes them): bytes per element or 4x4 block, whether the format is
// block-compressed, typeless or a depth format, and which view formats a
// resource format admits. Constant data, any thread; unknown numbers answer
// size 0 ("not supported").
#pragma once

#include <cstdint>

namespace sd3d {

struct FormatLayout {
  uint8_t bytesPerBlock;  // per element, or per 4x4 block when compressed
  uint8_t blockSize;      // 1 or 4
  uint8_t family;         // formats of one family share it (0 = none)
  uint8_t typeless : 1;
  uint8_t depth : 1;
};

const FormatLayout& GetFormatLayout(uint32_t format);
inline bool IsSupportedFormat(uint32_t format) { return GetFormatLayout(format).bytesPerBlock != 0; }
// True when a view of `viewFormat` may be made of a resource of
// `resourceFormat`: the same format, or a typeless resource of its family.
bool IsViewCompatible(uint32_t resourceFormat, uint32_t viewFormat);
// Row bytes of one level row (blocks across x bytes per block), unaligned.
uint64_t RowBytes(uint32_t format, uint32_t width);
// Rows of blocks of a level.
uint32_t BlockRows(uint32_t format, uint32_t height);

}  // namespace sd3d
