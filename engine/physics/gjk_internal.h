// The GJK loops as templates over the support adapters, shared by the GJK
// runs and the penetration query. Only the physics sources include this.
#pragma once

#include "engine/physics/gjk.h"

namespace oPhysics {
namespace gjk {

struct Direct {
  const SupportMapping* mapping;
  oVector4 Support(oVector4 d) const { return mapping->Support(d); }
  oVector4 GetReferencePoint() const { return mapping->GetReferencePoint(); }
};

struct Transformed {
  const TransformedSupportMapping* mapping;
  oVector4 Support(oVector4 d) const { return mapping->Support(d); }
  oVector4 GetReferencePoint() const { return mapping->GetReferencePoint(); }
};

// support(d) + margin d / |d|, with (0, 0, 1) for a zero direction.
template <class Inner>
struct Margin {
  Inner inner;
  float margin;
  oVector4 Support(oVector4 d) const { return inner.Support(d) + Normalise3(d) * margin; }
  oVector4 GetReferencePoint() const { return inner.GetReferencePoint(); }
};

inline oVector4 InitialVector(oVector4 vInit) {
  if (vInit.x() == 0.0f && vInit.y() == 0.0f && vInit.z() == 0.0f) return oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  return vInit;
}

template <class A, class B>
void Run(const A& a, const B& b, oVector4 vInit, GjkResult* r) {
  r->state = kGjkRunning;
  r->iterations = 0;
  r->simplex.Clear();
  oVector4 v = InitialVector(vInit);
  for (;;) {
    const oVector4 pa = a.Support(-v);
    const oVector4 w = pa - b.Support(v);
    const SimplexVertex vertex{w, -v, pa};
    const float vv = Dot3f(v, v);
    const float vw = Dot3f(v, w);
    if (r->iterations == 32 || vw > 0.0f || vv - vw <= 1e-12f * vv) {
      r->state = kGjkApart;
      break;
    }
    if (!r->simplex.AddAndSolve(vertex, &v)) {
      r->state = kGjkApart;
      break;
    }
    ++r->iterations;
    if (r->simplex.count == 4 || Dot3f(v, v) <= 1e-12f * r->simplex.MaxSquaredNorm()) {
      r->state = kGjkIntersecting;
      break;
    }
  }
  r->v = v;
}

template <class A, class B>
void ClosestPoints(const A& a, const B& b, oVector4 vInit, GjkResult* r) {
  r->state = kGjkRunning;
  r->iterations = 0;
  r->simplex.Clear();
  oVector4 v = InitialVector(vInit);
  for (;;) {
    const oVector4 pa = a.Support(-v);
    const oVector4 w = pa - b.Support(v);
    const SimplexVertex vertex{w, -v, pa};
    const float vv = Dot3f(v, v);
    if (vv - Dot3f(v, w) <= 1e-12f * vv || r->iterations == 32 || !r->simplex.AddAndSolve(vertex, &v)) {
      if (r->simplex.count == 0) r->simplex.Append(vertex);
      r->state = kGjkApart;
      break;
    }
    ++r->iterations;
    if (r->simplex.count == 4 || Dot3f(v, v) <= 1e-12f * r->simplex.MaxSquaredNorm()) {
      r->state = kGjkIntersecting;
      break;
    }
  }
  r->v = v;
  if (r->state != kGjkApart) return;
  r->normal = Normalise3(-v);
  // The witnesses combine the vertices' side points: A's kept, B's = a - w.
  const GjkSimplex& s = r->simplex;
  switch (s.count) {
    case 1:
      r->pointA = s.vertices[0].a;
      r->pointB = s.vertices[0].a - s.vertices[0].w;
      break;
    case 2: {
      const float t = SegmentClosestWeight(s.vertices[0].w, s.vertices[1].w).x();
      r->pointA = s.vertices[1].a * t + s.vertices[0].a * (1.0f - t);
      r->pointB = (s.vertices[1].a - s.vertices[1].w) * t + (s.vertices[0].a - s.vertices[0].w) * (1.0f - t);
      break;
    }
    default: {
      const oVector4 uvw = TriangleClosestWeights(s.vertices[0].w, s.vertices[1].w, s.vertices[2].w);
      oVector4 pa = oVector4::Zero(), pb = oVector4::Zero();
      for (int i = 0; i < 3; ++i) {
        pa = pa + s.vertices[i].a * uvw.Lane(i);
        pb = pb + (s.vertices[i].a - s.vertices[i].w) * uvw.Lane(i);
      }
      r->pointA = pa;
      r->pointB = pb;
      break;
    }
  }
}

}  // namespace gjk
}  // namespace oPhysics
