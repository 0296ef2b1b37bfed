/*
 * Commands that an AI activity runs on its group or its own ship, doing their work in Start from
 * the record's parameters. Lists of roles and names come as a table slot and a count, and
 * ForEachName turns them into texts for the commands that take a list. SpawnGroup also waits for
 * its services and the group's formation before it starts, and afterwards blocks until the roles
 * it names are free. A command whose interface is absent does nothing in Start.
 */
#include "game/ai_pilots/group_commands.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/group_controller.h"

namespace {

// Visits the texts of a name list (a table of text slots and its count).
template <class Visit>
void ForEachName(const Activity& activity, uint32_t listSlot, uint32_t count, Visit visit) {
  // The table holds text slots, not texts, so each entry takes a second lookup. A slot without
  // text is skipped but keeps its position: in a list of three with the second missing, the
  // visitor gets indices 0 and 2.
  const uint32_t* names = activity.DataTable<uint32_t>(listSlot, count);
  if (names == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* name = activity.DataText(names[i])) visit(i, name);
  }
}

}  // namespace

DeployHardpoints::DeployHardpoints(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), group_(OwnerService<IGroupController>(owner)) {}

// Applies one state, deployed or retracted by the third parameter, to the living members whose
// role is in the list. The role must match exactly, case included, and an empty list matches no
// member.
void DeployHardpoints::Start() {
  if (group_ == nullptr) return;
  const bool deploy = Param(2) != 0;
  const int32_t count = group_->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    if (group_->GetMemberStatus(i) == MemberStatus::kDead) continue;
    const oStringA role = group_->GetMemberRole(i);
    bool listed = false;
    ForEachName(*this, Param(0), Param(1),
                [&](uint32_t, const char* name) { listed = listed || std::strcmp(role.Text(), name) == 0; });
    if (!listed) continue;
    const GameObjectHandle member = group_->GetMemberObject(i);
    // A member that is not dead may still have no live object, so this is checked before its ship
    // control is asked for.
    if (!member.IsFullyLive()) continue;
    if (IShipControl* control = member.GetInterface<IShipControl>()) control->hardpointsDeployed = deploy;
  }
}

DeployOwnHardpoints::DeployOwnHardpoints(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), control_(OwnerService<IShipControl>(owner)) {}

void DeployOwnHardpoints::Start() {
  if (control_ != nullptr) control_->hardpointsDeployed = Param(0) != 0;
}

SetFormation::SetFormation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), group_(OwnerService<IGroupController>(owner)) {}

// A nonzero first parameter passes null in place of a formation name, and the second parameter is
// then not read.
void SetFormation::Start() {
  if (group_ == nullptr) return;
  group_->SetFormation(Param(0) != 0 ? nullptr : DataText(Param(1)));
}

SetLeaderPriorities::SetLeaderPriorities(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), group_(OwnerService<IGroupController>(owner)) {}

void SetLeaderPriorities::Start() {
  if (group_ == nullptr) return;
  // The value stored under each name is its position in the list, so the order in the record
  // matters: the first name gets 0.
  ForEachName(*this, Param(0), Param(1),
              [this](uint32_t i, const char* name) { group_->SetKeyedText(oStringA(name), static_cast<int32_t>(i)); });
}

SetObstructionIgnores::SetObstructionIgnores(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), group_(OwnerService<IGroupController>(owner)) {}

void SetObstructionIgnores::Start() {
  if (group_ == nullptr) return;
  // Mirrors the record's table in memory, which is read in place; changing the fields or their
  // order would misread the data.
  struct Entry {
    uint32_t role;
    uint32_t names;
    uint32_t count;
  };
  static_assert(sizeof(Entry) == 12, "an obstruction-ignore entry is 12 bytes");
  const uint32_t count = Param(1);
  const Entry* entries = DataTable<Entry>(Param(0), count);
  if (entries == nullptr) return;
  for (uint32_t e = 0; e < count; ++e) {
    const char* role = DataText(entries[e].role);
    if (role == nullptr) continue;
    // Adds one pair per name: an entry with role R and names A and B adds R with A, then R with B.
    ForEachName(*this, entries[e].names, entries[e].count,
                [this, role](uint32_t, const char* name) { group_->AddRoleText(role, name); });
  }
}

SpawnGroup::SpawnGroup(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      flow_(OwnerService<IMainGameFlow>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      location_(OwnerService<ILocation>(owner)) {}

// Checks the conditions in turn and stops at the first that fails. The formation comes last
// because the group must be known to exist before it is asked.
bool SpawnGroup::IsReadyToStart(ReadinessReporter& reporter) {
  if (flow_ == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", "IMainGameFlow");
    return false;
  }
  if (!flow_->IsInGameState()) {
    GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
    reporter.AppendFormat("Waiting for interface %s on game object %s", "IMainGameFlow",
                          object != nullptr ? object->Handle().GetDebugName().Text() : "(none)");
    return false;
  }
  if (group_ == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", "IGroupController");
    return false;
  }
  return group_->HasFormation();
}

void SpawnGroup::Start() {
  if (group_ == nullptr) return;
  // Every member is spawned with the owner's transform, or with the identity when the owner has no
  // location.
  oMatrix44 transform = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&transform);
  ForEachName(*this, Param(0), Param(1), [&](uint32_t, const char* name) {
    // Caps the loop below, which otherwise ends only when a spawn fails. In a group of four, a
    // role that spawns twice and then fails stops at two; one that succeeds four times stops at
    // the cap and is logged. An empty group spawns and logs nothing.
    const int32_t limit = group_->GetMemberCount();
    int32_t spawned = 0;
    while (spawned < limit && group_->SpawnMember(name, transform, -1)) ++spawned;
    if (spawned == limit && limit > 0) {
      ObjectLogFormat(0, "SpawnGroup: '%s' stopped after the group's %d members", name, limit);
    }
  });
}

// One named role that is not free is enough to block, and the names after it are not queried. An
// empty list does not block.
bool SpawnGroup::IsBlocking() const {
  if (group_ == nullptr) return false;
  bool blocking = false;
  ForEachName(*this, Param(0), Param(1),
              [&](uint32_t, const char* name) { blocking = blocking || !group_->IsRoleFree(name); });
  return blocking;
}
