// The film grain texture of the full-screen effect binding: 256 x 256
// texels of grey noise (B8G8R8A8, alpha equal to the grey), each drawn with
// RandomIntRange(0, 255) from the process-wide generator, row by row.
//
// Threads: the RunLoop thread (the process-wide generator's).
// Bad input: a null destination (a failed lock) leaves the texture unfilled
// and draws nothing.
#pragma once

#include <cstdint>

namespace HighDynamicRange {

constexpr uint32_t kGrainSize = 256;

// Writes the 256 rows of 256 four-byte texels, `pitch` bytes apart.
void FillGrainTexels(uint8_t* texels, uint32_t pitch);

}  // namespace HighDynamicRange
