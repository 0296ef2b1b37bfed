// The polytope of the expanding polytope algorithm: a closed triangle mesh
// around the origin in a fixed pool of 128 faces, with each face's nearest
// point to the origin precomputed and the faces kept in two sorted lists so
// that the nearest face is found at once. Faces whose nearest point lies
// inside the triangle form the interior list (slots from 0 upward, nearest
// last); the others the exterior list (slots from 127 downward).
//
// One polytope per query, on the query thread's stack; no heap use. It never
// calls a support function: the query hands each new vertex in. Running out
// of faces or meeting a degenerate new triangle makes Expand return false,
// after which the polytope is only read for the face it already holds.
#pragma once

#include <cstdint>

#include "engine/physics/gjk_simplex.h"

namespace oPhysics {

class ExpandingPolytope {
 public:
  static constexpr int32_t kMaxFaces = 128;

  struct Face {
    oVector4 plane;       // unit normal and offset d = dot(normal, v[0])
    SimplexVertex v[3];   // counter-clockwise seen from the normal's side
    oVector4 closest;     // nearest point to the origin, |p|^2 in w
    Face* neighbours[3];  // neighbour k across edge k (v[k] to v[k + 1])
    uint8_t neighbourEdges[3];
    bool removed;
    float normalLength;  // |normal|: 1, or 0 for a collapsed face

    // The signed distance of w from the plane is positive.
    bool IsVisible(oVector4 w) const;
    void ComputeClosestPoint();
    float DistanceSq() const { return closest.w(); }
  };

  void Reset();
  // A face from the free stack, put in one list; null when none is free.
  Face* AddFace(const SimplexVertex& v0, const SimplexVertex& v1, const SimplexVertex& v2);
  // As AddFace, and null also for a degenerate triangle (which still takes a
  // face and a list slot).
  Face* AddFaceChecked(const SimplexVertex& v0, const SimplexVertex& v1, const SimplexVertex& v2);
  // Faces (a, b, c), (c, b, d), (d, b, a), (a, c, d), linked to each other.
  void InitTetrahedron(const SimplexVertex& a, const SimplexVertex& b, const SimplexVertex& c, const SimplexVertex& d);
  // Faces (d, b, c), (d, c, a), (d, a, b), (a, c, b), then an expansion by e
  // from (a, c, b); false (only (a, c, b) left in the interior list) when the
  // expansion fails.
  bool InitDoubleTetrahedron(const SimplexVertex& a, const SimplexVertex& b, const SimplexVertex& c,
                             const SimplexVertex& d, const SimplexVertex& e);
  // Replaces the faces w sees, starting from `face`, by a fan around w.
  bool Expand(const SimplexVertex& w, Face* face);
  Face* GetClosestFace();
  // Makes `face` the only entry of the lists.
  void SetOnlyInterior(Face* face);

  int32_t InteriorCount() const { return interiorCount_; }
  int32_t ExteriorCount() const { return exteriorCount_; }
  Face* InteriorAt(int32_t i) const { return slots_[i]; }
  int32_t FreeCount() const { return freeTop_ + 1 + (kMaxFaces - unused_); }

 private:
  bool WalkHorizon(Face* g, int32_t edge);
  void RemoveDeadInterior();
  void RemoveDeadExterior();
  void SortInterior();
  void SortExterior();
  void LinkSeed(Face* const* faces, const int (*ids)[3], int n);

  Face* PopFree();

  Face* slots_[kMaxFaces];
  int32_t interiorCount_ = 0;
  int32_t exteriorCount_ = 0;
  // The free stack: faces given back lie on top of the faces of the pool
  // never handed out, which come in pool order.
  int32_t freeTop_ = -1;
  int32_t unused_ = 0;
  Face* free_[kMaxFaces];
  Face pool_[kMaxFaces];
  // The fan of the expansion in progress.
  SimplexVertex newVertex_;
  Face* firstNew_ = nullptr;
  Face* lastNew_ = nullptr;
};

}  // namespace oPhysics
