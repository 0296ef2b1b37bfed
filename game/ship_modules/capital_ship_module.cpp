/*
 * Hangs a module on the vessel's rig and keeps its destruction state in a named state machine
 * instead of a field. OnAttached must define that machine before IsDead or WarpOut can find it,
 * since both look it up by name on each call. Without a machine host the module counts as not dead
 * and WarpOut does nothing.
 */
#include "game/ship_modules/capital_ship_module.h"

#include <cstring>

#include "engine/objects/game_object.h"

DestroyedCapShipModuleComponent::DestroyedCapShipModuleComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(module_.ref);
    owner->Resolve(machines_.ref);
    // The same interface is resolved twice: in the parents for the vessel's rig, on the object
    // itself for the module's own.
    owner->ResolveInParents(vesselRig_.ref);
    owner->Resolve(ownRig_.ref);
  }
}

void DestroyedCapShipModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDestroyedCapShipModule>(registry, this, clearing);
}

void DestroyedCapShipModuleComponent::OnAttached() {
  IStateMachineHost* machines = Machines();
  if (machines == nullptr) return;
  oStringA itemName;
  if (const IModule* module = module_.Get()) {
    const ItemHandle item = module->GetItem();
    if (!item.IsEmpty()) itemName = item.GetName();
  }
  BoundInterface ignored;
  machines->DefineFromNames(ignored, kMachineName, itemName.Text(), kMachineName, kDeadState, kDeadState);
}

bool DestroyedCapShipModuleComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* rig = vesselRig_.Get();
  if (rig == nullptr || !rig->IsReady()) {
    reporter.AddReasonText(kRigWait);
    return false;
  }
  // The module is hung by its own rig; a module without one keeps its own
  // transform.
  if (ownRig_.Get() == nullptr) return true;
  const oStringA mount = module_.Get() != nullptr ? module_.Get()->GetMountName() : oStringA();
  // A mount named "Bay1" is looked up as "Bay1" first, then as "rootBay1".
  attachNode_ = rig->FindOutput(mount.Text());
  if (attachNode_ == nullptr) {
    oStringA rooted("root");
    rooted += mount;
    attachNode_ = rig->FindOutput(rooted.Text());
  }
  rig->AttachChildNode(attachNode_, GetOwnerHandle(), nullptr, 0);
  return true;
}

bool DestroyedCapShipModuleComponent::IsDead() const {
  IStateMachineHost* machines = Machines();
  BoundInterface machine;
  if (machines == nullptr || !machines->GetMachine(machine, kMachineName)) return false;
  const char* target = machine.GetTargetState();
  // A null target state counts as not dead and must not reach strcmp.
  return target != nullptr && std::strcmp(target, kDeadState) == 0;
}

void DestroyedCapShipModuleComponent::WarpOut() {
  IStateMachineHost* machines = Machines();
  BoundInterface machine;
  if (machines != nullptr && machines->GetMachine(machine, kMachineName)) machine.Invoke(kWarpedOutState);
}
