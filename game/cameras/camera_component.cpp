/*
 * Keeps the owner's camera set in step with the hangar's ship item and steers the camera target.
 * SelectCameraSet picks a rig node name and, on a change, either sends the target an event or asks
 * for a swap; Simulate later carries the swap out by aiming the target state at that node. Two
 * flags link these steps: setChosen_ records a selection not yet swapped in, and swapRequested_
 * asks Simulate to act on it.
 */
#include "game/cameras/camera_component.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"

const UpdatePass<CameraComponent, &CameraComponent::slot_, float, &CameraComponent::Simulate> CameraComponent::kPass;

namespace {

template <class I>
I* OwnInterface(const ComponentBase& component) {
  GameObject* owner = component.GetOwner();
  return owner != nullptr ? static_cast<I*>(owner->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

bool RigHasNode(const IKinematicRig* rig, const oStringA& name) {
  uint32_t node = 0;
  return rig != nullptr && rig->FindNodesByName(name.Text(), &node, 1) != 0;
}

}  // namespace

CameraComponent::CameraComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInHierarchy(slot_.hub);
}

CameraComponent::~CameraComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<CameraControl>(registry, this, clearing);
  RegisterInterface<HeadlookState>(registry, &headlook_, clearing);
}

void CameraComponent::OnAttached() {
  if (const auto* source = LookupInterface<ICameraTargetSource>()) target_ = source->GetCameraTarget();
  // Only the first target state is kept; without one Simulate still clears a swap request but aims
  // nothing.
  if (auto* calculation = target_.GetInterface<ITargetCalculation>()) {
    targetCalc_.Assign(target_, calculation->GetTargetState(0));
  }
}

void CameraComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void CameraComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

bool CameraComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!hangar_.IsLive()) return true;
  const auto* hangarRig = hangar_.GetInterface<IKinematicRig>();
  if (hangarRig == nullptr || !hangarRig->ReportState()) {
    return reporter.AddReason(Reason::InterfaceOnObject(IKinematicRig::kInterfaceName, hangar_.GetName().Text()));
  }
  const auto* ownRig = OwnInterface<IKinematicRig>(*this);
  if (ownRig == nullptr || !ownRig->ReportState()) {
    return ownRig == nullptr ? reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName))
                             : reporter.AddReason(
                                   Reason::InterfaceOnObject(IKinematicRig::kInterfaceName, GetOwner()->Name().Text()));
  }
  // Stays -1 when the hangar rig names no camera node or does not have the named one; the
  // attachment is still made with it.
  int32_t node = -1;
  if (const char* name = hangarRig->CameraNodeName()) {
    uint32_t found = 0;
    if (hangarRig->FindNodesByName(name, &found, 1) != 0) node = static_cast<int32_t>(found);
  }
  if (auto* attachment = OwnInterface<IKinematicRigOverrides>(*this)) attachment->AttachTo(hangar_, node, 0, 0);
  return true;
}

bool CameraComponent::Simulate(float) {
  if (!hangar_.IsLive()) return false;
  // The same key can come to name another ship item. Selecting again stores the new item in
  // shipItem_, so the next frame compares equal and the set is not chosen anew each time.
  if (shipItemKey_ != -1) {
    if (const auto* modules = hangar_.GetInterface<IModuleProvider>()) {
      const int32_t key = shipItemKey_;
      ItemHandle item;
      modules->GetKeyItem(key, &item);
      if (!(item == shipItem_)) SelectCameraSet(&key);
    }
  }
  // A request waits while the cockpit positioner is active: swapRequested_ starts at 1, but
  // nothing is aimed until SwapPositioner has run with module true.
  if (swapRequested_ != 0 && modulePositioner_ != 0) {
    if (targetCalc_.state != nullptr) targetCalc_.state->SetTargetPoint(GetOwnerHandle(), setName_.Text());
    setChosen_ = 0;
    swapRequested_ = 0;
  }
  return false;
}

void CameraComponent::AttachHangar(const GameObjectHandle& ship) {
  hangar_ = ship;
  ItemHandle item;
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) item = spaceShip->GetShipItem();
  if (auto* binding = OwnInterface<IRigItemBinding>(*this)) binding->SetItem(item, oStringA(kHangarSet));
}

oStringA CameraComponent::TargetText(const char* name) const {
  auto* table = target_.GetInterface<GenericParamTable>();
  const oStringA* text = table != nullptr ? table->GetOrInsertText(name) : nullptr;
  return text != nullptr ? *text : oStringA();
}

bool CameraComponent::SendTargetEvent(const oStringA& event) const {
  auto* trigger = target_.GetInterface<ICameraEventTrigger>();
  return trigger != nullptr && trigger->SendEvent(event);
}

void CameraComponent::SwapPositioner(bool module, const GameObjectHandle& positioner) {
  if (auto* drive = hangar_.GetInterface<IFrameShiftDrive>()) drive->SetModuleCameraFlag(module);
  if (auto* table = target_.GetInterface<GenericParamTable>()) {
    // Written before the event goes out, so what the event sets off finds the new positioner.
    if (GameObjectHandle* slot = table->GetOrInsertHandle("CameraPositionerObject")) *slot = positioner;
  }
  oStringA event = TargetText("Oculus");
  // With "Left" as the Oculus text the event is "Left Module Cam"; with none it is "Module Cam".
  if (!event.IsEmpty()) event.AppendChar(' ');
  event.AppendCString(module ? "Module Cam" : "Cockpit Cam");
  SendTargetEvent(event);
  modulePositioner_ = module ? 1 : 0;
}

// For key text "Gun" and item "Laser" the names tried are "CameraGunLaser", then "CameraGun", then
// "CameraDefault". The last is taken without a rig check and gives false. A null key is stored as
// -1, which also turns off the item check in Simulate.
bool CameraComponent::SelectCameraSet(const int32_t* shipItemKey) {
  const oStringA previous = setName_;
  shipItemKey_ = shipItemKey != nullptr ? *shipItemKey : -1;
  setChosen_ = 1;
  oStringA prefix;
  shipItem_ = ItemHandle();
  if (const auto* modules = hangar_.GetInterface<IModuleProvider>()) {
    prefix = modules->GetKeyText(shipItemKey_);
    modules->GetKeyItem(shipItemKey_, &shipItem_);
  }
  const oStringA itemName = shipItem_.IsEmpty() ? oStringA() : shipItem_.GetName();
  const auto* rig = OwnInterface<IKinematicRig>(*this);
  const oStringA prefixed = oStringA("Camera") + prefix;
  bool found = true;
  if (!itemName.IsEmpty() && RigHasNode(rig, prefixed + itemName)) {
    setName_ = prefixed + itemName;
  } else if (RigHasNode(rig, prefixed)) {
    setName_ = prefixed;
  } else {
    setName_ = oStringA(kDefaultSet);
    found = false;
  }
  // An unchanged name asks for nothing. With an Oculus text on the target the change goes out as
  // an event, held back while a fade text is set, and no swap is requested.
  if (setName_ != previous) {
    if (!TargetText("Oculus").IsEmpty()) {
      if (TargetText("Oculus Fade").IsEmpty()) SendTargetEvent(oStringA("Cycle Oculus Module Cam"));
    } else {
      RequestSwap();
    }
  }
  return found;
}

// Copies the flag rather than setting 1: after Simulate has cleared both, a second request stays 0
// until SelectCameraSet runs again.
void CameraComponent::RequestSwap() { swapRequested_ = setChosen_; }
