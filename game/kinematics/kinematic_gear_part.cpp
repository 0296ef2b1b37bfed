/*
 * Moves one landing-gear part between in and out and writes how far out it is to the rig.
 * Activation adds the part to the gear set and subscribes it for updates; after that the set only
 * flips the wanted direction, while Update walks the progress toward it. Deactivation undoes both,
 * so a dormant part keeps its progress where it stood.
 */
#include "game/kinematics/kinematic_gear_part.h"

#include <cstring>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/physics/primitive_shapes.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"

const UpdatePass<KinematicGearPart, &KinematicGearPart::slot_, float, &KinematicGearPart::Update>
    KinematicGearPart::kUpdatePass;

KinematicGearPart::KinematicGearPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

KinematicGearPart::~KinematicGearPart() {
  SubscriberSlot::UnsubscribeLocal(slot_, kUpdatePass);
  if (shape_ != nullptr) shape_->Release();
}

void KinematicGearPart::OnAttached() {
  // A record shorter than the six floats is ignored whole, so the defaults stand.
  if (Data() != nullptr && DataBytes() >= sizeof settings_) std::memcpy(&settings_, Data(), sizeof settings_);
  if (shape_ == nullptr) {
    shape_ =
        new (std::nothrow) oPhysics::BoxShape(oVector4(settings_.size[0], settings_.size[1], settings_.size[2], 0.0f));
  }
}

void KinematicGearPart::OnActivated() {
  set_ = LookupInterface<LandingGearSet>();
  if (set_ != nullptr) set_->AddGear(this);
  SubscriberSlot::SubscribeLocal(slot_, kUpdatePass);
}

void KinematicGearPart::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kUpdatePass);
  if (set_ != nullptr) set_->RemoveGear(this);
  set_ = nullptr;
}

// A part at 0 that has just been told to deploy already counts as out.
int32_t KinematicGearPart::GetGearState() const { return progress_ <= 0.0f && !deploy_ ? kRetracted : kOut; }

oMatrix44 KinematicGearPart::GetWorldTransform() const {
  oMatrix44 ship = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&ship);
  const oVector4 offset(settings_.offset[0], settings_.offset[1], settings_.offset[2], 0.0f);
  // The offset is in ship axes, so it is turned by the ship's frame before it is added.
  ship.translation = ship.translation + ship.TransformVector(offset);
  return ship;
}

bool KinematicGearPart::Update(float dt) {
  const float step = dt / kDeploySeconds;
  if (deploy_) {
    // A step of 0.25 takes 0.9 to 1 rather than 1.15.
    progress_ = progress_ + step < 1.0f ? progress_ + step : 1.0f;
  } else {
    progress_ = progress_ - step > 0.0f ? progress_ - step : 0.0f;
  }
  // The rig's input is looked up each frame: a rig that is rebuilt (or
  // not alive yet) answers a new input or none.
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) {
    if (float* input = rig->FindControl(kDeployInput, 0)) *input = progress_;
  }
  return false;
}
