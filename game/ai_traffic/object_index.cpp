/*
 * Ties two kinds of registry to object activation: a component looks for its registry among its
 * ancestors when activated, enters itself, and leaves through the pointer it kept when
 * deactivated. The id index is a vector searched from the front, the member set a hash set of
 * addresses. Membership of the two update lists follows construction, attachment and destruction
 * instead, so a deactivated member can still stand in them.
 */
#include "game/ai_traffic/object_index.h"

#include "game/ai_traffic/ancestors.h"

const UpdatePass<LocationMemberComponent, &LocationMemberComponent::frameSlot_, float,
                 &LocationMemberComponent::FrameUpdate>
    LocationMemberComponent::kFramePass;
const UpdatePass<LocationMemberComponent, &LocationMemberComponent::listSlot_, float,
                 &LocationMemberComponent::ListUpdate>
    LocationMemberComponent::kListPass;

uint64_t ObjectIdIndexComponent::Add(const GameObjectHandle& object) {
  if (!object.IsGoingLiveOrLater()) return 0;
  const uint64_t id = object.GetId();
  // Id 0 is never stored, so it can mean "not entered" and a later Remove(0) matches nothing.
  if (id != 0) entries_.push_back(Entry{id, object});
  return id;
}

void ObjectIdIndexComponent::Remove(uint64_t id) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id != id) continue;
    // Removing the first of A, B, C leaves C, B; places taken from At() before a removal may name
    // another entry after it.
    entries_[i] = entries_.back();
    entries_.pop_back();
    return;
  }
}

GameObjectHandle ObjectIdIndexComponent::Find(uint64_t id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.object;
  }
  return GameObjectHandle();
}

void ObjectIdIndexComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IObjectIdIndex>(registry, this, clearing);
}

void ObjectIdIndexEntry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IObjectIdIndexEntry>(registry, this, clearing);
}

void ObjectIdIndexEntry::OnActivated() {
  index_ = InAncestors<IObjectIdIndex>(*this);
  id_ = index_ != nullptr ? index_->Add(GetOwnerHandle()) : 0;
}

void ObjectIdIndexEntry::OnDeactivated() {
  // id_ is 0 when Add refused the object; the call then finds no entry.
  if (index_ != nullptr) index_->Remove(id_);
  id_ = 0;
}

void LocationMemberSetComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationMemberSet>(registry, this, clearing);
}

LocationMemberComponent::LocationMemberComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  SubscriberSlot::MoveToList2(listSlot_, kListPass, GetClassTypeId());
}

LocationMemberComponent::~LocationMemberComponent() {
  // The slots are part of this object, so they leave the lists before its memory goes.
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(listSlot_, kListPass);
}

void LocationMemberComponent::OnAttached() {
  // Authority is tested only here, at attachment.
  if (GetOwnerHandle().HasLocalAuthority()) SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
}

void LocationMemberComponent::OnActivated() {
  set_ = InAncestors<ILocationMemberSet>(*this);
  if (set_ != nullptr) set_->Add(this);
}

void LocationMemberComponent::OnDeactivated() {
  if (set_ != nullptr) set_->Remove(this);
  set_ = nullptr;
}

bool LocationMemberComponent::InFrameUpdate() const {
  const uint32_t state = frameSlot_.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

bool LocationMemberComponent::FrameUpdate(float) { return false; }

bool LocationMemberComponent::ListUpdate(float) { return false; }
