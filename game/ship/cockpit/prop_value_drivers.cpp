/*
 * Publishes one float per object through a material source and a named table value. TurnOn
 * acquires both outlets, Publish writes to them and TurnOff lets them go; the two components
 * differ in where the float comes from. The mirror reads it from a linked object, while the fade
 * keeps its own level and changes it in a separate pass. Publishing follows the secondary on and
 * off calls, whereas fading and facing follow activation, so a level can change while nothing is
 * published.
 */
#include "game/ship/cockpit/prop_value_drivers.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/prop_value.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"

namespace prop_value_drivers {

// These keys take the address of slot members from outside the classes, which requires the slots
// to be public.
const UpdatePass<PropMirrorComponent, &PropMirrorComponent::slot_, float, &PropMirrorComponent::Mirror> kMirrorPass;
const UpdatePass<PropFadeComponent, &PropFadeComponent::valueSlot_, float, &PropFadeComponent::PublishLevel>
    kFadeValuePass;
const UpdatePass<PropFadeComponent, &PropFadeComponent::fadeSlot_, float, &PropFadeComponent::Fade> kFadePass;
// Takes a physics step argument instead of a float and runs from a hub found at activation, so its
// slot is not bound in the constructor.
const UpdatePass<PropFadeComponent, &PropFadeComponent::orientSlot_, const PhysicsStepArgument&,
                 &PropFadeComponent::Orient>
    kOrientPass;

// Has to run before SubscribeLocal, which finds the hub through the slot.
void BindHub(GameObject* owner, UpdateSlot& slot, InterfaceId hub) {
  slot.hub = ServiceRef(hub);
  if (owner != nullptr) owner->ResolveInParents(slot.hub);
}

}  // namespace prop_value_drivers

PropValueSource::PropValueSource() : value_(kName) { value_.header.version = 1; }

void PropValueSource::Store(float value) {
  // A level resting at 1 is published every frame, but Set runs only the first time.
  if (value == value_.value) return;
  value_.Set(value);
}

void PropValueBase::TurnOn() {
  rig_ = LookupInterface<IKinematicRig>();
  // A refused source clears rig_, so TurnOff does not remove something that was never added.
  if (rig_ != nullptr && !rig_->AddMaterialSource(&source_)) rig_ = nullptr;
  // Keeps the address of the table's float, so Publish can write without looking up the name; a
  // value created here starts at 0.
  if (auto* table = LookupInterface<GenericParamTable>()) slot_ = table->GetOrInsertFloat(kValueName, 0.0f);
}

// Uses the rig remembered by TurnOn, so the source leaves the same rig it joined. Clearing both
// pointers makes a second call harmless.
void PropValueBase::TurnOff() {
  if (rig_ != nullptr) rig_->RemoveMaterialSource(&source_);
  rig_ = nullptr;
  slot_ = nullptr;
}

// While off, only the source's own copy changes, because slot_ is null.
void PropValueBase::Publish(float value) {
  source_.Store(value);
  if (slot_ != nullptr) *slot_ = value;
}

PropMirrorComponent::PropMirrorComponent(GameObject* owner, const void* data) : PropValueBase(owner, data) {
  prop_value_drivers::BindHub(owner, slot_, InterfaceIdFor<GamePhaseHubE>());
}

PropMirrorComponent::~PropMirrorComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, prop_value_drivers::kMirrorPass);
}

void PropMirrorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPropMirror>(registry, this, clearing);
}

void PropMirrorComponent::OnSecondaryOn() {
  TurnOn();
  // The flag records whether the subscription succeeded, so a failed one is tried again at the
  // next secondary on.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, prop_value_drivers::kMirrorPass) != nullptr;
}

void PropMirrorComponent::OnSecondaryOff() {
  TurnOff();
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, prop_value_drivers::kMirrorPass);
  subscribed_ = false;
}

bool PropMirrorComponent::Mirror(float) {
  // The interface is fetched anew each frame, so a linked object that appears late or goes away
  // needs no notice.
  const auto* value = linked_.GetInterface<IPropValue>();
  if (value != nullptr) Publish(value->GetPropValue());
  return false;
}

PropFadeComponent::PropFadeComponent(GameObject* owner, const void* data) : PropValueBase(owner, data) {
  prop_value_drivers::BindHub(owner, valueSlot_, InterfaceIdFor<GamePhaseHubE>());
  prop_value_drivers::BindHub(owner, fadeSlot_, InterfaceIdFor<GamePhaseHubC>());
}

PropFadeComponent::~PropFadeComponent() {
  if (valueSubscribed_) SubscriberSlot::UnsubscribeLocal(valueSlot_, prop_value_drivers::kFadeValuePass);
  if (fadeSubscribed_) SubscriberSlot::UnsubscribeLocal(fadeSlot_, prop_value_drivers::kFadePass);
  // stepsDoneHub_ doubles as the subscription flag of the orient pass: non-null means subscribed
  // to that hub.
  if (stepsDoneHub_ != nullptr) {
    SubscriberSlot::Unsubscribe(orientSlot_, *stepsDoneHub_, prop_value_drivers::kOrientPass);
  }
}

