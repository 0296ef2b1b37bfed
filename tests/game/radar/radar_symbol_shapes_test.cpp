/*
 * Checks the fixed vertex lists of the radar's symbols and of the player's mark. A table describes
 * each symbol's layers, and every vertex is compared with the row of the layer its index falls in,
 * so vertices have to be stored layer by layer and four to a quad. Single vertices are then picked
 * out by index to pin the corners, which ties those checks to the same order.
 */
#include "game/radar/radar_symbol_shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

TEST(RadarSymbolShapes, LayersHoldTheirVerticesScalesAndValues) {
  struct Shape {
    const char* what;
    std::vector<RadarSymbolVertex> vertices;
    size_t count;
    // Per layer: (scale, value, w, lowest y).
    std::vector<std::array<float, 4>> layers;
  };
  const Shape shapes[] = {
      {"cube", RadarCubeVertices(), 72, {{1, 2, 1, 0}, {0.75f, 1.5f, 1, 0}, {0.5f, 1, 1, 0}}},
      {"hollow cube", RadarHollowCubeVertices(), 48, {{1, 2, 1, 0}, {0.75f, 1.6f, -1, 0.28f}}},
      {"pyramid", RadarPyramidVertices(), 60, {{1, 1.8f, 1, 0}, {0.75f, 1.5f, 1, 0}, {0.5f, 1, 1, 0}}},
      {"hollow pyramid", RadarHollowPyramidVertices(), 40, {{1, 1.8f, 1, 0}, {0.75f, 1.4f, -1, 0.2f}}},
  };
  for (const Shape& s : shapes) {
    ASSERT_EQ(s.vertices.size(), s.count) << s.what;
    // Layers are of equal length: 24 vertices, or six quads, for the cubes and 20, or five quads,
    // for the pyramids. Cube vertex 30 is thus in layer 30 / 24 = 1 and is corner 30 % 4 = 2 of
    // its quad, with texture coordinates (0, 1).
    const size_t perLayer = s.count / s.layers.size();
    for (size_t i = 0; i < s.count; ++i) {
      const RadarSymbolVertex& v = s.vertices[i];
      const auto& layer = s.layers[i / perLayer];
      EXPECT_EQ(v.texcoord4[2], layer[0]) << s.what << " " << i;
      EXPECT_FLOAT_EQ(v.texcoord4[3], layer[1]) << s.what << " " << i;
      EXPECT_EQ(v.texcoord0[3], layer[2]) << s.what << " " << i;
      EXPECT_GE(v.texcoord0[1], layer[3] - 1e-6f) << s.what << " " << i;
      EXPECT_LE(v.texcoord0[1], layer[3] + 1.0f + 1e-6f) << s.what << " " << i;
      // Corners in quad order.
      static constexpr float kUv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
      EXPECT_EQ(v.texcoord4[0], kUv[i % 4][0]) << s.what << " " << i;
      EXPECT_EQ(v.texcoord4[1], kUv[i % 4][1]) << s.what << " " << i;
    }
  }
  // The pyramid's sides end at the apex; its fifth quad is the base.
  const std::vector<RadarSymbolVertex> pyramid = RadarPyramidVertices();
  EXPECT_EQ(pyramid[2].texcoord0[1], 1.0f);
  EXPECT_EQ(pyramid[3].texcoord0[0], 0.0f);
  EXPECT_EQ(pyramid[16].texcoord0[1], 0.0f);
  EXPECT_EQ(pyramid[18].texcoord0[0], -1.0f);
  // The hollow cube's raised top lies at 1.28.
  EXPECT_FLOAT_EQ(RadarHollowCubeVertices()[24 + 2].texcoord0[1], 1.28f);
}

TEST(RadarSymbolShapes, PlayerTriangleApexOnPlusZ) {
  const std::vector<RadarPlayerVertex> player = RadarPlayerVertices();
  ASSERT_EQ(player.size(), 9u);
  // 3.6745457 is 2.1215 * sqrt(3), the height of an equilateral triangle whose half side is the
  // 2.1215 checked below.
  EXPECT_NEAR(player[2].texcoord0[2], 3.6745457f, 1e-5f);
  EXPECT_EQ(player[2].texcoord0[0], 0.0f);
  EXPECT_EQ(player[0].texcoord0[0], -2.1215f);
  EXPECT_EQ(player[1].texcoord3[0], 1.0f);
  EXPECT_EQ(player[2].texcoord3[0], 0.5f);
  EXPECT_FLOAT_EQ(player[8].texcoord3[3], 0.9999f);
  EXPECT_EQ(player[4].texcoord3[2], 0.75f);
}

}  // namespace
