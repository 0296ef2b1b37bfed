// PhysicsBodyOwner: what a body's owner pointer names in the game. The
// component that makes a body sets body->owner to a PhysicsBodyOwner; the
// physics system and the impact component ask it for interfaces, first of
// all the game-object provider (IGameObject), which gives the handle of the
// game object the body belongs to. ComponentBodyOwner is the ready-made
// owner that answers through a component's own lookup chain.
//
// Threads: lookups run on the physics stepping thread during contact
// reports; an owner must stay valid while its body is in a world.
// A body without an owner answers nothing (null, empty handle).
#pragma once

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/physics/body.h"

class PhysicsBodyOwner {
 public:
  // Operation 0: the implementation of the interface id, or null.
  virtual void* LookupBodyInterface(InterfaceId id) const = 0;
  // The owner's name for diagnostics.
  virtual oStringA OwnerName() const = 0;

  template <class I>
  I* Lookup() const {
    return static_cast<I*>(LookupBodyInterface(InterfaceIdFor<I>()));
  }

 protected:
  ~PhysicsBodyOwner() = default;
};

// An owner that answers through the component's lookup chain (its object's
// overrides, registry, ancestors and the global registry).
class ComponentBodyOwner final : public PhysicsBodyOwner {
 public:
  explicit ComponentBodyOwner(const ComponentBase* component) : component_(component) {}
  void* LookupBodyInterface(InterfaceId id) const override {
    return component_ != nullptr ? component_->LookupInterface(id) : nullptr;
  }
  oStringA OwnerName() const override;

 private:
  const ComponentBase* component_;
};

namespace PhysicsBodies {

inline PhysicsBodyOwner* OwnerOf(const oPhysics::Body* body) {
  return body != nullptr ? static_cast<PhysicsBodyOwner*>(body->owner) : nullptr;
}
inline void SetOwner(oPhysics::Body* body, PhysicsBodyOwner* owner) { body->owner = owner; }

// The interface the body's owner answers for I (null without an owner).
template <class I>
I* OwnerInterface(const oPhysics::Body* body) {
  const PhysicsBodyOwner* owner = OwnerOf(body);
  return owner != nullptr ? owner->Lookup<I>() : nullptr;
}

// The handle of the game object that owns the body (through the owner's
// game-object provider); empty when there is none.
GameObjectHandle ObjectOf(const oPhysics::Body* body);

// The text the unsupported-pair hook formats for a body: its owner's name,
// or "Unknown type <motion type> object".
oStringA DescribeBody(const oPhysics::Body* body);

// The routine start-up stores in oPhysics::UnsupportedPairHook: formats
// both bodies' texts and drops them.
void UnsupportedPairRoutine(oPhysics::Body* first, oPhysics::Body* second);

}  // namespace PhysicsBodies
