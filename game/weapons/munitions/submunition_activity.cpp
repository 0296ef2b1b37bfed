/*
 * Holds what the submunition activities share: finding the munition, authority, services and
 * update hubs, reporting missing records and turning a body. Services are resolved through the
 * owner's parents, and a missing owner or object gives null or leaves the slot untouched. The
 * reported-items set is shared by all activities in the process and guarded by its own mutex.
 */
#include "game/weapons/munitions/submunition_activity.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_system_interface.h"

SubmunitionActivity::SubmunitionActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) munition_ = owner->LookupInterface<IMunition>();
}

GameObjectHandle SubmunitionActivity::OwnerHandle() const {
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

bool SubmunitionActivity::HasAuthority() const { return OwnerHandle().HasLocalAuthority(); }

namespace {
// Guards gReported, which holds pairs of class name and item name that have already been logged.
std::mutex gReportedLock;
std::set<std::pair<std::string, std::string>> gReported;
}  // namespace

void SubmunitionActivity::ForgetReportedItems() {
  // After this, each class and item pair can be logged once more.
  std::lock_guard<std::mutex> guard(gReportedLock);
  gReported.clear();
}

void SubmunitionActivity::ReportAbsentRecord(const char* className, const char* record, const ItemHandle& item) {
  const std::string name = item.IsEmpty() ? std::string("<no item>") : std::string(item.GetName().Text());
  {
    std::lock_guard<std::mutex> guard(gReportedLock);
    // The insert doubles as the test: ten munitions of one item and class log a single line. The
    // record name is not part of the key. The lock is released before the message is written.
    if (!gReported.emplace(className, name).second) return;
  }
  ObjectLogFormat(2, "%s: munition %s has no %s record; the activity does nothing", className, name.c_str(), record);
}

ILooseOctree* SubmunitionActivity::FindSpatialIndex(IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  if (object == nullptr) return nullptr;
  ServiceRef index(InterfaceIdFor<ILooseOctree>());
  object->ResolveInParents(index);
  return index.Get<ILooseOctree>();
}

oPhysics::World* SubmunitionActivity::FindPhysicsWorld(IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  if (object == nullptr) return nullptr;
  ServiceRef physics(InterfaceIdFor<IPhysicsSystem>());
  object->ResolveInParents(physics);
  const auto* system = physics.Get<IPhysicsSystem>();
  return system != nullptr ? system->GetWorld() : nullptr;
}

// Turns by the shortest arc from the current third row to direction. The direction must have unit
// length, because the dot product is used directly as the cosine. From (0, 0, 1) to (1, 0, 0) the
// axis is (0, 1, 0) and the angle a quarter turn.
void SubmunitionActivity::TurnForwardAlong(oPhysics::RigidBody* body, oVector4 direction) {
  const oMatrix33 before = body->transform;
  const oVector4 forward = before.rows[2];
  oVector4 axis = Cross3(forward, direction);
  const float axisLength = Length3f(axis);
  // Parallel and opposite vectors have no cross product to normalise, so the second row serves as
  // axis. That matters for the opposite case, which then becomes a half turn about it.
  axis = axisLength > 0.0f && std::isfinite(axisLength) ? axis * oVector4::Splat(1.0f / axisLength) : before.rows[1];
  // Rounding can push the dot product just past 1, for which acos would return NaN.
  const float angle = std::acos(std::clamp(Dot3f(forward, direction), -1.0f, 1.0f));
  oMatrix33 turned = before;
  if (angle > 0.0f) turned.RotateAboutAxis(axis, angle);
  turned.SetBasisZY(turned.rows[2], turned.rows[0]);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      // The first differing element writes back all three rows, notifies once and returns; an
      // unchanged orientation neither writes nor notifies.
      if (turned.rows[i].Lane(k) == before.rows[i].Lane(k)) continue;
      for (int r = 0; r < 3; ++r) body->transform.rows[r] = turned.rows[r];
      body->NotifyChanged();
      return;
    }
  }
}

void SubmunitionActivity::BindEarly(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  // Here the slot holds the hub's service reference itself, whereas the two physics bindings go
  // through a provider that hands out its hub.
  slot.hub = ServiceRef(InterfaceIdFor<ActivityUpdateHub>());
  object->ResolveInParents(slot.hub);
}

void SubmunitionActivity::BindPhysics(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  ServiceRef provider(InterfaceIdFor<IPhysicsSubstepHub>());
  object->ResolveInParents(provider);
  // With no provider among the parents the slot stays unbound.
  if (auto* found = provider.Get<IPhysicsSubstepHub>()) slot.BindHub(&found->Hub());
}

void SubmunitionActivity::BindLate(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  // The late pass takes its hub from the step provider, not the substep provider that BindPhysics
  // uses.
  ServiceRef provider(InterfaceIdFor<IPhysicsStepHub>());
  object->ResolveInParents(provider);
  if (auto* found = provider.Get<IPhysicsStepHub>()) slot.BindHub(&found->Hub());
}
