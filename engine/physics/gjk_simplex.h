// The simplex solver of the GJK loops: up to four points of the Minkowski
// difference A - B, reduced after each new point to the smallest sub-simplex
// holding the point nearest the origin. It favours the newest vertex, refuses
// a vertex that brings no progress or makes a degenerate simplex (relative
// tolerance 4e-6), and keeps a triangle wound so that its normal points away
// from the origin, which the expanding polytope relies on.
//
// A plain value on the caller's stack; any thread. Two weight helpers give
// the barycentric weights from which witness points are rebuilt.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace oPhysics {

// A point w of A - B, the direction in which side A was queried for it and
// side A's point (side B's is a - w). Keeping a spares the witness points a
// second round of support queries.
struct SimplexVertex {
  oVector4 w;
  oVector4 direction;
  oVector4 a;
};

class GjkSimplex {
 public:
  SimplexVertex vertices[4];
  uint32_t count = 0;
  bool rejected = false;

  // Stores the vertex as the newest and solves; false (the vertex dropped,
  // the earlier ones as they were) when the solver refuses it.
  bool AddAndSolve(const SimplexVertex& vertex, oVector4* v);
  // Stores and counts the vertex without solving.
  void Append(const SimplexVertex& vertex) { vertices[count++] = vertex; }
  // The largest |w|^2 over the vertices.
  float MaxSquaredNorm() const;
  void Clear() {
    count = 0;
    rejected = false;
  }

 private:
  void Solve(oVector4* v);
  bool SolveSegment(const SimplexVertex& p, const SimplexVertex& q, oVector4* v);
  void SolveTriangle(const SimplexVertex& a, const SimplexVertex& b, const SimplexVertex& c, oVector4* v);
  void SolveTetrahedron(oVector4* v);
  bool SolveTetrahedronFace(oVector4 normal, const SimplexVertex& x, const SimplexVertex& y, const SimplexVertex& p3,
                            bool allowed, bool* inX, bool* inY, oVector4* v);
  void ReduceToVertex(const SimplexVertex& keep, oVector4* v);
};

// t of the point P + t (Q - P) of segment P-Q nearest the origin, clamped to
// [0, 1], in lanes 0 and 1 (0 in the others).
oVector4 SegmentClosestWeight(oVector4 p, oVector4 q);
// The clamped barycentric weights (u, v, w, 0) of A, B, C for the point of
// the triangle's plane nearest the origin.
oVector4 TriangleClosestWeights(oVector4 a, oVector4 b, oVector4 c);

}  // namespace oPhysics
