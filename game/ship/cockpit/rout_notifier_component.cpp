/*
 * Counts destroyed objectives and turns the last one into a rout. ObjectiveDestroyed passes the
 * report through a remote method to Count, and Count passes the rout through another to Rout. For
 * both, a true answer from Call, or a method not yet registered, makes the caller run the body
 * itself. The objective total comes from readiness phase 2, which therefore has to precede the
 * counting.
 */
#include "game/ship/cockpit/rout_notifier_component.h"

#include <algorithm>

#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_ship.h"

namespace {

// The authority only; the local machine and every other machine.
constexpr uint32_t kRouteRoutEveryMachine = 14;

}  // namespace

void RoutNotifierComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<RoutNotifier>(registry, this, clearing);
}

// The handlers capture this and the dispatcher receives the address of destroyed_, so the
// component must stay in place while registered.
void RoutNotifierComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  objective_ = dispatcher.AddRemoteHandler<>(0, kRouteAuthority,
                                             std::function<void()>([this] { OnObjectiveDestroyedRemote(); }));
  rout_ = dispatcher.AddRemoteHandler<>(0, kRouteRoutEveryMachine, std::function<void()>([this] { Rout(); }));
  dispatcher.AddVariable(&destroyed_);
}

void RoutNotifierComponent::GatherChangesAsAuthority() {
  // Marks the count at every gathering, without comparing it to an earlier value.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&destroyed_);
}

void RoutNotifierComponent::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

bool RoutNotifierComponent::ReadinessPhase2(ReadinessReporter&) {
  // Starts from 0 so that a repeated phase does not add to the earlier total.
  objectives_ = 0;
  if (const auto* modules = LookupInterface<IModuleProvider>()) {
    for (uint32_t slot = modules->FirstSlot(); slot < modules->EndSlot(); ++slot) {
      if ((modules->SlotCategoryMask(slot) & kObjectiveBit) != 0) ++objectives_;
    }
  }
  if (IMixConditions* mix = MixConditions()) mix->AddObjectives(objectives_);
  return true;
}

bool RoutNotifierComponent::ReadinessPhase4(ReadinessReporter&) {
  // Passes both totals, so the mix conditions can tell lost objectives from those still standing.
  if (IMixConditions* mix = MixConditions()) mix->RemoveObjectives(objectives_, destroyed_);
  return true;
}

// Removes one entry only: a listener added twice stays registered once. An unknown listener is
// ignored.
void RoutNotifierComponent::RemoveListener(IRoutListener* listener) {
  const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void RoutNotifierComponent::Count() {
  ++destroyed_;
  // Comes before the early return, so counts below the threshold are replicated too.
  MarkDirty();
  // With three objectives, counts 1 and 2 return here and 3 goes on. If no listener is registered
  // at that point, adding one later triggers nothing until another objective is counted.
  if (destroyed_ < objectives_ || listeners_.empty()) return;
  if (rout_ == nullptr || rout_->Call()) Rout();
}

void RoutNotifierComponent::ObjectiveDestroyed() {
  if (objective_ == nullptr || objective_->Call()) Count();
  // Runs on the machine that reports the loss, whether or not the count was made there.
  if (IMixConditions* mix = MixConditions()) mix->ObjectiveLost();
}

void RoutNotifierComponent::OnObjectiveDestroyedRemote() { Count(); }

void RoutNotifierComponent::Rout() {
  // A listener may unregister itself while it is called.
  const std::vector<IRoutListener*> listeners = listeners_;
  for (IRoutListener* listener : listeners) listener->OnRouted();
  const auto* players = LookupInterface<IPlayerService>();
  // Each link from player to ship to cockpit falls back to an empty handle or null, so a machine
  // without a live local ship skips the callout after its listeners have run.
  const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
  const auto* spaceShip = ship.IsSet() && ship.IsFullyLive() ? ship.GetInterfacePlain<ISpaceShip>() : nullptr;
  const GameObjectHandle cockpit = spaceShip != nullptr ? spaceShip->GetCockpitObject() : GameObjectHandle();
  auto* voice = cockpit.IsSet() && cockpit.IsFullyLive() ? cockpit.GetInterfacePlain<IShipVoiceReporter>() : nullptr;
  if (voice != nullptr) voice->RaiseRoutCallout();
}

void RoutNotifierComponent::AddParticipants(const oArray<GameObjectHandle>& handles) {
  for (uint32_t i = 0; i < handles.Count(); ++i) {
    // Checked against the growing list, so duplicates within one array are dropped as well.
    if (!IsParticipant(handles[i])) participants_.push_back(handles[i]);
  }
}

bool RoutNotifierComponent::IsParticipant(const GameObjectHandle& handle) const {
  return std::find(participants_.begin(), participants_.end(), handle) != participants_.end();
}
