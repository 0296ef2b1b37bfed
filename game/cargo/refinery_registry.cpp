/*
 * Keeps the handles of a ship's refinery objects and passes change notices to listeners held as
 * raw pointers. Register and Unregister both end in NotifyChanged(0), sent after the entry list
 * has changed, so a listener that asks for the current refinery in its callback sees the new list.
 * The panel subscription handles the listener side for its holder.
 */
#include "game/cargo/refinery_registry.h"

#include <algorithm>

#include "game/interfaces/ship_module.h"

void RefineryManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRefineryRegistry>(registry, this, clearing);
}

bool RefineryManager::ReadinessPhase4(ReadinessReporter& reporter) {
  if (entries_.IsEmpty() && listeners_.empty()) return true;
  return reporter.AddStillReferenced();
}

void RefineryManager::Register(const GameObjectHandle& refinery) {
  entries_.Append(Entry{refinery, refinery, refinery});
  NotifyChanged(0);
}

void RefineryManager::Unregister(const GameObjectHandle& refinery) {
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].identity.Record() == refinery.Record()) {
      entries_.EraseAt(i);
      break;
    }
  }
  NotifyChanged(0);
}

void RefineryManager::NotifyChanged(uint32_t flag) {
  // The loop runs over a copy, so a callback may add or remove listeners without breaking the
  // iteration.
  const std::vector<IRefineryListener*> listeners = listeners_;
  for (IRefineryListener* listener : listeners) listener->OnRefineryChanged(flag);
}

// Only the last entry is tried: until its object is going live the answer is null, even if an
// earlier entry is live.
IRefinery* RefineryManager::GetCurrentRefinery() const {
  if (entries_.IsEmpty()) return nullptr;
  const GameObjectHandle& handle = entries_.Back().refineryHandle;
  if (!handle.IsGoingLiveOrLater()) return nullptr;
  return static_cast<IRefinery*>(handle.QueryInterface(InterfaceIdFor<IRefinery>()));
}

IModuleState* RefineryManager::GetCurrentModuleState() const {
  if (entries_.IsEmpty()) return nullptr;
  const GameObjectHandle& handle = entries_.Back().stateHandle;
  if (!handle.IsGoingLiveOrLater()) return nullptr;
  return static_cast<IModuleState*>(handle.QueryInterface(InterfaceIdFor<IModuleState>()));
}

// The last listener fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
void RefineryManager::RemoveListener(IRefineryListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  *it = listeners_.back();
  listeners_.pop_back();
}

void RefineryPanelSubscription::Start(IRefineryRegistry* registry) {
  // A null registry leaves an existing subscription in place.
  if (registry == nullptr) return;
  RefineryListenerSubscription temporary = registry->SubscribeListener(listener_);
  if (member_.engaged) {
    member_.Release();
    member_.engaged = false;
  }
  if (temporary.engaged) {
    member_.Swap(temporary);
    member_.engaged = true;
    temporary.engaged = false;
  }
  if (temporary.engaged) temporary.Release();
}

void RefineryPanelSubscription::Stop() {
  if (!member_.engaged) return;
  member_.Release();
  member_.engaged = false;
}