void PropFadeComponent::SetTarget(const GameObjectHandle& handle) {
  upSource_ = handle;
  targetShip_ = handle;
}

// Faces the target before the first physics step can do so. Readiness never waits for it: the
// answer is true even if there is nothing to face yet.
bool PropFadeComponent::ReadinessPhase2(ReadinessReporter&) {
  FaceTarget();
  return true;
}

void PropFadeComponent::OnActivated() {
  if (!fadeSubscribed_) {
    fadeSubscribed_ = SubscriberSlot::SubscribeLocal(fadeSlot_, prop_value_drivers::kFadePass) != nullptr;
  }
  const auto* stepsDone = LookupInterface<IPhysicsStepHub>();
  if (stepsDoneHub_ == nullptr && stepsDone != nullptr) {
    stepsDoneHub_ = &stepsDone->Hub();
    // The order key is given before subscribing, so the slot already has its place when it joins
    // the hub.
    SubscriberSlot::MoveToList(orientSlot_, *stepsDoneHub_, prop_value_drivers::kOrientPass, kOrientationKey);
    SubscriberSlot::Subscribe(orientSlot_, *stepsDoneHub_, prop_value_drivers::kOrientPass);
  }
}

void PropFadeComponent::OnDeactivated() {
  if (fadeSubscribed_) SubscriberSlot::UnsubscribeLocal(fadeSlot_, prop_value_drivers::kFadePass);
  fadeSubscribed_ = false;
  if (stepsDoneHub_ != nullptr) {
    SubscriberSlot::Unsubscribe(orientSlot_, *stepsDoneHub_, prop_value_drivers::kOrientPass);
  }
  // Cleared so that the next activation looks up the hub and subscribes again.
  stepsDoneHub_ = nullptr;
}

void PropFadeComponent::OnSecondaryOn() {
  TurnOn();
  if (!valueSubscribed_) {
    valueSubscribed_ = SubscriberSlot::SubscribeLocal(valueSlot_, prop_value_drivers::kFadeValuePass) != nullptr;
  }
}

void PropFadeComponent::OnSecondaryOff() {
  TurnOff();
  if (valueSubscribed_) SubscriberSlot::UnsubscribeLocal(valueSlot_, prop_value_drivers::kFadeValuePass);
  valueSubscribed_ = false;
}

bool PropFadeComponent::PublishLevel(float) {
  Publish(level_);
  return false;
}

// Moves the level by dt and clamps it. With dt 0.25 a new object needs four passes to reach 1;
// fading out from 0.2 with dt 0.3 gives -0.1, clamped to 0. The clamp is what makes the exact
// comparison with 0 reliable.
bool PropFadeComponent::Fade(float dt) {
  if (fadingOut_) {
    level_ = std::max(level_ - dt, 0.0f);
    // The pass stays subscribed after reaching 0, so the flag keeps the kill to a single request.
    if (level_ == 0.0f && !killRequested_) {
      killRequested_ = true;
      GetOwnerHandle().KillObject(0);
    }
  } else {
    level_ = std::min(level_ + dt, 1.0f);
  }
  return false;
}

bool PropFadeComponent::Orient(const PhysicsStepArgument&) {
  FaceTarget();
  return false;
}

void PropFadeComponent::FaceTarget() {
  const auto* target = targetShip_.GetInterface<ILocation>();
  const auto* upSource = upSource_.GetInterface<ILocation>();
  auto* transform = LookupInterface<IPhysicalTransform>();
  // If anything is missing the object keeps its present orientation; the next physics step tries
  // again.
  if (target == nullptr || upSource == nullptr || transform == nullptr || transform->GetTransform() == nullptr) {
    return;
  }
  oMatrix44 targetTransform, upTransform;
  target->GetTransform(&targetTransform);
  upSource->GetTransform(&upTransform);
  // Starts from a copy of the current transform, so replacing the basis leaves the position as it
  // is.
  oMatrix44 placed = *transform->GetTransform();
  const oVector4 toTarget = targetTransform.translation - placed.translation;
  const float distance = Length3f(toTarget);
  // A target at the object's origin gives no direction: the object keeps
  // its orientation rather than taking a frame of NaNs.
  if (!(distance > 0.0f) || !std::isfinite(distance)) return;
  // Dividing by the distance makes the direction unit length: an offset of (0,0,20) becomes
  // (0,0,1).
  static_cast<oMatrix33&>(placed).SetBasisZX(toTarget * (1.0f / distance), upTransform.rows[1]);
  transform->SetTransform(placed);
}
