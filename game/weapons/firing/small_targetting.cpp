/*
 * Feeds a weapon its target and aim from the ship around it, through small activities that share
 * the same helpers. Three of them run each frame: one copies the ship's target into the weapon,
 * one widens the aim's largest deflection for that target, and one writes the neutral aim from the
 * pilot's controls. They meet only in the weapon's state, so the signature tracking has no effect
 * until something has given the weapon a live target. The remaining two stay off the frame hub:
 * one acts once in Start, the other only looks up its interfaces.
 */
#include "game/weapons/firing/small_targetting.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/weapon_services.h"
#include "src/core/maths/matrix.h"

const UpdatePass<InheritShipTarget, &InheritShipTarget::slot_, float, &InheritShipTarget::Update>
    InheritShipTarget::kPass;
const UpdatePass<TrackTargetSignature, &TrackTargetSignature::slot_, float, &TrackTargetSignature::Update>
    TrackTargetSignature::kPass;
const UpdatePass<SetBaseAimFromInput, &SetBaseAimFromInput::slot_, float, &SetBaseAimFromInput::Update>
    SetBaseAimFromInput::kPass;

namespace {

constexpr float kSmallRadiansPerDegree = 3.14159265358979f / 180.0f;

// The flag is the caller's own member, taken by reference: it becomes true only if the hub
// accepted the slot, and it keeps a second Start from subscribing twice.
void JoinList(SubscriberSlot& slot, bool& subscribed, const UpdatePassInvoker& pass) {
  if (!subscribed) subscribed = SubscriberSlot::SubscribeFrameUpdate(slot, pass) != nullptr;
}

// Harmless to repeat, which the destructors rely on when they call Stop after an earlier one.
void LeaveList(SubscriberSlot& slot, bool& subscribed, const UpdatePassInvoker& pass) {
  if (subscribed) SubscriberSlot::UnsubscribeFrameUpdate(slot, pass);
  subscribed = false;
}

// The weapon's world position: its aim node, else its current firing
// point; false without either.
bool WeaponPosition(const IWeaponControl& weapon, oVector4* out) {
  const KinematicOutput* node = weapon.GetAimNode();
  if (node == nullptr) node = weapon.GetCurrentFiringPointNode();
  // With no node *out is left unwritten, so callers must test the result before they use the
  // position.
  if (node == nullptr) return false;
  *out = KinematicOutputFrame(*node).translation;
  return true;
}

}  // namespace

// --- InheritShipTarget -------------------------------------------------------

InheritShipTarget::InheritShipTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      targeting_(weapon_services::InParents<ITargeting>(owner)),
      control_(weapon_services::InParents<IShipControl>(owner)),
      rig_(weapon_services::Own<IKinematicRig>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)) {}

InheritShipTarget::~InheritShipTarget() { Stop(); }

void InheritShipTarget::Start() {
  if (weapon_ != nullptr) JoinList(slot_, subscribed_, kPass);
}

void InheritShipTarget::Stop() { LeaveList(slot_, subscribed_, kPass); }

bool InheritShipTarget::Update(float) {
  // Returns without touching the weapon, which keeps the target it last had while the ship is
  // owned.
  if (Param(0) != 0 && control_ != nullptr && control_->IsOwned()) return false;
  // With no targeting interface an empty handle is set, which clears the weapon's target rather
  // than leaving an old one.
  if (weapon_ != nullptr) weapon_->SetTarget(targeting_ != nullptr ? targeting_->GetTarget() : GameObjectHandle());
  return false;
}

// --- TrackTargetSignature ----------------------------------------------------

TrackTargetSignature::TrackTargetSignature(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      rig_(weapon_services::Own<IKinematicRig>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)),
      sensors_(weapon_services::InParents<ISensorContacts>(owner)) {}

TrackTargetSignature::~TrackTargetSignature() { Stop(); }

