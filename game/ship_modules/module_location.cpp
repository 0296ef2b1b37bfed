/*
 * Gives a module object a place in the world by combining its local transform with the location
 * found on its parents. Transforms are worked out from the parent at each request, so they follow
 * the parent and any new local transform without an update step. Motion, body and system queries
 * are handed to the parent, with zero, false or a default-constructed answer when there is none.
 */
#include "game/ship_modules/module_location.h"

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"

ModuleLocation::ModuleLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Searched on the parents because this component itself registers as ILocation on the owner.
  if (owner != nullptr) owner->ResolveInParents(parent_.ref);
}

void ModuleLocation::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocation>(registry, this, clearing);
  RegisterInterface<ILocalTransform>(registry, this, clearing);
}

oMatrix44 ModuleLocation::Combine(const oMatrix44& local, const oMatrix44& parent) {
  oMatrix44 world = oMatrix44::Identity();
  // Axis rows get w = 0 so that the parent's translation does not move them; only row 3 is
  // transformed as a point. A local position (1, 2, 3) under an unrotated parent at (10, 0, 0)
  // gives (11, 2, 3).
  for (int i = 0; i < 3; ++i) world.Row(i) = parent.TransformVector4(SetW(local.Row(i), 0.0f));
  world.Row(3) = SetW(parent.TransformPoint(local.Row(3)), 1.0f);
  return world;
}

// The same product with the sums in double, so small offsets survive far from the origin: a float
// cannot hold 16777217, so an offset of 1 from a parent at 16777216 would be lost.
oMatrix44d ModuleLocation::Combine(const oMatrix44& local, const oMatrix44d& parent) {
  oMatrix44d world = oMatrix44d::Identity();
  for (int i = 0; i < 4; ++i) {
    const oVector4 row = local.Row(i);
    const double l[3] = {row.x(), row.y(), row.z()};
    for (int j = 0; j < 3; ++j) {
      // Only the translation row starts from the parent's translation; axis rows start from zero.
      double sum = i == 3 ? parent.rows[3][j] : 0.0;
      for (int k = 0; k < 3; ++k) sum += l[k] * parent.rows[k][j];
      world.rows[i][j] = sum;
    }
    world.rows[i][3] = i == 3 ? 1.0 : 0.0;
  }
  return world;
}

bool ModuleLocation::IsValid() const {
  const ILocation* parent = Parent();
  return parent != nullptr && parent->IsValid();
}

void ModuleLocation::GetTransform(oMatrix44* out) const {
  // Starting from identity makes the result the local transform itself when there is no parent.
  oMatrix44 parent = oMatrix44::Identity();
  if (const ILocation* p = Parent()) p->GetTransform(&parent);
  world_ = Combine(local_, parent);
  *out = world_;
}

void ModuleLocation::GetFrame(oMatrix44d* out) const {
  oMatrix44d parent = oMatrix44d::Identity();
  if (const ILocation* p = Parent()) p->GetFrame(&parent);
  worldDouble_ = Combine(local_, parent);
  *out = worldDouble_;
}

void ModuleLocation::GetVelocity(oVector4* out) const {
  if (const ILocation* p = Parent()) {
    p->GetVelocity(out);
  } else {
    *out = oVector4::Zero();
  }
}

void ModuleLocation::GetAngularVelocity(oVector4* out) const {
  if (const ILocation* p = Parent()) {
    p->GetAngularVelocity(out);
  } else {
    *out = oVector4::Zero();
  }
}

void ModuleLocation::GetRenderTransform(oMatrix44* out) const {
  // Here a missing or invalid parent gives plain identity, without the local transform. The check
  // also makes the unguarded Parent() call below valid.
  if (!IsValid()) {
    *out = oMatrix44::Identity();
    return;
  }
  oMatrix44 parent = oMatrix44::Identity();
  Parent()->GetRenderTransform(&parent);
  *out = Combine(local_, parent);
}

BodyFrameLocation ModuleLocation::GetLocation() const {
  const ILocation* p = Parent();
  return p != nullptr ? p->GetLocation() : BodyFrameLocation();
}

uint64_t ModuleLocation::GetBodyAddress() const {
  const ILocation* p = Parent();
  return p != nullptr ? p->GetBodyAddress() : 0;
}

uint64_t ModuleLocation::GetSystemAddress() const {
  const ILocation* p = Parent();
  return p != nullptr ? p->GetSystemAddress() : 0;
}

bool ModuleLocation::GetReferenceObject(GameObjectHandle* out) const {
  const ILocation* p = Parent();
  // Without a parent the answer is false and out is left untouched.
  return p != nullptr && p->GetReferenceObject(out);
}
