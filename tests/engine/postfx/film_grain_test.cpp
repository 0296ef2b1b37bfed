// The film grain texture: grey noise from the process-wide generator in
// row order, alpha equal to the grey, rows by the pitch; a failed lock
// draws nothing.
#include "engine/postfx/film_grain.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/core/serialisation/random.h"

namespace {

using namespace HighDynamicRange;

TEST(FilmGrainTest, TexelsAreGreyDrawsInRowOrder) {
  const uint32_t pitch = kGrainSize * 4 + 16;
  std::vector<uint8_t> texels(size_t{pitch} * kGrainSize, 0xab);
  SeedGlobalRandom(77);
  FillGrainTexels(texels.data(), pitch);
  SeedGlobalRandom(77);
  uint32_t distinct[256] = {};
  for (uint32_t y = 0; y < kGrainSize; ++y) {
    for (uint32_t x = 0; x < kGrainSize; ++x) {
      const uint8_t* t = &texels[size_t{y} * pitch + 4 * x];
      const int32_t expected = RandomIntRange(0, 255);
      ASSERT_EQ(t[0], expected) << x << ", " << y;
      ASSERT_TRUE(t[1] == t[0] && t[2] == t[0] && t[3] == t[0]) << x << ", " << y;
      ++distinct[t[0]];
    }
    // The row padding is not written.
    for (uint32_t p = kGrainSize * 4; p < pitch; ++p) ASSERT_EQ(texels[size_t{y} * pitch + p], 0xab);
  }
  // Noise over the whole range, not a constant.
  EXPECT_GT(distinct[0] + distinct[1] + distinct[2], 0u);
  EXPECT_GT(distinct[253] + distinct[254] + distinct[255], 0u);
  // A failed lock: no draw is taken.
  SeedGlobalRandom(5);
  FillGrainTexels(nullptr, pitch);
  const int32_t first = RandomIntRange(0, 255);
  SeedGlobalRandom(5);
  EXPECT_EQ(RandomIntRange(0, 255), first);
}

}  // namespace
