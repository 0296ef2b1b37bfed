/*
 * Hangs a dock model on its parent's rig and keeps that model placed and lit. Construction looks
 * up the interfaces, OnAttached passes the item to the state machine host and rig binding, and
 * ReadinessPhase2 holds the module back until the rigs and item data are ready. Two frame passes
 * then run between OnActivated and OnDeactivated, sharing the module's own rig: one sets its
 * visibility, the other its root transform.
 */
#include "game/ship_modules/inner_dock_module.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/game_phase_hubs.h"

namespace {

const UpdatePass<InnerDockModule, &InnerDockModule::visibilitySlot_, float, &InnerDockModule::UpdateVisibility>
    kDockVisibilityPass;
const UpdatePass<InnerDockModule, &InnerDockModule::placementSlot_, float, &InnerDockModule::Place> kDockPlacementPass;

}  // namespace

InnerDockModule::InnerDockModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  visibilitySlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  placementSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  // The pass gets its list here, before OnActivated subscribes it; the placement pass keeps its
  // default list.
  SubscriberSlot::MoveToList(visibilitySlot_, kDockVisibilityPass, kVisibilityListId);
  if (owner != nullptr) {
    owner->ResolveInParents(parentRig_.ref);
    owner->ResolveInParents(lighting_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(itemBinding_.ref);
    owner->Resolve(location_.ref);
  }
}

// Unsubscribes here as well as in OnDeactivated, since the slots are members and must not stay
// listed once the object is gone.
InnerDockModule::~InnerDockModule() {
  SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kDockVisibilityPass);
  SubscriberSlot::UnsubscribeLocal(placementSlot_, kDockPlacementPass);
}

void InnerDockModule::OnAttached() {
  const ItemHandle item = module_.Get() != nullptr ? module_.Get()->GetItem() : ItemHandle();
  const oStringA itemName = item.IsEmpty() ? oStringA() : item.GetName();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(lightingMachine_, "Lighting", itemName.Text(), itemName.Text(), nullptr, nullptr);
  }
  if (IRigItemBinding* binding = itemBinding_.Get()) binding->SetItem(item, itemName);
}

// The parent rig is checked first because the node is looked up in it. Each failed check reports
// the interface waited for and returns before the attachment.
bool InnerDockModule::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* parent = parentRig_.Get();
  if (parent == nullptr || !parent->IsReady()) return AppendInterfaceWait(reporter, *this, parentRig_);
  if (module_.Get() == nullptr || !module_.Get()->IsItemDataReady()) {
    return AppendInterfaceWait(reporter, *this, module_);
  }
  if (ownRig_.Get() == nullptr || !ownRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  const oStringA mount = module_.Get()->GetMountName();
  // A mount name that finds no node leaves attachNode_ null; the module still becomes ready, just
  // unattached.
  attachNode_ = mount.Text()[0] == '!' ? nullptr : parent->FindOutput(mount.Text());
  if (attachNode_ != nullptr) parent->AttachChildNode(attachNode_, GetOwnerHandle(), nullptr, 0);
  return true;
}

void InnerDockModule::OnActivated() {
  SubscriberSlot::SubscribeLocal(visibilitySlot_, kDockVisibilityPass);
  SubscriberSlot::SubscribeLocal(placementSlot_, kDockPlacementPass);
}

void InnerDockModule::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kDockVisibilityPass);
  SubscriberSlot::UnsubscribeLocal(placementSlot_, kDockPlacementPass);
}

bool InnerDockModule::UpdateVisibility(float) {
  const IStationLightingState* lighting = lighting_.Get();
  IKinematicRig* rig = ownRig_.Get();
  if (lighting == nullptr || rig == nullptr) return false;
  bool shown = true;
  // An automatic state that is off hides the model, but the same state when forced leaves it
  // shown.
  if (lighting->IsAutomatic() && !lighting->IsForced()) shown = lighting->IsOn();
  rig->SetVisible(shown);
  return false;
}

bool InnerDockModule::Place(float) {
  if (ownRig_.Get() != nullptr && location_.Get() != nullptr) {
    oMatrix44 place;
    location_.Get()->GetTransform(&place);
    ownRig_.Get()->SetRootTransform(place);
  }
  return false;
}
