/*
 * Answers, from a body's owner pointer, which game object the body belongs to and what to call it
 * in diagnostics, with a fallback when there is no owner.
 */
#include "game/physics/physics_body_owner.h"

oStringA ComponentBodyOwner::OwnerName() const {
  if (component_ == nullptr) return oStringA();
  const GameObject* object = component_->GetOwner();
  return object != nullptr ? object->Name() : component_->Name();
}

namespace PhysicsBodies {

GameObjectHandle ObjectOf(const oPhysics::Body* body) {
  GameObjectHandle handle;
  if (auto* provider = OwnerInterface<IGameObject>(body)) {
    if (provider->IsValid()) provider->GetHandle(handle);
  }
  return handle;
}

oStringA DescribeBody(const oPhysics::Body* body) {
  if (const PhysicsBodyOwner* owner = OwnerOf(body)) return owner->OwnerName();
  // A null body has no owner either, so it ends here and reads as "Unknown type 0 object".
  return oStringA::FromFormat("Unknown type %u object", body != nullptr ? body->MotionType() : 0u);
}

void UnsupportedPairRoutine(oPhysics::Body* first, oPhysics::Body* second) {
  const oStringA a = DescribeBody(first);
  const oStringA b = DescribeBody(second);
  (void)a;
  (void)b;
}

}  // namespace PhysicsBodies
