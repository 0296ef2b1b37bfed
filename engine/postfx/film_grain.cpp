/*
 * One random grey fills all four bytes of a texel, so a fill takes 65536 draws and writes 1024
 * bytes a row, leaving further pitch bytes alone.
 */
#include "engine/postfx/film_grain.h"

#include "src/core/serialisation/random.h"

namespace HighDynamicRange {

void FillGrainTexels(uint8_t* texels, uint32_t pitch) {
  if (texels == nullptr) return;
  for (uint32_t y = 0; y < kGrainSize; ++y) {
    uint8_t* row = texels + uint64_t{pitch} * y;
    for (uint32_t x = 0; x < kGrainSize; ++x) {
      const uint8_t grey = static_cast<uint8_t>(RandomIntRange(0, 255));
      for (int c = 0; c < 4; ++c) row[4 * x + c] = grey;
    }
  }
}

}  // namespace HighDynamicRange
