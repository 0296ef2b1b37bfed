/*
 * Sends named events to one state machine of the owner, binding to it on first use.
 */
#include "game/cameras/camera_event_trigger.h"

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"

void CameraEventTrigger::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICameraEventTrigger>(registry, this, clearing);
}

// Tried again on every send until it succeeds, so the machine may appear after this component.
bool CameraEventTrigger::Bind() {
  if (machine_.IsBound()) return true;
  GameObject* owner = GetOwner();
  auto* host = owner != nullptr
                   ? static_cast<IStateMachineHost*>(owner->LookupInterface(InterfaceIdFor<IStateMachineHost>()))
                   : nullptr;
  return host != nullptr && host->GetMachine(machine_, kMachineName);
}

bool CameraEventTrigger::SendEvent(const oStringA& event) {
  if (!Bind()) return false;
  return machine_.Invoke(event.Text());
}

// Does not bind, so it is false until a bind has succeeded.
bool CameraEventTrigger::IsInState(const char* pattern) const {
  return machine_.IsBound() && pattern != nullptr && machine_.MatchesName(pattern);
}
