/*
 * Grows a closed triangle mesh one vertex at a time and hands out a face near the origin. A seed
 * of four linked faces comes first; each expansion then marks the faces the new vertex sees,
 * builds a fan of new faces along their border and only afterwards gives the marked ones back to
 * the free stack. The walk relies on the links between neighbours being mutual, and GetClosestFace
 * on the interior list being sorted after each change. Both lists share one slot array, growing
 * from opposite ends.
 */
#include "engine/physics/expanding_polytope.h"

#include <algorithm>
#include <cmath>

namespace oPhysics {

// The plane offset is divided by the squared normal length, so multiplying by len gives a true
// distance. A collapsed face has len 0; the division then yields NaN, the comparison is false and
// the face is never visible.
bool ExpandingPolytope::Face::IsVisible(oVector4 w) const {
  const float len = normalLength;
  return Dot3f(plane, w) / len - plane.w() * len > 0.0f;
}

void ExpandingPolytope::Face::ComputeClosestPoint() {
  const oVector4 weights = TriangleClosestWeights(v[0].w, v[1].w, v[2].w);
  const oVector4 p = v[0].w * weights.x() + v[1].w * weights.y() + v[2].w * weights.z();
  closest = SetW(p, Dot3f(p, p));
}

void ExpandingPolytope::Reset() {
  interiorCount_ = exteriorCount_ = 0;
  freeTop_ = -1;
  unused_ = 0;
  firstNew_ = lastNew_ = nullptr;
}

// Returned faces are reused, last in first out, before untouched pool entries.
ExpandingPolytope::Face* ExpandingPolytope::PopFree() {
  if (freeTop_ >= 0) return free_[freeTop_--];
  return unused_ < kMaxFaces ? &pool_[unused_++] : nullptr;
}

ExpandingPolytope::Face* ExpandingPolytope::AddFace(const SimplexVertex& v0, const SimplexVertex& v1,
                                                    const SimplexVertex& v2) {
  Face* f = PopFree();
  if (f == nullptr) return nullptr;
  const oVector4 m = Cross3(v1.w - v0.w, v2.w - v0.w);
  oVector4 n = m * (1.0f / std::sqrt(Dot3f(m, m)));
  // A triangle without area gives 0 * infinity = NaN here; the zero normal that replaces it keeps
  // the plane finite and marks the face as collapsed.
  n = ClearW(Select(NotFiniteMask4(n), oVector4::Zero(), n));
  const float nn = Dot3f(n, n);
  const float d = nn == 0.0f ? 0.0f : Dot3f(n, v0.w) / nn;
  f->plane = SetW(n, d);
  f->normalLength = std::sqrt(nn);
  f->v[0] = v0;
  f->v[1] = v1;
  f->v[2] = v2;
  f->removed = false;
  for (int k = 0; k < 3; ++k) {
    f->neighbours[k] = nullptr;
    f->neighbourEdges[k] = 0;
  }
  f->ComputeClosestPoint();
  bool outside = false;
  for (int k = 0; k < 3 && !outside; ++k) {
    const oVector4 s = f->v[k].w;
    const oVector4 e = f->v[(k + 1) % 3].w - s;
    // Cross3(e, n) points out of the triangle, so this is the origin's distance beyond the edge
    // times the edge length. The squared test asks for more than about 0.032 beyond: with an edge
    // of length 2 and a distance of 0.02, beyond is 0.04, but 0.0016 is not above 0.004 and the
    // face stays interior.
    const float beyond = Dot3f(Cross3(e, n), -s);
    outside = beyond > 0.001f && beyond * beyond > 0.001f * Dot3f(e, e);
  }
  if (outside) {
    ++exteriorCount_;
    slots_[kMaxFaces - exteriorCount_] = f;
  } else {
    slots_[interiorCount_++] = f;
  }
  return f;
}

ExpandingPolytope::Face* ExpandingPolytope::AddFaceChecked(const SimplexVertex& v0, const SimplexVertex& v1,
                                                           const SimplexVertex& v2) {
  Face* f = AddFace(v0, v1, v2);
  if (f == nullptr) return nullptr;
  const float e0 = LengthSquared3(v1.w - v0.w).x(), e1 = LengthSquared3(v2.w - v1.w).x(),
              e2 = LengthSquared3(v0.w - v2.w).x();
  const float longest = std::max(e0, std::max(e1, e2));
  const float shortest = std::min(e0, std::min(e1, e2));
  const oVector4 m = Cross3(v1.w - v0.w, v2.w - v0.w);
  // The edge values are squared lengths, so a face is refused when its shortest edge is at most
  // 0.002 of its longest, or when twice its area is at most 4e-6 of the longest edge squared.
  const float limit = 4e-6f * longest;
  if (Dot3f(m, m) <= limit * limit || shortest <= limit) return nullptr;
  return f;
}

namespace polytope_detail {

// Neighbour k of face f of a four-face seed, and its edge index there: found
// once per seed layout by matching edge i -> j with edge j -> i.
struct SeedLinks {
  int face[4][3];
  uint8_t edge[4][3];
};

// Relies on a closed, consistently wound seed, where each directed edge occurs reversed in exactly
// one other face. In the tetrahedron, edge 0 of face 0 runs 0 to 1; its reverse is edge 1 of face
// 2, so face[0][0] = 2 and edge[0][0] = 1.
SeedLinks MakeLinks(const int (*ids)[3]) {
  SeedLinks links{};
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int from = ids[f][k], to = ids[f][(k + 1) % 3];
      for (int g = 0; g < 4; ++g) {
        for (int l = 0; l < 3; ++l) {
          if (g != f && ids[g][l] == to && ids[g][(l + 1) % 3] == from) {
            links.face[f][k] = g;
            links.edge[f][k] = static_cast<uint8_t>(l);
          }
        }
      }
    }
  }
  return links;
}

}  // namespace polytope_detail

