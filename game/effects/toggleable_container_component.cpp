#include "game/effects/toggleable_container_component.h"

#include "engine/objects/readiness_reporter.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"

namespace toggleable_containers {
const char* DataText(const Ptr32<const char>& slot, size_t bound) {
  const ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr && slot.Offset() != 0 ? arena->TextAt(slot.Offset(), bound) : nullptr;
}
}  // namespace toggleable_containers

ToggleableActivityContainerComponent::ToggleableActivityContainerComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

ToggleableActivityContainerComponent::~ToggleableActivityContainerComponent() { containers_.clear(); }

void ToggleableActivityContainerComponent::MakeContainers(SubscriberHub* hub) {
  if (made_) return;
  made_ = true;
  const auto* words = static_cast<const uint32_t*>(Data());
  if (words == nullptr || DataBytes() < 16) return;
  const uint32_t count = words[3];
  const ResourceArena* arena = ResourceArena::Get();
  const auto* entries = arena != nullptr ? static_cast<const Entry*>(arena->PointerAt(words[2])) : nullptr;
  if (count == 0 || entries == nullptr || !arena->Contains(entries, size_t{count} * sizeof(Entry))) return;
  names_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* item = toggleable_containers::DataText(entries[i].itemName, kMaxNameBytes);
    const char* name = toggleable_containers::DataText(entries[i].containerName, kMaxNameBytes);
    names_.emplace_back(name != nullptr ? name : "");
    containers_.push_back(std::make_unique<ToggleableActivityContainer>(
        &activityOwner_, hub, names_.back().Text(), item != nullptr ? oSymbol(oStringA(item)) : oSymbol()));
  }
}

void ToggleableActivityContainerComponent::OnAttached() { MakeContainers(&gFrameUpdateHub); }

bool ToggleableActivityContainerComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const ToggleableActivityContainer* waiting = nullptr;
  for (auto& c : containers_) {
    if (c != nullptr && !c->Prepare()) waiting = c.get();
  }
  if (waiting != nullptr) reporter.AddReason(waiting->DescribeWait());
  return true;
}

bool ToggleableActivityContainerComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  const ToggleableActivityContainer* remaining = nullptr;
  for (auto& c : containers_) {
    if (c == nullptr) continue;
    c->StopAll();
    if (c->GetState() == UpdateListActivityContainer::kStopped) {
      c.reset();
    } else {
      remaining = c.get();
    }
  }
  if (remaining != nullptr) reporter.AddReason(remaining->DescribeWait());
  return true;
}

void ToggleableActivityContainerComponent::OnActivated() {
  for (auto& c : containers_) {
    if (c != nullptr) c->StartAll();
  }
}

void ToggleableActivityContainerComponent::StopAllContainers() {
  for (auto& c : containers_) {
    if (c != nullptr) c->StopAll();
  }
}
