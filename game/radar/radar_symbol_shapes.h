// The radar display's layered symbol shapes and the player mark, vertex by
// vertex, four corners per quad:
//   cube: three layers of six faces (layer scale, value) (1, 2), (0.75, 1.5),
//         (0.5, 1): 72 vertices;
//   hollow cube: the (1, 2) layer and the same faces raised 0.28 in y with
//         w = -1 and (0.75, 1.6): 48 vertices;
//   pyramid: three layers of four sides meeting at the apex (0, 1, 0) and the
//         base, (1, 1.8), (0.75, 1.5), (0.5, 1): 60 vertices;
//   hollow pyramid: the (1, 1.8) layer and the same raised 0.2 with w = -1
//         and (0.75, 1.4): 40 vertices;
//   player: three layers of one triangle with its apex on +z, at 2.1215 *
//         sqrt(3) from the base, (1, 0.3333), (0.75, 0.6666), (0.5, 0.9999).
// Every quad's corners carry (u, v) = (1, 0), (1, 1), (0, 1), (0, 0).
// Pure; any thread.
#pragma once

#include <vector>

struct RadarSymbolVertex {
  float texcoord0[4];  // x, y, z, w
  float texcoord4[4];  // u, v, layer scale, layer value
};
struct RadarPlayerVertex {
  float texcoord0[3];
  float texcoord3[4];  // u, v, layer scale, layer value
};
static_assert(sizeof(RadarSymbolVertex) == 32);
static_assert(sizeof(RadarPlayerVertex) == 28);

std::vector<RadarSymbolVertex> RadarCubeVertices();
std::vector<RadarSymbolVertex> RadarHollowCubeVertices();
std::vector<RadarSymbolVertex> RadarPyramidVertices();
std::vector<RadarSymbolVertex> RadarHollowPyramidVertices();
std::vector<RadarPlayerVertex> RadarPlayerVertices();
