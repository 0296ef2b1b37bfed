// The simplex solver of the GJK ray cast. It keeps absolute support points
// and solves relative to the moving point on the ray, searching every
// Voronoi region with strict tests; it never refuses a vertex. The points of
// the last solve form the repeat set, by which the cast recognises a support
// point that comes back.
//
// A plain value on the caller's stack; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace oPhysics {

class RayCastSimplex {
 public:
  struct Vertex {
    oVector4 point;
    oVector4 direction;
    int32_t index;
  };

  Vertex vertices[4];
  uint32_t count = 0;
  uint32_t repeatCount = 0;
  oVector4 repeat[4];

  // Stores {point, direction} as the newest vertex, then SolveRelative.
  void AddAndSolve(oVector4 point, oVector4 direction, oVector4 x, oVector4* c);
  // Solves for the point nearest x; c is that point relative to x. The
  // repeat set becomes the points before the solve.
  void SolveRelative(oVector4 x, oVector4* c);
  bool IsInRepeatSet(oVector4 p) const;
  // The largest |point - x|^2 over the vertices; 0 when empty.
  float MaxSquaredDistance(oVector4 x) const;
  void ClearRepeatSet() { repeatCount = 0; }
  void Clear() { count = repeatCount = 0; }

 private:
  void Keep(const Vertex* kept, uint32_t n);
  bool SegmentCase(int i, int j, oVector4* c);
  bool FaceCase(int a, int b, int cc, bool in[3], oVector4* c);
};

}  // namespace oPhysics
