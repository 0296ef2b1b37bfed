#include "engine/physics/convex_penetration.h"

#include <cmath>

#include "engine/physics/expanding_polytope.h"
#include "engine/physics/gjk_internal.h"

namespace oPhysics {

namespace penetration_detail {

enum EpaState : uint32_t { kEpaRunning = 1, kEpaAnswered = 2, kEpaExpanded = 3 };

struct EpaRecord {
  ExpandingPolytope polytope;
  uint32_t iterations = 0;
  ExpandingPolytope::Face* best = nullptr;
  uint32_t state = 0;
  oVector4 penetration;
  oVector4 normal;
  oVector4 witnessA;
  oVector4 witnessB;
};

template <class A, class B>
struct MarginPair {
  gjk::Margin<A> a;
  gjk::Margin<B> b;
  // A'(d) - B'(-d); the unit direction is shared (its negation is exact).
  SimplexVertex Vertex(oVector4 d) const {
    const oVector4 n = Normalise3(d);
    const oVector4 pa = a.inner.Support(d) + n * a.margin;
    const oVector4 pb = b.inner.Support(-d) + (-n) * b.margin;
    return {pa - pb, d, pa};
  }
};

void SegmentWitnesses(const SimplexVertex& v0, const SimplexVertex& v1, EpaRecord* r) {
  const float t = SegmentClosestWeight(v0.w, v1.w).x();
  r->witnessA = v1.a * t + v0.a * (1.0f - t);
  r->witnessB = (v1.a - v1.w) * t + (v0.a - v0.w) * (1.0f - t);
}

// Seeds the polytope from the GJK simplex. Returns true when the polytope is
// to be expanded; with no face listed the record already holds the answer.
template <class A, class B>
bool Seed(const MarginPair<A, B>& m, const GjkResult& gjkResult, EpaRecord* r) {
  const GjkSimplex& s = gjkResult.simplex;
  ExpandingPolytope& poly = r->polytope;
  auto direct = [&](oVector4 normal) {
    r->penetration = gjkResult.v;
    r->normal = normal;
    r->iterations = 0;
    r->best = nullptr;
  };
  if (s.count == 1) {
    direct(Normalise3(s.vertices[0].direction));
    r->witnessA = s.vertices[0].a;
    r->witnessB = s.vertices[0].a - s.vertices[0].w;
    return false;
  }
  SimplexVertex tri[3] = {s.vertices[0], s.vertices[1], s.vertices[2]};
  if (s.count == 2) {
    const oVector4 seg = s.vertices[1].w - s.vertices[0].w;
    const float segLength = Length3f(seg);
    const oVector4 e = seg * (1.0f / segLength);
    const float ax = std::fabs(e.x()), ay = std::fabs(e.y()), az = std::fabs(e.z());
    const oVector4 axis = (ax < ay && ax < az) ? oVector4(1, 0, 0) : (ay < az ? oVector4(0, 1, 0) : oVector4(0, 0, 1));
    const oVector4 n1 = Normalise3(Cross3(e, axis));
    const oVector4 side = Cross3(n1, e) * 0.8660254f;
    const oVector4 n[3] = {n1, n1 * -0.5f + side, n1 * -0.5f - side};
    SimplexVertex p[3];
    float h[3];
    const float tol = 1e-6f * segLength;
    for (int j = 0; j < 3; ++j) {
      p[j] = m.Vertex(n[j]);
      h[j] = Dot3f(n[j], p[j].w);
    }
    for (int j = 0; j < 3; ++j) {
      if (h[j] < tol) {
        direct(n[j]);
        SegmentWitnesses(s.vertices[0], s.vertices[1], r);
        return false;
      }
    }
    int pick = 2;
    if (h[2] < std::fmax(h[0], h[1])) pick = h[0] > h[1] ? 0 : 1;
    tri[2] = p[pick];
  }
  if (s.count <= 3) {
    const oVector4 n = Normalise3(Cross3(tri[1].w - tri[2].w, tri[0].w - tri[2].w));
    const float tol = 1e-6f * Length3f(tri[1].w - tri[2].w);
    const SimplexVertex plus = m.Vertex(n);
    const SimplexVertex minus = m.Vertex(-n);
    if (Dot3f(plus.w, n) < tol) {
      poly.SetOnlyInterior(poly.AddFace(tri[0], tri[1], tri[2]));
      return false;
    }
    if (-Dot3f(n, minus.w) < tol) {
      poly.SetOnlyInterior(poly.AddFace(tri[0], tri[2], tri[1]));
      return false;
    }
    // n is the normal of (w0, w2, w1), so plus lies in front of that
    // triangle: seeded in this order the double tetrahedron faces outward
    // (in the order (w0, w1, w2) every face would point inward and the
    // expansion from its base would fail).
    return poly.InitDoubleTetrahedron(tri[0], tri[2], tri[1], plus, minus);
  }
  const oVector4 w0 = s.vertices[0].w, w1 = s.vertices[1].w, w2 = s.vertices[2].w, w3 = s.vertices[3].w;
  const oVector4 n = Cross3(w1 - w2, w0 - w2);
  const float h = Dot3f(w3 - w2, n);
  poly.InitTetrahedron(s.vertices[0], s.vertices[1], s.vertices[2], s.vertices[3]);
  const float nn = Dot3f(n, n);
  return h > 0.0f && h * h * h * h > 2.4414062e-12f * nn * nn * nn;
}

template <class A, class B>
void RunEpa(const MarginPair<A, B>& m, const GjkResult& gjkResult, EpaRecord* r) {
  r->state = kEpaRunning;
  r->iterations = 0;
  r->polytope.Reset();
  const bool expand = Seed(m, gjkResult, r);
  ExpandingPolytope::Face* best = r->polytope.GetClosestFace();
  uint32_t iterations = 0;
  if (expand) {
    while (best != nullptr) {
      const oVector4 n = ClearW(best->plane);
      const SimplexVertex w = m.Vertex(n);
      const float x = Dot3f(w.w, n);
      if (x * x <= 1.000002f * best->DistanceSq()) break;
      if (x < 1e-6f * Length3f(best->v[0].w - best->v[1].w)) break;
      if (!r->polytope.Expand(w, best)) break;
      ExpandingPolytope::Face* next = r->polytope.GetClosestFace();
      const uint32_t before = iterations++;
      if (next == nullptr) break;
      best = next;
      if (before == 64) break;
    }
    r->state = kEpaExpanded;
  } else {
    r->state = kEpaAnswered;
    if (best == nullptr) return;
  }
  r->iterations = iterations;
  r->best = best;
  r->penetration = ClearW(best->closest);
  r->normal = ClearW(best->plane);
  const oVector4 weights = TriangleClosestWeights(best->v[0].w, best->v[1].w, best->v[2].w);
  oVector4 wa = oVector4::Zero(), wb = oVector4::Zero();
  for (int i = 0; i < 3; ++i) {
    wa = wa + best->v[i].a * weights.Lane(i);
    wb = wb + (best->v[i].a - best->v[i].w) * weights.Lane(i);
  }
  r->witnessA = wa;
  r->witnessB = wb;
  const oVector4 d1 = wa - m.a.GetReferencePoint();
  const oVector4 d2 = m.b.GetReferencePoint() - wb;
  const float l1 = Dot3f(d1, d1), l2 = Dot3f(d2, d2);
  const oVector4 longer = l1 >= l2 ? d1 : d2;
  if (Dot3f(longer, r->normal) < 0.0f) {
    if (r->state == kEpaAnswered) {
      r->normal = -r->normal;
    } else {
      const oVector4 l = wa - wb;
      if (Dot3f(l, l) <= 1e-4f * std::fmax(l1, l2)) {
        r->normal = -r->normal;
      } else {
        r->normal = Normalise3(l);
      }
    }
  }
  // A zero face normal (a collapsed face) has no direction to give.
  if (Dot3f(r->normal, r->normal) == 0.0f) r->normal = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

template <class A, class B>
bool Penetrate(const A& a, const B& b, oVector4* point, oVector4* normal, float* depth) {
  GjkResult gjkResult;
  gjk::Run(a, b, a.GetReferencePoint() - b.GetReferencePoint(), &gjkResult);
  if (gjkResult.state != kGjkIntersecting) return false;
  const MarginPair<A, B> m{{a, kConvexMargin}, {b, kConvexMargin}};
  if (gjkResult.simplex.count == 4) {
    for (uint32_t i = 0; i < 4; ++i) gjkResult.simplex.vertices[i] = m.Vertex(gjkResult.simplex.vertices[i].direction);
  } else {
    gjkResult.Clear();
    gjk::Run(m.a, m.b, a.GetReferencePoint() - b.GetReferencePoint(), &gjkResult);
    if (gjkResult.state == kGjkApart) return false;
  }
  EpaRecord epa;
  RunEpa(m, gjkResult, &epa);
  *point = (epa.witnessA + epa.witnessB) * 0.5f;
  *normal = -epa.normal;
  *depth = std::fmax(0.0f, Length3f(epa.penetration) - kPairMargin);
  return true;
}

}  // namespace penetration_detail

bool ConvexPenetration(const SupportMapping& a, const SupportMapping& b, oVector4* point, oVector4* normal,
                       float* depth) {
  return penetration_detail::Penetrate(gjk::Direct{&a}, gjk::Direct{&b}, point, normal, depth);
}

bool ConvexPenetration(const TransformedSupportMapping& a, const SupportMapping& b, oVector4* point, oVector4* normal,
                       float* depth) {
  return penetration_detail::Penetrate(gjk::Transformed{&a}, gjk::Direct{&b}, point, normal, depth);
}

}  // namespace oPhysics
