#include "src/core/maths/contact.h"

#include <cmath>

#include "src/core/maths/closest_points.h"
#include "src/core/maths/contact_internal.h"

void ContactResult::Swap() {
  normal = -normal;
  if (points == nullptr) return;
  const oVector4 shift = normal * depth;
  const int count = PointCount(code);
  for (int i = 0; i < count; ++i) points[i] += shift;
}

// Writes a one-point contact: the point lies on the first shape's surface.
static inline void StoreSinglePointContact(ContactResult* result, oVector4 normal, float depth, oVector4 point) {
  result->normal = normal;
  result->depth = depth;
  result->code = 0;
  if (result->points) result->points[0] = point;
}

bool SphereSphereOverlap(const oSphere& a, const oSphere& b, ContactResult* result) {
  const float r = a.radius + b.radius;
  const oVector4 delta = b.centre - a.centre;
  const float dd = Dot3f(delta, delta);
  if (!(dd <= r * r)) return false;  // also rejects non-finite input
  if (!result) return true;
  oVector4 normal;
  float depth;
  if (!RoundContactNormal(delta, dd, r, &normal, &depth)) normal = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  StoreSinglePointContact(result, normal, depth, a.centre + normal * a.radius);
  return true;
}

bool SphereBoxOverlap(const oSphere& sphere, const oBox& box, ContactResult* result) {
  const oVector4 rel = sphere.centre - box.centre;
  const float l[3] = {Dot3f(rel, box.axes[0]), Dot3f(rel, box.axes[1]), Dot3f(rel, box.axes[2])};
  const float h[3] = {box.halfExtents.x(), box.halfExtents.y(), box.halfExtents.z()};
  float p[3];
  for (int i = 0; i < 3; ++i) {
    const float clamped = l[i] < -h[i] ? -h[i] : (l[i] > h[i] ? h[i] : l[i]);
    p[i] = clamped - l[i];
  }
  const float pp = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  const float r = sphere.radius;
  if (!(pp <= r * r)) return false;  // also rejects non-finite input
  if (!result) return true;
  oVector4 normal;
  float depth;
  if (pp > 1e-6f) {
    // The centre is outside: towards the nearest point of the box.
    const float len = std::sqrt(pp);
    depth = r - len;
    const float inv = 1.0f / len;
    normal = box.axes[0] * (p[0] * inv) + box.axes[1] * (p[1] * inv) + box.axes[2] * (p[2] * inv);
  } else {
    // The centre is inside (or on) the box: out through the face of least
    // room, Z only when strictly least, then Y when strictly below X.
    float room[3];
    for (int i = 0; i < 3; ++i) room[i] = h[i] - std::fabs(l[i]);
    int axis = 0;
    if (room[2] < room[0] && room[2] < room[1]) {
      axis = 2;
    } else if (room[1] < room[0]) {
      axis = 1;
    }
    depth = room[axis] + r;
    normal = l[axis] >= 0.0f ? -box.axes[axis] : box.axes[axis];
  }
  StoreSinglePointContact(result, normal, depth, sphere.centre + normal * r);
  return true;
}

bool SphereCylinderOverlap(const oSphere& sphere, const oCapsule& cylinder, ContactResult* result) {
  const oVector4 c = sphere.centre;
  const float rs = sphere.radius;
  const float rc = cylinder.radius;

  // Reject against the capsule around the cylinder first.
  oVector4 nearest;
  ClosestPointOnSegment(cylinder.p0, cylinder.p1, c, &nearest);
  const oVector4 away = c - nearest;
  if (!(Dot3f(away, away) <= (rs + rc) * (rs + rc))) return false;  // also rejects non-finite input

  const oVector4 g = cylinder.p1 - cylinder.p0;
  const float glen = std::sqrt(Dot3f(g, g));
  const float t = 0.5f * glen;
  const oVector4 a = g * (1.0f / glen);
  const oVector4 v = (cylinder.p0 + cylinder.p1) * 0.5f;
  const float e = Dot3f(c - v, a);
  const float F = std::fabs(e);
  if (rs + t < F) return false;
  const oVector4 H = c - v - a * e;
  const float J = std::sqrt(Dot3f(H, H));
  const oVector4 capDirection = e >= 0.0f ? a : -a;

  // The candidate of least depth wins; direction points from the cylinder to
  // the sphere.
  bool found = false;
  float depth = 0.0f;
  oVector4 direction = oVector4::Zero();

  if (F < t + 1e-6f) {  // beside the side wall
    if (!result) return true;
    found = true;
    if (J > 1e-6f) {
      direction = H * (1.0f / J);
      depth = rs + rc - J;
    } else {
      direction = UnitPerpendicular(g);
      depth = rs + rc;
    }
  }
  if (J < rc + 1e-6f) {  // within the radius: against a cap
    if (!result) return true;
    const float capDepth = rs + t - F;
    if (!found || depth > capDepth) {
      depth = capDepth;
      direction = capDirection;
    }
    found = true;
  } else if (F > t) {  // beyond a cap and outside the radius: against the rim
    const oVector4 q = v + capDirection * t + H * (rc / J);
    const oVector4 toCentre = c - q;
    const float R = std::sqrt(Dot3f(toCentre, toCentre));
    const float rimDepth = rs - R;
    if (rimDepth > 0.0f) {
      if (!result) return true;
      if (!found || depth > rimDepth) {
        depth = rimDepth;
        direction = toCentre * (1.0f / R);
      }
      found = true;
    }
  }
  if (!found) return false;
  StoreSinglePointContact(result, -direction, depth, c - direction * rs);
  return true;
}

