/*
 * The machine, its two states and the attach node are known only by the names in the definition,
 * which Text reads. OnAttached binds the machine, and ReadinessPhase2 tries again in case the host
 * had none to give yet. SetMountItem and SetMountName have to come before ReadinessPhase2
 * succeeds, since that is where the item's data is waited for and the name becomes a node index.
 * Until then waitText_ keeps the latest reason, and AppendNotReadyReason passes it on.
 */
#include "game/ship_modules/deployable_module_mount.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_load_waits.h"

DeployableModuleMount::DeployableModuleMount(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void DeployableModuleMount::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDeployableModuleMount>(registry, this, clearing);
}

// Never returns null, so InState can hand the result straight to strcmp. A missing definition, one
// that is too short and a null pointer inside it all give an empty string.
const char* DeployableModuleMount::Text(Field field) const {
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return "";
  const auto* definition = static_cast<const Definition*>(Data());
  // The order must match the Field enum, whose values index this array: kRetracted is 2 and picks
  // retractedState.
  const Ptr32<const char>* fields[] = {&definition->machineName, &definition->deployedState,
                                       &definition->retractedState, &definition->attachNode};
  const char* text = fields[field]->Get();
  return text != nullptr ? text : "";
}

void DeployableModuleMount::BindMachine() {
  if (machine_.IsBound()) return;
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, Text(kMachine));
}

void DeployableModuleMount::OnAttached() {
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
  BindMachine();
}

void DeployableModuleMount::SetMountItem(const ItemHandle& item) {
  item_ = item;
  // An empty item clears the data reference too, or ReadinessPhase2 would go on waiting for the
  // data of the item before it.
  itemData_ = item_.IsEmpty() ? ItemDataRef() : item_.GetDataRef();
}

GameObjectHandle DeployableModuleMount::Ship() const { return GameObject::ParentHandleOf(GetOwnerHandle()); }

IKinematicRig* DeployableModuleMount::ShipRig() const {
  const GameObjectHandle ship = Ship();
  return ship.IsSet() ? ship.GetInterfacePlain<IKinematicRig>() : nullptr;
}

IKinematicRig* DeployableModuleMount::GetRig() const { return GetOwnerHandle().GetInterfacePlain<IKinematicRig>(); }

int32_t DeployableModuleMount::AttachNodeIndex() const {
  IKinematicRig* rig = GetRig();
  uint32_t node = 0;
  return rig != nullptr && rig->FindNodesByName(Text(kAttachNode), &node, 1) > 0 ? static_cast<int32_t>(node) : -1;
}

// A machine under way is in neither state. With the current state deployed and the target
// retracted, IsDeployed fails on the target and IsRetracted on the current name.
bool DeployableModuleMount::InState(const char* state) const {
  if (!machine_.IsBound()) return false;
  const char* current = machine_.GetName();
  const char* target = machine_.GetTargetState();
  // A machine that has arrived heads nowhere: no target is its current state.
  return current != nullptr && std::strcmp(current, state) == 0 &&
         (target == nullptr || std::strcmp(target, state) == 0);
}

// deployed_ is the last request, not the machine's state, and starts as false. A first call with
// false therefore invokes nothing.
void DeployableModuleMount::SetDeployed(bool deployed) {
  if (deployed == deployed_) return;
  deployed_ = deployed;
  machine_.Invoke(Text(deployed ? kDeployed : kRetracted));
}

void DeployableModuleMount::SetVisible(uint32_t value) {
  if (IKinematicRig* rig = GetRig()) rig->SetFlagWord(value);
}

void DeployableModuleMount::AppendNotReadyReason(oStringA* report) const {
  if (ready_ || report == nullptr) return;
  // The separator goes in only when the report already holds text, so the first reason stands
  // without one.
  if (report->Length() > 0) *report = oStringA::FromFormat("%s\n---\n", report->Text());
  *report = oStringA::FromFormat("%s%s", report->Text(), waitText_.Text());
}

bool DeployableModuleMount::ReadinessPhase2(ReadinessReporter& reporter) {
  BindMachine();
  IKinematicRig* shipRig = ShipRig();
  IKinematicRig* rig = GetRig();
  if (shipRig == nullptr || !shipRig->ReportState()) {
    waitText_ = oStringA("Waiting for the ship's kinematic rig");
    return reporter.AddReason(waitText_);
  }
  if (rig == nullptr || !rig->ReportState()) {
    waitText_ = oStringA("Waiting for the mount's kinematic rig");
    return reporter.AddReason(waitText_);
  }
  // The reference can still be empty here, so it is asked for once more. If it stays empty, the
  // mount does not wait for data.
  if (!item_.IsEmpty() && itemData_.IsEmpty()) itemData_ = item_.GetDataRef();
  if (!itemData_.IsEmpty() && !itemData_.IsLoaded()) {
    waitText_ = DescribeItemDataWait(item_, itemData_);
    return AppendItemDataWait(&reporter, item_, itemData_);
  }
  // "!" names a node of the ship's own model: the ship's item name goes first.
  oStringA node = mountName_;
  if (mountName_.Length() > 0 && mountName_.Text()[0] == '!') {
    auto* ship = Ship().IsSet() ? Ship().GetInterfacePlain<ISpaceShip>() : nullptr;
    const oStringA shipName = ship != nullptr ? ship->GetShipItem().GetName() : oStringA();
    // With the ship item "hull" and the mount name "!bay" the node is "hull!bay"; without a ship
    // the name stays "!bay".
    node = oStringA::FromFormat("%s%s", shipName.Text(), mountName_.Text());
  }
  uint32_t index = 0;
  // A node that is not found does not hold up readiness: shipNode_ becomes -1 and goes to AttachTo
  // like that.
  shipNode_ = shipRig->FindNodesByName(node.Text(), &index, 1) > 0 ? static_cast<int32_t>(index) : -1;
  if (auto* overrides = GetOwnerHandle().GetInterfacePlain<IKinematicRigOverrides>()) {
    overrides->AttachTo(Ship(), shipNode_, 0, 0);
  }
  ready_ = true;
  waitText_ = oStringA();
  return true;
}
