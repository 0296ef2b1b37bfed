/*
 * Simulates one landing gear leg that moves between retracted and deployed and carries a box
 * shape. Attaching reads the settings and makes the box; activation joins the ship's gear set and
 * starts the frame step. SetDeployed just sets the direction, and Update then moves the progress
 * that the state queries read.
 */
#include "game/kinematics/standin_gear_part.h"

#include <cstring>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/physics/primitive_shapes.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"

const UpdatePass<StandInGearPart, &StandInGearPart::slot_, float, &StandInGearPart::Update>
    StandInGearPart::kUpdatePass;

StandInGearPart::StandInGearPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

StandInGearPart::~StandInGearPart() {
  SubscriberSlot::UnsubscribeLocal(slot_, kUpdatePass);
  if (shape_ != nullptr) shape_->Release();
}

void StandInGearPart::OnAttached() {
  // A record shorter than the settings is ignored whole, leaving the defaults.
  if (Data() != nullptr && DataBytes() >= sizeof settings_) std::memcpy(&settings_, Data(), sizeof settings_);
  // Made once, so attaching again keeps the first box. If allocation fails, the collision shape
  // stays null.
  if (shape_ == nullptr) {
    shape_ =
        new (std::nothrow) oPhysics::BoxShape(oVector4(settings_.size[0], settings_.size[1], settings_.size[2], 0.0f));
  }
}

void StandInGearPart::OnActivated() {
  set_ = LookupInterface<LandingGearSet>();
  if (set_ != nullptr) set_->AddGear(this);
  SubscriberSlot::SubscribeLocal(slot_, kUpdatePass);
}

void StandInGearPart::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kUpdatePass);
  if (set_ != nullptr) set_->RemoveGear(this);
  set_ = nullptr;
}

// Gear told to deploy counts as out at once, even before its first step, and retracting gear does
// so until progress reaches 0.
int32_t StandInGearPart::GetGearState() const { return progress_ <= 0.0f && !deploy_ ? kRetracted : kOut; }

oMatrix44 StandInGearPart::GetWorldTransform() const {
  oMatrix44 ship = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&ship);
  const oVector4 offset(settings_.offset[0], settings_.offset[1], settings_.offset[2], 0.0f);
  // The offset is turned into the ship's axes before being added, so the box follows the ship's
  // rotation. Without a location the ship counts as being at the origin.
  ship.translation = ship.translation + ship.TransformVector(offset);
  return ship;
}

bool StandInGearPart::Update(float dt) {
  const float step = dt / kDeploySeconds;
  if (deploy_) {
    // Clamping lands on exactly 1, which IsDeployed tests for. At dt = 0.25 a full deployment
    // takes four steps.
    progress_ = progress_ + step < 1.0f ? progress_ + step : 1.0f;
  } else {
    progress_ = progress_ - step > 0.0f ? progress_ - step : 0.0f;
  }
  return false;
}
