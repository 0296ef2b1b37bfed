/*
 * Drives one particle handle from a thrust value, a rig node and the camera distance. The
 * constructor decodes the record into fields; Start turns them into running state (thrust pointer,
 * node, rate line, handle) and subscribes Update, which writes emission, transform, scale and rate
 * to the handle. Those writes reach the effect only when the particle service applies the handle's
 * raised bits. Stop ends emission and unsubscribes but keeps the handle, so a second Start reuses
 * it.
 */
#include "game/particles/activities/thrust_particle_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/activities/impact_particle_activities.h"
#include "game/particles/location_particles.h"

const UpdatePass<ThrustParticleEffect, &ThrustParticleEffect::slot_, float, &ThrustParticleEffect::Update>
    ThrustParticleEffect::kPass;

namespace thrust_effect {

// Only the low byte counts: 0x00000001 is true, 0x00000100 is false.
bool Flag(uint32_t word) { return (word & 0xFFu) != 0; }

float Length3(const oVector4& v) {
  const float x = v.Lane(0), y = v.Lane(1), z = v.Lane(2);
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace thrust_effect

using thrust_effect::Flag;

ThrustParticleEffect::ThrustParticleEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  rigInParents_ = Flag(Param(0));
  nodeFromParam_ = Flag(Param(1));
  distanceScaling_ = Flag(Param(2));
  nodeNameParam_ = ReadText(3, "the node-name parameter is not whole inside the data");
  nodeName_ = ReadText(4, "the node name is not whole inside the data");
  effectName_ = ReadText(5, "the effect name is missing or not whole inside the data", true);
  SetRecordName(effectName_);
  scaleNear_ = ParamFloat(6);
  scaleFar_ = ParamFloat(7);
  thrustParam_ = ReadText(8, "the thrust parameter name is not whole inside the data");
  activeMin_ = ParamFloat(9);
  activeMax_ = ParamFloat(10);
  pushOut_ = ParamFloat(11);
  nearDistance_ = ParamFloat(12);
  farDistance_ = ParamFloat(13);
  rateBlend_ = ParamFloat(14);
  useRateSource_ = Flag(Param(16));
  // A rate source that is given has to lie inside the data even when its flag is off; a missing
  // one is refused only when the flag asks for it.
  if (Param(15) != 0) {
    rateSource_ = DataTable<float>(Param(15), 1);
    if (rateSource_ == nullptr) Refuse("the rate source leaves the data");
  } else if (useRateSource_) {
    Refuse("the rate source is used but missing");
  }
  fullDetailData_ = ParamFloat(17);
  halfDetailData_ = ParamFloat(18);
  if (owner == nullptr) return;
  cameras_ = owner->LookupInterface<ICameraStackService>();
  if (GameObject* object = owner->GetGameObject()) {
    parentRig_ = static_cast<IKinematicRig*>(object->ParentsFinder()->FindNewest(InterfaceIdFor<IKinematicRig>()));
  }
}

ThrustParticleEffect::~ThrustParticleEffect() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

bool ThrustParticleEffect::IsReadyToStart(ReadinessReporter& reporter) {
  if (ChosenRig() != nullptr) return true;
  return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
}

float ThrustParticleEffect::DetailFor(float distance, float fullDistance, float halfDistance) {
  if (distance < fullDistance) return kFullDetail;
  if (distance < halfDistance) return kHalfDetail;
  return kLowDetail;
}

float ThrustParticleEffect::DistanceFraction(float distance, float nearDistance, float farDistance) {
  const float span = farDistance - nearDistance;
  // Near 10, far 50 and distance 20 give 10 / 40 = 0.25. A far distance below the near one
  // reverses the ramp: near 50, far 10 and distance 20 give -30 / -40 = 0.75.
  float u = span != 0.0f ? (distance - nearDistance) / span : (distance < nearDistance ? 0.0f : 1.0f);
  u = u > 0.0f ? std::min(u, 1.0f) : 0.0f;  // NaN counts as the near end
  return u;
}

void ThrustParticleEffect::Start() {
  // Keeps a pointer to the float, not its value, so Update sees later changes.
  if (params_ != nullptr && thrustParam_ != nullptr) thrust_ = params_->GetOrInsertFloat(thrustParam_);
  // No name or no such node: the rig's root (its own transform).
  node_ = BindNode(ChosenRig(), nodeFromParam_, nodeNameParam_, nodeName_);
  fullDetailDistance_ = fullDetailData_;
  halfDetailDistance_ = halfDetailData_;
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  check_ = object != nullptr ? object->Handle() : GameObjectHandle();
  // The rate is bias + scale * t. A blend of 0.75 at t = 0.5 gives 0.25 + 0.375 = 0.625; a rate
  // source of 0.2 runs from 0.2 at t = 0 to 1 at t = 1.
  rateBias_ = 1.0f - rateBlend_;
  rateScale_ = rateBlend_;
  if (useRateSource_ && rateSource_ != nullptr) {
    rateBias_ = *rateSource_;
    rateScale_ = 1.0f - *rateSource_;
  }
  if (particles_ != nullptr && !effect_) {
    if (LocationParticle* h = particles_->CreateHandle(effectName_, "")) {
      // CreateHandle has already counted this holder, so the count is adopted; counting again
      // would leave the handle held for good.
      effect_ = LocationParticleRef::Adopt(h);
      h->SetFirstScale(scaleNear_);
    }
  }
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ThrustParticleEffect::Stop() {
  if (effect_) effect_->SetEmitting(false);
  thrust_ = nullptr;
  check_ = GameObjectHandle();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool ThrustParticleEffect::Update(float) {
  if (!check_.IsLive()) return false;
  LocationParticle* h = effect_.Get();
  if (h == nullptr) return false;
  float t = thrust_ != nullptr ? *thrust_ : 1.0f;
  // The range is tested on the raw value, before the clamp: with a maximum of 2, a thrust of 1.5
  // emits at the rate of t = 1. NaN fails the comparisons and counts as out of range.
  if (thrust_ == nullptr || (activeMin_ <= t && t <= activeMax_)) {
    h->SetEmitting(true);
  } else {
    // Only an effect with an instance behind it is told to stop; without
    // one there is nothing emitting to stop.
    if (h->instance != nullptr) h->SetEmitting(false);
    // Until it has finished, a stopped effect still follows the node through the code below.
    if (ParticleEntryFinished(h)) return false;
  }
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN gives no rate above the bias

  IKinematicRig* rig = ChosenRig();
  oMatrix44 world =
      node_ != nullptr ? NodeWorld(*node_) : (rig != nullptr ? rig->GetWorldTransform() : oMatrix44::Identity());
  if (distanceScaling_) {
    oVector4 camera = oVector4::Zero();
    if (cameras_ != nullptr) {
      if (const oMatrix44* transform = cameras_->CameraTransform(cameras_->DefaultStackName())) {
        camera = transform->translation;
      }
    }
    const float d = thrust_effect::Length3(world.translation - camera);
    // Written without a dirty bit, since Apply does not carry this field to the instance.
    h->detailFactor = DetailFor(d, fullDetailDistance_, halfDetailDistance_);
    const float u = DistanceFraction(d, nearDistance_, farDistance_);
    h->SetFirstScale(scaleNear_ + u * (scaleFar_ - scaleNear_));
    const float length = thrust_effect::Length3(world.rows[2]);
    // The axis is brought to unit length so a scaled node does not stretch the push: a push-out of
    // 2 at u = 0.25 moves the effect by 0.5.
    const oVector4 axis =
        length > 0.0f && std::isfinite(length) ? world.rows[2] * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    const oVector4 push = axis * (pushOut_ * u);
    world.translation = world.translation + oVector4(push.Lane(0), push.Lane(1), push.Lane(2), 0.0f);
  }
  h->SetTransform(world);
  h->SetSpawnRateScale(rateScale_ * t + rateBias_);
  return false;
}
