// The colour packer and the orthonormal frame of render transforms.
#include <gtest/gtest.h>

#include "src/core/maths/packed_colour.h"
#include "src/core/maths/render_transform.h"

namespace {

// The alpha is scaled by 255, its fraction dropped, and the byte replaces whatever the colour held
// on top: 0.999 gives 254.745 and so 0xFE, not the 0xFF of rounding.
TEST(PackedColour, AlphaIsTruncatedIntoTheTopByteOverTheColour) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t word;
  } cases[] = {
      {0x11223344u, 1.0f, 0xFF223344u},
      {0x00ABCDEFu, 0.5f, 0x7FABCDEFu},  // 127.5 truncates to 127
      {0xFFFFFFFFu, 0.0f, 0x00FFFFFFu},
      {0x00000001u, 0.999f, 0xFE000001u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackedColour(c.colour, c.alpha).word, c.word) << c.alpha;
}

TEST(RenderTransform, OrthonormalFrameFollowsTheThirdRowAndKeepsTheTranslation) {
  maths::RenderTransform source{};
  // Row 0 holds nines that must not reach the result: the expected 1 0 0 is the cross product of
  // the unit second and third rows.
  const float rows[4][4] = {{9, 9, 9, 9}, {0, 2, 0, 0}, {0, 0, 3, 0}, {5, 6, 7, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) source.rows[r][c] = rows[r][c];
  }
  maths::RenderTransform out{};
  out.flags = 0x10;
  out.SetOrthonormalFrom(source);
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(out.rows[r][c], want[r][c]) << r << " " << c;
  }
  // The bit set beforehand stays and the low four are added: 0x10 | 0x0F is 0x1F.
  EXPECT_EQ(out.flags, 0x1Fu);
  // A skewed source: the rows come out unit length and at right angles.
  source.rows[1][0] = 1;
  // Rows 1 and 2 now have a dot product of 2, so scaling alone cannot square them.
  source.rows[2][1] = 1;
  out.SetOrthonormalFrom(source);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const float dot =
          out.rows[a][0] * out.rows[b][0] + out.rows[a][1] * out.rows[b][1] + out.rows[a][2] * out.rows[b][2];
      EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6f) << a << " " << b;
    }
  }
}

}  // namespace
