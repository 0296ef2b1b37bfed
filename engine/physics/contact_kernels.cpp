#include "engine/physics/contact_kernels.h"

#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/box_capsule_contacts.h"
#include "engine/physics/child_proxy.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_maths.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/convex_penetration.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/support_mapping.h"

namespace oPhysics {

namespace {

bool Finite3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

oVector4 PointToLocal(const oMatrix44& m, oVector4 p) {
  const oVector4 d = p - m.translation;
  return oVector4(Dot3f(d, m.rows[0]), Dot3f(d, m.rows[1]), Dot3f(d, m.rows[2]), 0.0f);
}

oVector4 PointToWorld(const oMatrix44& m, oVector4 q) { return ClearW(m.TransformPoint(q)); }
oVector4 Rotate(const oMatrix44& m, oVector4 q) { return ClearW(m.TransformVector(q)); }

oVector4 Position(const oMatrix44& m) { return ClearW(m.translation); }

float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

oVector4 HalfExtents(const BodyProxy& side) {
  const oVector4 s = static_cast<const BoxShape*>(side.shape)->size;
  return oVector4(std::fabs(s.x()) * 0.5f, std::fabs(s.y()) * 0.5f, std::fabs(s.z()) * 0.5f, 0.0f);
}

void Emit(const BodyProxy& first, const BodyProxy& second, KernelResult* result, oVector4 point, oVector4 normal,
          float depth, uint32_t feature) {
  Contact* c = result->slot + result->count;
  InitContact(c, ClearW(point), ClearW(normal), depth, feature, first.owner, second.owner, first.shape, second.shape,
              BodyTransform(first.owner), BodyTransform(second.owner));
  ++result->count;
}

// The contact of a sphere outside a solid whose closest point is q (local),
// or none; shared by the box and the cylinder.
void SphereOutside(const BodyProxy& first, const BodyProxy& second, KernelResult* result, oVector4 p, oVector4 q,
                   float m, float r) {
  const float s = std::sqrt(m);
  const oMatrix44& t = second.transform;
  const oVector4 n = Rotate(t, (p - q) * (1.0f / s));
  Emit(first, second, result, PointToWorld(t, q), n, std::fmax(0.0f, r - s), 0);
}

}  // namespace

void CollideSphereSphere(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const float ra = static_cast<const SphereShape*>(first.shape)->radius;
  const float rb = static_cast<const SphereShape*>(second.shape)->radius;
  const oVector4 a = Position(first.transform);
  const oVector4 b = Position(second.transform);
  const oVector4 d = a - b;
  const float s2 = Dot3f(d, d);
  if (!(s2 < (ra + rb) * (ra + rb))) return;
  const float s = std::sqrt(s2);
  oVector4 n = d * (1.0f / s);
  if (!Finite3(n)) n = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  Emit(first, second, result, (a + b) * 0.5f, n, ra + rb - s, 0);
}

void CollideSphereBox(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const float r = static_cast<const SphereShape*>(first.shape)->radius;
  const oVector4 h = HalfExtents(second);
  const oMatrix44& t = second.transform;
  const oVector4 sc = Position(first.transform);
  const oVector4 p = PointToLocal(t, sc);
  const oVector4 q(Clamp(p.x(), -h.x(), h.x()), Clamp(p.y(), -h.y(), h.y()), Clamp(p.z(), -h.z(), h.z()), 0.0f);
  const oVector4 d = q - p;
  const float m = Dot3f(d, d);
  if (r * r < m) return;
  if (m > 0.0f) {
    SphereOutside(first, second, result, p, q, m, r);
    return;
  }
  // Inside: out through the nearest face, +x, +y, +z, -x, -y, -z winning ties
  // in that order.
  const float distances[6] = {h.x() - p.x(), h.y() - p.y(), h.z() - p.z(), h.x() + p.x(), h.y() + p.y(), h.z() + p.z()};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (distances[i] < distances[best]) best = i;
  }
  const oVector4 n = best < 3 ? t.rows[best] : oVector4::Zero() - t.rows[best - 3];
  const float dist = distances[best];
  Emit(first, second, result, sc + ClearW(n) * dist, n, std::fmax(0.0f, dist + r), 0);
}

void CollideSphereCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const float r = static_cast<const SphereShape*>(first.shape)->radius;
  const auto* capsule = static_cast<const CapsuleShape*>(second.shape);
  const float rc = capsule->radius;
  const float length = capsule->length;
  const oMatrix44& t = second.transform;
  const oVector4 sc = Position(first.transform);
  const oVector4 centre = Position(t);
  oVector4 e = centre;
  const oVector4 axis = ClearW(t.rows[2]);
  if (!(length < 0.0001f)) {
    const oVector4 s0 = centre - axis * (length * 0.5f);
    const oVector4 g = axis * length;
    e = s0 + g * Clamp(Dot3f(sc - s0, g) / (length * length), 0.0f, 1.0f);
  }
  const oVector4 d = sc - e;
  const float d2 = Dot3f(d, d);
  if (!(d2 < (r + rc) * (r + rc))) return;
  const float dist = std::sqrt(d2);
  oVector4 n = d * (1.0f / dist);
  if (!Finite3(n)) {
    // The centre lies on the segment: any direction across the axis will
    // do; the axis's own perpendicular (z when the axis has no length).
    const oVector4 across = Cross3(axis, std::fabs(axis.x()) < 0.9f ? oVector4(1, 0, 0, 0) : oVector4(0, 1, 0, 0));
    n = Normalise3(across);
    if (!Finite3(n) || Dot3f(axis, axis) == 0.0f) n = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  Emit(first, second, result, (e + sc) * 0.5f, n, r + rc - dist, 0);
}

void CollideSphereCylinder(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const float r = static_cast<const SphereShape*>(first.shape)->radius;
  const auto* cylinder = static_cast<const CylinderShape*>(second.shape);
  const float rc = cylinder->radius;
  const float hz = cylinder->length * 0.5f;
  const oMatrix44& t = second.transform;
  const oVector4 sc = Position(first.transform);
  const oVector4 p = PointToLocal(t, sc);
  const float rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  const float zc = Clamp(p.z(), -hz, hz);
  oVector4 u(p.x() / rho, p.y() / rho, 0.0f, 0.0f);
  if (!Finite3(u)) u = oVector4::Zero();
  const oVector4 q = u * std::fmin(rho, rc) + oVector4(0.0f, 0.0f, zc, 0.0f);
  const oVector4 d = q - p;
  const float m = Dot3f(d, d);
  if (r * r < m) return;
  if (m > 0.0f) {
    SphereOutside(first, second, result, p, q, m, r);
    return;
  }
  float dist = hz - zc;
  oVector4 n = ClearW(t.rows[2]);
  if (hz + zc < hz - zc) {
    dist = hz + zc;
    n = oVector4::Zero() - n;
  }
  const float side = rc - rho;
  if (side < dist) {
    dist = side;
    n = Rotate(t, u);
  }
  Emit(first, second, result, sc + n * dist, n, std::fmax(0.0f, dist + r), 0);
}

