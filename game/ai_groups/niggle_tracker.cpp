/*
 * Scores are kept in a flat, unsorted list that is searched from the front, so an object has at
 * most one entry. Recording adds or raises an entry and the queries only read, while a pass
 * subscribed from activation to deactivation fades and drops entries. The chatter speaker is
 * looked up on attaching; an object recorded without one is still stored, but silently.
 */
#include "game/ai_groups/niggle_tracker.h"

#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_comms.h"

const UpdatePass<NiggleTracker, &NiggleTracker::slot_, float, &NiggleTracker::Update> NiggleTracker::kPass;

NiggleTracker::NiggleTracker(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

NiggleTracker::~NiggleTracker() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

int32_t NiggleTracker::Find(const GameObjectHandle& object) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].object == object) return static_cast<int32_t>(i);
  }
  return -1;
}

void NiggleTracker::RecordNuisance(const GameObjectHandle& object) {
  if (!object.IsSet()) return;
  const int32_t at = Find(object);
  if (at >= 0) {
    float& value = entries_[static_cast<size_t>(at)].value;
    value = value + 1.0f < kMaximum ? value + 1.0f : kMaximum;
    return;
  }
  entries_.push_back({object, 1.0f});
  if (chatter_ != nullptr) chatter_->Say(kNewShipEvent, object);
}

float NiggleTracker::NuisanceOf(const GameObjectHandle& object) const {
  const int32_t at = Find(object);
  return at >= 0 ? entries_[static_cast<size_t>(at)].value : 0.0f;
}

GameObjectHandle NiggleTracker::WorstObject() const {
  const Entry* worst = nullptr;
  for (const Entry& entry : entries_) {
    // The strict comparison lets the earliest entry win a tie. Erasing and compacting both keep
    // the order, so that is the one recorded first.
    if (worst == nullptr || entry.value > worst->value) worst = &entry;
  }
  return worst != nullptr ? worst->object : GameObjectHandle();
}

void NiggleTracker::Forget(const GameObjectHandle& object) {
  const int32_t at = Find(object);
  if (at >= 0) entries_.erase(entries_.begin() + at);
}

bool NiggleTracker::Update(float dt) {
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  countdown_ -= dt;
  if (countdown_ > 0.0f) return false;
  // Adding a second instead of resetting keeps the overshoot: -0.02 becomes 0.98. After a long
  // frame the countdown may stay at or below 0, and the missed steps then follow one per frame.
  countdown_ += 1.0f;
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry entry = entries_[i];
    if (!entry.object.IsFullyLive()) continue;
    entry.value *= kDecay;
    if (entry.value < kForgetBelow) continue;
    // Survivors move down in place; kept never passes i, so no unread entry is overwritten.
    entries_[kept++] = entry;
  }
  entries_.resize(kept);
  return false;
}

void NiggleTracker::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INiggleTracker>(registry, this, clearing);
}

void NiggleTracker::OnAttached() { chatter_ = LookupInterface<IChatterSpeaker>(); }

void NiggleTracker::OnActivated() {
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void NiggleTracker::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }
