#include "engine/physics/mesh_contact_buffer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/physics/contact.h"
#include "engine/physics/contact_maths.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/mesh_query.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/maths/contact.h"

namespace oPhysics {
namespace {

oVector4 Load3(const float* f) { return oVector4(f[0], f[1], f[2], 0.0f); }
void Store3(float* f, oVector4 v) {
  f[0] = v.x();
  f[1] = v.y();
  f[2] = v.z();
}
float StoredDistance2(const float* a, const float* b) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void MeshContactBuffer::Begin(PairCollider* collider, const BodyProxy* a, const BodyProxy* b,
                              const TriangleMesh* mesh) {
  collider_ = collider;
  a_ = a;
  b_ = b;
  mesh_ = mesh;
  count_ = 0;
}

void MeshContactBuffer::Push(oVector4 point, oVector4 normal, float depth, oVector4 computed, uint32_t feature,
                             uint32_t partIdA, uint32_t partIdB) {
  if (count_ > kFlushAbove) Flush();
  PendingContact& p = pending_[count_++];
  Store3(p.point, point);
  Store3(p.normal, normal);
  p.depth = depth;
  Store3(p.computed, computed);
  p.feature = feature;
  p.partIdA = partIdA;
  p.partIdB = partIdB;
}

bool MeshContactBuffer::UsesFaceNormal(uint32_t triangleIndex, const uint8_t* features) const {
  if (mesh_ == nullptr || mesh_->materials.IsNull() || features == nullptr || features[0] == 0) return true;
  const uint32_t word = mesh_->materials.Get()[triangleIndex];
  for (uint32_t i = 0; i < features[0]; ++i) {
    const uint32_t edge = features[1 + i];
    if (edge < 3 && (word & (1u << (29 + edge))) != 0) return false;
  }
  return true;
}

void MeshContactBuffer::PushPolygon(const MeshTriangle& triangle, uint32_t triangleIndex, const ContactResult& polygon,
                                    const uint8_t* features, uint32_t partNumber) {
  const oMatrix44& m = b_->transform;
  const oVector4 n = polygon.normal;
  const oVector4 h(triangle.plane.x(), triangle.plane.y(), triangle.plane.z(), 0.0f);
  oVector4 normal;
  oVector4 computed = m.TransformVector(-n);
  float depth = polygon.depth;
  if (features == nullptr || UsesFaceNormal(triangleIndex, features)) {
    normal = m.TransformVector(h);
    depth = polygon.depth * Dot3f(-n, h);
  } else {
    normal = computed;
  }
  const uint32_t partId = (triangleIndex << 16) | (partNumber & 0xFFFFu);
  const int points = ContactResult::PointCount(polygon.code);
  for (int i = 0; i < points; ++i) {
    const oVector4 world = m.TransformPoint(polygon.points[i]);
    Push(oVector4(world.x(), world.y(), world.z(), 0.0f), normal, depth, computed, 0, 0, partId);
  }
}

uint32_t MeshContactBuffer::RemoveDuplicates(uint32_t first, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = n; j-- > i + 1;) {
      PendingContact& ci = pending_[first + i];
      PendingContact& cj = pending_[first + j];
      if (StoredDistance2(ci.point, cj.point) < 0.0001f && StoredDistance2(ci.normal, cj.normal) < 0.0001f) {
        if (cj.depth > ci.depth) ci = cj;
        cj = pending_[first + n - 1];
        --n;
      }
    }
  }
  return n;
}

void MeshContactBuffer::MergeCoincident() {
  // Group: contacts within 0.001 (squared) of the group's first point.
  uint32_t groupCount = 0;
  uint32_t start = 0;
  while (start < count_) {
    uint32_t end = start + 1;
    while (end < count_ && StoredDistance2(pending_[end].point, pending_[start].point) < 0.001f) ++end;
    for (uint32_t k = end; k < count_; ++k) {
      if (StoredDistance2(pending_[k].point, pending_[start].point) < 0.001f) {
        // Swap into the group, keeping the scan order of the rest.
        const PendingContact moved = pending_[k];
        std::memmove(&pending_[end + 1], &pending_[end], (k - end) * sizeof(PendingContact));
        pending_[end] = moved;
        ++end;
      }
    }
    groups_[groupCount++] = end;
    start = end;
  }
  // Each group keeps one contact.
  uint32_t kept = 0;
  uint32_t from = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const uint32_t to = groups_[g];
    const uint32_t left = RemoveDuplicates(from, to - from);
    PendingContact first = pending_[from];
    if (left > 1) Store3(first.normal, MergeContactNormals(Load3(first.computed), &pending_[from], left));
    pending_[kept++] = first;
    from = to;
  }
  count_ = kept;
}

void MeshContactBuffer::Flush() {
  MergeCoincident();
  for (uint32_t i = 0; i < count_; ++i) {
    const PendingContact& p = pending_[i];
    Contact* c = collider_->NextContact();
    InitContact(c, Load3(p.point), Load3(p.normal), p.depth, p.feature, a_->owner, b_->owner, a_->shape, b_->shape,
                BodyTransform(a_->owner), BodyTransform(b_->owner));
    c->partIdA = p.partIdA;
    c->partIdB = p.partIdB;
    collider_->CommitContacts(*a_, *b_, 1);
  }
  count_ = 0;
}

oVector4 MergeContactNormals(oVector4 reference, const PendingContact* contacts, uint32_t n) {
  float bestAngle = FLT_MAX;
  oVector4 result = reference;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      const oVector4 e = ClosestPointOnSegment3(Load3(contacts[i].normal), Load3(contacts[j].normal), reference);
      const float e2 = Dot3f(e, e);
      if (!(e2 > 1e-7f)) continue;
      const oVector4 axis = Cross3(reference, e);
      float w = 1.0f + Dot3f(e, reference);
      float q2 = Dot3f(axis, axis) + w * w;
      if (q2 > 0.0f && std::isfinite(q2)) {
        w = w / std::sqrt(q2);
        if (!std::isfinite(w)) w = 1.0f;
      } else {
        w = 0.0f;  // a half turn
      }
      const float angle = std::fabs(w) >= 1.0f ? 0.0f : 2.0f * ACosScalar(w);
      if (angle < bestAngle) {
        bestAngle = angle;
        result = e * (1.0f / std::sqrt(e2));
      }
    }
  }
  return result;
}

}  // namespace oPhysics