namespace {

// The polygon where a convex quadrilateral (2D, any winding) meets the
// rectangle [-ha, ha] x [-hb, hb]: at most 8 vertices, following the
// quadrilateral's edges from the first one.
uint32_t ClipQuadToRectangle(const float quad[4][2], float ha, float hb, float out[8][2]) {
  float poly[16][2];
  float next[16][2];
  uint32_t n = 4;
  for (uint32_t i = 0; i < 4; ++i) {
    poly[i][0] = quad[i][0];
    poly[i][1] = quad[i][1];
  }
  // Half-planes: x <= ha, y <= hb, -x <= ha, -y <= hb.
  for (int plane = 0; plane < 4 && n > 0; ++plane) {
    const int axis = plane & 1;
    const float sign = plane < 2 ? 1.0f : -1.0f;
    const float limit = axis == 0 ? ha : hb;
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const float* a = poly[i];
      const float* b = poly[i + 1 == n ? 0 : i + 1];
      const float da = sign * a[axis] - limit;
      const float db = sign * b[axis] - limit;
      if (da <= 0.0f) {
        next[m][0] = a[0];
        next[m][1] = a[1];
        ++m;
      }
      if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
        const float s = da / (da - db);
        next[m][0] = a[0] + (b[0] - a[0]) * s;
        next[m][1] = a[1] + (b[1] - a[1]) * s;
        ++m;
      }
    }
    n = m;
    for (uint32_t i = 0; i < n; ++i) {
      poly[i][0] = next[i][0];
      poly[i][1] = next[i][1];
    }
  }
  if (n > 8) n = 8;
  // Start at the vertex lying earliest along the quadrilateral's edges.
  uint32_t start = 0;
  float bestKey = 1e30f;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t e = 0; e < 4; ++e) {
      const float* a = quad[e];
      const float* b = quad[(e + 1) & 3];
      const float ex = b[0] - a[0], ey = b[1] - a[1];
      const float len2 = ex * ex + ey * ey;
      if (len2 <= 0.0f) continue;
      const float px = poly[i][0] - a[0], py = poly[i][1] - a[1];
      const float cross = ex * py - ey * px;
      if (cross * cross > 1e-8f * len2 * (1.0f + px * px + py * py)) continue;
      const float s = (px * ex + py * ey) / len2;
      if (s < -1e-5f || s > 1.0f + 1e-5f) continue;
      const float key = static_cast<float>(e) + (s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s)) * 0.999f;
      if (key < bestKey) {
        bestKey = key;
        start = i;
      }
      break;
    }
  }
  for (uint32_t i = 0, at = start; i < n; ++i, at = at + 1 == n ? 0 : at + 1) {
    out[i][0] = poly[at][0];
    out[i][1] = poly[at][1];
  }
  return n;
}

}  // namespace

int ChooseBoxBoxAxis(const float overlaps[15]) {
  int best = 0;
  for (int k = 1; k < 6; ++k) {
    if (overlaps[k] < overlaps[best]) best = k;
  }
  const float faceOverlap = overlaps[best];
  int edge = -1;
  for (int k = 6; k < 15; ++k) {
    if (overlaps[k] < kEdgeAxisPreference * faceOverlap && (edge < 0 || overlaps[k] < overlaps[edge])) edge = k;
  }
  return edge >= 0 ? edge : best;
}

