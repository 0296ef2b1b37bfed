#include "engine/physics/proximity_query.h"

#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/closest_point_primitives.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"

namespace oPhysics {

namespace {

// The body's last capsule part that the filter accepts: its shape and
// world transform; null when it has none.
const CapsuleShape* AcceptedCapsule(const Body& body, const CollisionFilter& filter, oMatrix44* world) {
  const Shape* shape = body.GetShape();
  if (shape == nullptr) return nullptr;
  if (shape->Type() == ShapeType::Capsule) {
    if (!filter.Meets(body.GetCollisionFilter())) return nullptr;
    *world = body.GetShapeWorldTransform();
    return static_cast<const CapsuleShape*>(shape);
  }
  if (shape->Type() != ShapeType::Compound) return nullptr;
  const oArray<CompoundChild>& children = static_cast<const CompoundShape*>(shape)->Children();
  for (uint32_t i = children.Count(); i-- > 0;) {
    const CompoundChild& child = children[i];
    if (child.shape == nullptr || child.shape->Type() != ShapeType::Capsule || !filter.Meets(child.filter)) continue;
    *world = body.GetChildWorldTransform(i);
    return static_cast<const CapsuleShape*>(child.shape);
  }
  return nullptr;
}

}  // namespace

ProximityQuery::ProximityQuery(uint32_t capacity) : SceneQuery(kQueryBox, TestBox, VisitLeaf), box(EmptyBox()) {
  contacts.Reserve(capacity);
}

void ProximityQuery::Reset() {
  resultCount = 0;
  contacts.Clear();
}

bool ProximityQuery::Aim() {
  if (centreBody == nullptr) {
    box = EmptyBox();
    return false;
  }
  centreBody->UpdateWorldBounds();
  box = centreBody->GetWorldBounds();
  centre = SetW(centreBody->transform.translation, 1.0f);
  filter = centreBody->GetCollisionFilter();
  return true;
}

bool ProximityQuery::TestBox(const oAabb& nodeBox, const QueryVisit& visit) {
  return static_cast<const ProximityQuery*>(visit.query)->box.Meets(nodeBox);
}

int32_t ProximityQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<ProximityQuery*>(visit.query);
  Body* body = LeafBody(visit);
  if (body == nullptr || body == q->centreBody || body->IsHidden()) return 0;
  oMatrix44 world;
  const CapsuleShape* capsule = AcceptedCapsule(*body, q->filter, &world);
  if (capsule == nullptr) return 0;
  // The segment through the part's centre along its axis, half its length
  // each way.
  const oVector4 half = ClearW(world.rows[2]) * (0.5f * capsule->length);
  const oVector4 a = world.translation - half;
  const oVector4 b = world.translation + half;
  const oVector4 nearest = capsule->length > 0.0f ? ClosestPointOnSegment(a, b, q->centre) : world.translation;
  const oVector4 away = ClearW(q->centre - nearest);
  const float distance = Length3f(away);
  const oVector4 direction =
      distance > 1e-6f && std::isfinite(distance) ? away * (1.0f / distance) : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  ProximityContact contact;
  contact.point = SetW(nearest + direction * capsule->radius, 1.0f);
  contact.direction = direction;
  contact.body = body;
  contact.bodyId = body->Id();
  contact.inside = distance < capsule->radius;
  q->contacts.Append(contact);
  ++q->resultCount;
  return 1;
}

NearestBodiesQuery::NearestBodiesQuery(uint32_t count, float minimumDistance, float maximumDistance,
                                       bool measureAlongRay)
    : SceneQuery(kQueryBox, TestBox, VisitLeaf),
      capacity(count),
      minimum(minimumDistance),
      maximum(maximumDistance),
      alongRay(measureAlongRay) {
  kept.Reserve(count);
}

void NearestBodiesQuery::Reset() {
  resultCount = 0;
  kept.Clear();
}

void NearestBodiesQuery::Aim(oVector4 at) { point = SetW(at, 1.0f); }

bool NearestBodiesQuery::TestBox(const oAabb& nodeBox, const QueryVisit& visit) {
  const auto* q = static_cast<const NearestBodiesQuery*>(visit.query);
  if (q->capacity == 0 || !(q->maximum >= 0.0f)) return false;
  // A full list only admits what may be nearer than its farthest body.
  float reach = q->maximum;
  if (q->kept.Count() >= q->capacity) reach = std::fmin(reach, std::sqrt(q->kept.Back().distanceSquared));
  const oVector4 r = oVector4::Splat(reach);
  const oAabb around{q->point - r, q->point + r};
  return around.Meets(nodeBox);
}

int32_t NearestBodiesQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<NearestBodiesQuery*>(visit.query);
  Body* body = LeafBody(visit);
  if (body == nullptr || body->IsHidden() || q->capacity == 0) return 0;
  float squared = LengthSquared3(ClearW(body->transform.translation - q->point)).x();
  if (q->alongRay) {
    // Where the ray toward the body's centre first meets its shape.
    RayHit hit;
    RayHitList hits(&hit, 1);
    const Ray ray = MakeRay(q->point, body->transform.translation);
    RayCastShape(RayCastContext{&ray, 0u, 0xFFFFFFFFu, &hits}, QuerySideOf(body));
    if (hits.count == 0) {
      if (squared > 0.0f) return 0;  // missed
    } else {
      squared = hit.distance * hit.distance;
    }
  }
  if (!std::isfinite(squared)) return 0;
  if (squared < q->minimum * q->minimum || squared > q->maximum * q->maximum) return 0;
  oArray<NearestBody>& kept = q->kept;
  if (kept.Count() >= q->capacity) {
    if (!(squared < kept.Back().distanceSquared)) return 0;
    kept.EraseRange(kept.end() - 1, kept.end());
  }
  // Ordered by distance; a body as near as a kept one goes after it.
  uint32_t at = kept.Count();
  while (at > 0 && kept[at - 1].distanceSquared > squared) --at;
  kept.Insert(at, NearestBody{body, squared});
  q->resultCount = static_cast<int32_t>(kept.Count());
  return 1;
}

}  // namespace oPhysics
