/*
 * Tracks which members have joined a named group and decides when they may run together and whose
 * clock counts. A registry finds the group by name and Join ties a member to it through a counted
 * membership. Group and membership hold references to each other, and that cycle ends when the
 * membership leaves or the registry is removed as a participant.
 */
#include "engine/motiongraph/sync_group.h"

#include <atomic>
#include <new>

namespace {
std::atomic<uint64_t> gNextSerial{1};
}

SyncMembership::SyncMembership(SyncMember* member, SyncGroup* group) : member_(member), group_(group) {
  if (group_ != nullptr) group_->AddReference();
}

SyncMembership::~SyncMembership() {
  if (group_ != nullptr) group_->Release();
}

void SyncMembership::Release() {
  if (--references_ == 0) delete this;
}

// group_ is cleared before the release, because the release may destroy the group, whose
// destructor releases its memberships, possibly this one. The destructor then finds no group to
// release twice, and nothing here touches the object afterwards.
void SyncMembership::Leave() {
  member_ = nullptr;
  if (group_ != nullptr) {
    SyncGroup* group = group_;
    group_ = nullptr;
    group->Release();
  }
}

SyncGroup::~SyncGroup() {
  for (auto& entry : participants_) {
    for (SyncMembership* membership : entry.second.memberships) membership->Release();
  }
}

void SyncGroup::Release() {
  if (--references_ == 0) delete this;
}

void SyncGroup::AddMembership(SyncGroupRegistry* registry, SyncMembership* membership) {
  if (registry == nullptr || membership == nullptr) return;
  Participant& participant = participants_[registry->Serial()];
  participant.registry = registry;
  membership->AddReference();
  participant.memberships.push_back(membership);
}

// A registry counts as a participant from its first join and stays one after its members leave;
// with no live membership it then blocks the whole group, even if enough others are present.
bool SyncGroup::IsSynchronised() const {
  if (participants_.size() < required_ || participants_.empty()) return false;
  bool anyReady = false;
  for (const auto& entry : participants_) {
    uint32_t live = 0;
    for (const SyncMembership* membership : entry.second.memberships) {
      if (!membership->IsLive()) continue;
      ++live;
      if (membership->Member()->GetSyncRole() == 0) return false;
      anyReady = anyReady || membership->Member()->IsSyncReady();
    }
    if (live == 0) return false;
  }
  return anyReady;
}

const SyncMembership* SyncGroup::Leader() const {
  for (const auto& entry : participants_) {
    for (const SyncMembership* membership : entry.second.memberships) {
      if (membership->IsLive() && membership->Member()->IsSyncReady()) return membership;
    }
  }
  return nullptr;
}

bool SyncGroup::IsLeader(const SyncMembership* membership) const {
  const SyncMembership* leader = Leader();
  return leader != nullptr && leader == membership;
}

void SyncGroup::PublishTime(float time) {
  const SyncMembership* leader = Leader();
  for (auto& entry : participants_) {
    for (SyncMembership* membership : entry.second.memberships) {
      if (membership->IsLive() && membership != leader) membership->Member()->SyncTo(time);
    }
  }
}

// The list is moved out and the entry erased first: dropping a last membership reference also
// releases the group, which may destroy it, so the loop touches only the local vector.
void SyncGroup::RemoveParticipant(SyncGroupRegistry* registry) {
  auto found = participants_.find(registry->Serial());
  if (found == participants_.end()) return;
  std::vector<SyncMembership*> memberships = std::move(found->second.memberships);
  participants_.erase(found);
  for (SyncMembership* membership : memberships) membership->Release();
}

SyncGroupRegistry::SyncGroupRegistry() : serial_(gNextSerial.fetch_add(1)) {}

// The registry's own references keep the groups alive while it withdraws from them, so they are
// released only in the second pass.
SyncGroupRegistry::~SyncGroupRegistry() {
  for (auto& entry : groups_) entry.second->RemoveParticipant(this);
  for (auto& entry : groups_) entry.second->Release();
  groups_.clear();
  names_.clear();
}

void SyncGroupRegistry::Set(SyncGroup* group) {
  if (group == nullptr) return;
  const uint16_t key = group->Name().Handle();
  auto found = groups_.find(key);
  if (found != groups_.end()) {
    if (found->second == group) return;
    group->AddReference();
    SyncGroup* old = found->second;
    found->second = group;
    old->Release();
    return;
  }
  group->AddReference();
  groups_[key] = group;
  names_[key] = group->Name();
}

void SyncGroupRegistry::Remove(SyncGroup* group) {
  if (group == nullptr) return;
  const uint16_t key = group->Name().Handle();
  auto found = groups_.find(key);
  if (found == groups_.end()) return;
  SyncGroup* held = found->second;
  groups_.erase(found);
  names_.erase(key);
  held->Release();
}

SyncGroup* SyncGroupRegistry::Find(const oSymbol& name) const {
  auto found = groups_.find(name.Handle());
  return found != groups_.end() ? found->second : nullptr;
}

SyncMembershipHandle* SyncGroupRegistry::Join(const oSymbol& name, SyncMember* member) {
  SyncGroup* group = Find(name);
  if (group == nullptr) return nullptr;
  auto* membership = new (std::nothrow) SyncMembership(member, group);
  if (membership == nullptr) return nullptr;
  group->AddMembership(this, membership);
  auto* handle = new (std::nothrow) SyncMembershipHandle(membership);
  // The count runs 1 at creation, 2 in the group, 3 with the handle, and back to 2 here.
  membership->Release();  // the group's and the handle's references remain
  return handle;
}