void CollideBoxBox(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const oMatrix44& ta = first.transform;
  const oMatrix44& tb = second.transform;
  const oVector4 ha = HalfExtents(first);
  const oVector4 hb = HalfExtents(second);
  const float hA[3] = {ha.x(), ha.y(), ha.z()};
  const float hB[3] = {hb.x(), hb.y(), hb.z()};
  const oVector4 A[3] = {ClearW(ta.rows[0]), ClearW(ta.rows[1]), ClearW(ta.rows[2])};
  const oVector4 B[3] = {ClearW(tb.rows[0]), ClearW(tb.rows[1]), ClearW(tb.rows[2])};
  const oVector4 d = Position(ta) - Position(tb);

  // The fifteen axes four at a time: lane k of group g is axis 4g + k (the
  // sixteenth lane repeats axis 0), their components in three arrays. Each
  // lane does the arithmetic of one axis as the vector forms would (the
  // same products and sums in the same order), so the overlaps and axes
  // are those of one axis at a time; a group ends the kernel as soon as
  // one of its axes separates.
  alignas(16) float lx[16], ly[16], lz[16];
  alignas(16) float overlaps[16];
  for (int i = 0; i < 3; ++i) {
    lx[i] = A[i].x(), ly[i] = A[i].y(), lz[i] = A[i].z();
    lx[3 + i] = B[i].x(), ly[3 + i] = B[i].y(), lz[3 + i] = B[i].z();
  }
  lx[15] = lx[0], ly[15] = ly[0], lz[15] = lz[0];
  const oVector4 zero = oVector4::Zero();
  const oVector4 signBit = oVector4::Splat(-0.0f);
  const oVector4 dX = oVector4::Splat(d.x()), dY = oVector4::Splat(d.y()), dZ = oVector4::Splat(d.z());
  oVector4 aX[3], aY[3], aZ[3], bX[3], bY[3], bZ[3], hAs[3], hBs[3];
  for (int i = 0; i < 3; ++i) {
    aX[i] = oVector4::Splat(A[i].x()), aY[i] = oVector4::Splat(A[i].y()), aZ[i] = oVector4::Splat(A[i].z());
    bX[i] = oVector4::Splat(B[i].x()), bY[i] = oVector4::Splat(B[i].y()), bZ[i] = oVector4::Splat(B[i].z());
    hAs[i] = oVector4::Splat(hA[i]);
    hBs[i] = oVector4::Splat(hB[i]);
  }
  // False when an axis of the group separates the boxes; otherwise its
  // overlaps are stored and its axes turned to point from A toward B.
  auto testGroup = [&](int g) {
    const oVector4 x = oVector4::LoadAligned(lx + 4 * g);
    const oVector4 y = oVector4::LoadAligned(ly + 4 * g);
    const oVector4 z = oVector4::LoadAligned(lz + 4 * g);
    const oVector4 alongD = (x * dX + y * dY) + z * dZ;
    oVector4 overlap = _mm_xor_ps(Abs4(alongD).v, signBit.v);
    for (int i = 0; i < 3; ++i) {
      const oVector4 onA = Abs4((x * aX[i] + y * aY[i]) + z * aZ[i]) * hAs[i];
      const oVector4 onB = Abs4((x * bX[i] + y * bY[i]) + z * bZ[i]) * hBs[i];
      overlap = overlap + (onA + onB);
    }
    _mm_store_ps(overlaps + 4 * g, overlap.v);
    if (MoveMask(_mm_cmplt_ps(overlap.v, zero.v)) != 0) return false;
    const oVector4 flip = _mm_cmpge_ps(alongD.v, zero.v);
    _mm_store_ps(lx + 4 * g, Select(flip, zero - x, x).v);
    _mm_store_ps(ly + 4 * g, Select(flip, zero - y, y).v);
    _mm_store_ps(lz + 4 * g, Select(flip, zero - z, z).v);
    return true;
  };
  if (!testGroup(0)) return;
  {
    // The edge axes Ai x Bj (i outer, j inner), normalised; a direction
    // that cannot be normalised is (0, 0, 1), then any component that is
    // still not finite is that of (0, 1, 0).
    alignas(16) float cx[12], cy[12], cz[12];
    alignas(16) float pax[12] = {}, pay[12] = {}, paz[12] = {}, pbx[12] = {}, pby[12] = {}, pbz[12] = {};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int k = 3 * i + j;
        pax[k] = A[i].x(), pay[k] = A[i].y(), paz[k] = A[i].z();
        pbx[k] = B[j].x(), pby[k] = B[j].y(), pbz[k] = B[j].z();
      }
    }
    const oVector4 one = oVector4::Splat(1.0f);
    for (int g = 0; g < 3; ++g) {
      const oVector4 ax = oVector4::LoadAligned(pax + 4 * g), ay = oVector4::LoadAligned(pay + 4 * g),
                     az = oVector4::LoadAligned(paz + 4 * g);
      const oVector4 bx = oVector4::LoadAligned(pbx + 4 * g), by = oVector4::LoadAligned(pby + 4 * g),
                     bz = oVector4::LoadAligned(pbz + 4 * g);
      const oVector4 crossX = ay * bz - az * by;
      const oVector4 crossY = az * bx - ax * bz;
      const oVector4 crossZ = ax * by - ay * bx;
      const oVector4 inverse = Reciprocal4(_mm_sqrt_ps(((crossX * crossX + crossY * crossY) + crossZ * crossZ).v));
      oVector4 nx = crossX * inverse, ny = crossY * inverse, nz = crossZ * inverse;
      const oVector4 bad = Or(Or(NotFiniteMask4(nx), NotFiniteMask4(ny)), NotFiniteMask4(nz));
      nx = Select(bad, zero, nx);
      ny = Select(bad, zero, ny);
      nz = Select(bad, one, nz);
      _mm_store_ps(cx + 4 * g, ReplaceNonFinite4(nx, zero).v);
      _mm_store_ps(cy + 4 * g, ReplaceNonFinite4(ny, one).v);
      _mm_store_ps(cz + 4 * g, ReplaceNonFinite4(nz, zero).v);
    }
    for (int k = 0; k < 9; ++k) lx[6 + k] = cx[k], ly[6 + k] = cy[k], lz[6 + k] = cz[k];
  }
  for (int g = 1; g < 4; ++g) {
    if (!testGroup(g)) return;
  }
  oVector4 axes[15];
  for (int k = 0; k < 15; ++k) axes[k] = oVector4(lx[k], ly[k], lz[k], 0.0f);
  const int chosen = ChooseBoxBoxAxis(overlaps);
  const int best = chosen < 6 ? chosen : 0;
  const int edge = chosen >= 6 ? chosen : -1;

  if (edge >= 0) {
    const oVector4 L = axes[edge];
    const int i = (edge - 6) / 3;
    const int j = (edge - 6) % 3;
    oVector4 cornerA = Position(ta);
    oVector4 cornerB = Position(tb);
    for (int k = 0; k < 3; ++k) {
      cornerA = cornerA + A[k] * (Dot3f(A[k], L) > 0.0f ? hA[k] : -hA[k]);
      cornerB = cornerB + B[k] * (Dot3f(B[k], L) < 0.0f ? hB[k] : -hB[k]);
    }
    const float k = Dot3f(A[i], B[j]);
    oVector4 point = (cornerA + cornerB) * 0.5f;
    if (!(1.0f - k * k < 0.00001f)) {
      // Closest points of the lines cornerA + s A[i] and cornerB + t B[j].
      const oVector4 r = cornerA - cornerB;
      const float e = Dot3f(A[i], r);
      const float f = Dot3f(B[j], r);
      const float denominator = 1.0f - k * k;
      const float s = (k * f - e) / denominator;
      const float t = (f - k * e) / denominator;
      point = ((cornerA + A[i] * s) + (cornerB + B[j] * t)) * 0.5f;
    }
    Emit(first, second, result, point, oVector4::Zero() - L, overlaps[edge], 0);
    return;
  }

  // Face case: the reference face, the incident face of the other box, the
  // incident face clipped to the reference face's rectangle.
  const oVector4 L = axes[best];
  const bool referenceIsA = best < 3;
  const int kRef = best % 3;
  const oVector4 N = referenceIsA ? L : oVector4::Zero() - L;
  const oVector4* R = referenceIsA ? A : B;
  const float* hR = referenceIsA ? hA : hB;
  const oVector4 tR = Position(referenceIsA ? ta : tb);
  const oVector4* I = referenceIsA ? B : A;
  const float* hI = referenceIsA ? hB : hA;
  const oVector4 tI = Position(referenceIsA ? tb : ta);
  const float refSign = Dot3f(R[kRef], N) >= 0.0f ? 1.0f : -1.0f;
  const oVector4 Nk = R[kRef] * refSign;
  const oVector4 faceCentre = tR + Nk * hR[kRef];
  const int u1 = kRef == 0 ? 1 : 0;
  const int u2 = kRef == 2 ? 1 : 2;
  const oVector4 T1 = R[u1];
  const oVector4 T2 = R[u2];

  const float a0 = std::fabs(Dot3f(N, I[0]));
  const float a1 = std::fabs(Dot3f(N, I[1]));
  const float a2 = std::fabs(Dot3f(N, I[2]));
  const int inc = a2 >= std::fmax(a0, a1) ? 2 : (a1 > a0 ? 1 : 0);
  const float incSign = Dot3f(N, I[inc]) < 0.0f ? 1.0f : -1.0f;
  const oVector4 incNormal = I[inc] * incSign;
  const oVector4 incCentre = tI + incNormal * hI[inc];
  const int v1 = inc == 0 ? 1 : 0;
  const int v2 = inc == 2 ? 1 : 2;
  const oVector4 U = I[v1] * hI[v1];
  const oVector4 V = I[v2] * hI[v2];
  const oVector4 corners[4] = {incCentre + U + V, incCentre + U - V, incCentre - U - V, incCentre - U + V};
  float quad[4][2];
  for (int c = 0; c < 4; ++c) {
    const oVector4 rel = corners[c] - faceCentre;
    quad[c][0] = Dot3f(rel, T1);
    quad[c][1] = Dot3f(rel, T2);
  }
  float clipped[8][2];
  const uint32_t n = ClipQuadToRectangle(quad, hR[u1], hR[u2], clipped);
  const float nDotInc = Dot3f(N, incNormal);
  for (uint32_t c = 0; c < n; ++c) {
    const oVector4 onReference = faceCentre + T1 * clipped[c][0] + T2 * clipped[c][1];
    const float along = Dot3f(incCentre - onReference, incNormal) / nDotInc;
    const oVector4 p = std::isfinite(along) ? onReference + N * along : onReference;
    const float depth = hR[kRef] - Dot3f(p - tR, Nk);
    if (depth >= 0.0f) Emit(first, second, result, p, oVector4::Zero() - L, depth, 0);
  }
}

void CollideBoxCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const oMatrix44& ta = first.transform;
  const oMatrix44& tb = second.transform;
  const auto* capsule = static_cast<const CapsuleShape*>(second.shape);
  oMatrix44 frame;
  for (int i = 0; i < 3; ++i) {
    frame.rows[i] =
        oVector4(Dot3f(tb.rows[i], ta.rows[0]), Dot3f(tb.rows[i], ta.rows[1]), Dot3f(tb.rows[i], ta.rows[2]), 0.0f);
  }
  frame.translation = SetW(PointToLocal(ta, Position(tb)), 1.0f);
  DeepestContactList list;
  list.capacity = 2;
  BoxCapsuleContacts(static_cast<const BoxShape*>(first.shape)->size, frame, capsule->length, capsule->radius, &list);
  for (const DeepestContactList::Node* node = list.deepest; node != nullptr; node = node->shallower) {
    Emit(first, second, result, PointToWorld(ta, node->point), oVector4::Zero() - Rotate(ta, node->normal),
         node->depth.x(), 0);
  }
}

void CollideCapsuleCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  const auto* a = static_cast<const CapsuleShape*>(first.shape);
  const auto* b = static_cast<const CapsuleShape*>(second.shape);
  const oVector4 ca = Position(first.transform), cb = Position(second.transform);
  const oVector4 za = ClearW(first.transform.rows[2]) * (a->length * 0.5f);
  const oVector4 zb = ClearW(second.transform.rows[2]) * (b->length * 0.5f);
  const CapsuleSegment sa{ca - za, ca + za, a->radius};
  const CapsuleSegment sb{cb - zb, cb + zb, b->radius};
  CapsulePairResult pair;
  pair.wantPoints = true;
  if (!CapsulePairContact(sa, sb, &pair)) return;
  const oVector4 n = ClearW(pair.normal);
  for (int32_t i = 0; i <= pair.edgeCount && i < 2; ++i) {
    Emit(first, second, result, pair.points[i] - n * pair.depth, oVector4::Zero() - n, pair.depth, 0);
  }
}

