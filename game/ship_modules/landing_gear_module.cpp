/*
 * Ties a landing gear's model to its ship and turns gear commands into state machine requests.
 * Once ReadinessPhase2 has found the mount node and placed the gear, the follow pass repeats that
 * placement every frame while the module is active. SetGearState asks gearMachine_ for a state,
 * and the queries and the visibility pass read the machine's current state back, so they report
 * what the gear is doing and not what was last commanded. The visibility pass runs on its own
 * schedule, between OnSecondaryOn and OnSecondaryOff.
 */
#include "game/ship_modules/landing_gear_module.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<LandingGearModule, &LandingGearModule::followSlot_, float, &LandingGearModule::FollowNode> kFollowPass;
const UpdatePass<LandingGearModule, &LandingGearModule::visibilitySlot_, float, &LandingGearModule::UpdateVisibility>
    kVisibilityPass;

constexpr const char* kUp = "Up";
constexpr const char* kDown = "Down";

// A null name matches nothing, which also keeps strcmp from being given null.
bool Named(const char* name, const char* expected) { return name != nullptr && std::strcmp(name, expected) == 0; }

}  // namespace

LandingGearModule::LandingGearModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  followSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  visibilitySlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  // The list is chosen before the pass is first subscribed; the visibility pass stays on its
  // default list.
  SubscriberSlot::MoveToList(followSlot_, kFollowPass, kFollowListId);
  if (owner != nullptr) {
    owner->ResolveInParents(shipRig_.ref);
    owner->ResolveInParents(controller_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(itemBinding_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(location_.ref);
    owner->Resolve(localTransform_.ref);
  }
}

LandingGearModule::~LandingGearModule() {
  SubscriberSlot::UnsubscribeLocal(followSlot_, kFollowPass);
  SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kVisibilityPass);
}

void LandingGearModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<LandingGearControl>(registry, this, clearing);
}

void LandingGearModule::OnAttached() {
  const IModule* module = module_.Get();
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  const oStringA itemName = item.IsEmpty() ? oStringA() : item.GetName();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(gearMachine_, kMachineName, itemName.Text(), itemName.Text(), nullptr, nullptr);
  }
  if (IRigItemBinding* binding = itemBinding_.Get()) binding->SetItem(item, itemName);
}

// Everything Place relies on is checked before the node lookup. Placing the gear here gives it a
// correct position before the first follow pass.
bool LandingGearModule::ReadinessPhase2(ReadinessReporter& reporter) {
  if (shipRig_.Get() == nullptr || !shipRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, shipRig_);
  if (ownRig_.Get() == nullptr || !ownRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  if (module_.Get() == nullptr || !module_.Get()->IsItemDataReady()) {
    return AppendInterfaceWait(reporter, *this, module_);
  }
  if (location_.Get() == nullptr || !location_.Get()->IsValid()) return AppendInterfaceWait(reporter, *this, location_);
  // The node may be null when the name is not found; Place then skips the local transform and
  // still moves the rig to the object's location.
  attachNode_ = shipRig_.Get()->FindOutput(module_.Get()->GetMountName().Text());
  Place();
  return true;
}

void LandingGearModule::OnActivated() {
  SubscriberSlot::SubscribeLocal(followSlot_, kFollowPass);
  if (LandingGearSet* gears = controller_.Get()) gears->AddGearModule(this);
}

// Undoes both steps of OnActivated. The gear set was handed this object's pointer, and this is
// where it is taken out again.
void LandingGearModule::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(followSlot_, kFollowPass);
  if (LandingGearSet* gears = controller_.Get()) gears->RemoveGearModule(this);
}

void LandingGearModule::OnSecondaryOn() { SubscriberSlot::SubscribeLocal(visibilitySlot_, kVisibilityPass); }

// With the pass stopped, the rig keeps the visibility it was last given.
void LandingGearModule::OnSecondaryOff() { SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kVisibilityPass); }

// Works in two steps: the object is put at the node, expressed relative to the ship's rig, and
// then the gear's rig is put at the object's location. The order matters, because reading the
// location first would leave the rig on the place from before the move.
void LandingGearModule::Place() {
  IKinematicRig* shipRig = shipRig_.Get();
  if (attachNode_ != nullptr && shipRig != nullptr && localTransform_.Get() != nullptr) {
    localTransform_.Get()->SetLocalTransform(
        module_rig::RelativeTo(module_rig::NodeWorld(*attachNode_), shipRig->GetWorldTransform()));
  }
  if (ownRig_.Get() != nullptr && location_.Get() != nullptr) {
    oMatrix44 place;
    location_.Get()->GetTransform(&place);
    ownRig_.Get()->SetRootTransform(place);
  }
}

bool LandingGearModule::FollowNode(float) {
  Place();
  return false;
}

bool LandingGearModule::UpdateVisibility(float) {
  // Any state other than "Up" shows the model, so the gear is visible while it travels.
  if (IKinematicRig* rig = ownRig_.Get()) rig->SetVisible(!gearMachine_.MatchesName(kUp));
  return false;
}

// 0 asks for "Up" and 1 for "Down". Any other value is stored as the commanded state but asks the
// machine for nothing.
void LandingGearModule::SetGearState(int32_t state) {
  commandedState_ = state;
  if (state == 0) gearMachine_.Invoke(kUp);
  if (state == 1) gearMachine_.Invoke(kDown);
}

int32_t LandingGearModule::GetStateValue() const {
  const char* name = gearMachine_.GetName();
  return kLandingGearState.ValueOf(name != nullptr ? name : "");
}

// Both the current and the target state must be "Down": a gear still in "Down" but already sent to
// "Up" does not count as down.
bool LandingGearModule::IsDown() const {
  const char* current = gearMachine_.GetName();
  return Named(current, kDown) && Named(gearMachine_.GetTargetState(), current);
}

// Anything but the two end states counts as moving, including a machine that has no state name
// yet.
bool LandingGearModule::IsMoving() const {
  const char* current = gearMachine_.GetName();
  return !Named(current, kUp) && !Named(current, kDown);
}

// The output is set to identity first, so a caller gets a valid matrix even when there is no rig
// or no reference node.
void LandingGearModule::GetReferenceTransform(oMatrix44* out) const {
  *out = oMatrix44::Identity();
  const IKinematicRig* rig = ownRig_.Get();
  if (rig == nullptr) return;
  uint32_t node = 0;
  const KinematicOutput* reference = rig->FindNodesByName("", &node, 1) != 0 ? rig->GetNodeBinding(node) : nullptr;
  if (reference == nullptr) return;
  // Without a ship rig the frame is identity, so the result is then the node's world transform.
  const oMatrix44 frame = shipRig_.Get() != nullptr ? shipRig_.Get()->GetWorldTransform() : oMatrix44::Identity();
  *out = module_rig::RelativeTo(module_rig::NodeWorld(*reference), frame);
}