bool TrackTargetSignature::IsReadyToStart(ReadinessReporter& reporter) {
  // A missing rig counts as not ready and gives the same reason.
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

// Joins even without a weapon or sensors, so Update has to check for both.
void TrackTargetSignature::Start() { JoinList(slot_, subscribed_, kPass); }

void TrackTargetSignature::Stop() { LeaveList(slot_, subscribed_, kPass); }

float TrackTargetSignature::AngleFor(float strength) const {
  // A strength of 3 at 2 degrees per unit with a maximum of 5 gives min(6, 5) = 5 degrees, about
  // 0.087 radians. The product must stay the first argument: std::min then hands a NaN through,
  // which Update's comparison rejects, whereas swapped it would return the maximum.
  return std::min(strength * ParamFloat(6), ParamFloat(7)) * kSmallRadiansPerDegree;
}

bool TrackTargetSignature::Update(float) {
  if (weapon_ == nullptr || sensors_ == nullptr) return false;
  // A reference, so the write below changes the weapon's own aim.
  AimBlock& aim = weapon_->Aim();
  const GameObjectHandle target = aim.target;
  if (!target.IsLive()) return false;
  const auto* location = target.GetInterfacePlain<ILocation>();
  oVector4 from;
  if (location == nullptr || !WeaponPosition(*weapon_, &from)) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // Measured from the weapon's aim node or firing point, not from the ship's origin.
  const float distance = Length3f(transform.translation - from);
  const float ranges[3] = {ParamFloat(2), ParamFloat(3), ParamFloat(4)};
  const float strength = sensors_->SignalStrengthUnder(target, distance, ranges, ParamFloat(5));
  const float angle = AngleFor(strength);
  // A strength that is not a number widens nothing.
  if (angle > aim.maxDeflection) aim.maxDeflection = angle;
  return false;
}

// --- SetBaseAimFromInput -----------------------------------------------------

SetBaseAimFromInput::SetBaseAimFromInput(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      rig_(weapon_services::Own<IKinematicRig>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)),
      control_(weapon_services::InParents<IShipControl>(owner)) {}

SetBaseAimFromInput::~SetBaseAimFromInput() { Stop(); }

void SetBaseAimFromInput::Start() { JoinList(slot_, subscribed_, kPass); }

void SetBaseAimFromInput::Stop() { LeaveList(slot_, subscribed_, kPass); }

oVector4 SetBaseAimFromInput::AimFor(float yaw, float pitch) {
  oMatrix33 frame = oMatrix33::Identity();
  frame.RotateAboutAxis(oVector4(0.0f, 1.0f, 0.0f, 0.0f), yaw);
  // A copy taken after the yaw: the pitch must turn about the X axis as it now stands, and that
  // axis must not change while the frame's rows are being rotated.
  const oVector4 turnedX = frame.rows[0];
  frame.RotateAboutAxis(turnedX, pitch);
  const oVector4 z = frame.rows[2];
  // The w of 0 marks a direction, not a point; zero yaw and pitch give (0, 0, 1, 0).
  return oVector4(z.x(), z.y(), z.z(), 0.0f);
}

bool SetBaseAimFromInput::Update(float) {
  if (weapon_ == nullptr || control_ == nullptr) return false;
  // The scales are stored pitch first, the reverse of AimFor's argument order. A yaw demand of 0.5
  // with a scale of 0.4 turns the aim by 0.2 radians.
  const float yaw = control_->controls[IShipControl::kDemandYaw].x() * ParamFloat(1);
  const float pitch = control_->controls[IShipControl::kDemandPitch].x() * ParamFloat(0);
  // Overwritten each frame, so released controls bring the aim back to straight ahead.
  weapon_->Aim().neutral = AimFor(yaw, pitch);
  return false;
}

// --- SetHardpointUnitState ---------------------------------------------------

SetHardpointUnitState::SetHardpointUnitState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), hardpoint_(weapon_services::Own<IHardpoint>(owner)) {
  // A machine on an object below the hardpoint (its aiming rig) moves the
  // hardpoint it belongs to.
  if (hardpoint_ == nullptr) hardpoint_ = weapon_services::InParents<IHardpoint>(owner);
}

void SetHardpointUnitState::Start() {
  // The word is read as signed, so 0xFFFFFFFF becomes -1. The class has no Stop of its own, so it
  // does not put the earlier state back.
  if (hardpoint_ != nullptr) hardpoint_->SetDeployState(static_cast<int32_t>(Param(0)));
}

// --- PickTargetInfront -------------------------------------------------------

PickTargetInfront::PickTargetInfront(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      location_(weapon_services::InParents<ILocation>(owner)),
      sensors_(weapon_services::InParents<ISensorContacts>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)) {}