void ExpandingPolytope::LinkSeed(Face* const* faces, const int (*ids)[3], int n) {
  using polytope_detail::SeedLinks;
  static const int kTetrahedron[4][3] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 0}, {0, 2, 3}};
  static const SeedLinks tetrahedron = polytope_detail::MakeLinks(kTetrahedron);
  static const int kDouble[4][3] = {{3, 1, 2}, {3, 2, 0}, {3, 0, 1}, {0, 2, 1}};
  static const SeedLinks doubled = polytope_detail::MakeLinks(kDouble);
  // The layouts are told apart by their first index alone, 0 or 3, so the tables here must stay
  // equal to those of the two Init methods.
  const SeedLinks& links = ids[0][0] == 0 ? tetrahedron : doubled;
  for (int f = 0; f < n; ++f) {
    for (int k = 0; k < 3; ++k) {
      faces[f]->neighbours[k] = faces[links.face[f][k]];
      faces[f]->neighbourEdges[k] = links.edge[f][k];
    }
  }
}

// Needs four free faces, as after Reset: the results of AddFace go straight into the linking.
void ExpandingPolytope::InitTetrahedron(const SimplexVertex& a, const SimplexVertex& b, const SimplexVertex& c,
                                        const SimplexVertex& d) {
  const SimplexVertex* v[4] = {&a, &b, &c, &d};
  static const int ids[4][3] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 0}, {0, 2, 3}};
  Face* faces[4];
  for (int f = 0; f < 4; ++f) faces[f] = AddFace(*v[ids[f][0]], *v[ids[f][1]], *v[ids[f][2]]);
  LinkSeed(faces, ids, 4);
  SortInterior();
}

bool ExpandingPolytope::InitDoubleTetrahedron(const SimplexVertex& a, const SimplexVertex& b, const SimplexVertex& c,
                                              const SimplexVertex& d, const SimplexVertex& e) {
  const SimplexVertex* v[4] = {&a, &b, &c, &d};
  static const int ids[4][3] = {{3, 1, 2}, {3, 2, 0}, {3, 0, 1}, {0, 2, 1}};
  Face* faces[4];
  for (int f = 0; f < 4; ++f) faces[f] = AddFace(*v[ids[f][0]], *v[ids[f][1]], *v[ids[f][2]]);
  LinkSeed(faces, ids, 4);
  SortInterior();
  // faces[3] is (a, c, b), the side facing away from d, where e takes over. When e sees just that
  // face, three old faces and three new ones remain.
  if (Expand(e, faces[3])) return true;
  interiorCount_ = 1;
  slots_[0] = faces[3];
  return false;
}

// The dropped faces are not returned to the free stack.
void ExpandingPolytope::SetOnlyInterior(Face* face) {
  interiorCount_ = 1;
  exteriorCount_ = 0;
  slots_[0] = face;
}

