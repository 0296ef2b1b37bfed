/*
 * Generates the vertex data of the contact symbols and the player mark. Each symbol function
 * stacks layers by calling AppendLayer with one face table, and layers differ only in raise, w,
 * scale and value. No indices are made: the order of the corners is what defines the quads and
 * triangles.
 */
#include "game/radar/radar_symbol_shapes.h"

#include <cmath>

namespace {

// Goes by corner number, so the order of corners in the face tables matters. On upright faces the
// two base corners come first and get u = 1, the upper two u = 0.
constexpr float kCorners[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};

constexpr float kCubeFaces[6][4][3] = {
    {{-1, 0, -1}, {1, 0, -1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, 0, 1}, {1, 0, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, 0, 1}, {-1, 0, -1}, {-1, 1, -1}, {-1, 1, 1}}, {{1, 0, -1}, {1, 0, 1}, {1, 1, 1}, {1, 1, -1}},
    {{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}},   {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}};

// A side repeats the apex as its third and fourth corner, which makes it a triangle in four-corner
// form, so AppendLayer treats it like any other quad.
constexpr float kPyramidFaces[5][4][3] = {{{-1, 0, -1}, {1, 0, -1}, {0, 1, 0}, {0, 1, 0}},
                                          {{-1, 0, 1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}},
                                          {{-1, 0, 1}, {-1, 0, -1}, {0, 1, 0}, {0, 1, 0}},
                                          {{1, 0, -1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}},
                                          {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}};

template <size_t Faces>
void AppendLayer(std::vector<RadarSymbolVertex>& out, const float (&faces)[Faces][4][3], float raise, float w,
                 float scale, float value) {
  for (const auto& face : faces) {
    for (int c = 0; c < 4; ++c) {
      // The scale is only stored beside the corner; the position is not multiplied by it. Raise
      // does move the position: 0.28 puts a cube's y from 0..1 to 0.28..1.28.
      out.push_back({{face[c][0], face[c][1] + raise, face[c][2], w}, {kCorners[c][0], kCorners[c][1], scale, value}});
    }
  }
}

}  // namespace

std::vector<RadarSymbolVertex> RadarCubeVertices() {
  std::vector<RadarSymbolVertex> v;
  AppendLayer(v, kCubeFaces, 0.0f, 1.0f, 1.0f, 2.0f);
  AppendLayer(v, kCubeFaces, 0.0f, 1.0f, 0.75f, 1.5f);
  AppendLayer(v, kCubeFaces, 0.0f, 1.0f, 0.5f, 1.0f);
  return v;
}

std::vector<RadarSymbolVertex> RadarHollowCubeVertices() {
  std::vector<RadarSymbolVertex> v;
  AppendLayer(v, kCubeFaces, 0.0f, 1.0f, 1.0f, 2.0f);
  AppendLayer(v, kCubeFaces, 0.28f, -1.0f, 0.75f, 1.6f);
  return v;
}

std::vector<RadarSymbolVertex> RadarPyramidVertices() {
  std::vector<RadarSymbolVertex> v;
  AppendLayer(v, kPyramidFaces, 0.0f, 1.0f, 1.0f, 1.8f);
  AppendLayer(v, kPyramidFaces, 0.0f, 1.0f, 0.75f, 1.5f);
  AppendLayer(v, kPyramidFaces, 0.0f, 1.0f, 0.5f, 1.0f);
  return v;
}

std::vector<RadarSymbolVertex> RadarHollowPyramidVertices() {
  std::vector<RadarSymbolVertex> v;
  AppendLayer(v, kPyramidFaces, 0.0f, 1.0f, 1.0f, 1.8f);
  AppendLayer(v, kPyramidFaces, 0.2f, -1.0f, 0.75f, 1.4f);
  return v;
}

std::vector<RadarPlayerVertex> RadarPlayerVertices() {
  const float half = 2.1215f;
  // The height of an equilateral triangle: half the base 2.1215 gives sides of 4.243 and an apex
  // at about 3.675.
  const float apex = half * std::sqrt(3.0f);
  const float corners[3][3] = {{-half, 0, 0}, {half, 0, 0}, {0, 0, apex}};
  const float uv[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
  const float layers[3][2] = {{1.0f, 0.3333f}, {0.75f, 0.6666f}, {0.5f, 0.9999f}};
  std::vector<RadarPlayerVertex> v;
  // The three layers share the same corner positions and differ only in scale and value, giving 3
  // x 3 = 9 vertices.
  for (const auto& layer : layers) {
    for (int c = 0; c < 3; ++c) {
      v.push_back({{corners[c][0], corners[c][1], corners[c][2]}, {uv[c][0], uv[c][1], layer[0], layer[1]}});
    }
  }
  return v;
}
