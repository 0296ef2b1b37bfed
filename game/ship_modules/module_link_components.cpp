/*
 * Ties module objects to their vessel through interface references resolved in the constructors,
 * on the parents for the vessel's side and on the owner for the module's own. The armour and rig
 * feed components act between activation and deactivation, the feed through a subscribed update
 * pass. The objective module acts during readiness instead, holding it back until both rigs are
 * ready and then attaching one to the other.
 */
#include "game/ship_modules/module_link_components.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/game_phase_hubs.h"

namespace {

const UpdatePass<RigTransformFeedComponent, &RigTransformFeedComponent::slot_, float, &RigTransformFeedComponent::Feed>
    kFeedPass;

}  // namespace

ArmourModule::ArmourModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(defence_.ref);
    owner->Resolve(module_.ref);
  }
}

void ArmourModule::OnActivated() {
  // The reference is read at the time of the call, so activation without a defence system does
  // nothing.
  if (IDefenceSystem* defence = defence_.Get()) defence->PushArmour(GetOwnerHandle());
}

void ArmourModule::OnDeactivated() {
  if (IDefenceSystem* defence = defence_.Get()) defence->RemoveArmour(GetOwnerHandle());
}

RigTransformFeedComponent::RigTransformFeedComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The slot gets its hub here, ahead of the subscription in OnActivated.
  slot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) {
    owner->Resolve(rig_.ref);
    owner->Resolve(location_.ref);
  }
}

// Unsubscribes here as well as in OnDeactivated, so that the pass cannot call into a destroyed
// component.
RigTransformFeedComponent::~RigTransformFeedComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kFeedPass); }

void RigTransformFeedComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kFeedPass); }

void RigTransformFeedComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kFeedPass); }

bool RigTransformFeedComponent::Feed(float) {
  IKinematicRig* rig = rig_.Get();
  const ILocation* location = location_.Get();
  // A frame in which either reference is empty leaves the rig's root as it was.
  if (rig != nullptr && location != nullptr) {
    oMatrix44 place;
    location->GetTransform(&place);
    rig->SetRootTransform(place);
  }
  return false;
}

bool AttachModuleRig(ReadinessReporter& reporter, const ComponentBase& waiter,
                     const InterfaceRef<IKinematicRig>& vessel, const InterfaceRef<IKinematicRig>& own,
                     const IModule* module) {
  // The vessel's rig is checked first, so a call reports one wait at most, and the module's own
  // rig is named only once the vessel's is ready.
  if (vessel.Get() == nullptr || !vessel.Get()->IsReady()) return AppendInterfaceWait(reporter, waiter, vessel);
  if (own.Get() == nullptr || !own.Get()->IsReady()) return AppendInterfaceWait(reporter, waiter, own);
  const oStringA mount = module != nullptr ? module->GetMountName() : oStringA();
  // Both rigs are ready by now. Nothing here records the attachment, so a call repeated after true
  // would attach again.
  vessel.Get()->AttachChildNode(vessel.Get()->FindOutput(mount.Text()), waiter.GetOwnerHandle(), nullptr, 0);
  return true;
}

CapShipObjectiveModuleComponent::CapShipObjectiveModuleComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(vesselRig_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(module_.ref);
  }
}

bool CapShipObjectiveModuleComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  return AttachModuleRig(reporter, *this, vesselRig_, ownRig_, module_.Get());
}
