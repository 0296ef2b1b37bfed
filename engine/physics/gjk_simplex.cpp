#include "engine/physics/gjk_simplex.h"

#include <algorithm>
#include <cmath>

namespace oPhysics {

namespace simplex_detail {

constexpr float kDegenerate = 4e-6f;

float SquaredNorm(oVector4 a) { return Dot3f(a, a); }

}  // namespace simplex_detail

using namespace simplex_detail;

bool GjkSimplex::AddAndSolve(const SimplexVertex& vertex, oVector4* v) {
  vertices[count++] = vertex;
  Solve(v);
  if (rejected) {
    --count;
    return false;
  }
  return true;
}

float GjkSimplex::MaxSquaredNorm() const {
  float best = SquaredNorm(vertices[0].w);
  for (uint32_t i = 1; i < count; ++i) best = std::max(best, SquaredNorm(vertices[i].w));
  return best;
}

void GjkSimplex::ReduceToVertex(const SimplexVertex& keep, oVector4* v) {
  const SimplexVertex copy = keep;
  vertices[0] = copy;
  count = 1;
  *v = copy.w;
}

void GjkSimplex::Solve(oVector4* v) {
  switch (count) {
    case 1:
      *v = vertices[0].w;
      break;
    case 2: {
      const SimplexVertex p = vertices[0], q = vertices[1];
      if (!SolveSegment(p, q, v)) ReduceToVertex(q, v);
      break;
    }
    case 3: {
      const SimplexVertex a = vertices[0], b = vertices[1], c = vertices[2];
      SolveTriangle(a, b, c, v);
      break;
    }
    case 4:
      SolveTetrahedron(v);
      break;
    default:
      break;
  }
}

// Decided (true) when the origin projects inside the segment (which is then
// kept) or Q brings nothing beyond P (rejected); undecided when the origin
// lies beyond Q.
bool GjkSimplex::SolveSegment(const SimplexVertex& p, const SimplexVertex& q, oVector4* v) {
  const oVector4 pq = q.w - p.w;
  const float g = Dot3f(pq, -p.w);
  if (g <= 0.0f) {
    rejected = true;
    return true;
  }
  const float len = SquaredNorm(pq);
  if (g >= len) return false;
  const SimplexVertex a = p, b = q;
  vertices[0] = a;
  vertices[1] = b;
  count = 2;
  *v = a.w + pq * (g / len);
  return true;
}

void GjkSimplex::SolveTriangle(const SimplexVertex& a0, const SimplexVertex& b0, const SimplexVertex& c0, oVector4* v) {
  const SimplexVertex a = a0, b = b0, c = c0;
  const oVector4 A = a.w, B = b.w, C = c.w;
  const oVector4 n = Cross3(B - A, C - A);
  const float ac = SquaredNorm(A - C), bc = SquaredNorm(B - C), ab = SquaredNorm(B - A);
  const float tol = kDegenerate * std::max(ac, std::max(bc, ab));
  if (std::min(ac, std::min(bc, ab)) <= tol || SquaredNorm(n) <= tol * tol || !(Dot3f(Cross3(n, B - A), A) < 0.0f)) {
    rejected = true;
    return;
  }
  const bool inBC = Dot3f(Cross3(B - C, n), C) < 0.0f;
  const bool inCA = Dot3f(Cross3(n, A - C), C) < 0.0f;
  if (inBC && inCA) {
    vertices[0] = a;
    if (Dot3f(n, C) > 0.0f) {
      vertices[1] = b;
      vertices[2] = c;
    } else {
      vertices[1] = c;
      vertices[2] = b;
    }
    count = 3;
    const oVector4 unit = n * (1.0f / std::sqrt(SquaredNorm(n)));
    *v = unit * Dot3f(unit, C);
    return;
  }
  if (!inBC && !inCA) {
    if (!SolveSegment(a, c, v) && !SolveSegment(b, c, v)) ReduceToVertex(c, v);
    return;
  }
  const bool decided = inCA ? SolveSegment(b, c, v) : SolveSegment(a, c, v);
  if (!decided) ReduceToVertex(c, v);
}

bool GjkSimplex::SolveTetrahedronFace(oVector4 normal, const SimplexVertex& x, const SimplexVertex& y,
                                      const SimplexVertex& p3, bool allowed, bool* inX, bool* inY, oVector4* v) {
  if (allowed && !(Dot3f(Cross3(normal, y.w - x.w), x.w) < 0.0f)) {
    rejected = true;
    return true;
  }
  *inX = Dot3f(Cross3(normal, x.w - p3.w), p3.w) < 0.0f;
  *inY = Dot3f(Cross3(y.w - p3.w, normal), p3.w) < 0.0f;
  if (allowed && *inX && *inY) {
    const SimplexVertex sy = y, sx = x, s3 = p3;
    vertices[0] = sy;
    vertices[1] = sx;
    vertices[2] = s3;
    count = 3;
    oVector4 unit = normal * (1.0f / std::sqrt(SquaredNorm(normal)));
    if (MoveMask(AnyXYZ(NotFiniteMask4(unit))) != 0) unit = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    *v = unit * Dot3f(unit, s3.w);
    return true;
  }
  return false;
}

void GjkSimplex::SolveTetrahedron(oVector4* v) {
  const SimplexVertex s0 = vertices[0], s1 = vertices[1], s2 = vertices[2], s3 = vertices[3];
  const oVector4 P0 = s0.w, P1 = s1.w, P2 = s2.w, P3 = s3.w;
  const oVector4 N1 = Cross3(P1 - P3, P0 - P3);
  const oVector4 N2 = Cross3(P1 - P3, P3 - P2);
  const oVector4 N3 = Cross3(P3 - P2, P0 - P3);
  auto degenerate = [](oVector4 a, oVector4 b, oVector4 c, oVector4 n) {
    const float e0 = SquaredNorm(b - a), e1 = SquaredNorm(c - b), e2 = SquaredNorm(a - c);
    const float tol = kDegenerate * std::max(e0, std::max(e1, e2));
    return std::min(e0, std::min(e1, e2)) <= tol || SquaredNorm(n) <= tol * tol;
  };
  if (degenerate(P0, P1, P3, N1) || degenerate(P1, P2, P3, N2) || degenerate(P0, P2, P3, N3)) {
    rejected = true;
    return;
  }
  const bool o1 = Dot3f(N1, P3) <= 0.0f;
  const bool o2 = Dot3f(N2, P3) <= 0.0f;
  const bool o3 = Dot3f(N3, P3) <= 0.0f;
  if (!(Dot3f(Cross3(P0 - P2, P1 - P2), P3 - P2) < 0.0f)) {
    rejected = true;
    return;
  }
  const int outside = int(o1) + int(o2) + int(o3);
  if (outside == 0) {
    *v = oVector4::Zero();
    return;
  }
  if (outside == 1) {
    if (o1) SolveTriangle(s0, s1, s3, v);
    if (o2) SolveTriangle(s1, s2, s3, v);
    if (o3) SolveTriangle(s0, s2, s3, v);
    return;
  }
  bool inX1 = false, inY1 = false, inX2 = false, inY2 = false, inX3 = false, inY3 = false;
  if (SolveTetrahedronFace(N1, s1, s0, s3, o1, &inX1, &inY1, v)) return;
  if (SolveTetrahedronFace(N2, s2, s1, s3, o2, &inX2, &inY2, v)) return;
  if (SolveTetrahedronFace(N3, s0, s2, s3, o3, &inX3, &inY3, v)) return;
  if (!inY1 && !inX3 && SolveSegment(s0, s3, v)) return;
  if (!inX1 && !inY2 && SolveSegment(s1, s3, v)) return;
  if (!inX2 && !inY3 && SolveSegment(s2, s3, v)) return;
  ReduceToVertex(s3, v);
}

oVector4 SegmentClosestWeight(oVector4 p, oVector4 q) {
  const oVector4 d = p - q;
  float t = Dot3f(p, d) / Dot3f(d, d);
  t = std::clamp(t, 0.0f, 1.0f);
  if (std::isnan(t)) t = 0.0f;
  return oVector4(t, t, 0.0f, 0.0f);
}

oVector4 TriangleClosestWeights(oVector4 a, oVector4 b, oVector4 c) {
  const oVector4 n = Cross3(a - c, b - c);
  const float nn = Dot3f(n, n);
  float u = Dot3f(Cross3(b, c), n) / nn;
  u = std::isnan(u) ? 0.0f : std::clamp(u, 0.0f, 1.0f);
  float v = Dot3f(Cross3(c, a), n) / nn;
  v = std::isnan(v) ? 0.0f : std::max(std::min(v, 1.0f - u), 0.0f);
  return oVector4(u, v, 1.0f - u - v, 0.0f);
}

}  // namespace oPhysics
