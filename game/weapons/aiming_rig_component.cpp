/*
 * Readiness drives the setup: each pass checks the rig, the mount, the mount's own readiness and
 * the item data in that order, and the first one lacking ends the pass with a reason. The pass
 * that finds them all in place looks up the attachment nodes and hangs the rig on the mount.
 * Deploying and retracting go through a state machine that is bound once an item is set.
 */
#include "game/weapons/aiming_rig_component.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/deployable_mount.h"
#include "game/items/item_load_waits.h"

AimingRigComponent::AimingRigComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(rig_.ref);
  owner->Resolve(overrides_.ref);
}

void AimingRigComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAimingRig>(registry, this, clearing);
}

const char* AimingRigComponent::Text(Field field) const {
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return "";
  const auto* definition = static_cast<const Definition*>(Data());
  // The order of this array must match the Field enum, which indexes it: kAttachNode is 3 and
  // picks attachNode. Missing text comes back as an empty string, so callers can compare it
  // without a null check.
  const Ptr32<const char>* fields[] = {&definition->machineName, &definition->deployedState,
                                       &definition->retractedState, &definition->attachNode};
  const char* text = fields[field]->Get();
  return text != nullptr ? text : "";
}

void AimingRigComponent::BindMachine() {
  // Attaching, setting an item and each readiness pass before completion all call this, so binding
  // works whichever comes first; once bound, it does nothing.
  if (machine_.IsBound() || item_.IsEmpty()) return;
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, Text(kMachine));
}

void AimingRigComponent::OnAttached() { BindMachine(); }

void AimingRigComponent::SetItem(const ItemHandle& item) {
  item_ = item;
  itemData_ = item_.IsEmpty() ? ItemDataRef() : item_.GetDataRef();
  BindMachine();
}

// A machine on its way between two states is in neither: with the current state retracted and the
// target deployed, IsRetracted fails on the target and IsDeployed on the current state.
bool AimingRigComponent::InState(const char* state) const {
  if (!machine_.IsBound()) return false;
  const char* current = machine_.GetName();
  const char* target = machine_.GetTargetState();
  // A machine that has arrived heads nowhere: no target is its current state.
  return current != nullptr && std::strcmp(current, state) == 0 &&
         (target == nullptr || std::strcmp(target, state) == 0);
}

void AimingRigComponent::SetDeployed(bool on) {
  // Only a change of request reaches the machine. As deployed_ starts false, a first call with
  // false invokes nothing.
  if (on == deployed_) return;
  deployed_ = on;
  machine_.Invoke(Text(on ? kDeployed : kRetracted));
}

void AimingRigComponent::SetVisible(uint32_t value) {
  if (IKinematicRig* rig = rig_.Get()) rig->SetFlagWord(value);
}

bool AimingRigComponent::AppendNotReadyReason(oStringA* report) const {
  if (ready_) return true;
  if (report == nullptr) return false;
  const char* reason = waitText_.IsEmpty() ? "Waiting for the aiming rig's readiness" : waitText_.Text();
  // The separator goes in only after earlier text, so a report of "A" becomes "A", a line of
  // dashes, then this reason.
  if (report->Length() > 0) *report = oStringA::FromFormat("%s\n---\n", report->Text());
  *report = oStringA::FromFormat("%s%s", report->Text(), reason);
  return false;
}

bool AimingRigComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (ready_) return true;
  BindMachine();
  IKinematicRig* rig = rig_.Get();
  if (rig == nullptr || !rig->ReportState()) {
    waitText_ = oStringA("Waiting for the aiming rig's kinematic rig");
    return reporter.AddReason(waitText_);
  }
  if (mount_ == nullptr) {
    waitText_ = oStringA("Waiting for the aiming rig's IDeployableModuleMount");
    return reporter.AddReason(waitText_);
  }
  oStringA mountReason;
  mount_->AppendNotReadyReason(&mountReason);
  // The mount counts as ready when it adds no text; its return value is not used.
  if (!mountReason.IsEmpty()) {
    waitText_ = oStringA::FromFormat("Waiting for IDeployableModuleMount delayed by %s", mountReason.Text());
    return reporter.AddReason(waitText_);
  }
  // SetItem may have received an empty data reference, so it is asked for again here. If it is
  // still empty, there is no wait for data.
  if (!item_.IsEmpty() && itemData_.IsEmpty()) itemData_ = item_.GetDataRef();
  if (!itemData_.IsEmpty() && !itemData_.IsLoaded()) {
    waitText_ = DescribeItemDataWait(item_, itemData_);
    return AppendItemDataWait(&reporter, item_, itemData_);
  }
  uint32_t node = 0;
  // A node that is not found gives -1, while 0 is also the value before readiness, so the index
  // means something only once ready_ is set.
  attachmentNode_ = rig->FindNodesByName(Text(kAttachNode), &node, 1) > 0 ? static_cast<int32_t>(node) : -1;
  mountAttachment_ = mount_->AttachNodeIndex();
  if (IKinematicRigOverrides* overrides = overrides_.Get()) {
    overrides->AttachTo(mount_->GetRigObject(), mountAttachment_, 0, 0);
  }
  // Readiness is never withdrawn: later passes return at the top, so the rig is attached once.
  ready_ = true;
  waitText_ = oStringA();
  return true;
}
