/*
 * Answers overlap and contact queries by searching the Minkowski difference A - B for the origin:
 * the shapes overlap when it lies inside. RunGjk grows a simplex towards the origin, and RunEpa
 * turns that simplex into a polytope and pushes its nearest face outwards until it reaches the
 * boundary. Both are templates over ConvexPair, so support mappings and callbacks share one GJK
 * loop. ComputePenetration chains the two, and the simplex given to RunEpa must hold points of the
 * same inflated pair that RunEpa samples.
 */
#include "galaxy/bodyrender/convex_queries.h"

#include <cmath>

#include "engine/physics/expanding_polytope.h"
#include "engine/physics/gjk_simplex.h"

namespace body_convex {

namespace {

using oPhysics::ExpandingPolytope;
using oPhysics::GjkResult;
using oPhysics::SimplexVertex;

// The void pointer must come from a SupportMapping pointer, as CallbackOf stores it; the cast back
// is then right for any derived mapping.
oVector4 MappingSupport(const void* shape, oVector4 d) {
  return static_cast<const oPhysics::SupportMapping*>(shape)->Support(d);
}

oVector4 MappingCentre(const void* shape) {
  return static_cast<const oPhysics::SupportMapping*>(shape)->GetReferencePoint();
}

// The two sides with a margin each (0 for the bare shapes).
template <class Side>
struct ConvexPair {
  const Side* a;
  const Side* b;
  float margin;