bool CylinderSphereOverlap(const oCapsule& cylinder, const oSphere& sphere, ContactResult* result) {
  if (!SphereCylinderOverlap(sphere, cylinder, result)) return false;
  if (result) result->Swap();
  return true;
}

bool SphereTriangleOverlap(const oSphere& sphere, const oTriangle& triangle, ContactResult* result, bool /*oneSided*/,
                           TriangleFeature* feature) {
  const oVector4 c = sphere.centre;
  const float r = sphere.radius;
  const oVector4 n = ClearW(triangle.plane);
  const float s = Dot3f(c, n) + triangle.plane.w();
  if (!(std::fabs(s) <= r)) return false;  // also rejects non-finite input

  // Vertices relative to the centre, the edges and the edge parameters of the
  // point nearest the centre.
  oVector4 G[3];
  for (int i = 0; i < 3; ++i) G[i] = triangle.v[i] - c;
  oVector4 E[3];
  float t[3];
  bool outside[3];
  for (int i = 0; i < 3; ++i) {
    E[i] = G[i == 2 ? 0 : i + 1] - G[i];
    t[i] = -Dot3f(G[i], E[i]) / Dot3f(E[i], E[i]);
    outside[i] = Dot3f(Cross3(n, E[i]), G[i]) > 0.0f;
  }

  const float r2 = r * r;
  oVector4 normal = n;
  float depth = r;
  TriangleFeature found = {kTriangleFace, 0, 0};

  int edge = -1;
  for (int i = 0; i < 3; ++i) {
    if (outside[i] && t[i] > -1e-6f && t[i] < 1.0f + 1e-6f) {
      edge = i;
      break;
    }
  }
  if (edge >= 0) {
    const oVector4 P = G[edge] + E[edge] * t[edge];
    const float pp = Dot3f(P, P);
    if (!(pp < r2)) return false;
    RoundContactNormal(P, pp, r, &normal, &depth);  // centred on the edge: keeps the face normal
    found = {kTriangleEdge, static_cast<uint8_t>(edge), 0};
  } else if (!outside[0] && !outside[1] && !outside[2]) {
    depth = r - std::fabs(s);
    normal = s > 0.0f ? -n : n;
  } else {
    int vertex = 2;
    if (t[0] < 1e-6f && t[2] > 1.0f - 1e-6f) {
      vertex = 0;
    } else if (t[1] < 1e-6f && t[0] > 1.0f - 1e-6f) {
      vertex = 1;
    }
    const oVector4 P = G[vertex];
    const float pp = Dot3f(P, P);
    if (!(pp < r2)) return false;
    if (!RoundContactNormal(P, pp, r, &normal, &depth)) {
      // Centred on the vertex: towards the triangle's centroid.
      normal = Normalise3((G[0] + G[1] + G[2]) * (1.0f / 3.0f));
    }
    found = {kTriangleVertex, static_cast<uint8_t>((vertex + 2) % 3), static_cast<uint8_t>(vertex)};
  }

  if (feature) *feature = found;
  if (result) StoreSinglePointContact(result, normal, depth, c + normal * r);
  return true;
}