void CollideConvex(const BodyProxy& first, const BodyProxy& second, KernelResult* result) {
  SupportMapping a;
  SupportMapping b;
  MakeSupportMapping(&a, *first.shape, first.transform);
  MakeSupportMapping(&b, *second.shape, second.transform);
  oAabb bounds;
  if (first.shape->Type() == ShapeType::Box && ObjectBounds(second.body, &bounds)) {
    // Only the part of a large box near the other body takes part.
    const oMatrix44& t = first.transform;
    const oVector4 h = HalfExtents(first);
    const oVector4 m = PointToLocal(t, (bounds.min + bounds.max) * 0.5f);
    const oVector4 s = ClearW(bounds.max - bounds.min);
    const float hv[3] = {h.x(), h.y(), h.z()};
    const float mv[3] = {m.x(), m.y(), m.z()};
    const float sv[3] = {s.x(), s.y(), s.z()};
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && mv[i] >= -hv[i] && mv[i] <= hv[i];
    if (!inside) {
      float v[3], w[3];
      for (int i = 0; i < 3; ++i) {
        v[i] = Clamp(mv[i] - sv[i], -hv[i], hv[i]);
        w[i] = Clamp(mv[i] + sv[i], -hv[i], hv[i]);
      }
      oMatrix44 cut = t;
      cut.translation = SetW(
          Position(t) + Rotate(t, oVector4((v[0] + w[0]) * 0.5f, (v[1] + w[1]) * 0.5f, (v[2] + w[2]) * 0.5f, 0.0f)),
          1.0f);
      SupportMapping::Box(&a, oVector4(w[0] - v[0], w[1] - v[1], w[2] - v[2], 0.0f), cut);
    }
  }
  oVector4 point, normal;
  float depth = 0.0f;
  if (!ConvexPenetration(a, b, &point, &normal, &depth)) return;
  Emit(first, second, result, point, normal, depth, 1);
}

}  // namespace oPhysics
