#include "engine/physics/child_proxy.h"

#include "engine/physics/compound_shape.h"
#include "engine/physics/pair_collider.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

ChildProxy::ChildProxy(uint32_t groupKeyIn, Body* ownerIn, int32_t childIndexIn)
    : Body(ownerIn != nullptr ? ownerIn->MotionType() : 0u, oMatrix44::Identity()),
      groupKey(groupKeyIn),
      ownerBody(ownerIn),
      childIndex(childIndexIn) {
  ENGINE_ASSERT(ownerIn != nullptr);
  SetObjectKind(kKindChildProxy);
}

bool ChildProxy::IsWhole() const {
  const Shape* shape = ownerBody->GetShape();
  if (childIndex < 0 || shape == nullptr || shape->Type() != ShapeType::Compound) return true;
  return static_cast<uint32_t>(childIndex) >= static_cast<const CompoundShape*>(shape)->Children().Count();
}

oAabb ChildProxy::GetChildBounds() const {
  const Shape* shape = ownerBody->GetShape();
  if (shape == nullptr) return EmptyBox();
  if (IsWhole()) return shape->ComputeAABB(ownerBody->GetShapeWorldTransform());
  const CompoundChild& child = static_cast<const CompoundShape*>(shape)->Children()[static_cast<uint32_t>(childIndex)];
  return child.shape->ComputeAABB(ownerBody->GetChildWorldTransform(static_cast<uint32_t>(childIndex)));
}

Body* ResolveBody(Body* object) {
  if (object == nullptr) return nullptr;
  if (object->ObjectKind() == kKindBody) return object;
  if (object->ObjectKind() == kKindChildProxy) return static_cast<ChildProxy*>(object)->ownerBody;
  return nullptr;
}

const Body* ResolveBody(const Body* object) { return ResolveBody(const_cast<Body*>(object)); }

bool MakeObjectSide(Body* object, BodyProxy* side) {
  Body* owner = ResolveBody(object);
  if (owner == nullptr || owner->GetShape() == nullptr) return false;
  side->body = object;
  side->owner = owner;
  side->filter = owner->GetCollisionFilter();
  if (object->ObjectKind() == kKindChildProxy && !static_cast<const ChildProxy*>(object)->IsWhole()) {
    const uint32_t index = static_cast<uint32_t>(static_cast<const ChildProxy*>(object)->childIndex);
    side->shape = static_cast<const CompoundShape*>(owner->GetShape())->Children()[index].shape;
    side->transform = owner->GetChildWorldTransform(index);
  } else {
    side->shape = owner->GetShape();
    side->transform = owner->GetShapeWorldTransform();
  }
  return true;
}

bool ObjectBounds(Body* object, oAabb* out) {
  if (object == nullptr) return false;
  if (object->ObjectKind() == kKindBody) {
    *out = object->GetWorldBounds();
    return true;
  }
  if (object->ObjectKind() != kKindChildProxy) return false;
  auto* proxy = static_cast<ChildProxy*>(object);
  *out = proxy->IsWhole() ? proxy->ownerBody->GetWorldBounds() : proxy->GetChildBounds();
  return true;
}

}  // namespace oPhysics
