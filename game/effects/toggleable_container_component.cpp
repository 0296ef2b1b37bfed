/*
 * Builds one container per data entry and carries them all through the object's life. containers_,
 * names_ and startWhenReady_ are filled together and indexed alike, so a destroyed container
 * leaves a null slot instead of being erased. A container that cannot begin in phase 2 is left to
 * PrepareLate, which runs as a frame update until nothing waits. Drivers are registered by
 * container address, so each is removed before its container is destroyed.
 */
#include "game/effects/toggleable_container_component.h"

#include "engine/objects/readiness_reporter.h"
#include "game/effects/effect_factory.h"
#include "game/interfaces/physical_transform.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"

namespace toggleable_containers {
// Null when there is no arena or the slot's offset is 0, so callers choose their own fallback for
// absent text.
const char* DataText(const Ptr32<const char>& slot, size_t bound) {
  const ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr && slot.Offset() != 0 ? arena->TextAt(slot.Offset(), bound) : nullptr;
}
}  // namespace toggleable_containers

using TacComponent = ToggleableActivityContainerComponent;
const UpdatePass<TacComponent, &TacComponent::lateSlot_, float, &TacComponent::PrepareLate> TacComponent::kLatePass;

ToggleableActivityContainerComponent::ToggleableActivityContainerComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

ToggleableActivityContainerComponent::~ToggleableActivityContainerComponent() {
  // The pass goes first, since it would otherwise call into a component that no longer exists.
  UnsubscribeLate();
  for (auto& c : containers_) {
    if (c != nullptr) RemoveDriver(c.get());
  }
  // Members are destroyed in reverse order, so names_ would go before containers_. Clearing here
  // destroys the containers while the name text they point to still exists.
  containers_.clear();
}

void ToggleableActivityContainerComponent::AddDrivers() {
  effects_ = LookupInterface<IEffectFactory>();
  if (effects_ == nullptr) return;
  const auto* transform = LookupInterface<IPhysicalTransform>();
  for (auto& c : containers_) {
    if (c != nullptr) effects_->AddContainerDriver(c.get(), std::make_unique<ObjectTransformDriver>(transform));
  }
}

void ToggleableActivityContainerComponent::RemoveDriver(const ToggleableActivityContainer* container) {
  if (effects_ != nullptr) effects_->RemoveContainerDriver(container);
}

void ToggleableActivityContainerComponent::SubscribeLate() {
  if (lateSubscribed_) return;
  // A null answer leaves the flag false, so a later call tries again.
  lateSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(lateSlot_, kLatePass) != nullptr;
}

void ToggleableActivityContainerComponent::UnsubscribeLate() {
  if (!lateSubscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(lateSlot_, kLatePass);
  lateSubscribed_ = false;
}

bool ToggleableActivityContainerComponent::PrepareLate(float) {
  bool waiting = false;
  for (size_t i = 0; i < containers_.size(); ++i) {
    ToggleableActivityContainer* c = containers_[i].get();
    if (c == nullptr) continue;
    if (!c->IsBegun() && !c->Prepare()) {
      waiting = true;
      continue;
    }
    // Begun with no start pending: it no longer keeps the pass alive.
    if (!startWhenReady_[i]) continue;
    if (c->GetState() == UpdateListActivityContainer::kReady) {
      startWhenReady_[i] = false;
      c->StartAll();
    } else if (c->GetState() < UpdateListActivityContainer::kReady) {
      waiting = true;
    } else {
      startWhenReady_[i] = false;
    }
  }
  if (!waiting) UnsubscribeLate();
  return false;
}

void ToggleableActivityContainerComponent::MakeContainers(SubscriberHub* hub) {
  if (made_) return;
  // Set before the data is checked, so unusable data is not tried again.
  made_ = true;
  const auto* words = static_cast<const uint32_t*>(Data());
  if (words == nullptr || DataBytes() < 16) return;
  const uint32_t count = words[3];
  const ResourceArena* arena = ResourceArena::Get();
  const auto* entries = arena != nullptr ? static_cast<const Entry*>(arena->PointerAt(words[2])) : nullptr;
  // The whole table has to lie in the arena: 3 entries need 36 bytes from its start.
  if (count == 0 || entries == nullptr || !arena->Contains(entries, size_t{count} * sizeof(Entry))) return;
  // Each container keeps the pointer Text() gives, so names_ must not reallocate while the loop
  // appends.
  names_.reserve(count);
  startWhenReady_.assign(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    const char* item = toggleable_containers::DataText(entries[i].itemName, kMaxNameBytes);
    const char* name = toggleable_containers::DataText(entries[i].containerName, kMaxNameBytes);
    names_.emplace_back(name != nullptr ? name : "");
    containers_.push_back(std::make_unique<ToggleableActivityContainer>(
        &activityOwner_, hub, names_.back().Text(), item != nullptr ? oSymbol(oStringA(item)) : oSymbol()));
  }
}

void ToggleableActivityContainerComponent::OnAttached() {
  // AddDrivers walks containers_, so they have to exist first.
  MakeContainers(&gFrameUpdateHub);
  AddDrivers();
}

bool ToggleableActivityContainerComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const ToggleableActivityContainer* waiting = nullptr;
  for (auto& c : containers_) {
    if (c != nullptr && !c->Prepare()) waiting = c.get();
  }
  if (waiting != nullptr) {
    reporter.AddReason(waiting->DescribeWait());
    SubscribeLate();
  }
  return true;
}

bool ToggleableActivityContainerComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  // Keeps PrepareLate from beginning or starting a container that is being torn down here.
  UnsubscribeLate();
  const ToggleableActivityContainer* remaining = nullptr;
  for (auto& c : containers_) {
    if (c == nullptr) continue;
    c->StopAll();
    if (c->GetState() == UpdateListActivityContainer::kStopped) {
      RemoveDriver(c.get());
      // The slot stays so that later indexes still match startWhenReady_.
      c.reset();
    } else {
      remaining = c.get();
    }
  }
  if (remaining != nullptr) reporter.AddReason(remaining->DescribeWait());
  return true;
}

void ToggleableActivityContainerComponent::OnActivated() {
  for (size_t i = 0; i < containers_.size(); ++i) {
    ToggleableActivityContainer* c = containers_[i].get();
    if (c == nullptr) continue;
    c->StartAll();
    // Not begun yet: started again once it has begun and is ready.
    if (!c->IsBegun()) startWhenReady_[i] = true;
  }
}

void ToggleableActivityContainerComponent::StopAllContainers() {
  UnsubscribeLate();
  startWhenReady_.assign(startWhenReady_.size(), false);
  for (auto& c : containers_) {
    if (c != nullptr) c->StopAll();
  }
}
