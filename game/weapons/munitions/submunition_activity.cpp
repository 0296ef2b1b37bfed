#include "game/weapons/munitions/submunition_activity.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/objects/game_object.h"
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
std::mutex gReportedLock;
std::set<std::pair<std::string, std::string>> gReported;
}  // namespace

void SubmunitionActivity::ForgetReportedItems() {
  std::lock_guard<std::mutex> guard(gReportedLock);
  gReported.clear();
}

void SubmunitionActivity::ReportAbsentRecord(const char* className, const char* record, const ItemHandle& item) {
  const std::string name = item.IsEmpty() ? std::string("<no item>") : std::string(item.GetName().Text());
  {
    std::lock_guard<std::mutex> guard(gReportedLock);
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

void SubmunitionActivity::BindEarly(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  slot.hub = ServiceRef(InterfaceIdFor<ActivityUpdateHub>());
  object->ResolveInParents(slot.hub);
}

void SubmunitionActivity::BindPhysics(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  ServiceRef provider(InterfaceIdFor<IPhysicsSubstepHub>());
  object->ResolveInParents(provider);
  if (auto* found = provider.Get<IPhysicsSubstepHub>()) slot.BindHub(&found->Hub());
}

void SubmunitionActivity::BindLate(UpdateSlot& slot) const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object == nullptr) return;
  ServiceRef provider(InterfaceIdFor<IPhysicsStepHub>());
  object->ResolveInParents(provider);
  if (auto* found = provider.Get<IPhysicsStepHub>()) slot.BindHub(&found->Hub());
}
