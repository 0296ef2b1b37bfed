#include "engine/physics/box_capsule_contacts.h"

#include <algorithm>
#include <cmath>

namespace oPhysics {

void DeepestContactList::Offer(oVector4 point, oVector4 normal, float depth) {
  Node* passed = nullptr;
  Node* at = shallowest;
  while (at != nullptr && at->depth.x() < depth) {
    passed = at;
    at = at->deeper;
  }
  Node* node;
  if (count < capacity) {
    node = &slots[count++];
    node->shallower = passed;
    node->deeper = at;
    if (passed != nullptr) {
      passed->deeper = node;
    } else {
      shallowest = node;
    }
    if (at != nullptr) {
      at->shallower = node;
    } else {
      deepest = node;
    }
  } else {
    if (passed == nullptr) return;
    node = shallowest;
    if (passed != node) {
      shallowest = node->deeper;
      shallowest->shallower = nullptr;
      node->shallower = passed;
      node->deeper = at;
      passed->deeper = node;
      if (at != nullptr) {
        at->shallower = node;
      } else {
        deepest = node;
      }
    }
  }
  node->point = point;
  node->normal = normal;
  node->depth = oVector4::FromScalar(depth);
}

namespace box_capsule_detail {

struct Context {
  oVector4 h;
  float radius;
  DeepestContactList* list;
};

bool InsideBox(oVector4 q, oVector4 h) {
  const oVector4 clamped = Min4(Max4(q, -h), h);
  return q.x() == clamped.x() && q.y() == clamped.y() && q.z() == clamped.z();
}

// A core point inside the box: pushed out through the nearest face (or the
// diagonal of equally near faces).
void InsidePoint(const Context& c, oVector4 q) {
  float d[3];
  float dmin = 0.0f;
  for (int i = 0; i < 3; ++i) {
    d[i] = c.h.Lane(i) - std::fabs(q.Lane(i));
    dmin = i == 0 ? d[i] : std::fmin(dmin, d[i]);
  }
  float n[3];
  for (int i = 0; i < 3; ++i) n[i] = d[i] <= dmin ? (std::signbit(q.Lane(i)) ? -1.0f : 1.0f) : 0.0f;
  const oVector4 normal = Normalise3(oVector4(n[0], n[1], n[2], 0.0f));
  c.list->Offer(q - normal * c.radius, normal, dmin + c.radius);
}

void EndPoint(const Context& c, oVector4 q) {
  if (InsideBox(q, c.h)) {
    InsidePoint(c, q);
    return;
  }
  const oVector4 e = q - Min4(Max4(q, -c.h), c.h);
  const float ee = Dot3f(e, e);
  if (ee < c.radius * c.radius - 1e-12f) {
    const float len = std::sqrt(ee);
    const oVector4 n = e * (1.0f / len);
    c.list->Offer(q - n * c.radius, n, c.radius - len);
  }
}

}  // namespace box_capsule_detail

void BoxCapsuleContacts(oVector4 size, const oMatrix44& capsuleFrame, float length, float radius,
                        DeepestContactList* list) {
  using namespace box_capsule_detail;
  const oVector4 h = ClearW(size * 0.5f);
  const Context c{h, radius, list};
  const oVector4 axis = capsuleFrame.rows[2];
  const oVector4 centre = capsuleFrame.translation;
  const oVector4 pMinus = ClearW(centre - axis * (length * 0.5f));
  const oVector4 pPlus = ClearW(centre + axis * (length * 0.5f));
  EndPoint(c, pMinus);
  EndPoint(c, pPlus);
  const oVector4 eMinus = pMinus - Min4(Max4(pMinus, -h), h);
  const oVector4 ePlus = pPlus - Min4(Max4(pPlus, -h), h);
  const oVector4 cross = Cross3(eMinus, ePlus);
  if (cross.x() == 0.0f && cross.y() == 0.0f && cross.z() == 0.0f) return;

  const float hx = h.x(), hy = h.y(), hz = h.z();
  struct Edge {
    oVector4 start;
    int direction;
  };
  const Edge edges[12] = {
      {oVector4(-hx, -hy, -hz), 0}, {oVector4(-hx, -hy, -hz), 1}, {oVector4(-hx, -hy, -hz), 2},
      {oVector4(hx, -hy, -hz), 1},  {oVector4(hx, -hy, -hz), 2},  {oVector4(-hx, hy, -hz), 0},
      {oVector4(-hx, hy, -hz), 2},  {oVector4(-hx, -hy, hz), 0},  {oVector4(-hx, -hy, hz), 1},
      {oVector4(-hx, hy, hz), 0},   {oVector4(hx, -hy, hz), 1},   {oVector4(hx, hy, -hz), 2},
  };
  for (const Edge& edge : edges) {
    const oVector4 e(edge.direction == 0 ? 1.0f : 0.0f, edge.direction == 1 ? 1.0f : 0.0f,
                     edge.direction == 2 ? 1.0f : 0.0f, 0.0f);
    const float l = size.Lane(edge.direction);
    const oVector4 w = edge.start - pMinus;
    const float k = Dot3f(axis, e);
    const float m = 1.0f - k * k;
    float u, s;
    if (m < 1e-6f) {
      u = Dot3f(pMinus - edge.start, e);
      s = 0.0f;
    } else {
      u = (k * Dot3f(w, axis) - Dot3f(w, e)) / m;
      s = (Dot3f(w, axis) - k * Dot3f(w, e)) / m;
    }
    u = std::clamp(u, 0.0f, l);
    s = std::clamp(s, 0.0f, length);
    const oVector4 q = ClearW(pMinus + axis * s);
    const oVector4 g = edge.start + e * u;
    if (InsideBox(q, h)) {
      InsidePoint(c, q);
      continue;
    }
    const oVector4 d = q - g;
    const float dd = Dot3f(d, d);
    if (dd < radius * radius - 1e-12f) {
      const float len = std::sqrt(dd);
      const oVector4 n = d * (1.0f / len);
      list->Offer(q - n * radius, n, radius - len);
    }
  }
}

}  // namespace oPhysics