  oVector4 SupportA(oVector4 d) const {
    const oVector4 p = a->Support(d);
    return margin == 0.0f ? p : p + Normalise3(d) * margin;
  }
  oVector4 SupportB(oVector4 d) const {
    const oVector4 p = b->Support(d);
    return margin == 0.0f ? p : p + Normalise3(d) * margin;
  }
  // The Minkowski point along d: A(d) - B(-d), with d and A's point kept.
  SimplexVertex Vertex(oVector4 d) const {
    // B's witness is not stored because it is always a - w. With a margin of 0.0125 a side, w
    // moves 0.025 along the unit direction compared with the bare shapes.
    const oVector4 pa = SupportA(d);
    return {ClearW(pa - SupportB(-d)), d, pa};
  }
};

struct MappingSide {
  const oPhysics::SupportMapping* mapping;
  oVector4 Support(oVector4 d) const { return mapping->Support(d); }
};

// A zero vector gives the support functions no direction, which happens when the two centres
// coincide.
oVector4 StartVector(oVector4 v) {
  if (v.x() == 0.0f && v.y() == 0.0f && v.z() == 0.0f) return oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  return ClearW(v);
}

template <class Side>
void RunGjk(const ConvexPair<Side>& pair, oVector4 vInit, GjkResult* r) {
  r->state = oPhysics::kGjkRunning;
  r->iterations = 0;
  r->simplex.Clear();
  oVector4 v = StartVector(vInit);
  for (;;) {
    // The support point towards the origin. If v·w is positive, the whole difference lies beyond a
    // plane that excludes the origin. Unit spheres at (3, 0, 0) and the origin give v = (3, 0, 0),
    // w = (1, 0, 0) and e = 3: apart with no step counted.
    const SimplexVertex w = pair.Vertex(-v);
    const float vv = Dot3f(v, v);
    const float e = Dot3f(v, w.w);
    // Reaching the step limit, or a point that AddAndSolve rejects, also counts as apart, so an
    // undecided run never reports an overlap.
    if (r->iterations == kMaxGjkSteps || e > 0.0f || vv - e <= 1e-12f * vv || !r->simplex.AddAndSolve(w, &v)) {
      r->state = oPhysics::kGjkApart;
      break;
    }
    ++r->iterations;
    // Four points enclose the origin. A smaller simplex also counts when v is zero relative to the
    // simplex's size, meaning the origin lies on a point, edge or triangle.
    if (r->simplex.count == 4 || Dot3f(v, v) <= 1e-12f * r->simplex.MaxSquaredNorm()) {
      r->state = oPhysics::kGjkIntersecting;
      break;
    }
  }
  r->v = v;
}

// The whole state of one EPA query.
struct EpaState {
  ExpandingPolytope polytope;
  bool converged = false;
};

void WitnessesOfSegment(const SimplexVertex& p0, const SimplexVertex& p1, EpaResult* r) {
  // t is the weight of p1 and 1 - t that of p0; the same weights blend the witnesses on A and on
  // B.
  const float t = oPhysics::SegmentClosestWeight(p0.w, p1.w).x();
  r->pointA = p1.a * t + p0.a * (1.0f - t);
  r->pointB = (p1.a - p1.w) * t + (p0.a - p0.w) * (1.0f - t);
}

// Seeds the polytope; false when the answer is already in the result (no
// face, or one flat face) and the expansion loop is not run.
template <class Side>
bool SeedPolytope(const ConvexPair<Side>& pair, const GjkResult& gjk, EpaState* state, EpaResult* r, bool* answered) {
  const oPhysics::GjkSimplex& s = gjk.simplex;
  ExpandingPolytope& poly = state->polytope;
  *answered = false;
  // The origin coincides with a single support point, so the direction that found it serves as the
  // normal.
  if (s.count == 1) {
    const oVector4 d = s.vertices[0].direction;
    const SimplexVertex w = pair.Vertex(d);
    r->normal = Normalise3(ClearW(d));
    r->penetration = ClearW(gjk.v);
    r->pointA = w.a;
    r->pointB = w.a - w.w;
    *answered = true;
    return false;
  }
  // With two points the third entry is not yet meaningful; it is replaced below before the
  // triangle is used.
  SimplexVertex tri[3] = {s.vertices[0], s.vertices[1], s.vertices[2]};
  if (s.count == 2) {
    const oVector4 e = s.vertices[1].w - s.vertices[0].w;
    const float length = Length3f(e);
    const oVector4 unit = e * (1.0f / length);
    const float ax = std::fabs(unit.x()), ay = std::fabs(unit.y()), az = std::fabs(unit.z());
    // Picks the axis least aligned with the segment so the cross product cannot vanish: (0.6, 0,
    // 0.8) picks y and gives dA = (-0.8, 0, 0.6).
    oVector4 axis(0.0f, 0.0f, 1.0f, 0.0f);
    if (ax < ay && ax < az) {
      axis = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    } else if (ay <= ax && ay < az) {
      axis = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    }
    const oVector4 dA = Normalise3(Cross3(unit, axis));
    const oVector4 side = Cross3(dA, unit) * 0.8660254f;
    // Three unit directions around the segment, 120 degrees apart (cosine -0.5, sine 0.866). If
    // the difference hardly extends past the origin along one of them, the origin is on the
    // surface and that direction is the normal.
    const oVector4 directions[3] = {dA, dA * -0.5f + side, dA * -0.5f - side};
    SimplexVertex supports[3];
    float reach[3];
    const float tolerance = 1e-6f * length;
    for (int i = 0; i < 3; ++i) {
      supports[i] = pair.Vertex(directions[i]);
      reach[i] = Dot3f(directions[i], supports[i].w);
      if (reach[i] < tolerance) {
        // The origin lies on the boundary.
        r->normal = directions[i];
        r->penetration = ClearW(gjk.v);
        WitnessesOfSegment(s.vertices[0], s.vertices[1], r);
        *answered = true;
        return false;
      }
    }
    // The support with the greatest reach makes the widest triangle; on a tie the earlier one
    // stays.
    int far = 0;
    if (reach[1] > reach[far]) far = 1;
    if (reach[2] > reach[far]) far = 2;
    tri[2] = supports[far];
  }
  if (s.count <= 3) {
    const oVector4 n = Normalise3(Cross3(tri[1].w - tri[2].w, tri[0].w - tri[2].w));
    const float tolerance = 1e-6f * Length3f(tri[1].w - tri[2].w);
    // Probes both sides of the triangle. If one side has no depth, the origin is on a flat
    // boundary and a single face is kept, unexpanded; otherwise the two supports become the tips
    // of a double pyramid.
    const SimplexVertex plus = pair.Vertex(n);
    const SimplexVertex minus = pair.Vertex(-n);
    if (Dot3f(n, plus.w) < tolerance) {
      poly.SetOnlyInterior(poly.AddFace(tri[0], tri[1], tri[2]));
      return false;
    }
    if (-Dot3f(n, minus.w) < tolerance) {
      poly.SetOnlyInterior(poly.AddFace(tri[0], tri[2], tri[1]));
      return false;
    }
    // n is the normal of (w0, w2, w1): seeded in that order the double
    // pyramid faces outward.
    return poly.InitDoubleTetrahedron(tri[0], tri[2], tri[1], plus, minus);
  }
  const oVector4 w0 = s.vertices[0].w, w1 = s.vertices[1].w, w2 = s.vertices[2].w, w3 = s.vertices[3].w;
  const oVector4 n = Cross3(w1 - w2, w0 - w2);
  const float h = Dot3f(w3 - w2, n);
  poly.InitTetrahedron(s.vertices[0], s.vertices[1], s.vertices[2], s.vertices[3]);
  const float nn = Dot3f(n, n);
  // Rejects a flat or inverted tetrahedron. As h is the height times |n|, the test asks for a
  // height above about 0.00125 times the square root of |n|. On false, RunEpa still reads the
  // closest face but does not expand.
  return h > 0.0f && h * h * h * h > 2.4414062e-12f * nn * nn * nn;
}

template <class Side>
bool RunEpa(const ConvexPair<Side>& pair, oVector4 centreA, oVector4 centreB, const GjkResult& gjk, EpaState* state,
            EpaResult* r) {
  state->polytope.Reset();
  state->converged = false;
  r->expansions = 0;
  r->expanded = false;
  bool answered = false;
  const bool expand = SeedPolytope(pair, gjk, state, r, &answered);
  if (answered) return true;
  ExpandingPolytope::Face* best = state->polytope.GetClosestFace();
  if (best == nullptr) return false;
  if (expand) {
    r->expanded = true;
    for (uint32_t counter = 0;; ++counter) {
      const oVector4 n = ClearW(best->plane);
      const SimplexVertex w = pair.Vertex(n);
      const float x = Dot3f(n, w.w);
      // Converged when the support along the face normal gets no farther than the face itself, to
      // about one part in a million: for a face at distance 2, x up to about 2.000002. The second
      // test stops when the origin practically lies on the surface.
      if (x * x <= 1.000002f * best->DistanceSq() || x < 1e-6f * Length3f(best->v[0].w - best->v[1].w)) {
        state->converged = true;
        break;
      }
      // A refused point, a missing next face or the expansion limit leaves converged false; the
      // answer is then read from the last best face.
      if (!state->polytope.Expand(w, best)) break;
      ++r->expansions;
      ExpandingPolytope::Face* next = state->polytope.GetClosestFace();
      if (next == nullptr) break;
      best = next;
      if (counter + 1 == kMaxEpaExpansions) break;
    }
  }
  // Weights of the face point nearest the origin, applied to the stored witnesses. Their
  // difference a - b is that same point, hence the penetration vector.
  const oVector4 weights = oPhysics::TriangleClosestWeights(best->v[0].w, best->v[1].w, best->v[2].w);
  oVector4 a = oVector4::Zero(), b = oVector4::Zero();
  for (int i = 0; i < 3; ++i) {
    a = a + best->v[i].a * weights.Lane(i);
    b = b + (best->v[i].a - best->v[i].w) * weights.Lane(i);
  }
  r->pointA = ClearW(a);
  r->pointB = ClearW(b);
  r->penetration = ClearW(a - b);
  const oVector4 faceNormal = ClearW(best->plane);
  r->normal = faceNormal;
  // Both vectors should run the way of the normal, out of A and into B. The longer one is the more
  // reliable check on the face's sign.
  const oVector4 fromA = ClearW(a - centreA);
  const oVector4 fromB = ClearW(centreB - b);
  const float lengthA = Dot3f(fromA, fromA), lengthB = Dot3f(fromB, fromB);
  const oVector4 longer = lengthA >= lengthB ? fromA : fromB;
  const float longerSquared = lengthA >= lengthB ? lengthA : lengthB;
  if (Dot3f(longer, faceNormal) < 0.0f) {
    const oVector4 ab = r->penetration;
    // The penetration vector replaces the normal only if the run converged and it is longer than
    // 1% of the longer vector (0.02 for a length of 2); a shorter one is too noisy, so the face
    // normal is flipped.
    if (!state->converged || Dot3f(ab, ab) <= 1e-4f * longerSquared) {
      r->normal = -faceNormal;
    } else {
      r->normal = Normalise3(ab);
    }
  }
  // A collapsed face has no direction to give.
  if (Dot3f(r->normal, r->normal) == 0.0f) r->normal = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return true;
}

}  // namespace

SupportCallback CallbackOf(const oPhysics::SupportMapping& mapping) {
  SupportCallback callback;
  callback.support = MappingSupport;
  callback.centre = MappingCentre;
  callback.shape = &mapping;
  return callback;
}

void GjkRun(const oPhysics::SupportMapping& a, const oPhysics::SupportMapping& b, oVector4 vInit, GjkResult* result) {
  const MappingSide sideA{&a}, sideB{&b};
  RunGjk(ConvexPair<MappingSide>{&sideA, &sideB, 0.0f}, vInit, result);
}

void GjkRun(const SupportCallback& a, const SupportCallback& b, oVector4 vInit, GjkResult* result) {
  RunGjk(ConvexPair<SupportCallback>{&a, &b, 0.0f}, vInit, result);
}

bool GjkOverlap(const oPhysics::SupportMapping& a, const oPhysics::SupportMapping& b) {
  GjkResult result;
  GjkRun(a, b, a.GetReferencePoint() - b.GetReferencePoint(), &result);
  return result.state == oPhysics::kGjkIntersecting;
}

bool GjkOverlap(const SupportCallback& a, const SupportCallback& b) {
  GjkResult result;
  GjkRun(a, b, a.Centre() - b.Centre(), &result);
  return result.state == oPhysics::kGjkIntersecting;
}

bool EpaRun(const SupportCallback& a, const SupportCallback& b, float margin, const GjkResult& gjk, EpaResult* result) {
  // Returns before anything is written, so the result keeps its old contents.
  if (gjk.simplex.count == 0 || gjk.simplex.count > 4) return false;
  EpaState state;
  return RunEpa(ConvexPair<SupportCallback>{&a, &b, margin}, a.Centre(), b.Centre(), gjk, &state, result);
}

bool ComputePenetration(const SupportCallback& a, const SupportCallback& b, PenetrationResult* result) {
  const oVector4 start = a.Centre() - b.Centre();
  GjkResult gjk;
  RunGjk(ConvexPair<SupportCallback>{&a, &b, 0.0f}, start, &gjk);
  if (gjk.state != oPhysics::kGjkIntersecting) return false;
  const ConvexPair<SupportCallback> inflated{&a, &b, kSideMargin};
  if (gjk.simplex.count == 4) {
    // The tetrahedron's stored directions are sampled again with the margin, which saves a second
    // GJK run. Smaller simplexes cannot be reused this way, as the origin sat on their edge or
    // face, so GJK runs again on the inflated pair.
    for (uint32_t i = 0; i < 4; ++i) gjk.simplex.vertices[i] = inflated.Vertex(gjk.simplex.vertices[i].direction);
  } else {
    RunGjk(inflated, start, &gjk);
    if (gjk.state == oPhysics::kGjkApart) return false;
  }
  EpaState state;
  EpaResult epa;
  if (!RunEpa(inflated, a.Centre(), b.Centre(), gjk, &state, &epa)) return false;
  result->point = (epa.pointA + epa.pointB) * 0.5f;
  // RunEpa's normal points from A towards B, so it is negated for the caller.
  result->normal = -epa.normal;
  // Removes the depth that the two margins added: an inflated penetration of 0.035 gives 0.01, and
  // one of 0.02 gives 0.
  result->depth = std::fmax(0.0f, Length3f(epa.penetration) - kPairMargin);
  return true;
}

}  // namespace body_convex
