// The SMAA area and search tables as the generator computes them: their
// sizes and layout, the patterns that must not blend, the mirror
// symmetries of the orthogonal patterns, the areas a long L and Z line must
// add up to, a diagonal along the pixel corners covering half a pixel, and
// the search table's known distances.
#include "engine/postfx/smaa_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

namespace smaa = HighDynamicRange::smaa;

// The table's texel of orthogonal pattern `pattern` at distances l^2, r^2.
std::pair<int, int> OrthoTexel(uint32_t pattern, uint32_t offset, uint32_t l, uint32_t r) {
  static const uint32_t edges[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                        {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};
  const uint32_t x = 16 * edges[pattern][0] + l;
  const uint32_t y = 80 * offset + 16 * edges[pattern][1] + r;
  const std::vector<uint8_t>& t = smaa::AreaTable();
  const size_t at = size_t{y} * smaa::kAreaPitch + 2 * x;
  return {t[at], t[at + 1]};
}

TEST(SmaaTables, SizesAndTheRowsBelowTheDiagonalBlocksAreEmpty) {
  EXPECT_EQ(smaa::AreaTable().size(), size_t{320} * 560);
  EXPECT_EQ(smaa::SearchTable().size(), size_t{64} * 16);
  // The diagonal half has five offset blocks of 80 rows; rows 400..559 of
  // it stay zero.
  const std::vector<uint8_t>& t = smaa::AreaTable();
  for (uint32_t y = 400; y < 560; ++y) {
    for (uint32_t x = 80; x < 160; ++x) ASSERT_EQ(t[size_t{y} * 320 + 2 * x] | t[size_t{y} * 320 + 2 * x + 1], 0);
  }
  // And the diagonal half is not empty above them.
  uint32_t nonZero = 0;
  for (uint32_t y = 0; y < 400; ++y) nonZero += t[size_t{y} * 320 + 2 * 100] != 0;
  EXPECT_GT(nonZero, 0u);
}

TEST(SmaaTables, StraightLinesAndCrossesDoNotBlend) {
  // 0: no crossing edge; 5, 10, 15: the crossing edges go through the line.
  for (uint32_t pattern : {0u, 5u, 10u, 15u}) {
    for (uint32_t o = 0; o < smaa::kOrthoOffsets; ++o) {
      for (uint32_t l = 0; l < 16; ++l) {
        for (uint32_t r = 0; r < 16; ++r) {
          ASSERT_EQ(OrthoTexel(pattern, o, l, r), std::make_pair(0, 0)) << pattern << " " << o << " " << l << " " << r;
        }
      }
    }
  }
}

TEST(SmaaTables, OrthogonalPatternsMirror) {
  // Left-right: a pattern at (l, r) is its mirror at (r, l). Up-down (no
  // offset): R and G exchange.
  struct Mirror {
    uint32_t a, b;
    bool upDown;
  };
  const Mirror mirrors[] = {{1, 2, false}, {4, 8, false},  {3, 3, false},   {12, 12, false},
                            {6, 9, false}, {7, 11, false}, {13, 14, false}, {1, 4, true},
                            {2, 8, true},  {3, 12, true},  {6, 9, true},    {7, 13, true}};
  for (const Mirror& m : mirrors) {
    for (uint32_t l = 0; l < 16; ++l) {
      for (uint32_t r = 0; r < 16; ++r) {
        SCOPED_TRACE(testing::Message() << m.a << " / " << m.b << " at " << l << ", " << r);
        if (m.upDown) {
          const auto a = OrthoTexel(m.a, 0, l, r), b = OrthoTexel(m.b, 0, l, r);
          ASSERT_EQ(a.first, b.second);
          ASSERT_EQ(a.second, b.first);
        } else {
          // Exact before rounding to bytes (a half-way area may round
          // either way).
          for (uint32_t o = 0; o < smaa::kOrthoOffsets; ++o) {
            const double dl = double(l) * l, dr = double(r) * r;
            const smaa::Area a = smaa::OrthogonalArea(m.a, dl, dr, smaa::kOrthoOffset[o]);
            const smaa::Area b = smaa::OrthogonalArea(m.b, dr, dl, smaa::kOrthoOffset[o]);
            ASSERT_NEAR(a.r, b.r, 1e-9) << "offset " << o;
            ASSERT_NEAR(a.g, b.g, 1e-9) << "offset " << o;
          }
        }
      }
    }
  }
}

TEST(SmaaTables, LongLinesCoverTheirTriangles) {
  // Over a line of d pixels (d odd), the areas of its pixels add up to the
  // triangles between the edge and the revectorised line: for an L, half
  // the line at height 1/2, d / 8; for a Z, d / 8 on each side.
  for (uint32_t d : {1u, 5u, 9u, 31u}) {
    SCOPED_TRACE(testing::Message() << "d " << d);
    double l = 0, zBelow = 0, zAbove = 0;
    for (uint32_t x = 0; x < d; ++x) {
      l += smaa::OrthogonalArea(1, x, d - 1 - x, 0.0).r + smaa::OrthogonalArea(1, x, d - 1 - x, 0.0).g;
      const smaa::Area z = smaa::OrthogonalArea(7, x, d - 1 - x, 0.0);
      zBelow += z.r;
      zAbove += z.g;
    }
    EXPECT_NEAR(l, d / 8.0, 1e-9);
    EXPECT_NEAR(zAbove, d / 8.0, 1e-9);
    EXPECT_NEAR(zBelow, d / 8.0, 1e-9);
  }
  // An L blends only on the side of its crossing edge.
  EXPECT_EQ(OrthoTexel(1, 0, 5, 2), std::make_pair(0, 0));
  EXPECT_GT(OrthoTexel(1, 0, 2, 5).first, 0);
  EXPECT_EQ(OrthoTexel(1, 0, 2, 5).second, 0);
}

TEST(SmaaTables, ADiagonalThroughThePixelCornersCoversHalfThePixel) {
  // Pattern (1, 2): a single line from corner to corner, whatever its
  // length; the pixel above it is not covered.
  for (uint32_t l = 0; l < 20; ++l) {
    for (uint32_t r = 0; r < 20; ++r) {
      const smaa::Area a = smaa::DiagonalArea(1, 2, l, r, smaa::kDiagOffset[0]);
      ASSERT_NEAR(a.r, 0.5, 0.02) << l << ", " << r;
      ASSERT_EQ(a.g, 0.0);
    }
  }
  const std::vector<uint8_t>& t = smaa::AreaTable();
  const size_t at = size_t{20 * 2 + 3} * smaa::kAreaPitch + 2 * (80 + 20 * 1 + 4);
  EXPECT_NEAR(t[at], 128, 5);
  EXPECT_EQ(t[at + 1], 0);
}

TEST(SmaaTables, SearchDistances) {
  const std::vector<uint8_t>& t = smaa::SearchTable();
  std::set<uint8_t> values(t.begin(), t.end());
  EXPECT_EQ(values, (std::set<uint8_t>{0, 127, 254}));
  auto at = [&](uint32_t x, uint32_t top) { return t[size_t{32 - top} * 64 + x]; };
  struct Case {
    uint32_t x;    // left fetch (x 32); 33 + value for searches to the right
    uint32_t top;  // top fetch (x 32)
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 21, 127},       // only the last pixel's edge: one more
      {0, 28, 254},       // the last two: two more
      {0, 32, 254},       // all four top edges
      {3, 28, 127},       // a crossing edge stops the second step to the left
      {1, 28, 254},       // one further left does not
      {33 + 0, 28, 254},  // to the right
      {33 + 1, 28, 127},  // the top-left crossing edge stops the second step
      {33 + 3, 28, 0},    // a crossing edge at the last pixel stops it at once
      {0, 7, 0},          // no edge at the last pixel (cropped away: never stored)
      {0, 20, 0},         // a value no edge combination gives
  };
  for (const Case& c : cases) {
    if (c.top < 17) {
      EXPECT_EQ(smaa::SearchDelta(c.x, c.top, false), 0u);
      continue;
    }
    EXPECT_EQ(at(c.x, c.top), c.expected) << c.x << ", " << c.top;
  }
  // Rows with no edge at the last pixel (top values without 21) are zero.
  for (uint32_t top = 17; top <= 32; ++top) {
    if (top >= 21) continue;
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(at(x, top), 0) << x << ", " << top;
  }
}

}  // namespace