// Crosses `edge` into g. A visible g is marked before the recursion, which ends the walk at faces
// already visited, and its other two edges follow in winding order, so border edges turn up in
// sequence around the hole. False leaves the marks and a partial fan in place.
bool ExpandingPolytope::WalkHorizon(Face* g, int32_t edge) {
  if (g == nullptr) return false;
  if (g->removed) return true;
  if (g->IsVisible(newVertex_.w)) {
    g->removed = true;
    const int32_t e1 = (edge + 1) % 3, e2 = (edge + 2) % 3;
    if (!WalkHorizon(g->neighbours[e1], g->neighbourEdges[e1])) return false;
    return WalkHorizon(g->neighbours[e2], g->neighbourEdges[e2]);
  }
  // Reversing g's edge keeps the winding outward: edge 1 of the new face borders g, while edges 0
  // and 2 border the previous and next faces of the fan.
  Face* n = AddFaceChecked(newVertex_, g->v[(edge + 1) % 3], g->v[edge]);
  if (n == nullptr) return false;
  n->neighbours[1] = g;
  n->neighbourEdges[1] = static_cast<uint8_t>(edge);
  g->neighbours[edge] = n;
  g->neighbourEdges[edge] = 1;
  if (lastNew_ != nullptr) {
    n->neighbours[0] = lastNew_;
    n->neighbourEdges[0] = 2;
    lastNew_->neighbours[2] = n;
    lastNew_->neighbourEdges[2] = 0;
    lastNew_ = n;
  } else {
    firstNew_ = lastNew_ = n;
  }
  return true;
}

bool ExpandingPolytope::Expand(const SimplexVertex& w, Face* face) {
  // The starting face is removed without a visibility test; the caller chooses one that w lies
  // beyond.
  face->removed = true;
  newVertex_ = w;
  firstNew_ = lastNew_ = nullptr;
  for (int k = 0; k < 3; ++k) {
    if (!WalkHorizon(face->neighbours[k], face->neighbourEdges[k])) return false;
  }
  // No border was found, so there is no fan to close.
  if (firstNew_ == nullptr) return false;
  // Joins the last fan face to the first, which closes the ring.
  firstNew_->neighbours[0] = lastNew_;
  firstNew_->neighbourEdges[0] = 2;
  lastNew_->neighbours[2] = firstNew_;
  lastNew_->neighbourEdges[2] = 0;
  // Dead faces are freed only now, because the walk still reads their vertices and links. The pool
  // must therefore hold the whole fan in addition to the faces it replaces.
  RemoveDeadInterior();
  RemoveDeadExterior();
  SortInterior();
  return true;
}

// An interior face wins even if an exterior one is nearer. The exterior list is sorted only here,
// when it is needed.
ExpandingPolytope::Face* ExpandingPolytope::GetClosestFace() {
  if (interiorCount_ > 0) return slots_[interiorCount_ - 1];
  if (exteriorCount_ == 0) return nullptr;
  SortExterior();
  return slots_[kMaxFaces - exteriorCount_];
}

void ExpandingPolytope::RemoveDeadInterior() {
  // Going downward, the shift moves only entries already checked, and the sorted order survives.
  for (int32_t i = interiorCount_ - 1; i >= 0; --i) {
    Face* f = slots_[i];
    if (!f->removed) continue;
    for (int32_t j = i; j + 1 < interiorCount_; ++j) slots_[j] = slots_[j + 1];
    --interiorCount_;
    free_[++freeTop_] = f;
  }
}

void ExpandingPolytope::RemoveDeadExterior() {
  // The mirror case: entries below i move up one slot, so slot i then holds a checked face and the
  // loop can go on to i + 1.
  for (int32_t i = kMaxFaces - exteriorCount_; i < kMaxFaces; ++i) {
    Face* f = slots_[i];
    if (!f->removed) continue;
    const int32_t low = kMaxFaces - exteriorCount_;
    for (int32_t j = i; j > low; --j) slots_[j] = slots_[j - 1];
    --exteriorCount_;
    free_[++freeTop_] = f;
  }
}

// Farthest first, so the nearest face is the last entry. Insertion sort suits a list that is
// mostly in order, with new faces at its end.
void ExpandingPolytope::SortInterior() {
  for (int32_t i = 1; i < interiorCount_; ++i) {
    Face* f = slots_[i];
    int32_t j = i;
    while (j > 0 && slots_[j - 1]->DistanceSq() < f->DistanceSq()) {
      slots_[j] = slots_[j - 1];
      --j;
    }
    slots_[j] = f;
  }
}

void ExpandingPolytope::SortExterior() {
  const int32_t low = kMaxFaces - exteriorCount_;
  for (int32_t i = low + 1; i < kMaxFaces; ++i) {
    Face* f = slots_[i];
    int32_t j = i;
    while (j > low && slots_[j - 1]->DistanceSq() > f->DistanceSq()) {
      slots_[j] = slots_[j - 1];
      --j;
    }
    slots_[j] = f;
  }
}

}  // namespace oPhysics
