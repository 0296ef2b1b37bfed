#include "engine/physics/ray_cast_simplex.h"

#include <cmath>

namespace oPhysics {

void RayCastSimplex::AddAndSolve(oVector4 point, oVector4 direction, oVector4 x, oVector4* c) {
  vertices[count].point = point;
  vertices[count].direction = direction;
  vertices[count].index = static_cast<int32_t>(count);
  ++count;
  SolveRelative(x, c);
}

bool RayCastSimplex::IsInRepeatSet(oVector4 p) const {
  for (uint32_t i = 0; i < repeatCount; ++i) {
    if (repeat[i].x() == p.x() && repeat[i].y() == p.y() && repeat[i].z() == p.z()) return true;
  }
  return false;
}

float RayCastSimplex::MaxSquaredDistance(oVector4 x) const {
  float best = 0.0f;
  for (uint32_t i = 0; i < count; ++i) best = std::fmax(best, LengthSquared3(vertices[i].point - x).x());
  return best;
}

void RayCastSimplex::Keep(const Vertex* kept, uint32_t n) {
  Vertex copy[4];
  for (uint32_t i = 0; i < n; ++i) copy[i] = kept[i];
  for (uint32_t i = 0; i < n; ++i) vertices[i] = copy[i];
  count = n;
}

// The segment (i, j) when the origin projects strictly inside it.
bool RayCastSimplex::SegmentCase(int i, int j, oVector4* c) {
  const oVector4 v0 = vertices[i].point, v1 = vertices[j].point;
  const oVector4 d = v1 - v0;
  const float d0 = Dot3f(v0, d);
  if (!(d0 < 0.0f && Dot3f(v1, d) > 0.0f)) return false;
  *c = v0 - d * (d0 / Dot3f(d, d));
  const Vertex kept[2] = {vertices[i], vertices[j]};
  Keep(kept, 2);
  return true;
}

// The triangle (a, b, cc) when the origin projects inside all three edges;
// in[] receives the inner-side flags of the edges ab, bc, ca.
bool RayCastSimplex::FaceCase(int a, int b, int cc, bool in[3], oVector4* c) {
  const oVector4 A = vertices[a].point, B = vertices[b].point, C = vertices[cc].point;
  const oVector4 n = Cross3(A - C, B - C);
  in[0] = Dot3f(Cross3(n, B - A), A) < 0.0f;
  in[1] = Dot3f(Cross3(n, C - B), B) < 0.0f;
  in[2] = Dot3f(Cross3(n, A - C), C) < 0.0f;
  if (!(in[0] && in[1] && in[2])) return false;
  const oVector4 unit = Normalise3(n);
  *c = unit * Dot3f(unit, C);
  const Vertex kept[3] = {vertices[a], vertices[b], vertices[cc]};
  Keep(kept, 3);
  return true;
}

void RayCastSimplex::SolveRelative(oVector4 x, oVector4* c) {
  repeatCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    repeat[i] = vertices[i].point;
    vertices[i].index = static_cast<int32_t>(i);
    vertices[i].point = vertices[i].point - x;
  }
  auto beyond = [this](int i, int k) { return Dot3f(vertices[i].point, vertices[k].point - vertices[i].point) < 0.0f; };
  auto keepVertex = [this, c](int i) {
    *c = vertices[i].point;
    const Vertex kept[1] = {vertices[i]};
    Keep(kept, 1);
  };
  switch (count) {
    case 1:
      *c = vertices[0].point;
      break;
    case 2: {
      if (SegmentCase(0, 1, c)) break;
      keepVertex(Dot3f(vertices[0].point, vertices[1].point - vertices[0].point) < 0.0f ? 1 : 0);
      break;
    }
    case 3: {
      bool in[3];
      if (FaceCase(0, 1, 2, in, c)) break;
      if (!in[0] && SegmentCase(0, 1, c)) break;
      if (!in[1] && SegmentCase(1, 2, c)) break;
      if (!in[2] && SegmentCase(2, 0, c)) break;
      if (!beyond(0, 1) && !beyond(0, 2)) {
        keepVertex(0);
      } else if (!beyond(1, 0) && !beyond(1, 2)) {
        keepVertex(1);
      } else {
        keepVertex(2);
      }
      break;
    }
    case 4: {
      oVector4 N1 = Cross3(vertices[1].point - vertices[2].point, vertices[3].point - vertices[2].point);
      if (Dot3f(N1, vertices[0].point - vertices[1].point) > 0.0f) {
        const Vertex t = vertices[0];
        vertices[0] = vertices[1];
        vertices[1] = t;
        N1 = Cross3(vertices[1].point - vertices[2].point, vertices[3].point - vertices[2].point);
      }
      const oVector4 V0 = vertices[0].point, V1 = vertices[1].point, V2 = vertices[2].point, V3 = vertices[3].point;
      const oVector4 N2 = Cross3(V2 - V0, V3 - V0);
      const oVector4 N3 = Cross3(V0 - V1, V3 - V0);
      const oVector4 N4 = Cross3(V1 - V2, V2 - V0);
      const bool out[4] = {Dot3f(V1, N1) < 0.0f, Dot3f(V2, N2) < 0.0f, Dot3f(V3, N3) < 0.0f, Dot3f(V0, N4) < 0.0f};
      if (!out[0] && !out[1] && !out[2] && !out[3]) {
        *c = oVector4::Zero();
        break;
      }
      // Inner-side flags per edge, indexed by the pair (i, j).
      bool inner[4][4] = {};
      const int faces[4][3] = {{1, 3, 2}, {2, 3, 0}, {3, 1, 0}, {0, 1, 2}};
      bool done = false;
      for (int f = 0; f < 4 && !done; ++f) {
        if (!out[f]) continue;
        bool in[3];
        const int* v = faces[f];
        if (FaceCase(v[0], v[1], v[2], in, c)) {
          done = true;
          break;
        }
        for (int e = 0; e < 3; ++e) {
          const int i = v[e], j = v[(e + 1) % 3];
          if (in[e]) inner[i][j] = inner[j][i] = true;
        }
      }
      if (done) break;
      const int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
      for (const auto& e : edges) {
        if (!inner[e[0]][e[1]] && SegmentCase(e[0], e[1], c)) {
          done = true;
          break;
        }
      }
      if (done) break;
      for (int i = 0; i < 4; ++i) {
        bool past = false;
        for (int k = 0; k < 4; ++k) past = past || (k != i && beyond(i, k));
        if (!past || i == 3) {
          keepVertex(i);
          break;
        }
      }
      break;
    }
    default:
      break;
  }
  for (uint32_t i = 0; i < count; ++i) vertices[i].point = repeat[vertices[i].index];
}

}  // namespace oPhysics
